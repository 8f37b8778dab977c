#include "server/ScoreStore.h"

#include <stdexcept>

namespace kp::scores {

std::unique_ptr<ScoreStore> OpenScoreStore(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) {
        const std::string path = url.substr(7);
        if (path.empty()) throw std::runtime_error("sqlite: needs a file name (sqlite:scores.db)");
        return OpenSqliteStore(path);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPostgresStore(url);
    throw std::runtime_error("unknown database URL (use sqlite:PATH or postgresql://...)");
}

}  // namespace kp::scores
