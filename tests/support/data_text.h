#pragma once
// A plain, deterministic text of a value for comparisons in tests: numbers bare,
// strings in double quotes, tables as {key=value,...} in insertion order.

#include <string>

#include "framework/foundation/data.h"

namespace korvath_test {

std::string DataText(const Talvik::Data& value);

}  // namespace korvath_test
