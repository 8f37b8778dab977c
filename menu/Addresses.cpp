/*
 * Builds the two browser addresses from build-time host settings; the score table adds fixed query
 * parameters.
 */
#include "menu/Addresses.h"

namespace kp {

std::string HomePageAddress() { return KP_HOME_PAGE; }

std::string ScoreTableAddress() {
    return std::string("http://") + KP_SCORE_HOST + "/cgi/version.pl?prg=KelpmoorRaid&show&type=0";
}

}  // namespace kp
