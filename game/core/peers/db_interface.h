#pragma once
// The one place that formats the SQL the server sends and sends it: every change of
// game state to the logic database server (link 3), every statistics row to the log
// server (link 4). Nothing the server made is dropped on the way to the logic database
// server: the link is given statements only while its own output holds less than a
// window; the rest waits in an ordered backlog that drains into the link as it empties,
// on a main-loop timer, and serves a dropped link too. The frames on the link are kept
// until the peer's TCP has acknowledged them whole, so those a dropped link never
// delivered go back to the front of the backlog, and "quit" can write every statement
// the peer never had to a file. Past the backlog's bound the server stops taking changes (Blocked)
// until it drains. Main thread only: one shared format buffer.

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "framework/platform/file_calls.h"
#include "game/core/peers/statement_backlog.h"

namespace Talvik {
class Client;
class STimer;
}  // namespace Talvik

class DBInterface {
  public:
    // The logic database server's messages.
    enum : unsigned int {
        QZ_DB_SQL = 0,
        QZ_DB_SQL_KEY = 1,
        QZ_DB_DEL_KEY = 2,
        QZ_DB_LOAD_PLAYER = 7,
        DB_QZ_PLAYER_DATA = 8,
        QZ_DB_RENAME = 9,
        DB_QZ_RENAME = 10,
    };
    // The log server's one message.
    enum : unsigned int { QZ_LOG_SQL = 0 };

    // One statement with its terminator fits the format buffer.
    static constexpr size_t kBufferSize = 0x500000;
    // How much the logic database link's own output may hold before statements wait in
    // the backlog: enough to keep a fast peer busy, little enough that a peer that stops
    // reading costs the link no more than this.
    static constexpr uint64_t kWindowBytes = 1u << 20;
    // The pause between two drain rounds while the peer reads what it was given.
    static constexpr uint64_t kReplayStepMilliseconds = 10;
    // How long a drop waits for the workers to report what the dropped link wrote.
    static constexpr int kSettleMilliseconds = 1000;
    // How much may be handed to an up link between two looks at what its peer
    // acknowledged: the frames kept are what the peer has not acknowledged, plus this.
    static constexpr uint64_t kForgetStepBytes = kWindowBytes / 4;

    // On the process's links (Client singletons 3, 4 and 2) and timer table.
    DBInterface();
    // On links and a timer table of the caller's (tests); link2 may be null.
    DBInterface(Talvik::Client* logicDb, Talvik::Client* log, Talvik::Client* link2,
                Talvik::STimer* timers);
    ~DBInterface();
    DBInterface(const DBInterface&) = delete;
    DBInterface& operator=(const DBInterface&) = delete;

