#pragma once
// Runs one program on untrusted input in a process of its own that can do
// little harm: bounded CPU time, memory, open files and run time, no files
// written, no network sockets, no new privileges, its whole process group
// killed when time runs out or its output grows too long.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kp::scores {

struct SandboxLimits {
    int cpuSeconds = 10;
    int64_t memoryBytes = int64_t{512} << 20;  // address space; 0: none (sanitizer builds need terabytes)
    int wallMilliseconds = 30000;
    size_t maxOutput = 64 * 1024;  // bytes of standard output kept; more kills the process
    size_t maxErrors = 4 * 1024;   // bytes of standard error kept (the rest is read and dropped)
};

struct SandboxResult {
    bool started = false;
    std::string error;  // why it could not start
    bool exited = false;
    int exitCode = 0;
    int signal = 0;           // the signal that ended it, or 0
    bool timedOut = false;    // killed for running past wallMilliseconds
    bool outputTooLong = false;
    std::string output;
    std::string errors;
};

// The system-call filter, made once (it allocates) and installed in each
// child between fork and exec, where nothing may allocate.
class SyscallFilter {
public:
    // Refuses socket() and the tracing calls. Empty (installing nothing)
    // when the filter cannot be made here; why says so.
    static std::shared_ptr<const SyscallFilter> Make(std::string& why);
    const void* Program() const { return program_.data(); }
    size_t Instructions() const { return program_.size() / 8; }

private:
    std::vector<unsigned char> program_;  // struct sock_filter[]
};

// argv[0] is the program's path; the environment holds only the names in
// `keepEnvironment` that are set.
SandboxResult RunSandboxed(const std::vector<std::string>& argv, const std::string& input, const SandboxLimits& limits,
                           const SyscallFilter* filter, const std::vector<std::string>& keepEnvironment = {});

}  // namespace kp::scores
