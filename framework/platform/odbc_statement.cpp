/*
 * Runs one SQL statement on a shared ODBC connection and walks its forward cursor. The constructor
 * converts the GBK text to UTF-8, allocates and registers the statement handle, sets the time-out,
 * executes and describes the result columns, and undoes all of it if any step throws. Fetch
 * advances rows, and the Get readers pull one column of the current row through SQLGetData in the
 * C type that OdbcFetchFor chose. cursorOpen_ is shared by Execute, Fetch, CloseCursor and Yield.
 * Before each run the connection is asked to make way for this statement, and every public reader
 * checks RequireOpen first.
 */
#include "framework/platform/odbc_statement.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <utility>

#include "framework/platform/odbc_connection.h"
#include "framework/platform/odbc_text.h"

namespace Talvik::platform {

namespace {

// Starting size of the UTF-16 text buffer in code units, one of which is kept for the driver's
// terminator; GetText grows the buffer when a value does not fit.
constexpr size_t kTextChunkUnits = 512;

}  // namespace

// Any type not listed gives -1, so SQL_DATE, SQL_BIT, SQL_REAL and fixed-width text fall there
// even though OdbcFetchFor can read them.
int OdbcColumnKind(int sqlType) {
    switch (sqlType) {
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WVARCHAR:
            return 0;
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_DOUBLE:
        case SQL_FLOAT:  // SQL Server's float is a double
            return 1;
        case SQL_TYPE_TIMESTAMP:
            return 2;
        default:
            return -1;
    }
}

// Picks the SQLGetData read for a column: integer types and bits as 64-bit integers, floating
// types as doubles, and dates and timestamps as timestamp structs. Describe may later change
// Integer, Real and Timestamp into text reads.
OdbcFetch OdbcFetchFor(int sqlType) {
    switch (sqlType) {
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_BIT:
            return OdbcFetch::Integer;
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_REAL:
            return OdbcFetch::Real;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TIMESTAMP:
        case SQL_DATE:
            return OdbcFetch::Timestamp;
        default:
            // Decimals keep their exact digits as text; everything else reads as text.
            return OdbcFetch::Text;
    }
}

// sql_ keeps the UTF-8 text for the life of the statement, so Reexecute runs it again without
// converting.
OdbcStatement::OdbcStatement(std::shared_ptr<OdbcConnection> connection, std::string_view sql,
                             int queryTimeoutSeconds)
    : connection_(std::move(connection)), sql_(GbkToOdbc(sql)) {
    if (!connection_->IsConnected())
        throw OdbcError({"ODBC: the connection is closed"});
    // The handle is allocated under the connection's dbc_ and registered right away, so the
    // connection can release this statement on disconnect; the catch below undoes both.
    stmt_ = OdbcHandle(SQL_HANDLE_STMT, &connection_->dbc_);
    connection_->Register(this);
    try {
        // The time-out travels in the pointer argument itself, as ODBC passes integer attributes,
        // hence the casts through SQLULEN: 30 seconds is passed as the pointer value 30.
        const SQLRETURN ret = SQLSetStmtAttr(
            stmt_.Get(), SQL_ATTR_QUERY_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(queryTimeoutSeconds)), 0);
        if (!SQL_SUCCEEDED(ret)) {
            std::string state;
            // Reads the SQLSTATE of the failed call; HYC00 is the state for an optional feature
            // the driver does not implement.
            OdbcDiagnostics(SQL_HANDLE_STMT, stmt_.Get(), &state);
            // A driver without time-outs still runs the statement.
            if (state != "HYC00")
                stmt_.Check(ret, "ODBC: cannot set the statement time-out");
        }
        // Describe needs an executed statement, so the order of these two calls matters.
        Execute();
        Describe();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // freed and unregistered here.
        Release();
        throw;
    }
}

OdbcStatement::~OdbcStatement() {
    Release();
}

// The early return on an empty handle lets both the destructor and the connection's disconnect
// call this, in either order.
void OdbcStatement::Release() {
    if (!stmt_)
        return;
    cursorOpen_ = false;
    stmt_.Reset();
    connection_->Unregister(this);
}

void OdbcStatement::RequireOpen() const {
    if (!stmt_)
        throw OdbcError({"ODBC: the statement was closed with its connection"});
}

