#pragma once
// The account server's stand-in. Each login check (0) gets one fresh answer (1) with
// exactly {socketid, code, accountid, yuanshiquhao, accounttype}: nothing of the
// client's request is echoed. A key of digits is its own account id (type 1, code 0);
// any other key is refused (code 1). Answers can be set per key and held. Owner's
// thread for the knobs; see StandIn.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "tools/peers/stand_in.h"

namespace korvath_peers {

struct AccountAnswer {
    int code = 0;
    int64_t accountid = 0;
    int accounttype = 1;
    // A faulty account server: a zone other than the request's (0 keeps the request's),
    // or an answer without its code or its account.
    int zone = 0;
    bool withCode = true;
    bool withAccount = true;
};

class AccountStandIn : public StandIn {
  public:
    static constexpr size_t kMaxFrames = 100000;

    AccountStandIn();
    ~AccountStandIn() override;

    // The answer for one key, in place of the digits rule.
    void SetAnswer(const std::string& key, const AccountAnswer& answer);
    // Answers wait from now on until ReleaseAnswers.
    void HoldAnswers(bool hold);
    void ReleaseAnswers();
    size_t HeldAnswers();
    bool WaitHeld(size_t n, int seconds = 20);

    // The answer the rule gives a key, without a per-key one.
    static AccountAnswer AnswerFor(const std::string& key);

    // The checks received (as they came) and the answers sent, in order.
    std::vector<Talvik::Data> Requests();
    std::vector<Talvik::Data> Answers();
    bool WaitAnswers(size_t n, int seconds = 20);
    bool WaitRequests(size_t n, int seconds = 20);

  protected:
    void OnFrame(int id, Talvik::Data& data, unsigned int link) override;

  private:
    void Send(unsigned int link, const Talvik::Data& answer);

    struct Held {
        unsigned int link;
        Talvik::Data answer;
    };

    // guarded by the lock
    std::map<std::string, AccountAnswer> answers_;
    bool hold_ = false;
    std::vector<Held> held_;
    std::vector<Talvik::Data> requests_;
    std::vector<Talvik::Data> sent_;
};

}  // namespace korvath_peers
