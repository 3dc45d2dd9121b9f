#pragma once
// The database error. Every failure a data source reports (a server that can't be
// reached, a bad statement, an unknown column, a value that does not convert) is
// printed on the console and thrown as DbError, whose what() is "DB Error". Any
// thread: the printing takes the console's own lock.

#include <exception>
#include <string>
#include <vector>

namespace Talvik {

class DbError : public std::exception {
  public:
    const char* what() const noexcept override { return "DB Error"; }
};

// Prints each line on the console (not the log: the lines may hold what a statement
// carried), then throws DbError.
[[noreturn]] void ThrowDbError(const std::vector<std::string>& lines);
[[noreturn]] void ThrowDbErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Talvik
