#pragma once
// Reading one player's columns of the Player row as the logic database server sends it
// (a table keyed by column name). A new row holds only what the first login wrote, so an
// absent column, or one of another kind, reads as 0 or empty text. Any thread; no state.

#include <cstdint>
#include <map>
#include <string>

#include "framework/foundation/data.h"

namespace player_row {

// The column as a number; 0 when absent or not a number.
int64_t Number(const Talvik::Data& row, const char* column);
int Int(const Talvik::Data& row, const char* column);
// The column as text; empty when absent or not text.
std::string Text(const Talvik::Data& row, const char* column);
// A stored Lua-style table of int keys to int values ({[1001]=3,[2005]=12}), the form of
// the player's maps kept as one text column; the empty text is the empty map. False, and
// out untouched, when the text is not such a table: a value out of the int range, a text
// key or value, or a text cut short would otherwise read as something else and be saved
// over the row.
bool IntMap(const std::string& text, std::map<int, int>* out);

}  // namespace player_row
