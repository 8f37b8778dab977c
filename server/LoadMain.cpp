// kelpmoor-scores-load: drives a running kelpmoor-scores on loopback with the
// game's full two-step submission (availability, then the submission with its
// token) from many keep-alive connections, bounded in count and time, and
// reports the rate and latencies. With --ok-file it writes the name of every
// submission answered OK, one a line, as soon as the answer arrives, so a
// crash test can check that each is in the table.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "replay/ServiceProtocol.h"
#include "scores/Base32Text.h"

namespace {

using Clock = std::chrono::steady_clock;

// A run ends after count submissions or after seconds, whichever comes first, since each worker
// checks both before it starts another.
struct Options {
    int port = 0;
    int connections = 32;
    long count = 20000;  // submissions in all
    double seconds = 30;  // and never longer than this
    char key = 'K';
    bool checkOnly = false;  // only availability requests
    std::string okFile;
    std::string prefix = "L";
    std::string replayFile;  // uploaded after each accepted submission
    long score = -1;         // the replay's score, sent with each
};

// Exits with status 2, apart from the 1 main returns when any request failed.
[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr,
                 "kelpmoor-scores-load: %s\n"
                 "usage: kelpmoor-scores-load --port P [--connections N] [--count N] [--seconds S] [--key K]\n"
                 "                            [--check-only] [--ok-file PATH] [--prefix C]\n"
                 "                            [--replay FILE --score S]\n",
                 why);
    std::exit(2);
}

