#pragma once
// Web pages the menus open in the user's browser; the hosts are build settings.
#include <string>

namespace kp {

// The maker's home page: the logo link and Visit Web Site.
std::string HomePageAddress();
// The online high-score table: View on the high-score screen.
std::string ScoreTableAddress();

}  // namespace kp
