// A gate's stand-in for a local stack: it takes the logic server's link and records
// what the server sends; clients are played through its library by the tests and tools.
//   korvath_gate <port>
#include <cstdio>

#include "tools/peers/gate_stand_in.h"
#include "tools/peers/program.h"

int main(int argc, char** argv) {
    korvath_peers::BlockStopSignals();
    const int port = argc == 2 ? korvath_peers::ParsePort(argv[1]) : 0;
    if (port == 0) {
        fprintf(stderr, "usage: korvath_gate <port>\n");
        return 2;
    }
    korvath_peers::GateStandIn peer;
    if (!peer.Start(port))
        return 1;
    printf("Gate stand-in on 127.0.0.1:%d\n", port);
    fflush(stdout);
    korvath_peers::WaitForStop();
    peer.Stop();
    printf("Gate stand-in: %zu frames received\n", peer.Frames().size());
    return 0;
}
