#pragma once
// The child processes of the tests: the tools' runner under the tests' names, and where
// the build puts the programs the tests run.

#include <string>

#include "tools/process/child_process.h"

namespace korvath_test {

using korvath_process::ChildProcess;
using korvath_process::ProcessOptions;
using korvath_process::ProcessResult;
using korvath_process::RunProcess;

// A built program of the project by its name, and a program built for the tests only
// (the folders are set by the build).
std::string ProgramPath(const char* name);
std::string TestProgramPath(const char* name);

}  // namespace korvath_test