// MakeWayFor is called before SQLExecDirect so that another statement of the connection can yield
// its open cursor first.
void OdbcStatement::Execute() {
    connection_->MakeWayFor(this);
    connection_->CheckSingleActiveForTest(this);
    const SQLRETURN ret = SQLExecDirect(stmt_.Get(), reinterpret_cast<SQLCHAR*>(sql_.data()),
                                        static_cast<SQLINTEGER>(sql_.size()));
    // SQL_NO_DATA: a searched update or delete that touched no row.
    if (ret != SQL_NO_DATA)
        stmt_.Check(ret, "ODBC: the statement failed");
    // The cursor is marked open even for a result without columns or for SQL_NO_DATA; Describe
    // closes it for those.
    cursorOpen_ = true;
}

// Does nothing once closed. SQL_CLOSE discards the pending rows but keeps the handle, so Execute
// can run on it again.
void OdbcStatement::CloseCursor() {
    if (!cursorOpen_)
        return;
    cursorOpen_ = false;
    SQLFreeStmt(stmt_.Get(), SQL_CLOSE);
}

// The cursor is closed on both the normal and the throwing path, so the connection can go on even
// when the owner's hook fails.
void OdbcStatement::Yield() {
    if (yieldHook_) {
        try {
            yieldHook_();
        } catch (...) {
            CloseCursor();
            throw;
        }
    }
    CloseCursor();
}

// Rebuilds columns_ after each Execute, so it always describes the last run's result.
void OdbcStatement::Describe() {
    SQLSMALLINT count = 0;
    stmt_.Check(SQLNumResultCols(stmt_.Get(), &count), "ODBC: cannot count the result columns");
    columns_.clear();
    columns_.reserve(static_cast<size_t>(count));
    std::vector<SQLCHAR> name(256);
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        // SQLDescribeCol reports the full name length even when it cuts the name. A 300-byte name
        // in the 256-byte buffer returns nameLength 300, so the buffer grows to 301 and the second
        // call fits.
        for (;;) {
            stmt_.Check(
                SQLDescribeCol(stmt_.Get(), i, name.data(), static_cast<SQLSMALLINT>(name.size()),
                               &nameLength, &type, &size, &digits, &nullable),
                "ODBC: cannot describe a result column");
            if (static_cast<size_t>(nameLength) < name.size())
                break;
            name.resize(static_cast<size_t>(nameLength) + 1);
        }
        OdbcColumn column;
        column.name = OdbcToGbk(std::string_view(reinterpret_cast<const char*>(name.data()),
                                                 static_cast<size_t>(nameLength)));
        column.sqlType = type;
        column.fetch = OdbcFetchFor(type);
        // For a database that keeps any value in any column, number and time columns are read as
        // text, so stored values are not coerced by the driver.
        if (connection_->KeepsAnyTypeInAnyColumn()) {
            if (column.fetch == OdbcFetch::Integer || column.fetch == OdbcFetch::Real)
                column.fetch = OdbcFetch::NumberText;
            else if (column.fetch == OdbcFetch::Timestamp)
                column.fetch = OdbcFetch::TimeText;
        }
        columns_.push_back(std::move(column));
    }
    // A statement without columns (an insert, an update) has no rows to wait for: free
    // the connection for the next one at once.
    if (columns_.empty())
        CloseCursor();
}

// Returns false without calling the driver once the cursor is closed, whether by the end of rows,
// CloseCursor, Yield or a result without columns.
bool OdbcStatement::Fetch() {
    RequireOpen();
    if (!cursorOpen_)
        return false;
    const SQLRETURN ret = SQLFetch(stmt_.Get());
    if (ret == SQL_NO_DATA) {
        CloseCursor();
        return false;
    }
    stmt_.Check(ret, "ODBC: cannot fetch the next row");
    return true;
}

// The cursor is closed first, since pending rows would stand in the way of running the statement
// again.
void OdbcStatement::Reexecute() {
    RequireOpen();
    CloseCursor();
    Execute();
    Describe();
}

