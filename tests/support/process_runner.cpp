#include "support/process_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace korvath_test {

namespace {

int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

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

}  // namespace

bool ProcessResult::ExitedWith(int code) const {
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

int ProcessResult::Signal() const {
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

namespace {

// Starts the program in the folder with pipes for its input and its output (standard
// output and error together); the child's pid, or -1 with no descriptor left open.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& workdir, rlim_t fileSizeLimit, int* inputFd, int* outputFd) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return -1;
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
        if (chdir(workdir.c_str()) == 0)
            execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    if (pid < 0) {
        close(input[1]);
        close(output[0]);
        return -1;
    }
    // A child that ends without reading its input must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    *inputFd = input[1];
    *outputFd = output[0];
    return pid;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::string& workdir,
                         const ProcessOptions& options) {
    ProcessResult result;
    int input = -1;
    int output = -1;
    const pid_t pid = Spawn(program, {}, workdir, options.fileSizeLimit, &input, &output);
    if (pid < 0)
        return result;
    WriteAll(input, options.input);
    close(input);

    const int64_t deadline = MonotonicMs() + int64_t{options.timeoutSeconds} * 1000;
    char buffer[4096];
    for (;;) {
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd ready{output, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            continue;
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(output);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait(20);
    }
    CloseInput();
    if (outputFd_ >= 0)
        close(outputFd_);
}

bool ChildProcess::Start(const std::string& program, const std::string& workdir,
                         const std::vector<std::string>& args) {
    if (pid_ > 0)
        return false;
    output_.clear();
    matched_ = 0;
    ended_ = false;
    pid_ = Spawn(program, args, workdir, RLIM_INFINITY, &input_, &outputFd_);
    return pid_ > 0;
}

bool ChildProcess::WriteLine(const std::string& line) {
    if (input_ < 0)
        return false;
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void ChildProcess::CloseInput() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

bool ChildProcess::ReadSome(int ms) {
    if (ended_ || outputFd_ < 0)
        return false;
    pollfd ready{outputFd_, POLLIN, 0};
    const int n = poll(&ready, 1, ms);
    if (n <= 0)
        return true;  // nothing yet (or EINTR): the caller looks at its clock again
    char buffer[4096];
    const ssize_t got = read(outputFd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
        return true;
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    output_.append(buffer, static_cast<size_t>(got));
    return true;
}

bool ChildProcess::WaitForLine(const std::string& text, int seconds, std::string* line) {
    const int64_t deadline = MonotonicMs() + int64_t{seconds} * 1000;
    for (;;) {
        // Whole lines not matched yet, oldest first.
        size_t begin = matched_;
        for (size_t end = output_.find('\n', begin); end != std::string::npos;
             end = output_.find('\n', begin)) {
            const std::string one = output_.substr(begin, end - begin);
            begin = end + 1;
            if (one.find(text) != std::string::npos) {
                matched_ = begin;
                if (line != nullptr)
                    *line = one;
                return true;
            }
        }
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0)
            return false;
        if (!ReadSome(static_cast<int>(left))) {
            // The output ended: a last line without its line end still counts.
            const std::string rest = output_.substr(begin);
            if (!rest.empty() && rest.find(text) != std::string::npos) {
                matched_ = output_.size();
                if (line != nullptr)
                    *line = rest;
                return true;
            }
            return false;
        }
    }
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0)
        kill(pid_, signal);
}

ProcessResult ChildProcess::Wait(int seconds) {
    ProcessResult result;
    if (pid_ <= 0)
        return result;
    const int64_t deadline = MonotonicMs() + int64_t{seconds} * 1000;
    for (;;) {
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) {
            result.timedOut = true;
            kill(pid_, SIGKILL);
            break;
        }
        if (!ReadSome(static_cast<int>(left)))
            break;
    }
    while (waitpid(pid_, &result.status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result.output = output_;
    return result;
}

std::string ProgramPath(const char* name) {
    return std::string(KORVATH_PROGRAM_DIR) + "/" + name;
}

std::string TestProgramPath(const char* name) {
    return std::string(KORVATH_TEST_PROGRAM_DIR) + "/" + name;
}

}  // namespace korvath_test
