#include "tools/peers/program.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/peers/stand_in.h"

namespace korvath_peers {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void BlockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int ParsePort(const char* text) {
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || port < 1 || port > 65535)
        return 0;
    return static_cast<int>(port);
}

int Serve(StandIn& peer, int argc, char** argv, const char* usage,
          const std::function<void(const char*)>& setDatabase) {
    const int wanted = setDatabase ? 3 : 2;
    const int port = argc == wanted ? ParsePort(argv[1]) : 0;
    if (port == 0) {
        fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    if (setDatabase)
        setDatabase(argv[2]);
    if (!peer.Start(port))
        return 1;
    printf("%s stand-in on 127.0.0.1:%d\n", peer.Name().c_str(), port);
    fflush(stdout);
    const sigset_t set = StopSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    peer.Stop();
    return 0;
}

}  // namespace korvath_peers
