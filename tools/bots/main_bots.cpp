// korvath-bots: bot players on a gate stand-in of their own. A server whose gate
// workbook names the port connects to it; once it has registered, the bots play the
// script (the steps that need the server's console or its GM web port are skipped:
// korvath-local has them).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/bots/bot_options.h"
#include "tools/bots/bot_script.h"
#include "tools/peers/gate_stand_in.h"

int main(int argc, char** argv) {
    korvath_bots::BotOptions options;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--gate-port") == 0 && i + 1 < argc) {
            port = atoi(argv[++i]);
        } else if (!korvath_bots::ParseBotOption(argc, argv, &i, &options)) {
            fprintf(stderr,
                    "usage: korvath-bots --gate-port <port> [--bots N] [--zone Z] "
                    "[--key-base K]\n");
            return 2;
        }
    }
    if (port <= 0 || port > 65535 || options.bots < 1) {
        fprintf(stderr, "korvath-bots: a gate port 1 to 65535 and at least one bot\n");
        return 2;
    }
    korvath_peers::GateStandIn gate;
    if (!gate.Start(port))
        return 1;
    printf("bots: gate stand-in on 127.0.0.1:%d, waiting for the server\n", port);
    fflush(stdout);
    if (!gate.WaitFrames(0, 1, 120)) {
        fprintf(stderr, "bots: no server registered within 120 seconds\n");
        return 1;
    }
    korvath_bots::BotLink link(&gate);
    for (int n = 1; n <= options.bots; ++n)
        link.Add(n, options.keyBase, options.zone);
    const bool played = korvath_bots::PlayScript(link, korvath_bots::Steps(),
                                                 korvath_bots::ScriptServices(), stdout);
    gate.Stop();
    return played ? 0 : 1;
}
