#include "tools/local_stack/server_stack.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "framework/foundation/code_page.h"

namespace korvath_local {

ServerStack::ServerStack(std::unique_ptr<korvath_peers::GateStandIn> gate)
    : gate_(std::move(gate)) {}

ServerStack::~ServerStack() {
    if (server_ != nullptr) {
        server_->Signal(SIGKILL);
        server_->Wait(10);
        server_.reset();
    }
    // StopPeers runs here even when Quit has already called it.
    StopPeers();
    // The folder is empty when Start was never called or MakeRunFolder failed, so nothing is
    // removed then.
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool ServerStack::StartPeers() {
    // Only one gate slot exists, so this stack's workbook always has a single gate row.
    ports_.gates.assign(1, 0);  // the one gate the caller chose
    // Each peer is paired with the field that holds its port, so one loop both picks the port and
    // records it.
    const std::pair<korvath_peers::StandIn*, int*> all[] = {{gate_.get(), &ports_.gates[0]},
                                                            {&logicDb_, &ports_.logicDb},
                                                            {&log_, &ports_.log},
                                                            {&account_, &ports_.account},
                                                            {&alert_, &ports_.alert}};
    for (const auto& [peer, port] : all) {
        bool started = false;
        // Another program may take the port between its choice and the listen.
        for (int tries = 0; tries < 5 && !started; ++tries) {
            *port = PickPort();
            started = *port != 0 && peer->Start(*port);
        }
        if (!started)
            return false;
    }
    ports_.web = PickPort();
    return ports_.web != 0;
}

void ServerStack::StopPeers() {
    gate_->Stop();
    logicDb_.Stop();
    log_.Stop();
    account_.Stop();
    alert_.Stop();
}

bool ServerStack::Start(const std::string& program, const std::string& dataDir, std::string* error,
                        int startSeconds) {
    folder_ = MakeRunFolder(dataDir, "", error);
    if (folder_.empty())
        return false;
    logicDb_.SetDatabase(GameDb(folder_));
    log_.SetDatabase(LogDb(folder_));
    if (!StartPeers()) {
        *error = "the stand-in peers could not start";
        return false;
    }
    // The ports are written only after every peer is listening, so the settings carry the ports
    // actually bound.
    if (!WritePorts(folder_, ports_, error))
        return false;
    server_ = std::make_unique<korvath_process::ChildProcess>(program, folder_);
    if (!server_->WaitForLine(Talvik::AnsiToUtf8("服务器启动完毕"), startSeconds) ||
        !gate_->WaitFrames(0, 1, 30)) {
        *error = "the server did not start; its output:\n" + server_->Output();
        return false;
    }
    return true;
}

bool ServerStack::Ask(const std::string& command, const char* answer, std::string* line,
                      int seconds) {
    if (server_ == nullptr)
        return false;
    server_->WriteLine(command);
    return server_->WaitForLine(Talvik::AnsiToUtf8(answer), seconds, line);
}

void ServerStack::Drain() {
    if (server_ != nullptr)
        server_->ReadFor(0);
}

long ServerStack::ResidentKb() const {
    if (server_ == nullptr || server_->Pid() <= 0)
        return -1;
    // Tokens are read until "VmRSS:", and the next one is the size in kB. For example, "VmRSS:
    // 51234 kB" gives 51234, and a status without that field gives -1.
    std::ifstream status("/proc/" + std::to_string(server_->Pid()) + "/status");
    std::string field;
    while (status >> field) {
        if (field == "VmRSS:") {
            long kb = -1;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

double ServerStack::CpuSeconds() const {
    if (server_ == nullptr || server_->Pid() <= 0)
        return -1;
    std::ifstream stat("/proc/" + std::to_string(server_->Pid()) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The name in parentheses may hold spaces; the fields after it are numbered from 3.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Skipping ") " makes the first token field 3. Field 14 (user time) and field 15 (system time)
    // are in clock ticks, so 250 + 50 ticks at 100 per second give 3.0 seconds.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = -1;
    long long system = -1;
    for (int number = 3; fields >> field; ++number) {
        if (number == 14)
            user = atoll(field.c_str());
        if (number == 15) {
            system = atoll(field.c_str());
            break;
        }
    }
    if (user < 0 || system < 0)
        return -1;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool ServerStack::Quit(std::string* error, int seconds) {
    if (server_ == nullptr) {
        *error = "no server";
        return false;
    }
    server_->WriteLine("quit");
    const korvath_process::ProcessResult result = server_->Wait(seconds);
    // Resetting the pointer after the wait keeps the destructor from killing a second time.
    server_.reset();
    // The server's link is gone once everything it sent was handled.
    logicDb_.WaitNoLinks(30);
    log_.WaitNoLinks(30);
    StopPeers();
    if (!result.ExitedWith(0)) {
        *error = "the server did not end with status 0 (" + std::to_string(result.status) +
                 "); its output:\n" + result.output;
        return false;
    }
    if (logicDb_.Failures() != 0) {
        *error = std::to_string(logicDb_.Failures()) + " of " + std::to_string(logicDb_.Runs()) +
                 " statements failed at the logic database";
        return false;
    }
    return true;
}

// Trailing whitespace is trimmed first, then the scan walks back over digits. For example, "在线:12
// " gives 12, a line ending in a letter gives -1, and a sign is not read, so "-3" gives 3.
long NumberAtEnd(const std::string& line) {
    size_t end = line.size();
    while (end > 0 && isspace(static_cast<unsigned char>(line[end - 1])))
        --end;
    size_t begin = end;
    while (begin > 0 && isdigit(static_cast<unsigned char>(line[begin - 1])))
        --begin;
    if (begin == end)
        return -1;
    return strtol(line.substr(begin, end - begin).c_str(), nullptr, 10);
}

}  // namespace korvath_local
