#pragma once
// Runs a call that must fail PrintSys::SASSERT and checks what the console showed: the
// assertion's own text, then "SASSERT中断".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/output_capture.h"

namespace korvath_test {

template <typename Call>
void ExpectAssertion(Call&& call, const std::string& text) {
    OutputCapture capture;
    EXPECT_THROW(call(), int) << text;
    EXPECT_EQ(capture.ConsoleLines(), (std::vector<std::string>{text, "SASSERT中断"}));
}

}  // namespace korvath_test
