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

ProcessResult RunProcess(const std::string& program, const std::string& workdir,
                         const ProcessOptions& options) {
    ProcessResult result;
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        return result;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return result;
    }
    // Everything the child needs is ready before the fork: after it, the child makes
    // only async-signal-safe calls.
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const rlimit noCore{0, 0};
    const rlimit fileSize{options.fileSizeLimit, options.fileSizeLimit};

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        setrlimit(RLIMIT_CORE, &noCore);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        if (chdir(workdir.c_str()) == 0)
            execv(program.c_str(), argv);
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    if (pid < 0) {
        close(input[1]);
        close(output[0]);
        return result;
    }

    // A child that ends without reading its input must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    WriteAll(input[1], options.input);
    close(input[1]);

    const int64_t deadline = MonotonicMs() + int64_t{options.timeoutSeconds} * 1000;
    char buffer[4096];
    for (;;) {
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd ready{output[0], POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            continue;
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(output[0]);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

std::string ProgramPath(const char* name) {
    return std::string(KORVATH_PROGRAM_DIR) + "/" + name;
}

std::string TestProgramPath(const char* name) {
    return std::string(KORVATH_TEST_PROGRAM_DIR) + "/" + name;
}

}  // namespace korvath_test
