#pragma once
// The statements for the logic database server that its link has not taken yet (down,
// or holding its window), kept in the order they were made until the link takes them. Bounded in
// bytes with hysteresis: past the bound the server stops taking changes (Full) and
// starts again only once the backlog is under half the bound; nothing is ever dropped.
// Main thread only; no lock.

#include <cstdint>
#include <deque>
#include <string>

namespace Talvik {
class Data;
}

class StatementBacklog {
  public:
    // One message as it goes on the link: its id and its encoded payload.
    struct Entry {
        unsigned int id = 0;
        std::string payload;
    };

    // What the server may hold when the setting says nothing else: 64 MiB.
    static constexpr uint64_t kDefaultLimitBytes = 64ull << 20;
    // Per entry beyond its payload: the frame's header.
    static constexpr uint64_t kEntryOverhead = 8;

    explicit StatementBacklog(uint64_t limitBytes = kDefaultLimitBytes) : limit_(limitBytes) {}

    // Appends one message. True when this push took the backlog past the bound (the
    // caller prints and alerts once per crossing).
    bool Push(unsigned int id, std::string payload);
    bool Empty() const { return entries_.empty(); }
    size_t Count() const { return entries_.size(); }
    uint64_t Bytes() const { return bytes_; }
    const Entry& Front() const { return entries_.front(); }
    // Removes the oldest entry, moved into *taken when given. True when this took a full
    // backlog under half the bound (the caller prints that the server takes changes
    // again).
    bool Pop(Entry* taken = nullptr);
    // Everything still held, oldest first; the backlog is empty afterwards.
    std::deque<Entry> TakeAll();
    // Puts entries that were taken out (and not delivered) back in front of the others,
    // in their order. True when this took the backlog past the bound.
    bool PutBack(std::deque<Entry> front);

    // Past the bound, until under half of it again.
    bool Full() const { return full_; }
    uint64_t Limit() const { return limit_; }
    // A new bound (a setting read at start-up); the state is judged again at once.
    void SetLimit(uint64_t limitBytes);

  private:
    // Judges the state after a change; returns the edge it crossed, if any.
    void Judge(bool* filled, bool* drained);

    std::deque<Entry> entries_;
    uint64_t bytes_ = 0;
    uint64_t limit_;
    bool full_ = false;
};

// The statement text of one backlog entry as an operator would run it by hand: the "sql"
// of messages 0 and 1, a comment naming the key for message 2 and the player for a
// rename check (message 9). Empty when the payload
// does not decode.
std::string BacklogEntryText(const StatementBacklog::Entry& entry);

// The statement as one batch of a script whose batches end with "GO" lines: every line
// break inside a quoted text is written as CHAR(13) or CHAR(10) joined to the text with
// '+' ('a' + line break + 'b' becomes 'a'+CHAR(10)+'b'), so a text can never put a line
// of its own into the script. Such a join starts from kLongTextStart, so it is never cut
// at SQL Server's 8,000 bytes for a join of short values. Line breaks outside quotes are
// the server's own and stay.
inline constexpr const char* kLongTextStart = "CAST('' AS varchar(max))+";
std::string BatchSafeSql(const std::string& sql);
