#pragma once
// Runs a call that must fail with the database error and returns what the console
// showed; the error stays off the log file (its lines may hold what a statement carried).

#include <functional>
#include <string>

namespace korvath_test {

std::string ExpectDbError(const std::function<void()>& call);

}  // namespace korvath_test
