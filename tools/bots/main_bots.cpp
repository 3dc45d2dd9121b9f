// korvath-bots: bot players on a gate stand-in of their own. A server whose gate
// workbook names the port connects to it; once it has registered, the bots play the
// script (the steps that need the server's console or its GM web port are skipped:
// korvath-local has them), or with --load they log in and send the cheap requests of a
// player at a fixed rate for the seconds given, and print what was answered.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tools/bots/bot_load.h"
#include "tools/bots/bot_options.h"
#include "tools/bots/bot_script.h"
#include "tools/peers/gate_stand_in.h"

namespace {

constexpr const char* kUsage =
    "usage: korvath-bots --gate-port <port> [--bots N] [--zone Z] [--key-base K]\n"
    "       [--load SECONDS [--rate REQUESTS_PER_SECOND] [--window W]]\n";

struct LoadChoice {
    double seconds = 0;  // 0: the script instead
    double rate = 0;     // 0: as fast as each bot's window allows
    int window = 1;
};

// The load's options; false when argv[*i] is not one of them or its value is wrong.
bool ParseLoadOption(int argc, char** argv, int* i, LoadChoice* load) {
    if (*i + 1 >= argc)
        return false;
    const char* name = argv[*i];
    char* end = nullptr;
    const double value = strtod(argv[*i + 1], &end);
    if (end == argv[*i + 1] || *end != '\0')
        return false;
    if (strcmp(name, "--load") == 0 && value > 0 && value <= 86400)
        load->seconds = value;
    else if (strcmp(name, "--rate") == 0 && value >= 0 && value <= 1e6)
        load->rate = value;
    else if (strcmp(name, "--window") == 0 && value >= 1 && value <= 1000)
        load->window = static_cast<int>(value);
    else
        return false;
    ++*i;
    return true;
}

// Logs the bots in, then runs the load; 0 when every request was answered.
int RunLoadMode(korvath_bots::LoadGate& gate, const korvath_bots::BotOptions& options,
                const LoadChoice& choice) {
    korvath_bots::LoginPlan plan;
    plan.bots = options.bots;
    plan.logins = options.bots;
    plan.keyBase = options.keyBase;
    plan.zone = options.zone;
    const korvath_bots::LoadCounts logins = korvath_bots::LogIn(gate, plan);
    printf("load: %llu of %d bots logged in in %.2f s\n",
           static_cast<unsigned long long>(logins.answered), options.bots, logins.seconds);
    if (logins.failed != 0) {
        printf("load: FAILED: %llu logins refused or unanswered\n",
               static_cast<unsigned long long>(logins.failed));
        return 1;
    }
    korvath_bots::LoadOptions load;
    load.clients = korvath_bots::Clients(plan);
    load.mix = korvath_bots::CheapMix();
    load.rate = choice.rate;
    load.window = choice.window;
    load.seconds = choice.seconds;
    const korvath_bots::LoadCounts counts = korvath_bots::RunLoad(gate, load);
    printf("%s\n", korvath_bots::LoadLine(options.bots, counts).c_str());
    return counts.failed == 0 && counts.answered > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    korvath_bots::BotOptions options;
    LoadChoice load;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--gate-port") == 0 && i + 1 < argc) {
            port = atoi(argv[++i]);
        } else if (!korvath_bots::ParseBotOption(argc, argv, &i, &options) &&
                   !ParseLoadOption(argc, argv, &i, &load)) {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (port <= 0 || port > 65535 || options.bots < 1) {
        fprintf(stderr, "korvath-bots: a gate port 1 to 65535 and at least one bot\n");
        return 2;
    }
    std::unique_ptr<korvath_peers::GateStandIn> gate;
    if (load.seconds > 0)
        gate = std::make_unique<korvath_bots::LoadGate>();
    else
        gate = std::make_unique<korvath_peers::GateStandIn>();
    if (!gate->Start(port))
        return 1;
    printf("bots: gate stand-in on 127.0.0.1:%d, waiting for the server\n", port);
    fflush(stdout);
    if (!gate->WaitFrames(0, 1, 120)) {
        fprintf(stderr, "bots: no server registered within 120 seconds\n");
        return 1;
    }
    int status = 0;
    if (load.seconds > 0) {
        status = RunLoadMode(static_cast<korvath_bots::LoadGate&>(*gate), options, load);
    } else {
        korvath_bots::BotLink link(gate.get());
        for (int n = 1; n <= options.bots; ++n)
            link.Add(n, options.keyBase, options.zone);
        status = korvath_bots::PlayScript(link, korvath_bots::Steps(),
                                          korvath_bots::ScriptServices(), stdout)
                     ? 0
                     : 1;
    }
    gate->Stop();
    return status;
}
