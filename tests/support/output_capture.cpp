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
        lock_.Lock();
        console_.emplace_back(text);
        lock_.UnLock();
    });
    SSingleton<RiZhi>::Instance()->SetSinkForTest([this](std::string_view line) {
        lock_.Lock();
        log_.emplace_back(line);
        lock_.UnLock();
    });
}

OutputCapture::~OutputCapture() {
    SSingleton<ConsoleWriter>::Instance()->SetSinkForTest(nullptr);
    SSingleton<RiZhi>::Instance()->SetSinkForTest(nullptr);
}

std::vector<std::string> OutputCapture::ConsoleLines() {
    lock_.Lock();
    std::vector<std::string> copy = console_;
    lock_.UnLock();
    return copy;
}

std::vector<std::string> OutputCapture::LogLines() {
    lock_.Lock();
    std::vector<std::string> copy = log_;
    lock_.UnLock();
    return copy;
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
