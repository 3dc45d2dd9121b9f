// The alert page's stand-in for a local stack: prints each request's body.
//   korvath_alert_sink <port>
#include <cstdio>
#include <string>

#include "tools/peers/alert_sink.h"
#include "tools/peers/program.h"

int main(int argc, char** argv) {
    korvath_peers::BlockStopSignals();
    // A wrong argument count and a port that ParsePort rejects both give 0, which selects the
    // usage line and exit code 2.
    const int port = argc == 2 ? korvath_peers::ParsePort(argv[1]) : 0;
    if (port == 0) {
        fprintf(stderr, "usage: korvath_alert_sink <port>\n");
        return 2;
    }
    korvath_peers::AlertSink peer;
    if (!peer.Start(port))
        return 1;
    printf("Alert sink on 127.0.0.1:%d\n", port);
    fflush(stdout);
    korvath_peers::WaitForStop();
    peer.Stop();
    // The bodies are printed only once, after Stop has ended the loop and closed every link.
    for (const std::string& request : peer.Requests())
        printf("alert: %s\n", korvath_peers::AlertSink::BodyOf(request).c_str());
    return 0;
}
