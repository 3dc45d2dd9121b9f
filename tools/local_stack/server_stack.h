#pragma once
// The server at work for a program that drives it itself (the benchmark, the load
// tests): a fresh run folder, the stand-in peers on ports chosen now, and the unchanged
// korvath program as a child with its console on a pipe, as korvath-local brings them
// up, with the gate stand-in the caller chooses. The caller's one thread.

#include <memory>
#include <string>

#include "tools/local_stack/run_folder.h"
#include "tools/peers/account_stand_in.h"
#include "tools/peers/alert_sink.h"
#include "tools/peers/gate_stand_in.h"
#include "tools/peers/log_stand_in.h"
#include "tools/peers/logic_db_stand_in.h"
#include "tools/process/child_process.h"

namespace korvath_local {

class ServerStack {
  public:
    explicit ServerStack(std::unique_ptr<korvath_peers::GateStandIn> gate);
    // Kills a server still running, stops the peers and removes the run folder.
    ~ServerStack();
    ServerStack(const ServerStack&) = delete;
    ServerStack& operator=(const ServerStack&) = delete;

    // Makes the folder from the assembled data, starts the peers and the program, and
    // waits for its start-up line and its registration at the gate; false with the
    // reason (and the server's output) in *error.
    bool Start(const std::string& program, const std::string& dataDir, std::string* error,
               int startSeconds = 120);
    // Types the command on the console and waits for the next line holding answer (text
    // in the program's own code page, as the server's literals are); the line as printed.
    bool Ask(const std::string& command, const char* answer, std::string* line, int seconds = 20);
    // Reads what the server printed meanwhile, so its pipe never fills under a long load.
    void Drain();
    // The server's resident memory in kB, -1 when it cannot be read.
    long ResidentKb() const;
    // The processor time the server has used so far (user and system), in seconds; -1
    // when it cannot be read.
    double CpuSeconds() const;
    // "quit", then exit status 0 within the seconds and every statement the server sent
    // run without failure; false with the reason in *error. The peers are stopped.
    bool Quit(std::string* error, int seconds = 120);

    korvath_peers::GateStandIn& Gate() { return *gate_; }
    korvath_peers::LogicDbStandIn& LogicDb() { return logicDb_; }
    const std::string& Folder() const { return folder_; }
    const StackPorts& Ports() const { return ports_; }

  private:
    bool StartPeers();
    void StopPeers();

    std::unique_ptr<korvath_peers::GateStandIn> gate_;
    korvath_peers::LogicDbStandIn logicDb_;
    korvath_peers::LogStandIn log_;
    korvath_peers::AccountStandIn account_;
    korvath_peers::AlertSink alert_;
    StackPorts ports_;
    std::string folder_;
    std::unique_ptr<korvath_process::ChildProcess> server_;
};

// The number at the end of a console line ("在线:12", "...数量=3"); -1 when none.
long NumberAtEnd(const std::string& line);

}  // namespace korvath_local
