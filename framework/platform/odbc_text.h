#pragma once
// Text between the program's GBK and what the ODBC drivers speak: statements, names,
// connection texts and diagnostics go through the narrow calls as UTF-8 (the SQLite
// driver has no wide calls, and the driver manager's own wide-to-narrow mapping cuts
// characters to bytes); text column values are read as UTF-16. Plain ASCII passes
// without iconv, since most names and values are ASCII. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace Talvik::platform {

std::string GbkToOdbc(std::string_view gbk);
std::string OdbcToGbk(std::string_view utf8);
// UTF-16 in the host's byte order, the layout of unixODBC's SQLWCHAR.
// Replaces *gbk, reusing its buffer (a cursor reads a column into the same string each row).
void OdbcWideToGbk(const char16_t* wide, std::size_t units, std::string* gbk);

}  // namespace Talvik::platform
