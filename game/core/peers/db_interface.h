#pragma once
// The one place that formats the SQL the server sends and sends it: every change of
// game state to the logic database server (link 3), every statistics row to the log
// server (link 4). Statements for the logic database server never get lost to a
// dropped link: what the link does not take waits in an ordered backlog and is replayed
// in order once the link is back; past the backlog's bound the server stops taking
// changes (Blocked) until it drains. Main thread only: one shared format buffer.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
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
    // How far the replay fills the link's output before it waits for the peer.
    static constexpr uint64_t kReplayWindowBytes = 1u << 20;
    // The pause between two replay rounds while the peer reads what it was given.
    static constexpr uint64_t kReplayStepMilliseconds = 10;

    // On the process's links (Client singletons 3, 4 and 2) and timer table.
    DBInterface();
    // On links and a timer table of the caller's (tests); link2 may be null.
    DBInterface(Talvik::Client* logicDb, Talvik::Client* log, Talvik::Client* link2,
                Talvik::STimer* timers);
    ~DBInterface();
    DBInterface(const DBInterface&) = delete;
    DBInterface& operator=(const DBInterface&) = delete;

    // Message 0 {"sql"} to the logic database server.
    void Exec(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Message 1 {"key", "minute", "sql"}: the save of one keyed row.
    void ExecKey(const char* key, int minute, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Message 2 {"key"}: sent right before the statement that deletes that row.
    void DelKey(const char* key);
    // Message 9 {"playerid", "name"}: may the player take this name? The answer is
    // message 10. It keeps its place behind the statements before it, so the check
    // sees every rename already saved.
    void Rename(int64_t playerid, const std::string& name);
    // Message 0 {"sql"} to the log server; lost while that link is down.
    void ExecLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Message 0 {"sql"} on link 2, which nothing connects.
    void Exec2(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A request that waits for an answer (a player load): straight onto the logic
    // database link, and only while no statement waits before it, so the answer reflects
    // every change made before the request. It is never held in the backlog: an answer
    // to a request replayed long after is worth nothing, and the request is not a
    // statement to keep. False when it did not leave; the caller asks again once a replay
    // has emptied the backlog (the replayed hook).
    bool SendRequest(unsigned int id, const Talvik::Data& message);

    // Past the backlog's bound: client changes must stop until it drains.
    bool Blocked() const { return backlog_.Full(); }
    StatementBacklog& Backlog() { return backlog_; }
    // Called once each time the backlog passes its bound, after the printed line.
    void SetOverflowHook(std::function<void()> hook) { onOverflow_ = std::move(hook); }
    // Called once each time a replay has emptied the backlog on an up link.
    void SetReplayedHook(std::function<void()> hook) { onReplayed_ = std::move(hook); }

    // The logic database link is up again: the backlog goes out, oldest first, in rounds
    // that keep the link's output under the replay window, a main-loop timer apart.
    void StartReplay();
    // One round; true when the backlog is empty.
    bool Replay();
    void SetReplayWindowForTest(uint64_t bytes) { replayWindow_ = bytes; }

    // Writes every entry still held, oldest first, to the file at path (appended), one
    // statement per batch ended by a "GO" line; the backlog is empty afterwards.
    // Returns the number written; -1 when the file could not be written (the entries
    // stay held).
    int WriteBacklog(const std::string& path);

    // The message as it goes on the link, for a caller that checks frames (tests).
    static Talvik::Data SqlMessage(const char* sql);
    static Talvik::Data KeyMessage(const char* key, int minute, const char* sql);

  private:
    // Formats into the shared buffer; the statement's length, or -1 when it did not
    // fit (printed, not sent).
    int Format(const char* format, va_list args);
    // Encodes into the frame buffer; the payload's length, or -1 when it does not fit
    // a frame (printed with the statement's start, not sent).
    int Encode(const Talvik::Data& message, const char* sql);
    // Logic database messages: straight onto the link while nothing waits before them,
    // else into the backlog behind the rest.
    void SendLogic(unsigned int id, const Talvik::Data& message, const char* sql);
    void OnReplayTimer(uint64_t id, Talvik::Data& data);

    Talvik::Client* logicDb_;
    Talvik::Client* log_;
    Talvik::Client* link2_;
    Talvik::STimer* timers_;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<char[]> frame_;
    StatementBacklog backlog_;
    uint64_t replayWindow_ = kReplayWindowBytes;
    uint64_t replayTimer_ = 0;
    std::function<void()> onOverflow_;
    std::function<void()> onReplayed_;
};
