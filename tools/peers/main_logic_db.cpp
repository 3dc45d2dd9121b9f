// The logic database server's stand-in for a local stack:
//   korvath_logic_db <port> <game database file>
#include <cinttypes>
#include <cstdio>

#include "tools/peers/logic_db_stand_in.h"
#include "tools/peers/program.h"

int main(int argc, char** argv) {
    korvath_peers::BlockStopSignals();
    const int port = argc == 3 ? korvath_peers::ParsePort(argv[1]) : 0;
    if (port == 0) {
        fprintf(stderr, "usage: korvath_logic_db <port> <game database file>\n");
        return 2;
    }
    korvath_peers::LogicDbStandIn peer;
    peer.SetDatabase(argv[2]);
    // A long local run keeps only its first statements in memory.
    peer.SetRecordLimit(1u << 20);
    if (!peer.Start(port))
        return 1;
    printf("LogicDB stand-in on 127.0.0.1:%d, database %s\n", port, argv[2]);
    fflush(stdout);
    korvath_peers::WaitForStop();
    peer.Stop();
    printf("LogicDB stand-in: %" PRIu64 " statements run, %" PRIu64 " failed\n", peer.Runs(),
           peer.Failures());
    return 0;
}
