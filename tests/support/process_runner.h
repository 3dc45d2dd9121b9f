#pragma once
// Runs one of the project's programs as a child process, the way an operator would: in a
// working folder, with text on its standard input, its output collected. The test's own
// thread only.

#include <sys/resource.h>

#include <string>

namespace korvath_test {

struct ProcessOptions {
    std::string input;                     // standard input, then end of input
    rlim_t fileSizeLimit = RLIM_INFINITY;  // larger writes fail (EFBIG) instead of a signal
    int timeoutSeconds = 60;               // then the child is killed and the run fails
};

struct ProcessResult {
    int status = -1;     // as waitpid gives it
    std::string output;  // standard output and standard error, interleaved
    bool timedOut = false;

    bool ExitedWith(int code) const;
    // The signal that ended the child; 0 when it exited.
    int Signal() const;
};

// The child gets no core file: a crash it is meant to have leaves only its own dump.
ProcessResult RunProcess(const std::string& program, const std::string& workdir,
                         const ProcessOptions& options = {});

// A built program of the project by its name, and a program built for the tests only
// (the folders are set by the build).
std::string ProgramPath(const char* name);
std::string TestProgramPath(const char* name);

}  // namespace korvath_test
