#pragma once
// What the stand-in programs share: the command line (a port, and a database file for
// the two that run statements), the line that says where a stand-in listens, and running
// until SIGINT or SIGTERM. The program's main thread only.

#include <functional>

namespace korvath_peers {

class StandIn;

// Blocks SIGINT and SIGTERM for this thread and every thread made after it, so only
// Serve receives them. Call first in main, before a stand-in starts its threads.
void BlockStopSignals();
// A port 1 to 65535 from the text; 0 when it is not one.
int ParsePort(const char* text);

// Serves with the peer: "<program> <port>", or "<program> <port> <database file>" when
// setDatabase is given (it receives the file). Prints "<name> stand-in on
// 127.0.0.1:<port>", waits for SIGINT or SIGTERM and stops the peer. The exit status: 0,
// 1 when the port cannot be taken, 2 with the usage line for a wrong command line.
int Serve(StandIn& peer, int argc, char** argv, const char* usage,
          const std::function<void(const char*)>& setDatabase = nullptr);

}  // namespace korvath_peers
