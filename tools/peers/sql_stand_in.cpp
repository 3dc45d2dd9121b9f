/*
 * Keeps a record of each statement under the lock, runs its translated form outside the lock, then
 * counts the outcome under the lock again. The connection is opened lazily on the first statement
 * that must run, and only once. After a failed open, every later statement that should run counts
 * as a failure. Records stop growing at recordLimit_ bytes; later statements are only counted.
 */
#include "tools/peers/sql_stand_in.h"

#include "framework/foundation/print_sys.h"
#include "tools/peers/sql_dialect.h"

namespace korvath_peers {

SqlStandIn::SqlStandIn(std::string name) : StandIn(std::move(name)) {}

SqlStandIn::~SqlStandIn() {
    Stop();
}

void SqlStandIn::SetRunStatements(bool run) {
    auto hold = Lock();
    run_ = run;
}

void SqlStandIn::SetRecordLimit(size_t bytes) {
    auto hold = Lock();
    recordLimit_ = bytes;
}

std::vector<Statement> SqlStandIn::Statements() {
    auto hold = Lock();
    return statements_;
}

size_t SqlStandIn::StatementCount() {
    auto hold = Lock();
    // received_ counts every handled statement, recorded or not, run or not.
    return static_cast<size_t>(received_);
}

uint64_t SqlStandIn::Runs() {
    auto hold = Lock();
    return runs_;
}

uint64_t SqlStandIn::Failures() {
    auto hold = Lock();
    return failures_;
}

uint64_t SqlStandIn::Unrecorded() {
    auto hold = Lock();
    return unrecorded_;
}

bool SqlStandIn::WaitStatements(size_t n, int seconds) {
    // WaitUntil evaluates the predicate with mutex_ held, the same lock under which Receive
    // increments received_.
    return WaitUntil([this, n] { return received_ >= n; }, seconds);
}

bool SqlStandIn::Room(size_t bytes) {
    // Example: with a limit of 100 and 80 used, a 30-byte entry is refused and recordBytes_ stays
    // 80; a later 20-byte entry still fits.
    if (recordBytes_ + bytes > recordLimit_)
        return false;
    recordBytes_ += bytes;
    return true;
}

Talvik::SConnection* SqlStandIn::Db() {
    if (!opened_) {
        // opened_ is set before the attempt, so a database that fails to open is not retried for
        // each statement.
        opened_ = true;
        if (!database_.empty()) {
            try {
                connection_.SetOdbcDriver("SQLite3");
                connection_.OpenSqlServer("", database_.c_str(), "", "", 5);
                dbOk_ = true;
            } catch (...) {
                Talvik::Printer()->Print("%s: cannot open the database %s", Name().c_str(),
                                         database_.c_str());
            }
        }
    }
    return dbOk_ ? &connection_ : nullptr;
}

void SqlStandIn::Receive(int message, std::string key, const std::string& sql) {
    bool run = false;
    size_t index = 0;
    bool kept = false;
    {
        auto hold = Lock();
        // Message 2, a key withdrawn, never runs; with run_ off, nothing runs, and the entry is
        // kept with ok true.
        run = run_ && message != 2;
        // Each entry is charged its key and SQL text plus sizeof(Statement).
        kept = Room(key.size() + sql.size() + sizeof(Statement));
        if (kept) {
            // The index is taken under the lock so the outcome can be written back to this entry
            // after the lock was released.
            index = statements_.size();
            statements_.push_back({message, std::move(key), sql, !run});
        } else {
            ++unrecorded_;
        }
    }
    bool ok = true;
    // The statement runs without the lock, so Statements, the counts and the waits are not held up
    // by a slow statement.
    if (run) {
        Talvik::SConnection* db = Db();
        // No database, either because the name is empty or because it would not open, counts as a
        // failed run.
        ok = db != nullptr;
        if (ok) {
            const std::string translated = TranslateSql(sql);
            try {
                db->Exec(translated.c_str());
            } catch (...) {
                ok = false;  // the driver's diagnostics are printed already
            }
        }
    }
    {
        auto hold = Lock();
        ++received_;  // counted once handled, so a waiter sees its outcome
        if (run) {
            ++(ok ? runs_ : failures_);
            if (kept)
                statements_[index].ok = ok;
        }
    }
    Changed();
}

}  // namespace korvath_peers
