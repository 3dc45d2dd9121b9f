/*
 * Expects the call to throw Talvik::DbError with the text "DB Error" and checks that nothing
 * reached the log, then returns the console text for the caller to inspect.
 */
#include "support/expect_db_error.h"

#include <gtest/gtest.h>

#include "framework/runtime/db/db_error.h"
#include "support/output_capture.h"

namespace korvath_test {

std::string ExpectDbError(const std::function<void()>& call) {
    OutputCapture capture;
    try {
        call();
        ADD_FAILURE() << "no DbError";
    } catch (const Talvik::DbError& error) {
        EXPECT_STREQ(error.what(), "DB Error");
    }
    EXPECT_TRUE(capture.LogLines().empty()) << "database errors stay off the log";
    return capture.ConsoleText();
}

}  // namespace korvath_test
