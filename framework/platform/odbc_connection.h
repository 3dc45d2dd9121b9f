#pragma once
// One ODBC connection: its environment and connection handles, manual-commit mode for
// transactions, and the statements open on it, which a disconnect releases first (the
// driver frees them with the connection). SQL Server's driver without multiple active
// result sets serves one open cursor per connection, so before a statement runs every
// other statement of the connection still holding an open cursor yields it (see
// OdbcStatement::SetYieldHook). One thread per connection; no lock.

#include <memory>
#include <string>
#include <vector>

#include "framework/platform/odbc_handle.h"

namespace Talvik::platform {

class OdbcStatement;

class OdbcConnection {
  public:
    // Allocates the environment (ODBC 3 behaviour) and the connection handle; throws
    // OdbcError when the driver manager can't.
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Connects without prompting; the login time-out is in seconds (0: none). Throws
    // OdbcError, whose lines never quote the connection text.
    void Connect(const std::string& text, int loginTimeoutSeconds);
    bool IsConnected() const { return connected_; }
    // true for a database that keeps any value in any column whatever its declared type
    // (SQLite): its number and time columns are read as the text of what was stored.
    bool KeepsAnyTypeInAnyColumn() const { return anyTypeInAnyColumn_; }
    // Rolls back an open transaction, releases every statement still open, disconnects.
    void Disconnect();

    // Manual-commit mode is the ODBC form of a transaction: it lasts until EndTransaction.
    void BeginTransaction();
    void EndTransaction(bool commit);
    bool InTransaction() const { return !autoCommit_; }

    void* Handle() const { return dbc_.Get(); }

    // Makes the connection refuse a statement while another of its statements still has
    // an open cursor, with the diagnostic SQL Server's driver gives, whatever the driver
    // underneath allows: local tests then catch code that needs two open cursors.
    void RefuseSecondActiveStatementForTest(bool on) { refuseSecondForTest_ = on; }

  private:
    friend class OdbcStatement;
    void Register(OdbcStatement* statement);
    void Unregister(OdbcStatement* statement);
    // Every other statement with an open cursor yields it before `next` runs.
    void MakeWayFor(OdbcStatement* next);
    // Throws OdbcError, as the driver would, when the test switch is on and another
    // statement still has an open cursor.
    void CheckSingleActiveForTest(const OdbcStatement* next) const;
    void SetAutoCommit(bool on);

    OdbcHandle env_;
    OdbcHandle dbc_;
    bool connected_ = false;
    bool anyTypeInAnyColumn_ = false;
    bool autoCommit_ = true;
    std::vector<OdbcStatement*> statements_;
    bool refuseSecondForTest_ = false;
};

}  // namespace Talvik::platform
