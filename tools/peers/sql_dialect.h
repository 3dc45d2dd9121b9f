#pragma once
// The SQL Server forms the game's statements use that SQLite lacks, rewritten into
// SQLite's: "insert T(...)" gains "into", N'...' loses its N, getdate() becomes the local
// time, isnull( becomes ifnull(, and "truncate table T" becomes "delete from T". Words
// are matched without regard to case and only outside quoted literals, so a player's
// text is never changed. Any thread; no state.

#include <string>
#include <string_view>

namespace korvath_peers {

std::string TranslateSql(std::string_view sql);

}  // namespace korvath_peers
