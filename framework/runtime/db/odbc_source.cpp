/*
 * Implements the ODBC data source: a connection wrapper whose Execute returns an OdbcRowSource,
 * which delivers one statement's rows as DbCells. Every driver call goes through Guard, which
 * turns an OdbcError into console lines and a DbError. The connection keeps one open cursor, so
 * each row source registers a yield hook on its statement. When another statement is about to run,
 * the hook reads the remaining rows into a queue, and Fetch serves that queue before it reads from
 * the driver again. The column's fetch kind decides how each value is read; number text and time
 * text go to DbCellFromStoredText.
 */
#include "framework/runtime/db/odbc_source.h"

#include <cstring>
#include <deque>
#include <utility>

#include "framework/foundation/date.h"
#include "framework/platform/odbc_connection.h"
#include "framework/platform/odbc_statement.h"
#include "framework/runtime/db/db_error.h"

namespace Talvik {

namespace {

using platform::OdbcError;
using platform::OdbcFetch;
using platform::OdbcStatement;

// Runs a driver call; its failure is printed with the operation's name and thrown as
// DbError.
// `statement`, when given, is shown after the driver's lines (at most kShownSql bytes).
template <class Call>
auto Guard(const char* operation, Call&& call, const char* statement = nullptr)
    -> decltype(call()) {
    // Only OdbcError is converted; any other exception passes through unchanged.
    try {
        return call();
    } catch (const OdbcError& error) {
        std::vector<std::string> lines;
        // The first driver line gets the operation's name, as in "SConnection::Exec: <line>", and
        // the lines after it are indented four spaces.
        for (const std::string& line : error.Lines())
            lines.push_back(lines.empty() ? std::string(operation) + ": " + line : "    " + line);
        if (statement != nullptr) {
            constexpr size_t kShownSql = 512;
            // strnlen reads at most kShownSql+1 bytes, enough to know whether to cut without
            // scanning all of a long statement.
            std::string shown(statement, strnlen(statement, kShownSql + 1));
            if (shown.size() > kShownSql)
                shown = shown.substr(0, kShownSql) + "...";
            lines.push_back("    SQL: " + shown);
        }
        ThrowDbError(lines);
    }
}

// Copies the fields as given; the weekday is computed only when the month is 1 to 12 and the day
// is at least 1.
SYSTEMTIME ToSystemTime(const platform::OdbcTimestamp& ts) {
    SYSTEMTIME time;
    time.wYear = static_cast<uint16_t>(ts.year);
    time.wMonth = static_cast<uint16_t>(ts.month);
    time.wDay = static_cast<uint16_t>(ts.day);
    time.wHour = static_cast<uint16_t>(ts.hour);
    time.wMinute = static_cast<uint16_t>(ts.minute);
    time.wSecond = static_cast<uint16_t>(ts.second);
    time.wMilliseconds = 0;  // the server's times are whole seconds
    if (ts.month >= 1 && ts.month <= 12 && ts.day >= 1)
        time.wDayOfWeek = static_cast<uint16_t>(Date::GetWeekDay(static_cast<unsigned>(ts.year),
                                                                 static_cast<unsigned>(ts.month),
                                                                 static_cast<unsigned>(ts.day)));
    return time;
}

// A statement's rows. Reads them as the caller moves, one at a time; when another
// statement of the connection is about to run while rows are still to come, reads the
// rest into memory first (the connection serves one open cursor), so the caller still
// gets every row, in order.
class OdbcRowSource : public RowSource {
  public:
    // Describe runs before the hook is set, so columns_ is sized by the time Drain first needs it.
    explicit OdbcRowSource(std::unique_ptr<OdbcStatement> statement)
        : statement_(std::move(statement)) {
        Describe();
        // The hook captures this, so the row source must stay where it is for as long as the
        // statement may call the hook.
        statement_->SetYieldHook([this] { Drain(); });
    }

    const std::vector<DbColumn>& Columns() const override { return columns_; }
    bool IsOpen() const override { return statement_->IsOpen(); }

    // Queued rows come first, in order. A failed drain is reported only after every row read
    // before the failure has been handed out.
    bool Fetch(std::vector<DbCell>* cells) override {
        if (!drained_.empty()) {
            // The swap hands over the queued row without copying; the caller's old vector goes
            // away with the popped slot.
            cells->swap(drained_.front());
            drained_.pop_front();
            return true;
        }
        if (drainFailed_)
            ThrowDbErrorf(
                "SRecordset: the rest of the rows could not be read when another statement ran");
        // Read writes by index, so *cells must already hold one cell per column.
        return FetchFromStatement(cells);
    }

    // Clears the queue and the failure mark before re-executing, then rebuilds columns_ from the
    // re-executed statement.
    void Rewind() override {
        drained_.clear();
        drainFailed_ = false;
        Guard("SRecordset::Begin", [&] { statement_->Reexecute(); });
        Describe();
    }

    // Queued rows are dropped too, so no row can be fetched after Close.
    void Close() override {
        drained_.clear();
        statement_->Release();
    }

