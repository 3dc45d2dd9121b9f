/*
 * Sets the state to state * 214013 + 2531011 modulo 2^32 and returns bits 16 to 30. From seed 1,
 * the first result is 41.
 */
#include "framework/foundation/random.h"

#include <cstdint>

namespace Talvik {

namespace {

thread_local uint32_t t_state = 1;

}  // namespace

void srand(unsigned int seed) {
    t_state = seed;
}

int rand() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

}  // namespace Talvik
