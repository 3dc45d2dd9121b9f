#pragma once
// Reading one player's columns of the Player row as the logic database server sends it
// (a table keyed by column name). A new row holds only what the first login wrote, so an
// absent column, or one of another kind, reads as 0 or empty text. Any thread; no state.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"

namespace player_row {

// The column as a number; 0 when absent or not a number.
int64_t Number(const Talvik::Data& row, const char* column);
int Int(const Talvik::Data& row, const char* column);
// The column as text; empty when absent or not text.
std::string Text(const Talvik::Data& row, const char* column);

}  // namespace player_row
