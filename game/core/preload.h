#pragma once
// The start-up preload of the most recently active players, read over the direct
// database connection into the loaded-player form a load reply has: "player" = the
// Player row, and for each per-player table with rows, its module number = the list of
// rows. Main thread only, during start-up.

#include <cstdint>
#include <functional>
#include <set>

namespace Talvik {
class Data;
class SConnection;
}  // namespace Talvik

// Receives each preloaded player, in ascending id order, to build and register it; false
// when it dropped the player instead.
using PreloadSink = std::function<bool(int64_t playerid, Talvik::Data& loaded)>;

// Reads at most count players (a negative count is 0), the latest logins first, then
// the players of extra (without a Player row: skipped with a printed line), their rows
// of each table of tables ({module number: table name}, in its order), and hands each
// to sink; prints its progress, whose last step counts the players the sink made. A
// database failure throws DbError.
void Preload(Talvik::SConnection* db, int64_t count, std::set<int64_t> extra,
             const Talvik::Data& tables, const PreloadSink& sink);

// The sink of the server's preload: builds the player from its loaded data and registers
// it; a player some stored value of which does not read back (its module printed the
// line naming it) is dropped instead, so that nothing is ever saved over its row; false
// then.
bool AddPreloadedPlayer(int64_t playerid, Talvik::Data& loaded);

// The progress line after k of total items: the final text at the end, else the step
// text every ceil(base / 10) items with (k / interval, k).
void PrintPreloadProgress(int k, int total, int base, const char* finalText, const char* stepText);
