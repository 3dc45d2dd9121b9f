#pragma once
// The part the logic database and log stand-ins share: an SQLite database file that
// the statements run on, in arrival order, and the record of what came. Each statement
// is recorded byte for byte as received and then run with the SQL Server forms
// translated (sql_dialect.h). The database belongs to the loop thread; the records and
// counts are guarded by the stand-in's lock.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/db/s_connection.h"
#include "tools/peers/stand_in.h"

namespace korvath_peers {

struct Statement {
    int message = 0;  // the frame id it came in: 0 plain, 1 keyed, 2 key withdrawn
    std::string key;  // messages 1 and 2
    std::string sql;  // as received; empty for message 2
    bool ok = false;  // it ran (message 2 and counted-only statements: true)
};

class SqlStandIn : public StandIn {
  public:
    // Statements and frames are kept up to this many bytes of text; later ones are
    // only counted, so a long local run cannot fill the memory.
    static constexpr size_t kDefaultRecordLimit = 64u << 20;

    explicit SqlStandIn(std::string name);
    ~SqlStandIn() override;

    // The SQLite file the statements run on; before Start. An empty name runs nothing
    // (statements are only recorded and counted).
    void SetDatabase(const std::string& file) { database_ = file; }
    const std::string& Database() const { return database_; }
    // false: statements are recorded and counted but not run (a counting peer).
    void SetRunStatements(bool run);
    void SetRecordLimit(size_t bytes);

    std::vector<Statement> Statements();
    // Statements handled so far.
    size_t StatementCount();
    // Statements run without error, and those that failed.
    uint64_t Runs();
    uint64_t Failures();
    // Statements received but not kept because the record was full.
    uint64_t Unrecorded();
    // Waits until at least n statements were handled (run or not, recorded or not).
    bool WaitStatements(size_t n, int seconds = 20);

  protected:
    // Loop thread: records the statement, then runs it translated.
    void Receive(int message, std::string key, const std::string& sql);
    // Loop thread: the open database, null when none (no file, or it would not open).
    Talvik::SConnection* Db();
    // Requires: the lock held. Adds bytes to the record's size; false when past the limit.
    bool Room(size_t bytes);

  private:
    std::string database_;
    Talvik::SConnection connection_;  // loop thread only
    bool opened_ = false;             // loop thread only; tried to open
    bool dbOk_ = false;               // loop thread only

    // guarded by the lock
    std::vector<Statement> statements_;
    uint64_t received_ = 0;
    uint64_t runs_ = 0;
    uint64_t failures_ = 0;
    uint64_t unrecorded_ = 0;
    size_t recordBytes_ = 0;
    size_t recordLimit_ = kDefaultRecordLimit;
    bool run_ = true;
};

}  // namespace korvath_peers
