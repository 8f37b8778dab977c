// The command line: what each option accepts, and the clear refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/Options.h"

namespace kp::scores {
namespace {

// Every parse runs with 'K' as the built-in key, which is what defaults->key is expected to echo.
// The error text is copied out only when asked for.
std::optional<ServerOptions> Parse(std::vector<std::string> args, std::string* error = nullptr) {
    std::string e;
    auto options = ParseOptions(args, 'K', e);
    if (error) *error = e;
    return options;
}

TEST(ServerOptions, DefaultsAndEveryOptionInBothSpellings) {
    // An empty command line must parse, and must fill in every default checked below.
    const auto defaults = Parse({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->host, "127.0.0.1");
    EXPECT_EQ(defaults->port, 8080);
    EXPECT_EQ(defaults->db, "sqlite:scores.db");
    EXPECT_EQ(defaults->key, 'K');
    EXPECT_EQ(defaults->rateLimits.at("submission"), 10);
    EXPECT_TRUE(defaults->secretFile.empty());

    // Options are given both as "--name value" and as "--name=value" in one command line, so both
    // spellings are covered.
    const auto set = Parse({"--listen", "0.0.0.0:9000", "--db=postgresql://u@h/db", "--key", "Z", "--secret-file",
                            "/etc/s", "--rate-limit=0", "--threads", "4"});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->host, "0.0.0.0");
    EXPECT_EQ(set->port, 9000);
    EXPECT_EQ(set->db, "postgresql://u@h/db");
    EXPECT_EQ(set->key, 'Z');
    EXPECT_EQ(set->secretFile, "/etc/s");
    EXPECT_EQ(set->rateLimits.at("submission"), 0);
    EXPECT_EQ(set->threads, 4);

    // The brackets of an IPv6 host are stripped from the stored host, and port 0 is accepted.
    const auto v6 = Parse({"--listen=[::1]:0"});
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->port, 0);
    // --help needs no value. The result is dereferenced unchecked because a bare --help must
    // parse.
    EXPECT_TRUE(Parse({"--help"})->help);
}

TEST(ServerOptions, ConnectionsThreadsAndTheAdminAddress) {
    const auto defaults = Parse({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->maxConnections, 4096);
    EXPECT_EQ(defaults->maxPerAddress, 64);
    EXPECT_EQ(defaults->networkThreads, 0);
    // The admin listener is on loopback, one port above the public one.
    EXPECT_EQ(defaults->adminHost, "127.0.0.1");
    // The admin port is derived from the public one: 8080 gives 8081.
    EXPECT_EQ(AdminPort(*defaults), 8081);
    EXPECT_FALSE(defaults->adminOff);
    // A public port of 0 gives an admin port of 0, not 1, so both listeners take whatever port the
    // system hands out.
    EXPECT_EQ(AdminPort(*Parse({"--listen", "0.0.0.0:0"})), 0);

    // A per-address limit of 0 is accepted here, unlike --max-connections 0, which is refused
    // below.
    const auto set = Parse({"--network-threads", "2", "--max-connections=100", "--max-per-address", "0",
                            "--admin-listen", "[::1]:9100"});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->networkThreads, 2);
    EXPECT_EQ(set->maxConnections, 100);
    EXPECT_EQ(set->maxPerAddress, 0);
    EXPECT_EQ(set->adminHost, "::1");
    EXPECT_EQ(AdminPort(*set), 9100);
    // The literal "off" turns the admin listener off instead of being read as HOST:PORT.
    EXPECT_TRUE(Parse({"--admin-listen=off"})->adminOff);
}

TEST(ServerOptions, TheVerifiersAndTheirLimits) {
    const auto defaults = Parse({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->verifiers, 1);
    EXPECT_FALSE(defaults->verifyOnly);
    EXPECT_EQ(defaults->queueLimit, 1000);
    EXPECT_EQ(defaults->verifyCpuSeconds, 10);
    EXPECT_EQ(defaults->verifyMemoryMb, 512);
    EXPECT_EQ(defaults->verifySeconds, 30);
    EXPECT_EQ(defaults->verifyMaxTicks, 0);
    EXPECT_EQ(defaults->timeSlackSeconds, 60);
    EXPECT_EQ(defaults->testGameSpeed, 1);  // games are held to the wall clock unless a test says otherwise

    // --verifiers=4 comes after --verify-only, and --verify-memory-mb=0 shows that 0 is an
    // accepted value there.
    const auto set = Parse({"--verify-only", "--verifiers=4", "--verifier", "/opt/v", "--data", "/opt/data",
                            "--queue-limit", "50", "--verify-cpu-seconds", "2", "--verify-memory-mb=0",
                            "--verify-seconds", "9", "--verify-max-ticks", "60000", "--static", "/opt/static",
                            "--time-slack-seconds", "5", "--test-game-speed=10000", "--web=/opt/web"});
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->verifyOnly);
    EXPECT_EQ(set->verifiers, 4);
    EXPECT_EQ(set->verifierCommand, "/opt/v");
    EXPECT_EQ(set->dataDir, "/opt/data");
    EXPECT_EQ(set->queueLimit, 50);
    EXPECT_EQ(set->verifyCpuSeconds, 2);
    EXPECT_EQ(set->verifyMemoryMb, 0);
    EXPECT_EQ(set->verifySeconds, 9);
    EXPECT_EQ(set->verifyMaxTicks, 60000);
    EXPECT_EQ(set->staticDir, "/opt/static");
    EXPECT_EQ(set->webDir, "/opt/web");
    EXPECT_TRUE(defaults->webDir.empty());  // no browser build unless one is named
    EXPECT_EQ(set->timeSlackSeconds, 5);
    EXPECT_EQ(set->testGameSpeed, 10000);
}

// The limits by kind, the proxies trusted to name their clients, the
// queue's share per address and how long replays are kept.
TEST(ServerOptions, LimitsPerClientAndHowLongReplaysStay) {
    const auto defaults = Parse({});
    ASSERT_TRUE(defaults);
    // Each default limit is the number of requests per minute for one kind of request.
    EXPECT_EQ(defaults->rateLimits, (RateLimits{{"availability", 60}, {"challenge", 60}, {"game-end", 60},
                                                {"submission", 10}, {"upload", 10}}));
    EXPECT_TRUE(defaults->trustedProxies.empty());
    EXPECT_EQ(defaults->queuePerAddress, 4);
    EXPECT_EQ(defaults->replayRetentionDays, 30);

    struct Case {
        std::vector<std::string> args;
        RateLimits limits;
    };
    // The cases are applied in order. A bare number sets only "submission" (5), except 0, which
    // clears every kind. KIND=N lists change only the kinds they name. "all" sets every kind, and
    // a later option overrides an earlier one, so all=7 then submission=2 leaves submission at 2.
    const Case cases[] = {
        {{"--rate-limit", "5"},
         {{"availability", 60}, {"challenge", 60}, {"game-end", 60}, {"submission", 5}, {"upload", 10}}},
        // 0 alone turns them all off, as it turned off the only one there was.
        {{"--rate-limit", "0"},
         {{"availability", 0}, {"challenge", 0}, {"game-end", 0}, {"submission", 0}, {"upload", 0}}},
        {{"--rate-limit=upload=3,availability=0,game-end=5"},
         {{"availability", 0}, {"challenge", 60}, {"game-end", 5}, {"submission", 10}, {"upload", 3}}},
        {{"--rate-limit", "all=7", "--rate-limit", "submission=2"},
         {{"availability", 7}, {"challenge", 7}, {"game-end", 7}, {"submission", 2}, {"upload", 7}}},
        {{"--rate-limit", "0", "--rate-limit", "upload=1"},
         {{"availability", 0}, {"challenge", 0}, {"game-end", 0}, {"submission", 0}, {"upload", 1}}},
    };
    for (const Case& c : cases) {
        const auto set = Parse(c.args);
        // args[0] tags the failure so you can tell which case broke.
        ASSERT_TRUE(set) << c.args[0];
        EXPECT_EQ(set->rateLimits, c.limits) << c.args[0];
    }
    const auto set = Parse({"--trusted-proxy", "127.0.0.1,::1,::ffff:10.0.0.2", "--queue-per-address=0",
                            "--replay-retention-days", "365"});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1", "10.0.0.2"}));
    EXPECT_EQ(set->queuePerAddress, 0);
    EXPECT_EQ(set->replayRetentionDays, 365);
}

TEST(ServerOptions, BadCommandLinesSayWhatIsWrong) {
    // Each message only has to appear somewhere in the error text. Some cases need explaining.
    // "::1:80" is refused because an IPv6 host needs brackets. "|" is refused as a key although it
    // is printable, and the submission data separates its fields with '|'. With the default admin
    // port one above the public port, 65535 would give 65536, so --admin-listen must then be
    // given.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--port", "1"}, "unknown option: --port"},
        {{"scores.db"}, "unknown option: scores.db"},
        {{"--listen"}, "--listen needs a value"},
        {{"--listen", "8080"}, "--listen wants HOST:PORT"},
        {{"--listen", "h:70000"}, "--listen wants HOST:PORT"},
        {{"--listen", "h:-1"}, "--listen wants HOST:PORT"},
        {{"--listen", "::1:80"}, "--listen wants HOST:PORT"},
        {{"--db", "mysql://x"}, "--db wants sqlite:PATH or postgresql://"},
        {{"--key", "KK"}, "--key wants one printable character"},
        {{"--key", "|"}, "--key wants one printable character"},
        {{"--key="}, "--key wants one printable character"},
        {{"--rate-limit", "-1"}, "--rate-limit wants"},
        {{"--rate-limit", "ten"}, "--rate-limit wants"},
        {{"--rate-limit", "upload=x"}, "--rate-limit wants"},
        {{"--rate-limit", "tables=5"}, "KIND one of availability, challenge, game-end, submission, upload, all"},
        {{"--rate-limit", "upload=5,"}, "--rate-limit wants"},
        {{"--rate-limit", "upload"}, "--rate-limit wants"},
        {{"--trusted-proxy", "localhost"}, "--trusted-proxy wants IP addresses"},
        {{"--trusted-proxy", "127.0.0.1,"}, "--trusted-proxy wants IP addresses"},
        {{"--queue-per-address", "-1"}, "--queue-per-address wants a whole number from 0"},
        {{"--replay-retention-days", "0"}, "--replay-retention-days wants a whole number from 1 to 36500"},
        {{"--threads", "0"}, "--threads wants"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--network-threads", "0"}, "--network-threads wants"},
        {{"--max-connections", "0"}, "--max-connections wants"},
        {{"--max-per-address", "-1"}, "--max-per-address wants"},
        {{"--admin-listen", "9100"}, "--admin-listen wants HOST:PORT"},
        {{"--listen", "127.0.0.1:9000", "--admin-listen", "127.0.0.1:9000"}, "must not be the public address"},
        {{"--listen", "127.0.0.1:65535"}, "give --admin-listen"},
        {{"--verify-only=yes"}, "--verify-only takes no value"},
        {{"--verifiers", "65"}, "--verifiers wants a whole number from 0 to 64"},
        {{"--queue-limit", "0"}, "--queue-limit wants a whole number from 1"},
        {{"--verify-seconds", "x"}, "--verify-seconds wants a whole number"},
        {{"--verify-max-ticks", "1080001"}, "--verify-max-ticks wants a whole number from 0 to 1080000"},
        {{"--data="}, "--data needs a path"},
        {{"--web", ""}, "--web needs a path"},
        {{"--verifier"}, "--verifier needs a value"},
        {{"--test-game-speed", "0"}, "--test-game-speed wants a whole number from 1"},
        {{"--time-slack-seconds", "-1"}, "--time-slack-seconds wants a whole number from 0"},
    };
    for (const auto& [args, message] : cases) {
        std::string error;
        // Every refusal must both return no options and leave a non-empty error.
        EXPECT_FALSE(Parse(args, &error)) << args[0];
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(ServerOptions, TheSecretFileMustHoldEnoughBytesAndBeTheOwnersAlone) {
    // The process id keeps parallel runs of this test from sharing a folder.
    const auto dir = std::filesystem::temp_directory_path() / ("kelpmoor-secret-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The lambda writes the text and then sets the mode, 0600 by default, so each case controls
    // exactly who may read or write the file. It returns the full path.
    auto write = [&](const std::string& name, const std::string& text, mode_t mode = 0600) {
        std::ofstream(dir / name, std::ios::binary) << text;
        chmod((dir / name).c_str(), mode);
        return (dir / name).string();
    };
    const std::string good = "0123456789abcdef0123\n";
    // The trailing newline is stripped, leaving the 20 bytes of the secret.
    EXPECT_EQ(ReadSecretFile(write("good", good)), "0123456789abcdef0123");
    // Owner read-only (0400) is accepted; only access by the group or by others is refused.
    EXPECT_EQ(ReadSecretFile(write("read-only", good, 0400)), "0123456789abcdef0123");
    struct Case {
        const char* what;
        std::string path;
        const char* message;
    } cases[] = {
        {"short", write("short", "0123456789\n"), "shorter than 16 bytes"},
        {"huge", write("huge", std::string(5000, 'x')), "over 4 KiB"},
        {"missing", (dir / "missing").string(), "cannot read the secret file"},
        {"a folder", dir.string(), "not a regular file"},
        {"readable by the group", write("group", good, 0640), "can be read or written by other users"},
        {"readable by all", write("world", good, 0604), "can be read or written by other users"},
        {"writable by the group", write("group-write", good, 0620), "can be read or written by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadSecretFile(c.path);
            // ReadSecretFile should throw std::runtime_error; returning normally means the bad
            // file was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The folder is removed only at the end, after every case has run.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kp::scores
