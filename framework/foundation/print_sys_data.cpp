/*
 * Prints a Data value as pretty Lua-style text; going through "%s" keeps any % in it literal.
 */
#include <string>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"

namespace Talvik {

void PrintSys::Print(const Data& value) {
    const std::string text = SSerialize::ToStringPretty(value);
    Print("%s", text.c_str());
}

}  // namespace Talvik
