// MINIMAL STAND-IN for the timer table: no timer is ever armed. Replaced by the real one.
#include "framework/runtime/s_timer.h"

namespace Talvik {

bool STimer::HaveTimer() {
    return false;
}

uint64_t STimer::GetWaitTime() {
    return 0;
}

void STimer::Update() {}

}  // namespace Talvik
