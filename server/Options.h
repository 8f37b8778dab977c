#pragma once
// The command line of kelpmoor-scores.
#include <optional>
#include <string>
#include <vector>

namespace kp::scores {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db = "sqlite:scores.db";
    char key = 'K';
    std::string secretFile;  // empty: a random secret for this process
    int ratePerMinute = 10;
    int threads = 16;
    bool help = false;
};

// defaultKey: the game's build setting. On a bad command line, error says why.
std::optional<ServerOptions> ParseOptions(const std::vector<std::string>& args, char defaultKey, std::string& error);

std::string UsageText();

// The secret in the file: its bytes without trailing white space, at least
// 16 of them. A file that the group or others may read or write is refused.
// Throws std::runtime_error with a clear message.
std::string ReadSecretFile(const std::string& path);

}  // namespace kp::scores
