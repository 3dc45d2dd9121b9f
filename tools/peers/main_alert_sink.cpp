// The alert page's stand-in for a local stack: prints each request's body at the end.
#include <cstdio>
#include <string>

#include "tools/peers/alert_sink.h"
#include "tools/peers/program.h"

int main(int argc, char** argv) {
    korvath_peers::BlockStopSignals();
    korvath_peers::AlertSink peer;
    const int status = korvath_peers::Serve(peer, argc, argv, "korvath_alert_sink <port>");
    for (const std::string& request : peer.Requests())
        printf("alert: %s\n", korvath_peers::AlertSink::BodyOf(request).c_str());
    return status;
}
