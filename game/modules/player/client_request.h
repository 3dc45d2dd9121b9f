#pragma once
// Reading the fields of a client's request, which may hold anything: a field counts only
// when it is present and of the expected kind and range. Any thread; no state.

#include "framework/foundation/data.h"

namespace client_request {

// The request's number under key when it is one in the int range; false (out untouched)
// otherwise, so an id past the range never wraps onto another row.
bool Int(const Talvik::Data& d, const char* key, int* out);

}  // namespace client_request
