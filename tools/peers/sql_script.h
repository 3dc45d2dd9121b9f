#pragma once
// SQL scripts of the project (data/sql): split into statements and run on a fresh
// SQLite database file. The scripts are UTF-8 text; the statements go to the database
// in the program's code page, as the server's own statements do. The caller's thread.

#include <string>
#include <string_view>
#include <vector>

namespace korvath_peers {

// The statements of a script: cut at ';' outside quoted literals, "--" comments left
// out, blank statements dropped, each trimmed.
std::vector<std::string> SplitSqlScript(std::string_view script);

// Makes the database file anew from the scripts, in order: built beside it and moved
// into place only when every statement ran, so a failed build leaves no half database.
// false and the reason when a script cannot be read or a statement fails.
bool BuildDatabase(const std::string& file, const std::vector<std::string>& scripts,
                   std::string* error);

}  // namespace korvath_peers
