#pragma once
// Runs one of the project's programs as a child process, the way an operator would: in a
// working folder, with text on its standard input, its output collected. The test's own
// thread only.

#include <sys/resource.h>

#include <sys/types.h>

#include <string>
#include <vector>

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

// A program that runs beside the test: started in a folder with arguments, fed line by
// line, its output read as it comes and matched line by line. Every wait is bounded;
// a child still running when the object goes is killed and reaped. The test's own
// thread only.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program in the folder; false when it cannot be started.
    bool Start(const std::string& program, const std::string& workdir,
               const std::vector<std::string>& args = {});
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Writes the line and a line end to the child's standard input.
    bool WriteLine(const std::string& line);
    // Ends the child's input.
    void CloseInput();
    // Waits until an output line not matched before holds the text; the lines up to it
    // count as read. false after the seconds or when the output ends first.
    bool WaitForLine(const std::string& text, int seconds = 20, std::string* line = nullptr);
    // Everything the child wrote so far (standard output and error, interleaved).
    const std::string& Output() const { return output_; }

    // Sends the signal (SIGTERM unless named).
    void Signal(int signal);
    // Waits until the child ends, reading its output; kills it after the seconds. The
    // result's output is everything the child wrote.
    ProcessResult Wait(int seconds = 20);

  private:
    // Reads what is there, waiting at most ms; false at end of output.
    bool ReadSome(int ms);

    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    std::string output_;
    size_t matched_ = 0;  // output_[0, matched_) holds the lines already matched
    bool ended_ = false;
};

// A built program of the project by its name, and a program built for the tests only
// (the folders are set by the build).
std::string ProgramPath(const char* name);
std::string TestProgramPath(const char* name);

}  // namespace korvath_test