// Columns are 0-based here and 1-based in ODBC, hence column + 1. On NULL, *value is left
// untouched.
bool OdbcStatement::GetInt64(int column, int64_t* value) {
    RequireOpen();
    SQLLEN indicator = 0;
    SQLBIGINT number = 0;
    stmt_.Check(SQLGetData(stmt_.Get(), static_cast<SQLUSMALLINT>(column + 1), SQL_C_SBIGINT,
                           &number, sizeof number, &indicator),
                "ODBC: cannot read an integer column");
    if (indicator == SQL_NULL_DATA)
        return false;
    *value = number;
    return true;
}

bool OdbcStatement::GetDouble(int column, double* value) {
    RequireOpen();
    SQLLEN indicator = 0;
    SQLDOUBLE number = 0;
    stmt_.Check(SQLGetData(stmt_.Get(), static_cast<SQLUSMALLINT>(column + 1), SQL_C_DOUBLE,
                           &number, sizeof number, &indicator),
                "ODBC: cannot read a floating-point column");
    if (indicator == SQL_NULL_DATA)
        return false;
    *value = number;
    return true;
}

bool OdbcStatement::GetTimestamp(int column, OdbcTimestamp* value) {
    RequireOpen();
    SQLLEN indicator = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    stmt_.Check(SQLGetData(stmt_.Get(), static_cast<SQLUSMALLINT>(column + 1), SQL_C_TYPE_TIMESTAMP,
                           &ts, sizeof ts, &indicator),
                "ODBC: cannot read a date-time column");
    if (indicator == SQL_NULL_DATA)
        return false;
    value->year = ts.year;
    value->month = ts.month;
    value->day = ts.day;
    value->hour = ts.hour;
    value->minute = ts.minute;
    value->second = ts.second;
    value->fraction = ts.fraction;
    return true;
}

// A value that fits in textBuffer_ is converted straight from it. A longer one is gathered chunk
// by chunk in longText_ while the buffer grows, then converted once.
bool OdbcStatement::GetText(int column, std::string* gbk) {
    RequireOpen();
    if (textBuffer_.size() < kTextChunkUnits)
        textBuffer_.resize(kTextChunkUnits);
    longText_.clear();
    bool chunked = false;
    for (;;) {
        SQLLEN indicator = 0;
        // SQLGetData takes the buffer length in bytes, not in UTF-16 units.
        const SQLLEN bytes = static_cast<SQLLEN>(textBuffer_.size() * sizeof(char16_t));
        const SQLRETURN ret = SQLGetData(stmt_.Get(), static_cast<SQLUSMALLINT>(column + 1),
                                         SQL_C_WCHAR, textBuffer_.data(), bytes, &indicator);
        if (ret == SQL_NO_DATA)
            break;  // the last chunk ended exactly at the buffer's end
        stmt_.Check(ret, "ODBC: cannot read a text column");
        if (indicator == SQL_NULL_DATA)
            return false;
        // A 512-unit buffer holds 511 characters and the terminator. A 1500-unit value reports
        // 3000 bytes, so 511 units are appended and the buffer becomes 1500 - 511 + 1 = 990 units,
        // which takes the remaining 989 units and the terminator in one more call.
        const size_t capacity = textBuffer_.size() - 1;  // room before the terminator
        const bool truncated = indicator == SQL_NO_TOTAL ||
                               static_cast<size_t>(indicator) / sizeof(char16_t) > capacity;
        if (!truncated) {
            const size_t units = static_cast<size_t>(indicator) / sizeof(char16_t);
            if (!chunked) {
                OdbcWideToGbk(textBuffer_.data(), units, gbk);
                return true;
            }
            longText_.append(textBuffer_.data(), units);
            break;
        }
        // The driver keeps the rest for the next call; grow so it arrives in one more.
        chunked = true;
        longText_.append(textBuffer_.data(), capacity);
        if (indicator != SQL_NO_TOTAL) {
            const size_t remaining = static_cast<size_t>(indicator) / sizeof(char16_t) - capacity;
            textBuffer_.resize(remaining + 1);
        } else {
            // With no total known, doubling the buffer keeps the number of calls logarithmic in
            // the value's length.
            textBuffer_.resize(textBuffer_.size() * 2);
        }
    }
    OdbcWideToGbk(longText_.data(), longText_.size(), gbk);
    return true;
}

}  // namespace Talvik::platform
