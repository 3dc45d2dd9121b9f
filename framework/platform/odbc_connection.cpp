/*
 * Owns the environment and connection handles and the list of statements open on the connection.
 * Connect and Disconnect bracket a session. Disconnect rolls back any manual-commit transaction
 * and releases every registered statement before the driver drops them. Statements register and
 * unregister themselves, and MakeWayFor has each other statement with an open cursor yield before
 * a statement runs.
 */
#include "framework/platform/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <string_view>

#include "framework/platform/odbc_statement.h"
#include "framework/platform/odbc_text.h"

namespace Talvik::platform {

OdbcConnection::OdbcConnection() : env_(SQL_HANDLE_ENV, nullptr) {
    // ODBC needs the version attribute on the environment before a connection handle is allocated
    // under it, hence dbc_ is assigned after this. env_ is declared first, so dbc_ is freed before
    // it.
    env_.Check(SQLSetEnvAttr(env_.Get(), SQL_ATTR_ODBC_VERSION,
                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
               "ODBC: cannot select ODBC 3 behaviour");
    dbc_ = OdbcHandle(SQL_HANDLE_DBC, &env_);
}

OdbcConnection::~OdbcConnection() {
    Disconnect();
}

void OdbcConnection::Connect(const std::string& text, int loginTimeoutSeconds) {
    Disconnect();
    // Negative time-outs are treated as 0.
    const SQLULEN timeout = loginTimeoutSeconds > 0 ? static_cast<SQLULEN>(loginTimeoutSeconds) : 0;
    dbc_.Check(SQLSetConnectAttr(dbc_.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(timeout), 0),
               "ODBC: cannot set the login time-out");
    std::string utf8 = GbkToOdbc(text);
    const SQLRETURN ret = SQLDriverConnect(
        dbc_.Get(), nullptr, reinterpret_cast<SQLCHAR*>(utf8.data()),
        static_cast<SQLSMALLINT>(utf8.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    dbc_.Check(ret, "ODBC: cannot connect to the data source");
    // Reached only when Check did not throw, so a failed connect leaves the connection
    // disconnected.
    connected_ = true;
    autoCommit_ = true;
    SQLCHAR name[64] = {};
    SQLSMALLINT length = 0;
    // A failed SQLGetInfo leaves this false.
    anyTypeInAnyColumn_ =
        SQL_SUCCEEDED(SQLGetInfo(dbc_.Get(), SQL_DBMS_NAME, name, sizeof name, &length)) &&
        std::string_view(reinterpret_cast<const char*>(name)).starts_with("SQLite");
}

void OdbcConnection::Disconnect() {
    if (!connected_)
        return;
    // The statements die with the connection; release them while their handles are valid.
    while (!statements_.empty())
        statements_.back()->Release();
    if (!autoCommit_) {
        // Results are ignored here, so teardown, the destructor included, goes on whatever the
        // driver says.
        SQLEndTran(SQL_HANDLE_DBC, dbc_.Get(), SQL_ROLLBACK);
        SQLSetConnectAttr(dbc_.Get(), SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        autoCommit_ = true;
    }
    SQLDisconnect(dbc_.Get());
    connected_ = false;
}

void OdbcConnection::SetAutoCommit(bool on) {
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    dbc_.Check(
        SQLSetConnectAttr(dbc_.Get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), 0),
        on ? "ODBC: cannot return to auto-commit mode" : "ODBC: cannot enter manual-commit mode");
    // Recorded only after Check succeeds, so autoCommit_ matches the handle.
    autoCommit_ = on;
}

void OdbcConnection::BeginTransaction() {
    SetAutoCommit(false);
}

void OdbcConnection::EndTransaction(bool commit) {
    dbc_.Check(
        SQLEndTran(SQL_HANDLE_DBC, dbc_.Get(), commit ? SQL_COMMIT : SQL_ROLLBACK),
        commit ? "ODBC: cannot commit the transaction" : "ODBC: cannot roll back the transaction");
    // If the commit or rollback fails, Check throws before this line and the connection stays in
    // manual-commit mode.
    SetAutoCommit(true);
}

void OdbcConnection::Register(OdbcStatement* statement) {
    statements_.push_back(statement);
}

void OdbcConnection::Unregister(OdbcStatement* statement) {
    // Removes every copy of the pointer; a pointer not in the list is a no-op.
    statements_.erase(std::remove(statements_.begin(), statements_.end(), statement),
                      statements_.end());
}

void OdbcConnection::MakeWayFor(OdbcStatement* next) {
    // A copy: a yielding owner reads its own statement only, but the list must not move
    // under the loop whatever it does.
    const std::vector<OdbcStatement*> statements = statements_;
    for (OdbcStatement* statement : statements) {
        if (statement != next && statement->CursorOpen())
            statement->Yield();
    }
}

void OdbcConnection::CheckSingleActiveForTest(const OdbcStatement* next) const {
    if (!refuseSecondForTest_)
        return;
    for (const OdbcStatement* statement : statements_) {
        if (statement != next && statement->CursorOpen())
            throw OdbcError(
                {"ODBC: the statement failed", "[24000] [FreeTDS][SQL Server]Invalid cursor state"},
                "24000");
    }
}

}  // namespace Talvik::platform
