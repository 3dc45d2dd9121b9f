#pragma once
// The size of a value's binary form, as the frame codec writes it, computed without
// writing: a reply too large for one frame is refused with a printed line before the
// codec would raise its assertion on it. Any thread, on a value it owns.

#include <cstdint>

#include "framework/foundation/data.h"

// Bytes of the value's binary form; UINT64_MAX when the codec would refuse it (a table
// of more than 8,191 pairs).
uint64_t BinarySize(const Talvik::Data& value);

// The value fits one frame's payload.
bool FitsOneFrame(const Talvik::Data& value);
