#pragma once
// What the cursor (SRecordset) reads its rows from: a database statement or a workbook
// sheet. A source names its columns with their kinds and delivers one row at a time,
// every column once, into the cursor's row cache. Main thread only; no lock.

#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/db/db_value.h"

namespace Talvik {

// The server's column kinds; a source reports kUnreadKind for any other type, which
// the cursor refuses when asked for the column's kind.
constexpr int kTextKind = 0;
constexpr int kNumberKind = 1;
constexpr int kTimeKind = 2;
constexpr int kUnreadKind = -1;

struct DbColumn {
    std::string name;  // GBK, byte-exact
    int kind = kUnreadKind;
};

class RowSource {
  public:
    virtual ~RowSource() = default;

    virtual const std::vector<DbColumn>& Columns() const = 0;
    // false once closed, by Close or with its connection.
    virtual bool IsOpen() const = 0;
    // Reads the next row into cells, one per column; false at the end. Throws DbError.
    virtual bool Fetch(std::vector<DbCell>* cells) = 0;
    // Back before the first row: a scrollable source moves there; a forward-only one
    // runs its statement again. Throws DbError.
    virtual void Rewind() = 0;
    // true when Rewind only moves (the rows are in memory).
    virtual bool Scrollable() const { return false; }
    virtual void Close() = 0;
    // Where the current row's cell of the column lives, for messages about its value
    // ("Hero_E.xlsm: sheet \"Sheet1\", cell C7"); "" when the source has no such place.
    virtual std::string Where(int column) const {
        (void)column;
        return std::string();
    }
};

// An open data source: a database connection or an open workbook. Main thread only.
class DbSource {
  public:
    virtual ~DbSource() = default;

    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Runs one statement; its rows (none for a statement that returns no rows). Throws
    // DbError.
    virtual std::unique_ptr<RowSource> Execute(const char* sql) = 0;
    // Transactions; a source without them throws DbError.
    virtual bool InTransaction() const = 0;
    virtual void BeginTransaction() = 0;
    virtual void EndTransaction(bool commit) = 0;
    // See SConnection::RefuseSecondActiveStatementForTest; a source without statements
    // in flight ignores it.
    virtual void RefuseSecondActiveStatementForTest(bool on) { (void)on; }
};

}  // namespace Talvik
