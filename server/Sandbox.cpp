/*
 * Runs one program in a forked child that first joins its own process group and takes on resource
 * limits, no-new-privileges and an optional seccomp filter, then execs it. The parent feeds it
 * input and collects its output through three non-blocking pipes, all under one wall-clock
 * deadline. SyscallFilter::Make builds the filter's BPF bytes ahead of time, because the child
 * between fork and exec must not allocate; RunSandboxed builds its argv and environment arrays
 * before fork for the same reason. When the deadline passes or the output grows too long, the
 * whole group is killed. The child is then reaped and its group killed once more.
 */
#include "server/Sandbox.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <poll.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kp::scores {

namespace {

using Steady = std::chrono::steady_clock;

// Closes its descriptor on destruction, so every early return in RunSandboxed closes the pipes;
// Close also sets fd to -1, which the poll loop reads as that end being done.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool MakePipe(Fd& read, Fd& write) {
    int fds[2];
    // O_CLOEXEC keeps these pipe ends out of other programs the service execs; the child's ends
    // still reach its program because the copies that dup2 makes onto 0, 1 and 2 lack the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read.fd = fds[0];
    write.fd = fds[1];
    return true;
}

// In the child, between fork and exec: system calls only, nothing that
// allocates or takes a lock. On any failure the child ends with 127.
[[noreturn]] void BecomeChild(const char* path, char* const* argv, char* const* envp, int in, int out, int err,
                              const SandboxLimits& limits, const SyscallFilter* filter) {
    // A group of its own lets the parent kill the child and whatever it forks with one kill(-pid).
    setpgid(0, 0);
    // Dies with the service, so no verifier outlives it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The standard streams are placed before close_range, which then closes every descriptor from
    // 3 up, the original pipe ends included.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    syscall(SYS_close_range, 3U, ~0U, 0U);
    auto limit = [](int resource, rlim_t soft, rlim_t hard) {
        const rlimit value{soft, hard};
        if (setrlimit(resource, &value) != 0) _exit(127);
    };
    // The hard CPU limit is one second above the soft one: at the soft limit the kernel sends
    // SIGXCPU, at the hard one SIGKILL.
    limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1);
    if (limits.memoryBytes > 0)
        limit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes));
    // A file-size limit of zero makes any write that would grow a regular file fail; pipes are not
    // affected.
    limit(RLIMIT_FSIZE, 0, 0);
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_NOFILE, 64, 64);
    // Needed before an unprivileged process may install a seccomp filter; it also stops exec from
    // gaining privileges.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(127);
    if (filter && filter->Instructions() > 0) {
        sock_fprog program{};
        // Instructions() is the byte count divided by 8, the size of one sock_filter; Make keeps
        // only byte counts that divide evenly.
        program.len = static_cast<unsigned short>(filter->Instructions());
        program.filter = const_cast<sock_filter*>(static_cast<const sock_filter*>(filter->Program()));
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) _exit(127);
    }
    execve(path, argv, envp);
    _exit(127);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// The filter allows every call except the listed ones, which fail with EACCES rather than ending
// the process. libseccomp writes the program's bytes into a pipe, and they are read back into
// program_. On any failure the filter comes back empty rather than null, with why set, and
// BecomeChild then installs nothing.
std::shared_ptr<const SyscallFilter> SyscallFilter::Make(std::string& why) {
    auto filter = std::make_shared<SyscallFilter>();
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx) {
        why = "libseccomp could not start a filter";
        return filter;
    }
    // No network: no socket of any kind can be made. No looking into or
    // steering other processes.
    const int refused[] = {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv),
                           SCMP_SYS(process_vm_writev), SCMP_SYS(io_uring_setup)};
    bool ok = true;
    for (int call : refused) ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
    int fds[2] = {-1, -1};
    if (ok && pipe(fds) == 0) {
        ok = seccomp_export_bpf(ctx, fds[1]) == 0;
        close(fds[1]);
        unsigned char buffer[4096];
        ssize_t n;
        while (ok && (n = read(fds[0], buffer, sizeof buffer)) > 0) filter->program_.insert(filter->program_.end(), buffer, buffer + n);
        close(fds[0]);
    } else {
        ok = false;
    }
    seccomp_release(ctx);
    // A byte count that is not a whole number of sock_filter entries cannot be a program, so it is
    // dropped as a failure.
    if (!ok || filter->program_.empty() || filter->program_.size() % sizeof(sock_filter) != 0) {
        filter->program_.clear();
        why = "libseccomp could not make the filter";
    }
    return filter;
}

