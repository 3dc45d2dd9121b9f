#pragma once
// The test's thread playing the main loop: hands every queued event to dispatch (which
// must not keep it; the event is deleted after) until done() holds, waiting on the loop's
// wake-up in between. False when done() still fails after the milliseconds.

#include <cstdint>
#include <functional>

namespace Talvik {
class MainThread;
class MsgSys;
class SMsg;
}  // namespace Talvik

namespace korvath_test {

bool PumpQueue(Talvik::MsgSys& queue, Talvik::MainThread& loop,
               const std::function<void(Talvik::SMsg*)>& dispatch,
               const std::function<bool()>& done, uint64_t milliseconds = 20000);

}  // namespace korvath_test
