#pragma once
// What the stand-in programs share: reading a port from the command line, and running
// until SIGINT or SIGTERM. The program's main thread only.

namespace korvath_peers {

// Blocks SIGINT and SIGTERM for this thread and every thread made after it, so only
// WaitForStop receives them. Call first in main.
void BlockStopSignals();
// Waits for SIGINT or SIGTERM.
void WaitForStop();
// A port 1 to 65535 from the text; 0 when it is not one.
int ParsePort(const char* text);

}  // namespace korvath_peers
