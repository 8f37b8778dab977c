#pragma once
// A small HTTP server on loopback for the tests of the game's online
// requests, and the headless game whose requests go out to it for real.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/CurlHttp.h"
#include "platform/HeadlessPlatform.h"
#include "scores/OnlineScores.h"

namespace kp::test {

using Clock = std::chrono::steady_clock;

inline int ListeningSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never anything but loopback
    address.sin_port = 0;                              // any free port
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback HTTP server answering each connection with the next scripted
// answer; it records each request: its head as it came, the parts of it
// tests look at, and its body.
class LoopbackServer {
public:
    struct Answer {
        Answer(int status = 200, std::string body = {}, std::string headers = {}, bool declareLength = true)
            : status(status), body(std::move(body)), headers(std::move(headers)), declareLength(declareLength) {}
        int status;  // 0: read the request and never answer
        std::string body;
        std::string headers;  // further header lines, each ended by CR LF; "{port}" is this server's port
        bool declareLength;   // false: the body ends where the connection does
    };
    struct Request {
        std::string method, target, host, cookie, contentType;
        std::string head;  // request line and header lines, as sent
        std::string body;
    };

    explicit LoopbackServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
        fd_ = ListeningSocket(port_);
        listen(fd_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int Port() const { return port_; }
    std::vector<Request> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    bool Readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 20) > 0;
    }

    // The head, and in `rest` what came after it.
    std::string ReadHead(int fd, std::string& rest) {
        std::string head;
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        size_t end = std::string::npos;
        while (!stop_ && Clock::now() < deadline && (end = head.find("\r\n\r\n")) == std::string::npos &&
               head.size() < 65536) {
            if (!Readable(fd)) continue;
            char buf[1024];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        if (end == std::string::npos) return head;
        rest = head.substr(end + 4);
        head.resize(end + 4);
        return head;
    }

    static std::string HeaderValue(const std::string& head, std::string name) {
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t h = lower.find("\r\n" + name + ": ");
        if (h == std::string::npos) return {};
        const size_t from = h + 4 + name.size();
        return head.substr(from, head.find("\r\n", from) - from);
    }

    // The body as long as the head declares it, up to a megabyte.
    std::string ReadBody(int fd, std::string body, size_t length) {
        length = std::min<size_t>(length, 1 << 20);
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (!stop_ && Clock::now() < deadline && body.size() < length) {
            if (!Readable(fd)) continue;
            char buf[16384];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            body.append(buf, static_cast<size_t>(n));
        }
        return body;
    }

    void Serve() {
        std::vector<int> held;
        size_t next = 0;
        while (!stop_) {
            if (!Readable(fd_)) continue;
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string rest;
            const std::string head = ReadHead(c, rest);
            Request r;
            r.head = head;
            const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
            if (sp1 != std::string::npos) r.method = head.substr(0, sp1);
            if (sp1 != std::string::npos && sp2 != std::string::npos) r.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
            r.host = HeaderValue(head, "Host");
            r.cookie = HeaderValue(head, "Cookie");
            r.contentType = HeaderValue(head, "Content-Type");
            const std::string length = HeaderValue(head, "Content-Length");
            r.body = length.empty() ? rest : ReadBody(c, rest, std::stoul(length));
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(r);
            }
            Answer a = next < answers_.size() ? answers_[next++] : Answer{404, ""};
            for (size_t at; (at = a.headers.find("{port}")) != std::string::npos;)
                a.headers.replace(at, 6, std::to_string(port_));
            if (a.status == 0) {
                held.push_back(c);  // answers never, until the test ends
                continue;
            }
            const std::string response = "HTTP/1.1 " + std::to_string(a.status) +
                                         (a.status == 200 ? " OK" : " Error") +
                                         "\r\nContent-Type: text/html\r\n" +
                                         (a.declareLength ? "Content-Length: " + std::to_string(a.body.size()) + "\r\n"
                                                          : std::string()) +
                                         "Connection: close\r\n" + a.headers + "\r\n" + a.body;
            send(c, response.data(), response.size(), MSG_NOSIGNAL);
            close(c);
        }
        for (int c : held) close(c);
    }

    std::vector<Answer> answers_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// The headless game, but its requests go out for real, to the service's own
// address, connected to the loopback port instead.
class LoopbackPlatform : public HeadlessPlatform {
public:
    explicit LoopbackPlatform(int port, long totalTimeoutMs = 400) {
        options_.connectTo = ScoreServiceHost() + ":80:127.0.0.1:" + std::to_string(port);
        options_.connectTimeoutMs = 1000;
        options_.totalTimeoutMs = totalTimeoutMs;
    }
    std::unique_ptr<HttpSession> OpenHttpSession() override { return std::make_unique<CurlHttpSession>(options_); }

private:
    HttpOptions options_;
};

}  // namespace kp::test
