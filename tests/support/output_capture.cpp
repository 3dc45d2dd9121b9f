/*
 * While it lives, the console writer and the log singleton write into this object's lists; its
 * destructor removes both sinks again. The sinks may be called from other threads, so each append
 * and each read takes the same lock, and readers get copies.
 */
#include "support/output_capture.h"

#include "framework/foundation/console_writer.h"
#include "framework/foundation/ri_zhi.h"
#include "framework/foundation/singleton.h"

namespace korvath_test {

using Talvik::ConsoleWriter;
using Talvik::RiZhi;
using Talvik::SSingleton;

OutputCapture::OutputCapture() {
    SSingleton<ConsoleWriter>::Instance()->SetSinkForTest([this](std::string_view text) {
        Talvik::SLockHold hold(lock_);
        console_.emplace_back(text);
    });
    SSingleton<RiZhi>::Instance()->SetSinkForTest([this](std::string_view line) {
        Talvik::SLockHold hold(lock_);
        log_.emplace_back(line);
    });
}

OutputCapture::~OutputCapture() {
    // Removing the sinks here means no output reaches this object once it is gone.
    SSingleton<ConsoleWriter>::Instance()->SetSinkForTest(nullptr);
    SSingleton<RiZhi>::Instance()->SetSinkForTest(nullptr);
}

std::vector<std::string> OutputCapture::ConsoleLines() {
    Talvik::SLockHold hold(lock_);
    return console_;
}

std::vector<std::string> OutputCapture::LogLines() {
    Talvik::SLockHold hold(lock_);
    return log_;
}

std::string OutputCapture::ConsoleText() {
    std::string joined;
    for (const std::string& line : ConsoleLines()) {
        joined += line;
        joined += '\n';
    }
    return joined;
}

}  // namespace korvath_test
