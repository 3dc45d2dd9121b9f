// The account server's stand-in for a local stack: a key of digits logs in as that
// account.
//   korvath_account_server <port>
#include <cstdio>

#include "tools/peers/account_stand_in.h"
#include "tools/peers/program.h"

int main(int argc, char** argv) {
    korvath_peers::BlockStopSignals();
    const int port = argc == 2 ? korvath_peers::ParsePort(argv[1]) : 0;
    if (port == 0) {
        fprintf(stderr, "usage: korvath_account_server <port>\n");
        return 2;
    }
    korvath_peers::AccountStandIn peer;
    if (!peer.Start(port))
        return 1;
    printf("AccountServer stand-in on 127.0.0.1:%d\n", port);
    fflush(stdout);
    korvath_peers::WaitForStop();
    peer.Stop();
    return 0;
}
