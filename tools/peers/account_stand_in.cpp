/*
 * Stands in for the account server's login check. OnFrame takes a login frame (0), records the
 * request, and builds one answer frame (1) from a per-key AccountAnswer set by SetAnswer, or else
 * from AnswerFor's digits rule. While HoldAnswers is on, the answer waits in held_ until
 * ReleaseAnswers; otherwise it goes straight to Send, which records it in sent_ before writing it
 * to the link. Tests read these records through Requests and Answers, or wait on them, and each
 * record is capped at kMaxFrames.
 */
#include "tools/peers/account_stand_in.h"

#include <cstdint>
#include <limits>

#include "framework/foundation/print_sys.h"

namespace korvath_peers {

namespace {

constexpr int kLogin = 0;
constexpr int kLoginAnswer = 1;

// The largest account whose player ids (account x 1000 + zone) stay within 64 bits.
constexpr int64_t kMaxAccount = (std::numeric_limits<int64_t>::max() - 999) / 1000;

}  // namespace

AccountStandIn::AccountStandIn() : StandIn("AccountServer") {
    Attach(std::make_unique<Talvik::Server>(Net(), Pool(), Queue()));
}

AccountStandIn::~AccountStandIn() {
    Stop();
}

AccountAnswer AccountStandIn::AnswerFor(const std::string& key) {
    AccountAnswer refused;
    refused.code = 1;
    if (key.empty())
        return refused;
    int64_t account = 0;
    for (char c : key) {
        // Anything but a digit refuses the key, so "-5" and "1a" both get code 1, just as "" does.
        if (c < '0' || c > '9')
            return refused;
        // Leading zeros drop out: "007" and "7" both become account 7.
        account = account * 10 + (c - '0');
        // Checked after every digit, so the next account * 10 + 9 still fits in 64 bits.
        if (account > kMaxAccount)
            return refused;
    }
    AccountAnswer accepted;
    accepted.code = 0;
    accepted.accountid = account;
    accepted.accounttype = 1;
    return accepted;
}

void AccountStandIn::SetAnswer(const std::string& key, const AccountAnswer& answer) {
    auto lock = Lock();
    answers_[key] = answer;
}

void AccountStandIn::HoldAnswers(bool hold) {
    auto lock = Lock();
    hold_ = hold;
}

void AccountStandIn::ReleaseAnswers() {
    Call([this] {
        std::vector<Held> held;
        {
            auto lock = Lock();
            // Send takes the lock itself, so the held answers are moved out under the lock and
            // sent after it is released, in the order they were held.
            held.swap(held_);
        }
        for (const Held& one : held)
            Send(one.link, one.answer);
    });
}

size_t AccountStandIn::HeldAnswers() {
    auto lock = Lock();
    return held_.size();
}

bool AccountStandIn::WaitHeld(size_t n, int seconds) {
    return WaitUntil([this, n] { return held_.size() >= n; }, seconds);
}

std::vector<Talvik::Data> AccountStandIn::Requests() {
    auto lock = Lock();
    return requests_;
}

std::vector<Talvik::Data> AccountStandIn::Answers() {
    auto lock = Lock();
    return sent_;
}

bool AccountStandIn::WaitAnswers(size_t n, int seconds) {
    return WaitUntil([this, n] { return sent_.size() >= n; }, seconds);
}

bool AccountStandIn::WaitRequests(size_t n, int seconds) {
    return WaitUntil([this, n] { return requests_.size() >= n; }, seconds);
}

void AccountStandIn::OnFrame(int id, Talvik::Data& data, unsigned int link) {
    if (id != kLogin) {
        Talvik::Printer()->Print("%s: frame %d dropped", Name().c_str(), id);
        return;
    }
    // Only numbers are taken from the request, and only the two the answer must carry.
    const std::string key = data["key"].IsString() ? data["key"].ToString() : std::string();
    Talvik::Data answer;
    answer["socketid"] = data["socketid"].ToUInt();
    {
        auto lock = Lock();
        if (requests_.size() < kMaxFrames)
            requests_.push_back(data);
        const auto set = answers_.find(key);
        // The lookup is by the exact key string, and a non-string key is looked up as "", so
        // SetAnswer("") also covers those requests.
        const AccountAnswer chosen = set != answers_.end() ? set->second : AnswerFor(key);
        if (chosen.withCode)
            answer["code"] = chosen.code;
        if (chosen.withAccount)
            answer["accountid"] = chosen.accountid;
        // Example: with zone 0 and a request zone of 12, the answer carries 12.
        answer["yuanshiquhao"] = chosen.zone != 0 ? chosen.zone : data["yuanshiquhao"].ToInt();
        answer["accounttype"] = chosen.accounttype;
        if (hold_) {
            held_.push_back({link, answer});
            // The answer stays queued, and only the change is signalled, with the lock already
            // released.
            lock.unlock();
            Changed();
            return;
        }
    }
    Send(link, answer);
}

void AccountStandIn::Send(unsigned int link, const Talvik::Data& answer) {
    // Recorded first: whoever reads the answer may look at the record at once.
    {
        auto lock = Lock();
        if (sent_.size() < kMaxFrames)
            sent_.push_back(answer);
    }
    // The cast matches the Talvik::Server attached in the constructor.
    static_cast<Talvik::Server*>(Listening())->SendData(kLoginAnswer, &answer, link);
    Changed();
}

}  // namespace korvath_peers
