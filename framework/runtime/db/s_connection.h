#pragma once
// One connection to a data source: the game database over ODBC, or a workbook. Opens,
// runs statements into SRecordset cursors, and keeps transactions. Main thread only,
// no lock; the game database is SSingleton<SConnection>, the workbooks
// SSingleton<SConnection,1>.
//
// Failures of the source are printed and thrown as DbError ("DB Error"); misuse raises
// SASSERT. The connection text holds the password and is never printed or logged.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "framework/runtime/db/s_recordset.h"

namespace Talvik {

class DbSource;

class SConnection {
  public:
    // Statements may run this long before the driver cancels them.
    static constexpr int kCommandTimeoutSeconds = 600;
    static constexpr int kExcelTimeoutSeconds = 2;

    SConnection();
    ~SConnection();
    SConnection(const SConnection&) = delete;
    SConnection& operator=(const SConnection&) = delete;

    // The ODBC driver behind OpenSqlServer, handed over by the start-up from its
    // settings: "FreeTDS" for SQL Server, "SQLite3" for a local database file.
    void SetOdbcDriver(const char* driver);
    const std::string& GetOdbcDriver() const { return odbcDriver_; }

    // A raw ODBC connection text, with the login time-out in seconds. Closes an open
    // connection first. Never returns false: failures throw DbError.
    bool Open(const char* szConnectString, int timeout);
    // With "SQLite3" the database name is the file and the login is not used.
    bool OpenSqlServer(const char* szIP, const char* szDbName, const char* szUserName,
                       const char* szPassword, int timeout);
    bool OpenDSN(const char* szDSN, const char* szUserName, const char* szPassword, int timeout);
    // The workbook at the path; its first row names the columns unless flag is set.
    bool OpenExcel(const char* strFilePath, bool flag);

    bool IsOpen() const;
    void Close();

    // Runs one statement; the cursor stands on its first row. A cursor of this
    // connection that still has rows to come reads them into memory first, since SQL
    // Server's driver serves one open cursor per connection: a reader that stops early
    // should Close its cursor (or let it go) so the rest is not read for nothing.
    SRecordset Exec(const char* szSQL);
    // "select * from [str$]": every row of the sheet.
    SRecordset ReadExcelTable(const char* str);
    // Every non-nil row of the statement as a list 1..n; nil when there is none.
    Data ExecToData(const char* sql);

    // Manual commit until CommitTrans or RollbackTrans; returns the nesting level (1:
    // transactions do not nest).
    long BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    // Not supported over ODBC: print and throw DbError after the argument checks.
    int ExecProc(const char* name, const Data* parameters);
    uint32_t ReadImage(const char* szSQL, const char* szColName, void* pBuffer, uint32_t dw32Size,
                       int lockType);
    bool WriteImage(const char* szSQL, const char* szColName, const void* pBuffer,
                    uint32_t dw32Size, int lockType);

    // From now on, and for later openings, the database refuses a statement while
    // another cursor of the connection is open, as SQL Server's driver does ("DB Error").
    void RefuseSecondActiveStatementForTest(bool on);

  private:
    // The workbook backend's way in: opens the workbook as a data source.
    void OpenWorkbook(const char* path, bool headerRow);
    void CheckImageArguments(const char* operation, const char* szSQL, const char* szColName,
                             const void* pBuffer, uint32_t dw32Size);

    std::unique_ptr<DbSource> source_;
    std::string odbcDriver_;
    bool refuseSecondForTest_ = false;
};

}  // namespace Talvik
