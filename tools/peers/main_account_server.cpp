// The account server's stand-in for a local stack: a key of digits logs in as that
// account.
#include "tools/peers/account_stand_in.h"
#include "tools/peers/program.h"

int main(int argc, char** argv) {
    korvath_peers::BlockStopSignals();
    korvath_peers::AccountStandIn peer;
    return korvath_peers::Serve(peer, argc, argv, "korvath_account_server <port>");
}
