/*
 * Turns a command line into ServerOptions and reads the secret file that signs tokens.
 * ParseOptions walks the arguments once. It takes each value either after '=' or from the next
 * argument, then routes each known option to its parser: ParseInt for bounded numbers, ParseListen
 * for addresses, ParseRateLimits for the per-kind limits and CanonicalAddress for proxies. After
 * the loop it checks the admin listener against the public one, using AdminPort to work out the
 * default admin port. Every bad option makes ParseOptions return nullopt with a message in error,
 * while ReadSecretFile throws.
 */
#include "server/Options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "server/ClientAddress.h"
#include "server/Token.h"

namespace kp::scores {

namespace {

// from_chars must consume the whole text, and the value must fall in [low, high]. On any failure
// out is left unchanged, so the field keeps its default. A leading '+' or blank fails, since
// from_chars takes neither.
bool ParseInt(const std::string& text, int low, int high, int& out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

// HOST:PORT, or [V6ADDRESS]:PORT.
bool ParseListen(const std::string& text, std::string& host, int& port) {
    // The last colon splits off the port, so a bracketed IPv6 host keeps its own colons:
    // "[::1]:80" gives host "::1" and port 80.
    const size_t colon = text.rfind(':');
    // A colon at index 0 means an empty host, which is refused.
    if (colon == std::string::npos || colon == 0) return false;
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        // Something must stand between the brackets: "[]" has size 2 and is refused.
        if (h.size() < 3 || h.back() != ']') return false;
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        return false;
    }
    // Port 0 is accepted here, and the usage text gives it as any free port.
    if (!ParseInt(text.substr(colon + 1), 0, 65535, port)) return false;
    host = h;
    return true;
}

// "N": submissions a minute (0: every limit off, as behind a proxy that
// limits for us); "KIND=N,...": the limit of each kind named ("all": of
// every kind).
bool ParseRateLimits(const std::string& text, RateLimits& limits) {
    int perMinute = 0;
    // A bare number is tried first. Text such as "upload=5" fails ParseInt and falls through to
    // the KIND=N form.
    if (ParseInt(text, 0, 1000000, perMinute)) {
        if (perMinute == 0) {
            // 0 zeroes every kind, not only submissions.
            for (auto& [kind, limit] : limits) limit = 0;
        } else {
            // A nonzero bare number changes only the submission limit, and the other kinds keep
            // their values.
            limits["submission"] = perMinute;
        }
        return true;
    }
    // Edits go to a copy, which is assigned only once every item has parsed, so one bad item
    // leaves limits untouched.
    RateLimits changed = limits;
    size_t start = 0;
    for (;;) {
        // find returns npos when no comma is left, and min clamps that to the size so the last
        // item is taken. An empty item, such as one left by a trailing comma, has no '=' and
        // fails.
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        const size_t eq = item.find('=');
        if (eq == std::string::npos || !ParseInt(item.substr(eq + 1), 0, 1000000, perMinute)) return false;
        const std::string kind = item.substr(0, eq);
        // Items apply left to right. "all=5,upload=1" sets every kind to 5 and then upload to 1,
        // while the reverse order leaves upload at 5.
        if (kind == "all") {
            for (auto& [k, limit] : changed) limit = perMinute;
        } else if (changed.count(kind)) {
            changed[kind] = perMinute;
        } else {
            return false;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    limits = changed;
    return true;
}

// Lists the default map's kinds in its iteration order, with "all" last, for the error message.
std::string RateLimitKinds() {
    std::string kinds;
    for (const auto& [kind, limit] : DefaultRateLimits()) kinds += kind + ", ";
    return kinds + "all";
}

}  // namespace

std::string UsageText() {
    return "Usage: kelpmoor-scores [options]\n"
           "The Kelpmoor Raid online high-score service.\n"
           "\n"
           "  --listen HOST:PORT    address to serve on (default 127.0.0.1:8080; port 0: any free port)\n"
           "  --db URL              sqlite:PATH (default sqlite:scores.db) or postgresql://...\n"
           "  --key K               the one-character key the game sends (default: the game's build setting)\n"
           "  --secret-file PATH    secret that signs the one-time tokens; instances sharing a\n"
           "                        database must share it (default: a random secret per process)\n"
           "  --rate-limit N        submissions a minute per client address (default 10); 0 turns every\n"
           "                        limit off (behind a proxy that limits for the service)\n"
           "  --rate-limit KIND=N[,KIND=N...]  requests a minute per client address of a kind:\n"
           "                        availability (default 60), challenge (60), game-end (60),\n"
           "                        submission (10), upload (10), or all; 0: no limit. An IPv6 /64\n"
           "                        may make four times an address's requests\n"
           "  --trusted-proxy ADDR[,ADDR...]  proxies whose X-Real-IP header names their client, who\n"
           "                        is then limited and shares the queue in its own name (default none)\n"
           "  --threads N           worker threads that read the table from the database (default 4)\n"
           "  --network-threads N   threads that serve the connections (default: one per processor, at most 4)\n"
           "  --max-connections N   open connections at most (default 4096)\n"
           "  --max-per-address N   open connections per client address at most (default 64; 0: no cap)\n"
           "  --admin-listen HOST:PORT  where /healthz and /metrics answer (default 127.0.0.1 and the\n"
           "                        --listen port plus one; off: nowhere); never the public address\n"
           "\n"
           "Replays (scores are shown once their game has been re-run):\n"
           "  --verifiers N         verifier processes this instance runs at once (default 1; 0: none,\n"
           "                        when other instances or hosts verify for a shared database)\n"
           "  --verify-only         serve nothing, only verify replays from the database\n"
           "  --verifier PATH       the verifier program (default: kelpmoor-verify where it is installed)\n"
           "  --data DIR            the game's data the verifier re-runs games with (default: the installed game's)\n"
           "  --queue-limit N       replays waiting at most; more are answered 503 (default 1000)\n"
           "  --queue-per-address N  of those, from one client address (an IPv6 /64) at most; more\n"
           "                        are answered 429 (default 4; 0: no cap)\n"
           "  --replay-retention-days N  replays other than the verified ones of rows on the table are\n"
           "                        dropped this many days after their upload (default 30)\n"
           "  --verify-cpu-seconds N  CPU time a verifier may use on one replay (default 10)\n"
           "  --verify-memory-mb N  address space of a verifier (default 512; 0: no limit)\n"
           "  --verify-seconds N    wall-clock time for one replay (default 30)\n"
           "  --verify-max-ticks N  games longer than this many 10 ms ticks are refused (default: 3 hours)\n"
           "  --time-slack-seconds N  a game whose end is reported more than this much later than its\n"
           "                        own time after its challenge was given is refused (default 60)\n"
           "  --test-game-speed S   for tests only: game time runs S times faster than the wall clock\n"
           "                        (default 1); never on a service that players use\n"
           "  --static DIR          the table page's pictures (default: where they are installed)\n"
           "  --web DIR             the game's browser build, served under /web/; verified games can\n"
           "                        then be watched in the browser at /watch/ID (default: none)\n"
           "  --help                this text\n";
}

// defaultKey seeds options.key, so --key only overrides it. A later option overwrites an earlier
// one, except that each --rate-limit edits the map left by the previous one.
std::optional<ServerOptions> ParseOptions(const std::vector<std::string>& args, char defaultKey, std::string& error) {
    ServerOptions options;
    options.key = defaultKey;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only arguments that start with "--" are split, at their first '='. So "-h=x" stays one
        // name and is reported as unknown, and "--db=sqlite:a=b" keeps "sqlite:a=b" as its value.
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // A flag given a value, such as "--help=1", is an error rather than being ignored.
        if (name == "--help" || name == "-h") {
            if (value) {
                error = "--help takes no value";
                return std::nullopt;
            }
            options.help = true;
            continue;
        }
        if (name == "--verify-only") {
            if (value) {
                error = "--verify-only takes no value";
                return std::nullopt;
            }
            options.verifyOnly = true;
            continue;
        }
        struct Whole {
            const char* name;
            int* into;
            int low, high;
        };
        // Options that are plain bounded integers. Each entry points at its field of options, so
        // ParseInt writes into it directly. The top of --verify-max-ticks is 3 * 60 * 60 * 100 =
        // 1,080,000 ticks of 10 ms, which is three hours.
        const Whole kWhole[] = {
            {"--verifiers", &options.verifiers, 0, 64},
            {"--queue-limit", &options.queueLimit, 1, 1000000},
            {"--queue-per-address", &options.queuePerAddress, 0, 1000000},
            {"--replay-retention-days", &options.replayRetentionDays, 1, 36500},
            {"--verify-cpu-seconds", &options.verifyCpuSeconds, 1, 3600},
            {"--verify-memory-mb", &options.verifyMemoryMb, 0, 1 << 20},
            {"--verify-seconds", &options.verifySeconds, 1, 3600},
            {"--verify-max-ticks", &options.verifyMaxTicks, 0, 3 * 60 * 60 * 100},
            {"--time-slack-seconds", &options.timeSlackSeconds, 0, 24 * 60 * 60},
            {"--test-game-speed", &options.testGameSpeed, 1, 1000000},
        };
        // These options take a value that is checked by their own branch below.
        static const char* const kWithValue[] = {"--listen",          "--db",           "--key",
                                                 "--secret-file",     "--rate-limit",   "--threads",
                                                 "--network-threads", "--max-connections", "--max-per-address",
                                                 "--admin-listen",    "--verifier",     "--data",
                                                 "--static",          "--trusted-proxy", "--web"};
        bool known = false;
        // A name is known if either list holds it. An unknown name fails before any value is
        // consumed, so a misspelt option does not swallow the next argument.
        for (const char* k : kWithValue) known = known || name == k;
        const Whole* whole = nullptr;
        for (const Whole& w : kWhole)
            if (name == w.name) whole = &w;
        known = known || whole;
        if (!known) {
            error = "unknown option: " + name;
            return std::nullopt;
        }
        if (!value) {
            // An option that takes a value, given last on the line, has nothing to take.
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken as it stands, even when it starts with "--":
            // "--secret-file --listen" makes "--listen" the path.
            value = args[++i];
        }
        const std::string& v = *value;
        if (whole) {
            // The error message gives the range from the table, for example 0 to 64 for
            // --verifiers.
            if (!ParseInt(v, whole->low, whole->high, *whole->into)) {
                error = name + " wants a whole number from " + std::to_string(whole->low) + " to " +
                        std::to_string(whole->high);
                return std::nullopt;
            }
        } else if (name == "--verifier" || name == "--data" || name == "--static" || name == "--web") {
            // An empty path is refused, and a non-empty one is not checked here.
            if (v.empty()) {
                error = name + " needs a path";
                return std::nullopt;
            }
            (name == "--verifier" ? options.verifierCommand
             : name == "--data"   ? options.dataDir
             : name == "--static" ? options.staticDir
                                  : options.webDir) = v;
        } else if (name == "--listen") {
            if (!ParseListen(v, options.host, options.port)) {
                error = "--listen wants HOST:PORT, such as 127.0.0.1:8080";
                return std::nullopt;
            }
        } else if (name == "--db") {
            if (v.rfind("sqlite:", 0) != 0 && v.rfind("postgresql://", 0) != 0 && v.rfind("postgres://", 0) != 0) {
                error = "--db wants sqlite:PATH or postgresql://...";
                return std::nullopt;
            }
            options.db = v;
        } else if (name == "--key") {
            // One byte from '!' to '~': control characters and space fail <= ' ', DEL and high
            // bytes fail > '~', and '|' is excluded by name.
            if (v.size() != 1 || v[0] <= ' ' || v[0] > '~' || v[0] == '|') {
                error = "--key wants one printable character other than '|'";
                return std::nullopt;
            }
            options.key = v[0];
        } else if (name == "--secret-file") {
            if (v.empty()) {
                error = "--secret-file needs a path";
                return std::nullopt;
            }
            options.secretFile = v;
        } else if (name == "--rate-limit") {
            if (!ParseRateLimits(v, options.rateLimits)) {
                error = "--rate-limit wants a whole number from 0 (no limits) up, or KIND=N,... with KIND one of " +
                        RateLimitKinds();
                return std::nullopt;
            }
        } else if (name == "--trusted-proxy") {
            std::vector<std::string> proxies;
            // Every comma-separated item goes to CanonicalAddress, including an empty one from a
            // leading, doubled or trailing comma. One item that gives no address fails the whole
            // option.
            for (size_t start = 0; start <= v.size();) {
                const size_t end = std::min(v.find(',', start), v.size());
                const auto address = CanonicalAddress(std::string_view(v).substr(start, end - start));
                if (!address) {
                    error = "--trusted-proxy wants IP addresses, such as 127.0.0.1,::1";
                    return std::nullopt;
                }
                proxies.push_back(*address);
                start = end + 1;
            }
            // The list replaces an earlier --trusted-proxy rather than adding to it.
            options.trustedProxies = proxies;
        } else if (name == "--threads") {
            if (!ParseInt(v, 1, 256, options.threads)) {
                error = "--threads wants a whole number from 1 to 256";
                return std::nullopt;
            }
        } else if (name == "--network-threads") {
            if (!ParseInt(v, 1, 64, options.networkThreads)) {
                error = "--network-threads wants a whole number from 1 to 64";
                return std::nullopt;
            }
        } else if (name == "--max-connections") {
            if (!ParseInt(v, 1, 1000000, options.maxConnections)) {
                error = "--max-connections wants a whole number from 1 up";
                return std::nullopt;
            }
        } else if (name == "--max-per-address") {
            if (!ParseInt(v, 0, 1000000, options.maxPerAddress)) {
                error = "--max-per-address wants a whole number from 0 (no cap) up";
                return std::nullopt;
            }
        } else if (name == "--admin-listen") {
            // The last --admin-listen wins: "off" sets adminOff, and a later valid address clears
            // it again.
            if (v == "off") {
                options.adminOff = true;
            } else if (!ParseListen(v, options.adminHost, options.adminPort)) {
                error = "--admin-listen wants HOST:PORT, such as 127.0.0.1:8081, or off";
                return std::nullopt;
            } else {
                options.adminOff = false;
            }
        }
    }
    // With no --admin-listen, adminPort stays -1, and AdminPort would add one to 65535, which is
    // past the last port.
    if (!options.adminOff && options.adminPort < 0 && options.port == 65535) {
        error = "--listen on port 65535 leaves no default admin port: give --admin-listen";
        return std::nullopt;
    }
    // An explicit admin address equal to the public one is refused. Port 0 on both is allowed,
    // because each then binds its own free port. Hosts are compared as the strings given.
    if (!options.adminOff && AdminPort(options) != 0 && AdminPort(options) == options.port &&
        options.adminHost == options.host) {
        error = "--admin-listen must not be the public address";
        return std::nullopt;
    }
    return options;
}

// An explicit port, 0 included, is used as given. Otherwise the public port plus one is used, so
// 8080 gives 8081, and a public port of 0 gives 0.
int AdminPort(const ServerOptions& options) {
    if (options.adminPort >= 0) return options.adminPort;
    return options.port == 0 ? 0 : options.port + 1;
}

// The file is opened with O_NONBLOCK, so a FIFO path does not hang the open. Its type and mode are
// then checked with fstat on that same descriptor. Errors are collected in problem, so the
// descriptor is closed before any throw.
std::string ReadSecretFile(const std::string& path) {
    // Checked on the open file, so what is read is what was checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("cannot read the secret file " + path + ": " + std::strerror(errno));
    struct stat st {};
    // One byte more than the 4096 limit is read. That tells a file over the limit from one of
    // exactly 4096 bytes without reading all of it.
    std::string secret(4096 + 1, '\0');
    size_t got = 0;
    std::string problem;
    // Directories, FIFOs and devices are refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "the secret file " + path + " is not a regular file";
    } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        // Whoever can read the secret can sign tokens, and whoever can write
        // it can choose it.
        problem = "the secret file " + path + " can be read or written by other users; chmod 600 it";
    } else {
        // Reads until end of file or until the buffer is full. EINTR retries the read, and any
        // other error stops it with a message.
        for (ssize_t n; got < secret.size() && (n = ::read(fd, secret.data() + got, secret.size() - got)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = "cannot read the secret file " + path + ": " + std::strerror(errno);
                break;
            }
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!problem.empty()) throw std::runtime_error(problem);
    secret.resize(got);
    // got reaches 4097 only when the file holds more than 4096 bytes.
    if (secret.size() > 4096) throw std::runtime_error("the secret file " + path + " is over 4 KiB");
    // Trailing newlines, carriage returns, spaces and tabs are dropped, so an editor's final
    // newline is not part of the secret. Leading white space is kept.
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' ' ||
                               secret.back() == '\t'))
        secret.pop_back();
    // The length is checked after trimming, so trailing blanks cannot make a short secret long
    // enough.
    if (secret.size() < kMinSecretBytes)
        throw std::runtime_error("the secret in " + path + " is shorter than " + std::to_string(kMinSecretBytes) +
                                 " bytes");
    return secret;
}

}  // namespace kp::scores
