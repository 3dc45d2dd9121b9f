// A gate's stand-in for a local stack: it takes the logic server's link and records
// what the server sends; clients are played through its library by tests and tools.
#include <cstdio>

#include "tools/peers/gate_stand_in.h"
#include "tools/peers/program.h"

int main(int argc, char** argv) {
    korvath_peers::BlockStopSignals();
    korvath_peers::GateStandIn peer;
    const int status = korvath_peers::Serve(peer, argc, argv, "korvath_gate <port>");
    if (status == 0)
        printf("Gate stand-in: %zu frames received\n", peer.Frames().size());
    return status;
}
