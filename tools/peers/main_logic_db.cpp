// The logic database server's stand-in for a local stack.
#include <cinttypes>
#include <cstdio>

#include "tools/peers/logic_db_stand_in.h"
#include "tools/peers/program.h"

int main(int argc, char** argv) {
    korvath_peers::BlockStopSignals();
    korvath_peers::LogicDbStandIn peer;
    // A long local run keeps only its first statements in memory.
    peer.SetRecordLimit(1u << 20);
    const int status =
        korvath_peers::Serve(peer, argc, argv, "korvath_logic_db <port> <game database file>",
                             [&peer](const char* file) { peer.SetDatabase(file); });
    if (status == 0) {
        printf("LogicDB stand-in: %" PRIu64 " statements run, %" PRIu64 " failed\n", peer.Runs(),
               peer.Failures());
    }
    return status;
}
