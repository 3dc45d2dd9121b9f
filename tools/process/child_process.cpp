/*
 * Runs a program as a child process whose standard input and combined standard output and error
 * are pipes, setting its limits in the child between fork and exec. Write and CloseInput feed the
 * input pipe, and ReadFor is the only reader, appending each chunk to output_. WaitForOutput,
 * WaitForLine and Wait call ReadFor in short slices so they can check their own deadlines.
 * WaitForLine records in matched_ how far its matches have reached. Wait reads until end of output
 * and then reaps through ReapBy, and the destructor kills and reaps any child that Wait has not
 * already handled.
 */
#include "tools/process/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvath_process {

namespace {

// Whole milliseconds from a clock that never steps back, used only for deadlines; for example, 5 s
// and 250,000,000 ns gives 5250.
int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Retries after EINTR and continues after partial writes; on any other failure or a zero-byte
// write it stops quietly and drops the rest of the text, so a child that has closed its input
// costs an EPIPE (SIGPIPE is ignored) rather than an abort.
void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Sets the descriptor to -1 after closing it, so a second call, later writes and the destructor
// all skip it.
void CloseFd(int* fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

}  // namespace

bool ProcessResult::ExitedWith(int code) const {
    // A run that timed out never counts as an exit with the given code, even when the status
    // collected after the kill would match.
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

int ProcessResult::Signal() const {
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Delegates with no arguments and the default descriptor limit.
ChildProcess::ChildProcess(const std::string& program, const std::string& workdir,
                           rlim_t fileSizeLimit)
    : ChildProcess(program, workdir, {}, fileSizeLimit) {}

ChildProcess::ChildProcess(const std::string& program, const std::string& workdir,
                           const std::vector<std::string>& args, rlim_t fileSizeLimit,
                           rlim_t descriptorLimit) {
    // A child that ends without reading its input must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int input[2];
    int output[2];
    // Both pipes are close-on-exec so the parent's ends do not reach the program; dup2 gives the
    // copies on 0, 1 and 2 no close-on-exec flag, so only those survive exec.
    if (pipe2(input, O_CLOEXEC) != 0)
        return;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    // Everything the child needs is ready before the fork: after it, the child makes
    // only async-signal-safe calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const rlimit noCore{0, 0};
    const rlimit fileSize{fileSizeLimit, fileSizeLimit};
    const rlimit descriptors{descriptorLimit, descriptorLimit};

    // If the fork or either pipe fails, pid_ and every descriptor stay -1, so the object behaves
    // as a child that never started.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        setrlimit(RLIMIT_CORE, &noCore);
        if (fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        if (descriptorLimit != RLIM_INFINITY) {
            setrlimit(RLIMIT_NOFILE, &descriptors);
        }
        // The test ignores SIGPIPE; the program starts with the default, as under a shell.
        signal(SIGPIPE, SIG_DFL);
        // If chdir or execv fails, the child exits with 127, so the caller sees a normal exit with
        // that code.
        if (chdir(workdir.c_str()) == 0)
            execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes the child's ends so that end of output arrives once the child and its
    // descendants close standard output and error; otherwise reads would never see end of file.
    close(input[0]);
    close(output[1]);
    if (pid < 0) {
        close(input[1]);
        close(output[0]);
        return;
    }
    pid_ = pid;
    // Set to -1 when the kernel lacks pidfd_open; ReapBy then polls instead.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    input_ = input[1];
    outputFd_ = output[0];
}

// Closing the pipes first lets a child blocked on a write fail with EPIPE. SIGKILL also reaches a
// child that has already exited and not been reaped, and waitpid then collects it. Wait sets pid_
// to -1, so this step is skipped afterwards.
ChildProcess::~ChildProcess() {
    CloseFd(&input_);
    CloseFd(&outputFd_);
    CloseFd(&pidfd_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void ChildProcess::Write(const std::string& text) {
    if (input_ >= 0)
        WriteAll(input_, text);
}

void ChildProcess::CloseInput() {
    CloseFd(&input_);
}

void ChildProcess::CloseOutput() {
    CloseFd(&outputFd_);
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0)
        kill(pid_, signal);
}

// Keeps reading until the whole window has passed, not just until the first data. Returns true
// when the time ran out with the pipe still open, and false at end of file or on a read error,
// when it also closes the pipe.
bool ChildProcess::ReadFor(int milliseconds) {
    if (outputFd_ < 0)
        return false;
    const int64_t deadline = MonotonicMs() + milliseconds;
    for (;;) {
        const int64_t left = deadline - MonotonicMs();
        // When left is exactly 0, poll still makes one non-blocking check for data that is already
        // waiting.
        if (left < 0)
            return true;
        pollfd ready{outputFd_, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        char buffer[4096];
        const ssize_t got = read(outputFd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            CloseFd(&outputFd_);
            return false;
        }
        output_.append(buffer, static_cast<size_t>(got));
    }
}

// Each pass rescans whole lines from matched_ and then reads for at most 100 ms. For example, with
// output "a\nready 1\n", matched_ 0 and text "ready", it returns "ready 1" and sets matched_ to
// 10, just past that line end.
bool ChildProcess::WaitForLine(const std::string& text, int timeoutSeconds, std::string* line) {
    const int64_t deadline = MonotonicMs() + int64_t{timeoutSeconds} * 1000;
    for (;;) {
        size_t begin = matched_;
        for (size_t end = output_.find('\n', begin); end != std::string::npos;
             end = output_.find('\n', begin)) {
            const size_t start = begin;
            begin = end + 1;
            if (output_.substr(start, end - start).find(text) != std::string::npos) {
                matched_ = begin;
                if (line != nullptr)
                    *line = output_.substr(start, end - start);
                return true;
            }
        }
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0)
            return false;
        // ReadFor returns false at once when the output is already closed, so the check for a last
        // line without a line end runs without waiting.
        if (!ReadFor(static_cast<int>(left < 100 ? left : 100))) {
            // The output has ended: what follows the last line end is a line too.
            if (begin < output_.size() && output_.find(text, begin) != std::string::npos) {
                matched_ = output_.size();
                if (line != nullptr)
                    *line = output_.substr(begin);
                return true;
            }
            return false;
        }
    }
}

// Searches all of output_ from the start, so text that an earlier wait has already found is found
// again.
bool ChildProcess::WaitForOutput(const std::string& text, int timeoutSeconds) {
    const int64_t deadline = MonotonicMs() + int64_t{timeoutSeconds} * 1000;
    while (output_.find(text) == std::string::npos) {
        const int64_t left = deadline - MonotonicMs();
        // The final search covers text that the last ReadFor appended just before the deadline or
        // end of output.
        if (left <= 0 || !ReadFor(static_cast<int>(left < 100 ? left : 100)))
            return output_.find(text) != std::string::npos;
    }
    return true;
}

bool ChildProcess::ReapBy(int64_t deadline, int* status) {
    for (;;) {
        const pid_t done = waitpid(pid_, status, WNOHANG);
        // Any waitpid error other than EINTR, such as a child that has already been reaped, also
        // ends the wait; status then keeps its earlier value.
        if (done == pid_ || (done < 0 && errno != EINTR))
            return true;
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0)
            return false;
        // The pidfd turns readable when the child ends; without one, look again shortly.
        pollfd ended{pidfd_, POLLIN, 0};
        // With no pidfd, poll gets no descriptors and works as a sleep of at most 10 ms between
        // waitpid checks.
        poll(&ended, pidfd_ >= 0 ? 1 : 0,
             static_cast<int>(pidfd_ >= 0 ? left : std::min<int64_t>(left, 10)));
    }
}

ProcessResult ChildProcess::Wait(int timeoutSeconds) {
    ProcessResult result;
    // Ending the input first lets a child that reads to end of input finish on its own.
    CloseFd(&input_);
    const int64_t deadline = MonotonicMs() + int64_t{timeoutSeconds} * 1000;
    // The output ends when the child does, unless the test has closed it.
    while (outputFd_ >= 0) {
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0)
            break;
        // Reading in slices of at most one second re-checks the deadline and stops as soon as the
        // output ends.
        ReadFor(static_cast<int>(std::min<int64_t>(left, 1000)));
    }
    if (pid_ > 0) {
        // Reaping uses the same deadline as reading, so timeoutSeconds bounds the whole wait. A
        // child still running after it is killed, and the blocking waitpid collects the status
        // that the kill produced.
        if (!ReapBy(deadline, &result.status)) {
            result.timedOut = true;
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &result.status, 0) < 0 && errno == EINTR) {
            }
        }
        // Setting pid_ to -1 keeps the destructor and Signal away from a process id that the
        // system may reuse.
        pid_ = -1;
    }
    CloseFd(&pidfd_);
    result.output = output_;
    return result;
}

ProcessResult RunProcess(const std::string& program, const std::string& workdir,
                         const ProcessOptions& options) {
    return RunProcess(program, workdir, {}, options);
}

ProcessResult RunProcess(const std::string& program, const std::string& workdir,
                         const std::vector<std::string>& args, const ProcessOptions& options) {
    // The child gets the default descriptor limit. All the input is written and closed before any
    // output is read.
    ChildProcess child(program, workdir, args, options.fileSizeLimit);
    child.Write(options.input);
    child.CloseInput();
    return child.Wait(options.timeoutSeconds);
}

}  // namespace korvath_process
