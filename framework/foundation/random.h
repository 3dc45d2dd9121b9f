#pragma once
// One linear congruential generator per thread with the Microsoft C runtime's constants
// and 15-bit results, so every random choice of the system draws from the calling
// thread's own sequence. Any thread; no lock (the state is per thread).

namespace Talvik {

// Seeds the calling thread's generator (a thread that never seeds starts from 1).
void srand(unsigned int seed);
// The next result of the calling thread's generator, 0 to 32767.
int rand();

}  // namespace Talvik
