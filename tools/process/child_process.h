#pragma once
// Runs one of the project's programs as a child process, the way an operator would: in a
// working folder, with text on its standard input, its output collected. RunProcess runs
// it to its end; ChildProcess lets the caller talk to it while it runs (write lines, read
// output as it comes, close either pipe, send signals), as a supervisor does. The caller's
// own thread only.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvath_process {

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
// The same with arguments after the program's name.
ProcessResult RunProcess(const std::string& program, const std::string& workdir,
                         const std::vector<std::string>& args, const ProcessOptions& options);

class ChildProcess {
  public:
    // Starts the program in workdir with both pipes open; fileSizeLimit as in
    // ProcessOptions. A child that could not start reads as ended with status -1.
    ChildProcess(const std::string& program, const std::string& workdir,
                 rlim_t fileSizeLimit = RLIM_INFINITY);
    // The same with arguments after the program's name; below descriptorLimit the child
    // opens no further descriptor (EMFILE), as a process that has used up its own.
    ChildProcess(const std::string& program, const std::string& workdir,
                 const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY,
                 rlim_t descriptorLimit = RLIM_INFINITY);
    // Kills a child still running and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes to its standard input; a child that stopped reading loses the text.
    void Write(const std::string& text);
    // Writes the line and a line end.
    void WriteLine(const std::string& line) { Write(line + "\n"); }
    // Ends its input.
    void CloseInput();
    // Reads its output until the output holds text (true), or until the output ends or
    // the time has passed (false).
    bool WaitForOutput(const std::string& text, int timeoutSeconds = 30);
    // Reads its output until a whole line not matched before holds text (true, with the
    // line when asked), or until the output ends or the time has passed (false); a last
    // line without its line end counts once the output has ended. The lines up to the
    // one found count as matched, so successive waits find lines in order.
    bool WaitForLine(const std::string& text, int timeoutSeconds = 30, std::string* line = nullptr);
    // Reads what comes within milliseconds; false once the output has ended (or was
    // closed).
    bool ReadFor(int milliseconds);
    // Closes the reading end, as a reader that goes away does: its later writes fail.
    void CloseOutput();
    void Signal(int signal);
    // Reads the rest of its output (unless closed), then waits for it to end; a child
    // still running after timeoutSeconds is killed and reported as timed out.
    ProcessResult Wait(int timeoutSeconds = 30);

    const std::string& Output() const { return output_; }
    // The child's process id (for reading its /proc entries); -1 when it did not start.
    pid_t Pid() const { return pid_; }

  private:
    // Reaps the child by the deadline; false when it is still running then.
    bool ReapBy(int64_t deadline, int* status);

    pid_t pid_ = -1;
    int pidfd_ = -1;  // readable once the child has ended; -1 when the kernel has none
    int input_ = -1;
    int outputFd_ = -1;
    std::string output_;
    size_t matched_ = 0;  // output_[0, matched_) holds the lines already matched
};

}  // namespace korvath_process
