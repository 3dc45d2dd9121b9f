#pragma once
// One executed ODBC statement and its forward cursor: the result's columns, fetching,
// and reading each column of the current row once in the C type that fits its SQL
// type. One thread, no lock; the statement keeps its connection alive, and the
// connection's disconnect releases the statement.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform/odbc_handle.h"

namespace Talvik::platform {

class OdbcConnection;

// How a column's values are read. NumberText and TimeText: a number or time column of a
// database that keeps any value in any column, read as the text of what was stored
// (the driver's own integer and date readings would turn 2.5 into 2 and an unreadable
// date into NULL).
enum class OdbcFetch { Integer, Real, Text, Timestamp, NumberText, TimeText };

struct OdbcColumn {
    std::string name;  // GBK
    int sqlType = 0;
    OdbcFetch fetch = OdbcFetch::Text;
};

struct OdbcTimestamp {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    uint32_t fraction = 0;  // nanoseconds
};

// The server's three column kinds by SQL type: 0 text, 1 number, 2 time, -1 a type the
// server does not read (fixed-width and national long text, decimals, bits, dates,
// binaries, ...).
int OdbcColumnKind(int sqlType);
OdbcFetch OdbcFetchFor(int sqlType);

class OdbcStatement {
  public:
    // Runs the statement (GBK text) with the query time-out in seconds. Throws OdbcError.
    OdbcStatement(std::shared_ptr<OdbcConnection> connection, std::string_view sql,
                  int queryTimeoutSeconds);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    // Empty for a statement that returns no rows.
    const std::vector<OdbcColumn>& Columns() const { return columns_; }
    // false once released: closed with its connection.
    bool IsOpen() const { return static_cast<bool>(stmt_); }
    // true while rows may still come: from the run until the end, CloseCursor or Release.
    bool CursorOpen() const { return cursorOpen_; }

    // Moves to the next row; false at the end, where the cursor is closed at once so
    // that the connection can run the next statement (SQL Server allows one result
    // in flight per connection). false too once the cursor was closed.
    bool Fetch();
    // Runs the statement again; the cursor stands before the first row.
    void Reexecute();
    // Discards the rows not fetched; the statement stays for Reexecute.
    void CloseCursor();

    // Called when another statement of the connection is about to run while this one's
    // cursor is open: the owner fetches and keeps the rows it still needs. The cursor
    // is closed after it, also when it throws. Without a hook the rows are discarded.
    void SetYieldHook(std::function<void()> hook) { yieldHook_ = std::move(hook); }

    // Readers of the current row, 0-based; each column may be read once per row.
    // false for NULL. Throw OdbcError.
    bool GetInt64(int column, int64_t* value);
    bool GetDouble(int column, double* value);
    bool GetText(int column, std::string* gbk);
    bool GetTimestamp(int column, OdbcTimestamp* value);

    // Frees the handle; later calls throw OdbcError.
    void Release();

  private:
    friend class OdbcConnection;
    void Yield();
    void Execute();
    void Describe();
    void RequireOpen() const;

    std::shared_ptr<OdbcConnection> connection_;
    OdbcHandle stmt_;
    std::string sql_;  // UTF-8
    std::vector<OdbcColumn> columns_;
    bool cursorOpen_ = false;
    std::function<void()> yieldHook_;
    std::vector<char16_t> textBuffer_;
    std::u16string longText_;
};

}  // namespace Talvik::platform
