#pragma once
// The account server's answers still due, by client key. An answer carries nothing of its
// request but the key, and answers for one key come back in the order asked; a client that
// leaves (or whose gate link goes) is still answered, and the gate may meanwhile have
// given its id to a new connection. So each key counts the answers to skip, those asked
// by clients gone, ahead of the answers its current connection awaits.
// Main thread only.

#include <cstddef>
#include <map>

class AccountAnswers {
  public:
    enum class Verdict {
        kAwaited,      // the current connection's own
        kSkipped,      // asked by a client that has gone
        kUnrequested,  // nothing asked, or lost with the account server's link
    };

    // The client on that key asked the account server.
    void Asked(unsigned key);
    // The client left its gate: what it asked is skipped when answered.
    void ClientLeft(unsigned key);
    // The gate's link closed or the gate was removed: as if each of its clients left.
    void GateGone(int gateIndex);
    // The account server's link dropped: what was asked on it is never answered, so
    // nothing is awaited or to be skipped any more.
    void LinkDown();
    // An answer came for the key: what it answers, taken off the count.
    Verdict Answered(unsigned key);

    // Keys with anything due (tests).
    size_t KeysForTest() const { return due_.size(); }

  private:
    struct Due {
        int skip = 0;
        int awaited = 0;
    };

    // What the key's client awaited is now owed to nobody.
    static void Disown(Due& due);

    // A key with nothing due has no entry, so the map holds only requests in flight.
    std::map<unsigned, Due> due_;
};
