/*
 * Runs a test's own message loop. It drains the queue, hands each message to dispatch and deletes
 * it, and then checks done. Between drains it sleeps on the loop's wake event until something
 * arrives or the deadline passes.
 */
#include "support/queue_pump.h"

#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_msg.h"
#include "framework/runtime/net/net_helper.h"

namespace korvath_test {

bool PumpQueue(Talvik::MsgSys& queue, Talvik::MainThread& loop,
               const std::function<void(Talvik::SMsg*)>& dispatch,
               const std::function<bool()>& done, uint64_t milliseconds) {
    const uint64_t deadline = Talvik::NetHelper::SteadyMilliseconds() + milliseconds;
    for (;;) {
        for (Talvik::SMsg* msg : queue.TakeAll()) {
            dispatch(msg);
            // Deleted right after dispatch, so dispatch must not keep the pointer.
            delete msg;
        }
        if (done()) {
            return true;
        }
        const uint64_t now = Talvik::NetHelper::SteadyMilliseconds();
        if (now >= deadline) {
            return false;
        }
        loop.WakeEvent().WaitFor(deadline - now);
    }
}

}  // namespace korvath_test
