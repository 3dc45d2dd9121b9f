/*
 * Accepts a request field only when it is present, is a number and fits in an int, and writes out
 * only on that success.
 */
#include "game/modules/player/client_request.h"

#include <climits>
#include <cstdint>

namespace client_request {

bool Int(const Talvik::Data& d, const char* key, int* out) {
    if (!d.IsTable() || !d.HaveKey(key))
        return false;
    const Talvik::Data& value = const_cast<Talvik::Data&>(d)[key];
    if (!value.IsNumber() || value.ToNumber() < INT_MIN || value.ToNumber() > INT_MAX)
        return false;
    *out = static_cast<int>(value.ToNumber());
    return true;
}

}  // namespace client_request
