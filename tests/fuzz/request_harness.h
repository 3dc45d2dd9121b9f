#pragma once
// The game in process for the request fuzzer, without GoogleTest: the bundled data set the
// build assembles, loaded the way the server's start-up loads it, the game's own lists of
// modules and managers, the zone table and a clock and generator fixed for every input.
// A fuzzed player is made as a first login makes one, then given a hero of every template,
// items of every kind, skills, materials, money and a reward mail, so requests reach the
// paths that need something owned. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Player;

namespace korvath_fuzz {

class RequestHarness {
  public:
    // Loads everything once; a failed start-up prints why and aborts.
    static RequestHarness& Instance();

    RequestHarness(const RequestHarness&) = delete;
    RequestHarness& operator=(const RequestHarness&) = delete;

    // A fresh logged-in player with the starting kit; the clock and the generator are
    // reset first, so an input plays the same way every time.
    std::unique_ptr<Player> NewPlayer();
    // The player goes offline and the server shuts down around it; its messages for the
    // logic database are dropped.
    void Finish(Player& player);

    // Every number a client may address: the player's modules and the server-wide managers,
    // ascending.
    static std::vector<int> RegisteredFids(const Player& player);

    // The template ids of the bundled tables and the ids the starting kit made, so the
    // decoder can name things that exist.
    const std::vector<int64_t>& KnownNumbers() const { return knownNumbers_; }

    // True once an assertion was reported on the console since the last Reset; the last
    // lines printed are kept for the report.
    bool AssertionSeen() const { return assertionSeen_; }
    const std::vector<std::string>& LastLines() const { return lastLines_; }
    void ResetConsole();

  private:
    RequestHarness();
    void LoadBundledData();
    void GiveKit(Player& player);

    std::vector<int64_t> knownNumbers_;
    std::vector<std::string> lastLines_;
    bool assertionSeen_ = false;
    std::string workFolder_;
};

}  // namespace korvath_fuzz
