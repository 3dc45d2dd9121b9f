#pragma once
// Bot players: clients of the server behind the gate stand-in, each a client id on the
// one link the server keeps with that gate, as a real gate carries its clients. A bot
// sends a request, waits for the reply of the kind it expects, and reads every frame the
// server sent it into its ledger: what the server confirmed (money, level, action points,
// heroes, items, stars, mails). The caller's one thread drives every bot of a BotLink.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "tools/peers/gate_stand_in.h"

namespace korvath_bots {

// The module numbers of the client messages (the login reply's "function" keys).
constexpr int kLogin = 2;
constexpr int kBaseInfo = 4;
constexpr int kHeroTable = 5;
constexpr int kEquipmentTable = 6;
constexpr int kMaterial = 10;
constexpr int kLevel = 11;
constexpr int kGold = 12;
constexpr int kAT = 13;
constexpr int kMail = 15;
constexpr int kCheckin = 16;
constexpr int kHeroTrain = 20;
constexpr int kAdventure = 28;
constexpr int kGetHero = 29;

// A campaign stage as a chapter's list gives it.
struct StageRecord {
    int star = 0;
    int battlenum = 0;  // battles fought today

    bool operator==(const StageRecord&) const = default;
};

// The kinds of the replies the ledger reads besides the pushes.
constexpr int kPaidDrawReply = 3;  // kGetHero: a draw's reply, {"code", "heroid": template}

// What the server confirmed to one bot, by its replies and pushes.
struct Ledger {
    int64_t playerid = 0;
    int level = 0;
    int exp = 0;
    int gold = 0;
    int silver = 0;
    int bindgold = 0;
    int at = 0;
    std::set<int64_t> heroes;
    std::map<int64_t, int> heroTemplates;  // hero id -> template id, from the hero list
    std::vector<int64_t> lineup;           // hero ids by position, from the line-up push
    std::set<int64_t> items;
    std::map<int, int> materials;  // template -> count, as the server last counted it
    // Chapter -> stage -> its record, from the chapters' lists; a chapter listed without
    // a stage fought is absent.
    std::map<int, std::map<int, StageRecord>> stages;
    int mails = 0;  // mails waiting, as the server counts them
};

// One frame the server sent to a client: its module, kind and data.
struct Received {
    int fid = 0;
    int protocol = 0;
    Talvik::Data d;
};

class BotLink;

class Bot {
  public:
    // number names the bot in printed lines; its account key and zone log it in.
    Bot(BotLink* link, int number, unsigned clientId, std::string key, int zone);

    int Number() const { return number_; }
    unsigned ClientId() const { return clientId_; }
    // The gate the bot is a client of, numbered from 1 as the gate list numbers them.
    int GateNumber() const;
    const std::string& Key() const { return key_; }
    int Zone() const { return zone_; }
    Ledger& GetLedger() { return ledger_; }
    const Ledger& GetLedger() const { return ledger_; }

    // Sends the request and waits for the next reply of (fid, answer); false when none
    // came within the seconds. What came meanwhile is in Since.
    bool Ask(int fid, int protocol, const Talvik::Data& request, int answer, Talvik::Data* reply,
             int seconds = 20);
    // Sends without waiting; false when the gate has no link.
    bool Send(int fid, int protocol, const Talvik::Data& request);
    // Waits for the next frame of (fid, protocol) not taken before.
    bool WaitFor(int fid, int protocol, Talvik::Data* d, int seconds = 20);
    // Marks the frames received so far; Since(mark) gives those after it.
    size_t Mark() const { return inbox_.size(); }
    std::vector<Received> Since(size_t mark) const;
    // The frames received since the mark, as text for a failure's line.
    std::string Describe(size_t mark) const;

  private:
    friend class BotLink;
    // A frame for this bot: into the inbox and the ledger.
    void Receive(Received frame);

    BotLink* link_;
    int number_;
    unsigned clientId_;
    std::string key_;
    int zone_;
    Ledger ledger_;
    std::vector<Received> inbox_;
    size_t taken_ = 0;  // inbox_[0, taken_) were matched by a wait, in order
};

// The bots on one gate stand-in: reads the gate's record once, in order, and hands each
// reply (message 2) to the bot of its client id.
class BotLink {
  public:
    // number: the gate's place in the gate list, from 1.
    explicit BotLink(korvath_peers::GateStandIn* gate, int number = 1)
        : gate_(gate), number_(number) {}
    BotLink(const BotLink&) = delete;
    BotLink& operator=(const BotLink&) = delete;

    // Bot n (from 1) is account key keyBase + n, in the zone, and client id n unless
    // one is given (bots on several gates may share client ids, as a gate's clients do).
    Bot* Add(int number, int64_t keyBase, int zone, unsigned clientId = 0);
    std::vector<std::unique_ptr<Bot>>& Bots() { return bots_; }
    korvath_peers::GateStandIn* Gate() { return gate_; }
    int Number() const { return number_; }

    // Reads what the gate recorded since the last read; with wait, first waits for
    // something new (false when nothing came within the seconds).
    bool Pump(bool wait, int seconds);

  private:
    korvath_peers::GateStandIn* gate_;
    int number_;
    std::vector<std::unique_ptr<Bot>> bots_;
    std::map<unsigned, Bot*> byClient_;
    size_t read_ = 0;
};

// Every bot of the links, in the links' order.
std::vector<Bot*> AllBots(const std::vector<BotLink*>& links);

}  // namespace korvath_bots