SandboxResult RunSandboxed(const std::vector<std::string>& argv, const std::string& input, const SandboxLimits& limits,
                           const SyscallFilter* filter, const std::vector<std::string>& keepEnvironment) {
    SandboxResult result;
    if (argv.empty()) {
        result.error = "no program";
        return result;
    }
    // Everything the child needs is made here, before fork.
    std::vector<char*> args;
    // The pointers point into argv's strings and environment's entries, which stay alive in this
    // frame until after fork; the child gets copies of them.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment;
    for (const std::string& name : keepEnvironment)
        if (const char* value = std::getenv(name.c_str())) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!MakePipe(inRead, inWrite) || !MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        result.error = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0)
        BecomeChild(args[0], args.data(), envp.data(), inRead.fd, outWrite.fd, errWrite.fd, limits, filter);
    // Both sides set the group, so kill(-pid) reaches the child whichever of the two runs first.
    setpgid(pid, pid);  // as the child does, whichever runs first
    result.started = true;
    // The parent closes the child's ends; while outWrite or errWrite stayed open here, reads would
    // never see end-of-file after the child exits.
    inRead.Close();
    outWrite.Close();
    errWrite.Close();
    SetNonBlocking(inWrite.fd);
    SetNonBlocking(outRead.fd);
    SetNonBlocking(errRead.fd);

    const auto deadline = Steady::now() + std::chrono::milliseconds(limits.wallMilliseconds);
    size_t written = 0;
    // With no input, the child's stdin sees end-of-file at once.
    if (input.empty()) inWrite.Close();
    bool kill = false;
    // Loops until both output pipes are closed; stdin may close sooner.
    while (outRead.fd >= 0 || errRead.fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (inWrite.fd >= 0) fds[n++] = {inWrite.fd, POLLOUT, 0};
        if (outRead.fd >= 0) fds[n++] = {outRead.fd, POLLIN, 0};
        if (errRead.fd >= 0) fds[n++] = {errRead.fd, POLLIN, 0};
        // The time left is worked out afresh each round, and poll never waits past it: with a
        // 30000 ms limit and 29990 ms gone, poll waits at most 10 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (left <= 0) {
            result.timedOut = kill = true;
            break;
        }
        // An interrupted poll just goes round again; any other poll error leaves the loop.
        if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inWrite.fd) {
                const ssize_t w = write(inWrite.fd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // A child that stops reading early gets the rest no more.
                if (written == input.size() || (w < 0 && errno != EAGAIN && errno != EINTR)) inWrite.Close();
                continue;
            }
            const bool isOut = fds[i].fd == outRead.fd;
            char buffer[8192];
            const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            if (r > 0) {
                std::string& into = isOut ? result.output : result.errors;
                const size_t cap = isOut ? limits.maxOutput : limits.maxErrors;
                // Appends only up to the cap: with a cap of 4096 and 4000 bytes kept, a read of
                // 8192 adds 96. Output that reaches its cap gets the child killed, while error
                // output past its cap is still read and dropped, so the child never blocks on a
                // full pipe.
                into.append(buffer, std::min(static_cast<size_t>(r), cap - std::min(cap, into.size())));
                if (isOut && into.size() >= cap) {
                    result.outputTooLong = kill = true;
                }
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                (isOut ? outRead : errRead).Close();
            }
        }
        if (kill) break;
    }
    // A negative pid sends the signal to the whole process group.
    if (kill) ::kill(-pid, SIGKILL);
    inWrite.Close();
    int status = 0;
    // The output is closed; the child may still run (it closed its output
    // itself): wait for it until the deadline too.
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (Steady::now() >= deadline) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(2000);
    }
    // Whatever it left behind in its group goes too.
    ::kill(-pid, SIGKILL);
    // When the wait failed, the status is neither exited nor signaled, and the result keeps its
    // defaults.
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace kp::scores
