/*
 * Bots reach the server through a BotLink. Pump reads the gate's recorded frames from where it
 * last stopped and hands each reply frame, by its client id, to Bot::Receive. Receive updates the
 * bot's ledger by module and kind and then appends the frame to the inbox. Ask and WaitFor look
 * for replies in that inbox from taken_ onward, and taken_ only grows, so each frame is matched at
 * most once. Since and Describe return the frames after a mark taken with Mark.
 */
#include "tools/bots/bot.h"

#include <time.h>

#include <cstdint>
#include <utility>

#include "framework/foundation/serialize.h"

namespace korvath_bots {

namespace {

constexpr int kReply = 2;  // the gate's frame of a message to a client

int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds on the monotonic clock, so deadlines are not moved by changes to the wall
    // clock.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Falls back to otherwise when the value is not a table or lacks the key, so a field missing from
// a message leaves the ledger's earlier value in place.
int IntOf(Talvik::Data& table, const char* key, int otherwise) {
    return table.IsTable() && table.HaveKey(key) ? table[key].ToInt() : otherwise;
}

// The login reply's module data into the ledger.
void ReadLogin(Talvik::Data& reply, Ledger* ledger) {
    // A missing code reads as -1, so only a reply with code 0 touches the ledger.
    if (IntOf(reply, "code", -1) != 0)
        return;
    Talvik::Data& info = reply["info"];
    ledger->playerid = info["playerid"].ToNumber();
    Talvik::Data& function = info["function"];
    ledger->level = IntOf(function[kLevel], "level", ledger->level);
    ledger->exp = IntOf(function[kLevel], "exp", ledger->exp);
    ledger->gold = IntOf(function[kGold], "gold", ledger->gold);
    ledger->silver = IntOf(function[kGold], "silver", ledger->silver);
    ledger->bindgold = IntOf(function[kGold], "bindgold", ledger->bindgold);
    ledger->at = IntOf(function[kAT], "at", ledger->at);
    ledger->mails = IntOf(function[kMail], "notoperate", ledger->mails);
}

// The heroes of a hero list: the entries that are tables with a template.
void ReadHeroList(Talvik::Data& list, Ledger* ledger) {
    // The list replaces the ledger's heroes entirely, including ids that ReadDraw guessed earlier.
    ledger->heroes.clear();
    ledger->heroTemplates.clear();
    for (int i = 0; i < list.GetNum(); ++i) {
        Talvik::Data* entry = list.GetValue(i);
        if (entry->IsTable() && entry->HaveKey("tempid")) {
            // The hero id is the entry's key, not a field inside it.
            const int64_t id = list.GetKey(i)->ToNumber();
            ledger->heroes.insert(id);
            ledger->heroTemplates[id] = (*entry)["tempid"].ToInt();
        }
    }
}

// The line-up push: {"hero": [{"pos", "id", "tempid"}, ...], "herox": ...}.
void ReadLineup(Talvik::Data& pushed, Ledger* ledger) {
    // Cleared before the check, so a push without "hero" leaves the line-up empty.
    ledger->lineup.clear();
    if (!pushed.IsTable() || !pushed.HaveKey("hero"))
        return;
    Talvik::Data& heroes = pushed["hero"];
    for (int i = 0; i < heroes.GetNum(); ++i) {
        Talvik::Data* entry = heroes.GetValue(i);
        if (entry->IsTable() && entry->HaveKey("id"))
            ledger->lineup.push_back((*entry)["id"].ToNumber());
    }
}

// The items of a list of every kind: the keys of its "list".
void ReadItemList(Talvik::Data& reply, Ledger* ledger) {
    // Only a list of type 0 replaces the items; replies of other types leave the ledger as it was.
    if (!reply.IsTable() || IntOf(reply, "type", 0) != 0)
        return;
    ledger->items.clear();
    if (!reply.HaveKey("list"))
        return;
    Talvik::Data& list = reply["list"];
    for (int i = 0; i < list.GetNum(); ++i)
        ledger->items.insert(list.GetKey(i)->ToNumber());
}

// A chapter's list: {"chapter", ..., "stage": {[stage] = {"star", "battlenum"}}}.
void ReadChapter(Talvik::Data& reply, Ledger* ledger) {
    if (!reply.IsTable() || !reply.HaveKey("chapter"))
        return;
    const int chapter = reply["chapter"].ToInt();
    std::map<int, StageRecord> stages;
    if (reply.HaveKey("stage")) {
        Talvik::Data& list = reply["stage"];
        for (int i = 0; i < list.GetNum(); ++i) {
            Talvik::Data* entry = list.GetValue(i);
            if (!entry->IsTable())
                continue;
            stages[list.GetKey(i)->ToInt()] = {IntOf(*entry, "star", 0),
                                               IntOf(*entry, "battlenum", 0)};
        }
    }
    // A chapter whose list holds no table entries is removed, so stages never keeps an empty
    // chapter.
    if (stages.empty())
        ledger->stages.erase(chapter);
    else
        ledger->stages[chapter] = std::move(stages);
}

// A draw's reply: a hero taken gets the id after the last one (the hero table numbers
// its heroes that way and never reuses one), so the ledger knows it before a list.
void ReadDraw(Talvik::Data& reply, Ledger* ledger) {
    if (IntOf(reply, "code", -1) != 0)
        return;
    // Heroes {3, 7} give id 8; an empty set gives 1. A reply without "heroid" records template 0.
    const int64_t id = ledger->heroes.empty() ? 1 : *ledger->heroes.rbegin() + 1;
    ledger->heroes.insert(id);
    ledger->heroTemplates[id] = IntOf(reply, "heroid", 0);
}

}  // namespace

Bot::Bot(BotLink* link, int number, unsigned clientId, std::string key, int zone)
    : link_(link), number_(number), clientId_(clientId), key_(std::move(key)), zone_(zone) {}

int Bot::GateNumber() const {
    return link_->Number();
}

bool Bot::Send(int fid, int protocol, const Talvik::Data& request) {
    return link_->Gate()->SendClientMsg(clientId_, fid, protocol, request);
}

// Ask first pumps without waiting and moves taken_ past the last frame of (fid, answer) already in
// the inbox. Every frame before that point, of any kind, can no longer be matched, so WaitFor only
// takes a reply that arrives after this send.
bool Bot::Ask(int fid, int protocol, const Talvik::Data& request, int answer, Talvik::Data* reply,
              int seconds) {
    // Replies to earlier requests of the same kind are not this one's.
    link_->Pump(false, 0);
    for (size_t i = taken_; i < inbox_.size(); ++i) {
        if (inbox_[i].fid == fid && inbox_[i].protocol == answer)
            taken_ = i + 1;
    }
    // The wait happens only when the send succeeded.
    return Send(fid, protocol, request) && WaitFor(fid, answer, reply, seconds);
}

bool Bot::WaitFor(int fid, int protocol, Talvik::Data* d, int seconds) {
    const int64_t deadline = MonotonicMs() + int64_t{seconds} * 1000;
    // The first pass does not wait, so frames already recorded are read at once. Later passes
    // block for new frames in steps of up to one second.
    for (bool wait = false;; wait = true) {
        // Gives up here only when nothing new came and the deadline has passed. When frames did
        // come, they are scanned first.
        if (!link_->Pump(wait, 1) && MonotonicMs() > deadline)
            return false;
        for (size_t i = taken_; i < inbox_.size(); ++i) {
            // The first unmatched frame of the kind wins, and taken_ moves just past it.
            if (inbox_[i].fid == fid && inbox_[i].protocol == protocol) {
                taken_ = i + 1;
                if (d != nullptr)
                    *d = inbox_[i].d;
                return true;
            }
        }
        // Checked again after scanning, so a steady stream of unrelated frames cannot keep the
        // loop going past the deadline.
        if (MonotonicMs() > deadline)
            return false;
    }
}

std::vector<Received> Bot::Since(size_t mark) const {
    // A mark at or past the end gives an empty list.
    if (mark >= inbox_.size())
        return {};
    return std::vector<Received>(inbox_.begin() + static_cast<std::ptrdiff_t>(mark), inbox_.end());
}

std::string Bot::Describe(size_t mark) const {
    std::string text;
    for (const Received& frame : Since(mark)) {
        Talvik::Data d = frame.d;
        text += " [" + std::to_string(frame.fid) + "." + std::to_string(frame.protocol) + " " +
                Talvik::SSerialize::ToString(d) + "]";
    }
    // The text starts with a space either way, ready to append to a failure line.
    return text.empty() ? " nothing" : text;
}

// The ledger is updated from the frame before the frame is moved into the inbox. A WaitFor that
// matches the frame therefore already sees its effect on the ledger.
void Bot::Receive(Received frame) {
    Talvik::Data& d = frame.d;
    switch (frame.fid) {
        case kLogin:
            if (frame.protocol == 1)
                ReadLogin(d, &ledger_);
            break;
        case kGold:
            if (frame.protocol == 0)
                ledger_.gold = IntOf(d, "gold", ledger_.gold);
            else if (frame.protocol == 1)
                ledger_.silver = IntOf(d, "silver", ledger_.silver);
            else if (frame.protocol == 2)
                ledger_.bindgold = IntOf(d, "bindgold", ledger_.bindgold);
            break;
        case kLevel:
            if (frame.protocol == 0) {
                ledger_.level = IntOf(d, "level", ledger_.level);
                ledger_.exp = IntOf(d, "exp", ledger_.exp);
            }
            break;
        case kAT:
            // Every kind of this module carries "at", so no protocol is checked.
            ledger_.at = IntOf(d, "at", ledger_.at);
            break;
        case kHeroTable:
            if (frame.protocol == 1)
                ReadHeroList(d, &ledger_);
            break;
        case kBaseInfo:
            if (frame.protocol == 3)
                ReadLineup(d, &ledger_);
            break;
        case kMaterial:
            // One template's count.
            if (frame.protocol == 3 && d.IsTable() && d.HaveKey("tempid") && d.HaveKey("num"))
                ledger_.materials[d["tempid"].ToInt()] = d["num"].ToInt();
            break;
        case kAdventure:
            if (frame.protocol == 3)
                ReadChapter(d, &ledger_);
            break;
        case kGetHero:
            if (frame.protocol == kPaidDrawReply)
                ReadDraw(d, &ledger_);
            break;
        case kEquipmentTable:
            if (frame.protocol == 1)
                ReadItemList(d, &ledger_);
            break;
        default:
            break;
    }
    // Every frame is kept, including the ones the ledger ignores, so Since and WaitFor can see
    // them.
    inbox_.push_back(std::move(frame));
}

Bot* BotLink::Add(int number, int64_t keyBase, int zone, unsigned clientId) {
    // Client id 0 means the bot's number is used. For example, Add(5, 1000, z) becomes client 5
    // with key "1005".
    const unsigned client = clientId != 0 ? clientId : static_cast<unsigned>(number);
    bots_.push_back(
        std::make_unique<Bot>(this, number, client, std::to_string(keyBase + number), zone));
    // A second bot with the same client id on this link replaces the first one here, and the first
    // one receives no more frames.
    byClient_[client] = bots_.back().get();
    return bots_.back().get();
}

// With wait, returns false when no frame beyond read_ arrived within the seconds. Otherwise it
// reads everything recorded so far and returns whether anything new was read.
bool BotLink::Pump(bool wait, int seconds) {
    if (wait && !gate_->WaitMoreThan(read_, seconds))
        return false;
    std::vector<korvath_peers::GateFrame> frames = gate_->FramesFrom(read_);
    // read_ counts every frame, including the skipped ones, so each frame is handed on at most
    // once.
    read_ += frames.size();
    for (korvath_peers::GateFrame& frame : frames) {
        if (frame.id != kReply)
            continue;
        // Replies to client ids that no bot here owns are dropped.
        auto bot = byClient_.find(frame.data["id"].ToUInt());
        if (bot == byClient_.end())
            continue;
        bot->second->Receive(
            {frame.data["fid"].ToInt(), frame.data["protocol"].ToInt(), frame.data["d"]});
    }
    return !frames.empty();
}

std::vector<Bot*> AllBots(const std::vector<BotLink*>& links) {
    std::vector<Bot*> bots;
    for (BotLink* link : links) {
        for (auto& bot : link->Bots())
            bots.push_back(bot.get());
    }
    return bots;
}

}  // namespace korvath_bots
