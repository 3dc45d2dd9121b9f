// The whole server at work: the unchanged korvath program as a child on a fresh run
// folder, its stand-in peers and the bots in this program. Each figure is printed beside
// a floor measured in the same run:
//  - logins a second with 1, 10 and 100 bots, and requests a second of a fixed mix of
//    cheap requests (material list, adventure state, notice list), beside the same frames
//    through the same gate stand-in to an echo peer in place of the server;
//  - resident memory per logged-in player over 1,000 logins, beside the size of one
//    loaded player's binary Data;
//  - with --soak <seconds>: a fixed load for that time, printing every 10 seconds the
//    elapsed time, requests a second, the server's resident memory, its main queue's
//    depth ("packer") and the online count ("ol"), so drift shows.
// Counts and times are bounded; the figures depend on the machine, whose core count is
// printed with them. Not a test: nothing is asserted.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "tools/bots/bot_load.h"
#include "tools/local_stack/run_folder.h"
#include "tools/local_stack/server_stack.h"
#include "tools/peers/echo_peer.h"

namespace {

using korvath_bots::LoadCounts;
using korvath_bots::LoadGate;
using korvath_bots::LoginPlan;

struct Settings {
    std::string program = KORVATH_PROGRAM_DIR "/korvath";
    std::string dataDir = KORVATH_DATA_DIR;
    double mixSeconds = 5;  // of the cheap mix, on the server and on the echo peer
    int mixBots = 100;
    int mixWindow = 8;
    double soakSeconds = 0;  // 0: no soak
    double soakRate = 2000;  // requests a second of the soak
    int soakBots = 100;
    // The run folder in the temporary folder even when /dev/shm is there: the stand-in's
    // SQLite commits then wait for the disk, and bound the logins.
    bool onDisk = false;
};

// The login phases: bots at a time and logins in all. The 1,000 logins of the last
// phase are the ones memory is measured over.
struct LoginPhase {
    int bots;
    int logins;
};
constexpr LoginPhase kLoginPhases[] = {{1, 100}, {10, 500}, {100, 1000}};
constexpr int kMemoryLogins = 1000;

constexpr int64_t kKeyBase = 5000000;

bool ParseArgs(int argc, char** argv, Settings* settings) {
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (strcmp(argv[i], "--soak") == 0 && hasValue) {
            settings->soakSeconds = atof(argv[++i]);
        } else if (strcmp(argv[i], "--soak-rate") == 0 && hasValue) {
            settings->soakRate = atof(argv[++i]);
        } else if (strcmp(argv[i], "--mix-seconds") == 0 && hasValue) {
            settings->mixSeconds = atof(argv[++i]);
        } else if (strcmp(argv[i], "--mix-window") == 0 && hasValue) {
            settings->mixWindow = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--disk") == 0) {
            settings->onDisk = true;
        } else if (strcmp(argv[i], "--program") == 0 && hasValue) {
            settings->program = argv[++i];
        } else if (strcmp(argv[i], "--data") == 0 && hasValue) {
            settings->dataDir = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: korvath_bench_e2e [--mix-seconds S] [--mix-window W] [--disk]\n"
                    "       [--soak SECONDS [--soak-rate R]] [--program PATH] [--data DIR]\n");
            return false;
        }
    }
    return settings->soakSeconds >= 0 && settings->soakRate > 0 && settings->mixSeconds > 0 &&
           settings->mixWindow >= 1;
}

// "12345.6/s (1000 answered in 0.81 s, 0 failed)".
std::string Rate(const LoadCounts& counts) {
    char text[160];
    snprintf(text, sizeof(text), "%.1f/s (%llu answered in %.2f s, %llu failed)",
             counts.PerSecond(), static_cast<unsigned long long>(counts.answered), counts.seconds,
             static_cast<unsigned long long>(counts.failed));
    return text;
}

void PrintBeside(const char* what, const LoadCounts& server, const LoadCounts& floor,
                 double serverCpu) {
    printf("%s: server %s\n", what, Rate(server).c_str());
    if (server.answered > 0 && server.seconds > 0)
        printf(
            "%s: server processor time (all its threads) %.2f s, %.0f%% of one core, "
            "%.1f us per answer\n",
            what, serverCpu, 100 * serverCpu / server.seconds,
            1e6 * serverCpu / static_cast<double>(server.answered));
    printf("%s: floor  %s\n", what, Rate(floor).c_str());
    if (floor.PerSecond() > 0)
        printf("%s: server / floor: %.3f (throughput; 1 would be the gate and bots alone)\n", what,
               server.PerSecond() / floor.PerSecond());
    fflush(stdout);
}