  private:
    void Describe() {
        columns_.clear();
        for (const platform::OdbcColumn& column : statement_->Columns())
            columns_.push_back(DbColumn{column.name, platform::OdbcColumnKind(column.sqlType)});
    }

    bool FetchFromStatement(std::vector<DbCell>* cells) {
        return Guard("SRecordset", [&] {
            if (!statement_->Fetch())
                return false;
            const std::vector<platform::OdbcColumn>& columns = statement_->Columns();
            for (size_t i = 0; i < columns.size(); ++i)
                Read(static_cast<int>(i), columns[i].fetch, &(*cells)[i]);
            return true;
        });
    }

    // The statement's remaining rows, kept until the caller moves onto them.
    void Drain() {
        // Each queued row gets fresh default cells. Read leaves the other fields of a NULL cell
        // untouched, so a reused cell could keep an earlier value.
        try {
            std::vector<DbCell> cells(columns_.size());
            while (FetchFromStatement(&cells)) {
                drained_.push_back(std::move(cells));
                cells.assign(columns_.size(), DbCell());
            }
        } catch (...) {
            // The rows before the failure are kept; the caller learns of the loss when it
            // reaches them.
            drainFailed_ = true;
            // Rethrown to whatever triggered the hook.
            throw;
        }
    }

    // The column's fetch kind decides how the value is read. A value the driver reports as absent
    // makes the cell NULL, whatever the kind.
    void Read(int column, OdbcFetch fetch, DbCell* cell) {
        bool present = false;
        switch (fetch) {
            case OdbcFetch::Integer:
                present = statement_->GetInt64(column, &cell->integer);
                cell->type = DbCell::Type::Integer;
                break;
            case OdbcFetch::Real:
                present = statement_->GetDouble(column, &cell->real);
                cell->type = DbCell::Type::Real;
                break;
            case OdbcFetch::Text:
                present = statement_->GetText(column, &cell->text);
                cell->type = DbCell::Type::Text;
                break;
            case OdbcFetch::Timestamp: {
                platform::OdbcTimestamp ts;
                present = statement_->GetTimestamp(column, &ts);
                // The time is replaced only when a value is present; otherwise the cell becomes
                // NULL below.
                if (present)
                    cell->time = ToSystemTime(ts);
                cell->type = DbCell::Type::Time;
                break;
            }
            // These kinds read text and reclassify it. An absent value skips the reclassification
            // and ends as NULL.
            case OdbcFetch::NumberText:
            case OdbcFetch::TimeText:
                present = statement_->GetText(column, &cell->text);
                if (present)
                    DbCellFromStoredText(fetch == OdbcFetch::TimeText, cell);
                break;
        }
        if (!present)
            cell->type = DbCell::Type::Null;
    }

    std::unique_ptr<OdbcStatement> statement_;
    std::vector<DbColumn> columns_;
    std::deque<std::vector<DbCell>> drained_;
    bool drainFailed_ = false;
};

}  // namespace

// The connection is created and connected inside Guard, so a failed login throws DbError out of
// the constructor.
OdbcSource::OdbcSource(const std::string& connectText, int loginTimeoutSeconds,
                       int queryTimeoutSeconds)
    : queryTimeoutSeconds_(queryTimeoutSeconds) {
    Guard("SConnection::Open", [&] {
        connection_ = std::make_shared<platform::OdbcConnection>();
        connection_->Connect(connectText, loginTimeoutSeconds);
    });
}

OdbcSource::~OdbcSource() {
    Close();
}

bool OdbcSource::IsOpen() const {
    return connection_ != nullptr && connection_->IsConnected();
}

void OdbcSource::Close() {
    // Only disconnects: connection_ stays set, so statements that share the pointer still hold a
    // live object.
    if (connection_ != nullptr)
        connection_->Disconnect();
}

// The SQL is passed to Guard, so a failing statement is printed with its text, cut at 512 bytes.
std::unique_ptr<RowSource> OdbcSource::Execute(const char* sql) {
    return Guard(
        "SConnection::Exec",
        [&]() -> std::unique_ptr<RowSource> {
            // Each statement shares connection_ and gets the source's query timeout.
            return std::make_unique<OdbcRowSource>(
                std::make_unique<OdbcStatement>(connection_, sql, queryTimeoutSeconds_));
        },
        sql);
}

void OdbcSource::RefuseSecondActiveStatementForTest(bool on) {
    if (connection_ != nullptr)
        connection_->RefuseSecondActiveStatementForTest(on);
}

bool OdbcSource::InTransaction() const {
    return connection_ != nullptr && connection_->InTransaction();
}

void OdbcSource::BeginTransaction() {
    Guard("SConnection::BeginTrans", [&] { connection_->BeginTransaction(); });
}

void OdbcSource::EndTransaction(bool commit) {
    // The operation name follows commit, so the printed line says whether a commit or a rollback
    // failed.
    Guard(commit ? "SConnection::CommitTrans" : "SConnection::RollbackTrans",
          [&] { connection_->EndTransaction(commit); });
}

}  // namespace Talvik
