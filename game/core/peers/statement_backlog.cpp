#include "game/core/peers/statement_backlog.h"

#include <utility>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"

bool StatementBacklog::Push(unsigned int id, std::string payload) {
    bytes_ += payload.size() + kEntryOverhead;
    entries_.push_back(Entry{id, std::move(payload)});
    bool filled = false;
    bool drained = false;
    Judge(&filled, &drained);
    return filled;
}

bool StatementBacklog::Pop(Entry* taken) {
    if (entries_.empty()) {
        return false;
    }
    bytes_ -= entries_.front().payload.size() + kEntryOverhead;
    if (taken != nullptr) {
        *taken = std::move(entries_.front());
    }
    entries_.pop_front();
    bool filled = false;
    bool drained = false;
    Judge(&filled, &drained);
    return drained;
}

std::deque<StatementBacklog::Entry> StatementBacklog::TakeAll() {
    std::deque<Entry> all;
    all.swap(entries_);
    bytes_ = 0;
    full_ = false;
    return all;
}

bool StatementBacklog::PutBack(std::deque<Entry> front) {
    for (const Entry& entry : front) {
        bytes_ += entry.payload.size() + kEntryOverhead;
    }
    for (Entry& entry : entries_) {
        front.push_back(std::move(entry));
    }
    entries_.swap(front);
    bool filled = false;
    bool drained = false;
    Judge(&filled, &drained);
    return filled;
}

void StatementBacklog::SetLimit(uint64_t limitBytes) {
    limit_ = limitBytes;
    bool filled = false;
    bool drained = false;
    Judge(&filled, &drained);
}

void StatementBacklog::Judge(bool* filled, bool* drained) {
    if (!full_ && bytes_ > limit_) {
        full_ = true;
        *filled = true;
    } else if (full_ && (bytes_ < limit_ / 2 || entries_.empty())) {
        // Empty lifts it too: half of a bound of 1 is 0, which nothing is under.
        full_ = false;
        *drained = true;
    }
}

std::string BacklogEntryText(const StatementBacklog::Entry& entry) {
    Talvik::Data message;
    if (!Talvik::SSerialize::FromBinary(message, entry.payload.data(),
                                        static_cast<unsigned int>(entry.payload.size()))) {
        return "";
    }
    if (entry.id == 2) {
        return "-- delkey " + message["key"].ToString();
    }
    if (entry.id == 9) {
        // A name check, not a statement: the name is the client's text and stays out of
        // a file run by hand.
        return "-- rename check of player " + std::to_string(message["playerid"].ToNumber());
    }
    return message["sql"].ToString();
}

namespace {

// Whether the text opened by the quote at `open` holds a line break before it closes.
bool TextHoldsLineBreak(const std::string& sql, size_t open) {
    bool quoted = true;
    for (size_t i = open + 1; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'') {
            quoted = !quoted;  // a doubled '' reopens at once
        } else if (!quoted) {
            return false;
        } else if (c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string BatchSafeSql(const std::string& sql) {
    std::string out;
    out.reserve(sql.size());
    bool quoted = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // ' is never a GBK trail byte, and a doubled '' inside a text closes and opens
        // the quote at once, which leaves the state as it was.
        if (c == '\'') {
            // A join of short literals is cut at 8,000 bytes by SQL Server; one that
            // starts from a varchar(max) value keeps its whole length.
            if (!quoted && (i == 0 || sql[i - 1] != '\'') && TextHoldsLineBreak(sql, i)) {
                out += kLongTextStart;
            }
            quoted = !quoted;
        } else if (quoted && (c == '\r' || c == '\n')) {
            out += c == '\r' ? "'+CHAR(13)+'" : "'+CHAR(10)+'";
            continue;
        }
        out += c;
    }
    return out;
}