// The logins of every phase and the cheap mix, on one gate: the server's or the echo
// peer's. tick keeps the server's pipe read; memory is measured around the last phase
// when given.
struct Figures {
    std::vector<LoadCounts> logins;
    LoadCounts mix;
    std::vector<double> loginCpu;  // the server's processor seconds in each phase
    double mixCpu = 0;
    std::vector<int64_t> players;
};

Figures Measure(LoadGate& gate, const Settings& settings, bool echo,
                const std::function<void()>& tick,
                const std::function<void(int phase, bool before)>& aroundPhase,
                const std::function<double()>& cpu) {
    Figures figures;
    unsigned nextClient = 1;
    std::vector<unsigned> mixClients;
    for (size_t p = 0; p < std::size(kLoginPhases); ++p) {
        LoginPlan plan;
        plan.bots = kLoginPhases[p].bots;
        plan.logins = kLoginPhases[p].logins;
        plan.firstClient = nextClient;
        plan.keyBase = kKeyBase;
        plan.echo = echo;
        plan.tick = tick;
        nextClient += static_cast<unsigned>(plan.logins);
        if (aroundPhase)
            aroundPhase(static_cast<int>(p), true);
        const double cpuBefore = cpu ? cpu() : 0;
        figures.logins.push_back(korvath_bots::LogIn(gate, plan, &figures.players));
        figures.loginCpu.push_back(cpu ? cpu() - cpuBefore : 0);
        if (aroundPhase)
            aroundPhase(static_cast<int>(p), false);
        mixClients = korvath_bots::Clients(plan);
    }
    mixClients.resize(std::min(mixClients.size(), static_cast<size_t>(settings.mixBots)));
    korvath_bots::LoadOptions load;
    load.clients = mixClients;
    load.mix = korvath_bots::CheapMix();
    load.window = settings.mixWindow;
    load.seconds = settings.mixSeconds;
    load.echo = echo;
    load.tick = [&tick](const LoadCounts&) {
        if (tick)
            tick();
    };
    const double cpuBefore = cpu ? cpu() : 0;
    figures.mix = korvath_bots::RunLoad(gate, load);
    figures.mixCpu = cpu ? cpu() - cpuBefore : 0;
    return figures;
}

// The floor: the same frames through a gate stand-in to the echo peer.
bool MeasureFloor(const Settings& settings, Figures* floor) {
    LoadGate gate;
    int port = 0;
    for (int tries = 0; tries < 5 && port == 0; ++tries) {
        port = korvath_local::PickPort();
        if (port != 0 && !gate.Start(port))
            port = 0;
    }
    korvath_peers::EchoPeer echo;
    if (port == 0 || !echo.Start(port) || !gate.WaitFrames(0, 1, 30)) {
        fprintf(stderr, "e2e: the echo peer could not register at a gate stand-in\n");
        return false;
    }
    *floor = Measure(gate, settings, true, nullptr, nullptr, nullptr);
    echo.Stop();
    gate.Stop();
    return true;
}

// The console's answer as a number; -1 when it did not come.
long AskNumber(korvath_local::ServerStack& stack, const char* command, const char* answer) {
    std::string line;
    if (!stack.Ask(command, answer, &line, 30))
        return -1;
    return korvath_local::NumberAtEnd(line);
}

// Waits until the server has handled what came before: "ol" is answered by the main
// thread after the frames queued ahead of it.
long Online(korvath_local::ServerStack& stack) {
    return AskNumber(stack, "ol", "在线:");
}

size_t BinarySize(const Talvik::Data& data) {
    std::vector<char> buffer(64u << 20);
    return static_cast<size_t>(Talvik::SSerialize::ToBinary_Helper(
        data, buffer.data(), static_cast<unsigned int>(buffer.size())));
}

