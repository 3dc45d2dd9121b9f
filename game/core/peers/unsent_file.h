#pragma once
// The statements the logic database server never acknowledged, written at "quit" to a
// file of their own, in order, and reported on the console, so an operator can run them
// later. Main thread only.

#include <string>

#include "framework/platform/file_calls.h"

class DBInterface;

// Writes every entry db still holds to the file at path and prints what became of them.
// True when the file, and the name of a file made now, are on disk. False when they could
// not be written (they stay held, the file as it was, or, when the disk refused to cut it
// back too, possibly ending inside a statement, which a second line says) or when the new
// file was written whole but its folder could not be synced (the file stays, the only
// copy of them): in each case the operator must hear of it beyond the printed lines. The
// file's system calls go through `calls`.
bool WriteUnsentFile(DBInterface& db, const std::string& path,
                     Talvik::platform::FileCalls& calls = Talvik::platform::FileCalls::Real());