    // Message 0 {"sql"} to the logic database server. False when the statement was
    // refused (past the buffer or past one frame, printed): nothing of it will ever
    // reach the peer, so a caller that has not yet changed anything must not.
    bool Exec(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Message 1 {"key", "minute", "sql"}: the save of one keyed row; false as for Exec.
    bool ExecKey(const char* key, int minute, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Message 2 {"key"}: sent right before the statement that deletes that row.
    void DelKey(const char* key);
    // Message 9 {"playerid", "name"}: may the player take this name? The answer is
    // message 10. It keeps its place behind the statements before it, so the check
    // sees every rename already saved.
    void Rename(int64_t playerid, const std::string& name);
    // Message 0 {"sql"} to the log server. Statistics matter less than game state: a
    // log server that stops reading holds them in its link up to the network layer's
    // bound, then the link is reset and what it held is lost, as while it is down.
    void ExecLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Message 0 {"sql"} on link 2, which nothing connects.
    void Exec2(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A request that waits for an answer (a player load): straight onto the logic
    // database link, and only while no statement waits before it, so the answer reflects
    // every change made before the request. It is never held in the backlog: an answer
    // to a request replayed long after is worth nothing, and the request is not a
    // statement to keep. False when it did not leave; the caller asks again once the
    // backlog has drained (the replayed hook).
    bool SendRequest(unsigned int id, const Talvik::Data& message);

    // Past the backlog's bound: client changes must stop until it drains.
    bool Blocked() const { return backlog_.Full(); }
    StatementBacklog& Backlog() { return backlog_; }
    // Called once each time the backlog passes its bound, after the printed line.
    void SetOverflowHook(std::function<void()> hook) { onOverflow_ = std::move(hook); }
    // Called when the backlog has drained on an up link after a request was refused
    // or lost with a dropped link, so the requests still unanswered go again.
    void SetReplayedHook(std::function<void()> hook) { onReplayed_ = std::move(hook); }

    // The logic database link is up (the start-up's connect, or a reconnect): the
    // backlog goes out, oldest first, then new statements follow it.
    void OnLinkUp();
    // The link is down: the frames its peer never acknowledged whole go back to the
    // front of the backlog, in order, for the next link. Nothing when it was not up.
    void OnLinkDown();
    bool LinkUp() const { return linkUp_; }
    // "quit": the link ends. With everything acknowledged, a plain close; otherwise a
    // reset, so nothing more reaches the peer, and every frame it had not acknowledged
    // whole goes back to the backlog (what it acknowledged stays with it).
    void EndLink();

    // The backlog drains in rounds that keep the link's output under the window, a
    // main-loop timer apart; the first round runs now.
    void StartReplay();
    // One round; true when the backlog is empty.
    bool Replay();
    // The frames on the link the peer has not acknowledged whole yet (asks the kernel).
    size_t InFlight();
    void SetWindowForTest(uint64_t bytes) { window_ = bytes; }

    // What WriteBacklog did.
    struct BacklogWritten {
        // The entries now in the file, synced to disk; -1 when none are (they stay held,
        // and the file is cut back to what it held before, or removed or left empty when
        // new).
        int count = -1;
        // False when the file was made and synced whole but its folder could not be
        // synced, so a crash now may lose its name; the file stays all the same.
        bool folderSynced = true;
        // False when the write failed and the file could not be cut back either: it may
        // hold part or all of the entries, possibly ending inside one, none known to be
        // synced (count is -1 and they stay held all the same).
        bool cutBack = true;
    };
    // Writes every entry still held, oldest first, to the file at path (appended), one
    // statement per batch ended by a "GO" line, line breaks inside a quoted text
    // written as CHAR(13)/CHAR(10) joined to it, so no text can make a "GO" line of
    // its own; the backlog is empty afterwards, and the file synced to disk. The file's
    // system calls go through `calls`.
    BacklogWritten WriteBacklog(const std::string& path, Talvik::platform::FileCalls& calls =
                                                             Talvik::platform::FileCalls::Real());

    // The message as it goes on the link, for a caller that checks frames (tests).
    static Talvik::Data SqlMessage(const char* sql);
    static Talvik::Data KeyMessage(const char* key, int minute, const char* sql);

  private:
    // A frame handed to the link: its message and where it ends in the link's stream.
    struct InFlightFrame {
        StatementBacklog::Entry entry;
        uint64_t end = 0;
    };

    // Formats into the shared buffer; the statement's length, or -1 when it did not
    // fit (printed, not sent).
    int Format(const char* format, va_list args);
    // Encodes into the frame buffer; the payload's length, or -1 when it does not fit
    // a frame (printed with the statement's start, not sent).
    int Encode(const Talvik::Data& message, const char* sql);
    // Logic database messages: straight onto the link while nothing waits before them
    // and the link holds less than the window, else into the backlog behind the rest.
    // False when the message was refused.
    bool SendLogic(unsigned int id, const Talvik::Data& message, const char* sql);
    // Into the backlog, with the printed line and the hook when that passes the bound.
    void Hold(StatementBacklog::Entry entry);
    // The backlog has just passed its bound.
    void Overflowed();
    // Hands one frame to the up link; false when the link went down (handled as a
    // drop).
    bool Hand(const StatementBacklog::Entry& entry);
    // Keeps the frame just handed until the peer has acknowledged it whole.
    void Keep(StatementBacklog::Entry entry);
    // Lets go of the frames the peer has acknowledged whole.
    void Forget();
    void ArmDrain();
    void OnReplayTimer(uint64_t id, Talvik::Data& data);

    Talvik::Client* logicDb_;
    Talvik::Client* log_;
    Talvik::Client* link2_;
    Talvik::STimer* timers_;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<char[]> frame_;
    StatementBacklog backlog_;
    uint64_t window_ = kWindowBytes;
    uint64_t replayTimer_ = 0;
    bool linkUp_ = false;
    // Bytes handed to the current link since it came up, requests included.
    uint64_t handed_ = 0;
    // Where in the stream the fast path next asks what the peer acknowledged.
    uint64_t nextForget_ = kForgetStepBytes;
    std::deque<InFlightFrame> inFlight_;
    // A request was refused or may have been lost: the replayed hook is owed.
    bool requestsOwed_ = false;
    std::function<void()> onOverflow_;
    std::function<void()> onReplayed_;
};