// Writes n in base 36, padded on the left with zeros to width: n = 37, width 3 gives "011". With
// width 9 every name of a run has the same length.
std::string Base36(long n, size_t width) {
    std::string s;
    do {
        s.insert(s.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
        n /= 36;
    } while (n > 0);
    while (s.size() < width) s.insert(s.begin(), '0');
    return s;
}

// Returns the text before the fifth '|', the fifth field: "a|b|c|d|e|f" gives "e", but "a|b|c|d|e"
// gives "" since there is no fifth bar. The submission sends it as p.
std::string FifthField(std::string reply) {
    std::string field;
    for (int i = 0; i < 5; ++i) {
        const size_t bar = reply.find('|');
        if (bar == std::string::npos) return "";
        field = reply.substr(0, bar);
        reply.erase(0, bar + 1);
    }
    return field;
}

// Takes the element at index p times the size, clamped to the last one, by partial sort, so it
// reorders v: with 100 values, p = 0.99 picks index 99 and p = 0.5 index 50. Empty gives 0.
double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after an option, ending through Usage if there is none.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Usage((a + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "--port") o.port = std::atoi(next().c_str());
        else if (a == "--connections") o.connections = std::atoi(next().c_str());
        else if (a == "--count") o.count = std::atol(next().c_str());
        else if (a == "--seconds") o.seconds = std::atof(next().c_str());
        else if (a == "--key") o.key = next()[0];
        else if (a == "--check-only") o.checkOnly = true;
        else if (a == "--ok-file") o.okFile = next();
        else if (a == "--prefix") o.prefix = next().substr(0, 1);
        else if (a == "--replay") o.replayFile = next();
        else if (a == "--score") o.score = std::atol(next().c_str());
        else Usage(("unknown option " + a).c_str());
    }
    if (o.port <= 0 || o.connections <= 0 || o.connections > 1000 || o.count <= 0 || o.seconds <= 0)
        Usage("bad values");

    // With a replay, every submission is of its score and is followed by
    // its upload, as the game does with a service that verifies.
    std::string replay;
    if (!o.replayFile.empty()) {
        std::ifstream in(o.replayFile, std::ios::binary);
        // Reads the whole file as bytes; a file that cannot be opened reads empty and is refused
        // just below.
        replay.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (replay.empty() || o.score < 0) Usage("cannot read the --replay, or no --score");
    }
    // Opened for appending, so successive runs add to one file.
    FILE* okFile = o.okFile.empty() ? nullptr : std::fopen(o.okFile.c_str(), "a");
    if (!o.okFile.empty() && !okFile) Usage("cannot open the --ok-file");

    // next hands each submission number to exactly one thread, so names are unique within a run
    // for a given prefix.
    std::atomic<long> next{0}, ok{0}, refused{0}, failed{0};
    std::mutex merge;
    std::vector<double> requestMs, submissionMs;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));

    std::vector<std::thread> threads;
    for (int t = 0; t < o.connections; ++t) {
        // Each thread owns one keep-alive client and gathers its timings locally, merging them
        // under the lock only once, after its loop.
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", o.port);
            client.set_keep_alive(true);
            client.set_url_encode(false);
            client.set_connection_timeout(2);
            client.set_read_timeout(10);
            std::vector<double> myRequests, mySubmissions;
            // Records every request's time in milliseconds, failed ones included.
            auto timed = [&](const std::string& target) {
                const auto t0 = Clock::now();
                httplib::Result out = client.Get(target.c_str());
                myRequests.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                return out;
            };
            for (;;) {
                // The number is taken before the checks, so once next passes count every thread
                // breaks out on its next turn.
                const long n = next++;
                if (n >= o.count || Clock::now() >= deadline) break;
                const auto s0 = Clock::now();
                const httplib::Result check = timed("/cgi/version.pl?version&prg=KelpmoorRaid");
                // A failed availability request uses up its number with no submission made.
                if (!check || check->status != 200) {
                    ++failed;
                    continue;
                }
                if (o.checkOnly) continue;
                const std::string name = o.prefix + Base36(n, 9);
                // Without a replay the score is n mod 100000: n = 123456 sends 23456.
                std::string data = "type=0|name=" + name + "|score=" + std::to_string(replay.empty() ? n % 100000 : o.score) + "|key=" +
                                   std::string(1, o.key) + "|p=" + FifthField(check->body) + "|add=LD|z=";
                while (data.size() % 5 != 0) data.push_back('0');
                const httplib::Result sent = timed("/cgi/version.pl?hs&prg=KelpmoorRaid&inf=" + kp::Base32TextEncode(data));
                const bool stored = sent && sent->status == 200;
                // Submission time runs from before the availability request to the submission's
                // answer; the upload is not in it.
                mySubmissions.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
                // With a replay a submission counts as OK only once its upload, with the same p
                // value, is answered 202.
                if (stored && sent->body == "OK\n" && !replay.empty()) {
                    const std::string target =
                        std::string(kp::protocol::kReplayUploadPath) + "?p=" + FifthField(check->body);
                    const auto upload = client.Post(target.c_str(), replay, kp::protocol::kReplayMediaType);
                    if (upload && upload->status == 202) {
                        ++ok;
                    } else {
                        ++refused;
                    }
                } else if (stored && sent->body == "OK\n") {
                    ++ok;
                    if (okFile) {
                        std::lock_guard lock(merge);
                        std::fprintf(okFile, "%s\n", name.c_str());
                        std::fflush(okFile);
                    }
                } else if (sent) {
                    ++refused;
                } else {
                    ++failed;
                }
            }
            std::lock_guard lock(merge);
            requestMs.insert(requestMs.end(), myRequests.begin(), myRequests.end());
            submissionMs.insert(submissionMs.end(), mySubmissions.begin(), mySubmissions.end());
        });
    }
    for (auto& th : threads) th.join();
    if (okFile) std::fclose(okFile);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    // In check-only mode this counts every availability request timed, answered or not.
    const double done = static_cast<double>(o.checkOnly ? static_cast<long>(requestMs.size()) : ok.load());
    std::printf(
        "{\"mode\":\"%s\",\"seconds\":%.2f,\"requests\":%zu,\"requests_per_s\":%.0f,\"%s_per_s\":%.0f,"
        "\"ok\":%ld,\"refused\":%ld,\"failed\":%ld,\"request_p50_ms\":%.2f,\"request_p99_ms\":%.2f,"
        "\"submission_p50_ms\":%.2f,\"submission_p99_ms\":%.2f}\n",
        o.checkOnly ? "availability" : "submission", elapsed, requestMs.size(),
        static_cast<double>(requestMs.size()) / elapsed, o.checkOnly ? "checks" : "submissions", done / elapsed,
        ok.load(), refused.load(), failed.load(), Percentile(requestMs, 0.50), Percentile(requestMs, 0.99),
        Percentile(submissionMs, 0.50), Percentile(submissionMs, 0.99));
    // Exits 0 only if no request failed.
    return failed.load() == 0 ? 0 : 1;
}
