#pragma once
// The logic database server's stand-in. Messages 0 and 1 run their statement on the
// SQLite game database in arrival order, message 2 is recorded; a load (7) is answered
// with one 8 built from the database as the start-up preload builds it (the Player row
// and the rows of the known tables, each by column name), a rename check (9) with one
// 10. Knobs, each for the replies to come: hold them until released, fail them (code 2),
// send them twice, and drop the link. Owner's thread for the knobs; see StandIn.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "tools/peers/sql_stand_in.h"

namespace korvath_peers {

struct PeerFrame {
    int id = 0;
    Talvik::Data data;
};

class LogicDbStandIn : public SqlStandIn {
  public:
    // Requests and replies kept; later ones are answered but not kept.
    static constexpr size_t kMaxFrames = 100000;
    // The tables a load may ask for, by the number the server files their rows under.
    static const std::vector<std::pair<int, std::string>>& KnownTables();

    LogicDbStandIn();
    ~LogicDbStandIn() override;

    // Replies from now on wait until ReleaseReplies (held in order).
    void HoldReplies(bool hold);
    // Sends the held replies in order, now.
    void ReleaseReplies();
    size_t HeldReplies();
    bool WaitHeld(size_t n, int seconds = 20);
    // The next n replies answer a database error: load code 2, rename code 2.
    void FailReplies(int n);
    // The next n replies go out twice.
    void RepeatReplies(int n);

    // The link closes right after the n-th statement (messages 0 to 2) from now, as a
    // peer that goes away mid-stream: frames of that link still queued are dropped
    // unrun, as the network would have lost them. 0 cancels.
    void DropAfterStatements(int n);
    // Frames dropped because their link had been dropped.
    uint64_t DroppedFrames();

    // What a load of the player would answer now, as sent (message 8), read on the loop
    // thread; for tests that compare it with the preload.
    Talvik::Data LoadReply(int64_t playerid);

    // The load and rename requests (7, 9) and the replies sent (8, 10), in order.
    std::vector<PeerFrame> Requests();
    std::vector<PeerFrame> Replies();
    bool WaitReplies(size_t n, int seconds = 20);

  protected:
    void OnFrame(int id, Talvik::Data& data, unsigned int link) override;

    void OnLinkDown(unsigned int link) override;

  private:
    Talvik::Data Load(int64_t playerid, const Talvik::Data& tables);
    Talvik::Data Rename(const Talvik::Data& request);
    // Loop thread: applies the knobs and sends (or holds) the reply.
    void Reply(unsigned int link, int id, Talvik::Data reply);
    void Send(unsigned int link, int id, const Talvik::Data& reply);
    // Loop thread: counts a statement toward DropAfterStatements and drops the links
    // when it is the last.
    void CountTowardDrop();

    struct Held {
        unsigned int link;
        int id;
        Talvik::Data reply;
    };

    // guarded by the lock
    bool hold_ = false;
    int fail_ = 0;
    int repeat_ = 0;
    int dropAfter_ = 0;
    uint64_t droppedFrames_ = 0;
    std::vector<Held> held_;
    std::vector<PeerFrame> requests_;
    std::vector<PeerFrame> replies_;

    std::set<unsigned int> dropped_;  // loop thread only: links closed by the knob
};

}  // namespace korvath_peers
