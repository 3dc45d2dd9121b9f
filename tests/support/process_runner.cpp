/*
 * Joins the name to KORVATH_PROGRAM_DIR or KORVATH_TEST_PROGRAM_DIR with "/".
 */
#include "support/process_runner.h"

namespace korvath_test {

std::string ProgramPath(const char* name) {
    return std::string(KORVATH_PROGRAM_DIR) + "/" + name;
}

std::string TestProgramPath(const char* name) {
    return std::string(KORVATH_TEST_PROGRAM_DIR) + "/" + name;
}

}  // namespace korvath_test