void Soak(korvath_local::ServerStack& stack, LoadGate& gate, const Settings& settings,
          unsigned firstClient) {
    LoginPlan plan;
    plan.bots = settings.soakBots;
    plan.logins = settings.soakBots;
    plan.firstClient = firstClient;
    plan.keyBase = kKeyBase;
    plan.tick = [&stack] { stack.Drain(); };
    const LoadCounts logins = korvath_bots::LogIn(gate, plan);
    printf("soak: %llu bots logged in, %llu failed; %.0f requests/s of the cheap mix for %.0f s\n",
           static_cast<unsigned long long>(logins.answered),
           static_cast<unsigned long long>(logins.failed), settings.soakRate, settings.soakSeconds);
    printf("soak: %8s %12s %12s %8s %8s\n", "elapsed", "requests/s", "resident kB", "packer", "ol");
    fflush(stdout);
    korvath_bots::LoadOptions load;
    load.clients = korvath_bots::Clients(plan);
    load.mix = korvath_bots::CheapMix();
    load.rate = settings.soakRate;
    load.window = 8;
    load.seconds = settings.soakSeconds;
    double lastReport = 0;
    uint64_t lastAnswered = 0;
    load.tick = [&](const LoadCounts& sofar) {
        stack.Drain();
        if (sofar.seconds - lastReport < 10)
            return;
        const double rate =
            static_cast<double>(sofar.answered - lastAnswered) / (sofar.seconds - lastReport);
        lastReport = sofar.seconds;
        lastAnswered = sofar.answered;
        const long packer = AskNumber(stack, "packer", "当前未处理网络包数量");
        printf("soak: %7.0fs %12.1f %12ld %8ld %8ld\n", sofar.seconds, rate, stack.ResidentKb(),
               packer, Online(stack));
        fflush(stdout);
    };
    const LoadCounts counts = korvath_bots::RunLoad(gate, load);
    printf("soak: %s\n", korvath_bots::LoadLine(settings.soakBots, counts).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArgs(argc, argv, &settings))
        return 2;
    printf("e2e: %ld cores online (nproc); the figures below are of this machine and run\n",
           sysconf(_SC_NPROCESSORS_ONLN));
    fflush(stdout);

    Figures floor;
    if (!MeasureFloor(settings, &floor))
        return 1;

    // The logic database stand-in commits each statement to SQLite: on a disk each commit
    // waits for it, and the logins would measure the disk, not the server.
    struct stat shm {};
    if (!settings.onDisk && getenv("TMPDIR") == nullptr && stat("/dev/shm", &shm) == 0 &&
        S_ISDIR(shm.st_mode))
        setenv("TMPDIR", "/dev/shm", 1);
    printf("e2e: run folder under %s%s\n", getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp",
           settings.onDisk ? " (--disk: the stand-in's commits wait for the disk)"
                           : " (--disk: under the temporary folder on disk)");
    auto owned = std::make_unique<LoadGate>();
    LoadGate* gate = owned.get();
    korvath_local::ServerStack stack(std::move(owned));
    std::string error;
    if (!stack.Start(settings.program, settings.dataDir, &error)) {
        fprintf(stderr, "e2e: %s\n", error.c_str());
        return 1;
    }
    printf("e2e: korvath started in %s, resident %ld kB\n", stack.Folder().c_str(),
           stack.ResidentKb());
    fflush(stdout);

    long residentBefore = 0;
    long residentAfter = 0;
    long onlineAfter = 0;
    const int lastPhase = static_cast<int>(std::size(kLoginPhases)) - 1;
    const Figures server = Measure(
        *gate, settings, false, [&stack] { stack.Drain(); },
        [&](int phase, bool before) {
            if (phase != lastPhase)
                return;
            // Both readings after the server has handled everything before them.
            const long online = Online(stack);
            if (before) {
                residentBefore = stack.ResidentKb();
            } else {
                residentAfter = stack.ResidentKb();
                onlineAfter = online;
            }
        },
        [&stack] { return stack.CpuSeconds(); });

    for (size_t p = 0; p < std::size(kLoginPhases); ++p) {
        char what[64];
        snprintf(what, sizeof(what), "logins, %d bot%s", kLoginPhases[p].bots,
                 kLoginPhases[p].bots == 1 ? "" : "s");
        PrintBeside(what, server.logins[p], floor.logins[p], server.loginCpu[p]);
    }
    char mixWhat[96];
    snprintf(mixWhat, sizeof(mixWhat), "cheap mix, %d bots, window %d", settings.mixBots,
             settings.mixWindow);
    PrintBeside(mixWhat, server.mix, floor.mix, server.mixCpu);

    // A player of the last phase, as the logic database would load it now.
    Online(stack);
    size_t binary = 0;
    if (!server.players.empty()) {
        const Talvik::Data reply = stack.LogicDb().LoadReply(server.players.back());
        binary = BinarySize(reply);
    }
    const double perPlayer =
        static_cast<double>(residentAfter - residentBefore) * 1024.0 / kMemoryLogins;
    printf(
        "memory per logged-in player: %.0f bytes (resident %ld kB before %d logins, %ld kB "
        "after, %ld online)\n",
        perPlayer, residentBefore, kMemoryLogins, residentAfter, onlineAfter);
    printf("one loaded player's binary Data: %zu bytes (player %lld)\n", binary,
           static_cast<long long>(server.players.empty() ? 0 : server.players.back()));
    if (binary > 0)
        printf("memory per player / binary Data: %.1f\n", perPlayer / static_cast<double>(binary));
    fflush(stdout);

    if (settings.soakSeconds > 0) {
        unsigned next = 1;
        for (const LoginPhase& phase : kLoginPhases)
            next += static_cast<unsigned>(phase.logins);
        Soak(stack, *gate, settings, next);
    }

    if (!stack.Quit(&error)) {
        fprintf(stderr, "e2e: %s\n", error.c_str());
        return 1;
    }
    printf("e2e: the server ended with status 0, every statement ran\n");
    return 0;
}
