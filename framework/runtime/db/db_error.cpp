/*
 * Prints each line through the console singleton and then throws DbError; the printf form formats
 * a single line first.
 */
#include "framework/runtime/db/db_error.h"

#include <cstdarg>
#include <cstdio>

#include "framework/foundation/console_writer.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

void ThrowDbError(const std::vector<std::string>& lines) {
    ConsoleWriter* console = SSingleton<ConsoleWriter>::Instance();
    for (const std::string& line : lines)
        console->Print(line.c_str());
    throw DbError();
}

void ThrowDbErrorf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts text longer than 1023 bytes.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ThrowDbError({text});
}

}  // namespace Talvik
