/*
 * Keeps one data source at a time, either an ODBC connection or a workbook, in source_, and turns
 * each statement run on it into an SRecordset. Every Open variant closes the current source first.
 * The ODBC variants build a connection text and pass it to Open, while OpenExcel goes through
 * OpenWorkbook. Exec wraps the source's rows in a RowCache shared by the returned cursor and its
 * copies. Transaction calls check the source's InTransaction state before passing on, and the test
 * flag is stored so it also applies to sources opened later.
 */
#include "framework/runtime/db/s_connection.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/odbc_connect_text.h"
#include "framework/runtime/db/db_error.h"
#include "framework/runtime/db/odbc_source.h"
#include "framework/runtime/db/row_cache.h"
#include "framework/runtime/db/xlsm_source.h"

namespace Talvik {

SConnection::SConnection() = default;

// Ends through Close, so the source's own Close runs before the source is destroyed.
SConnection::~SConnection() {
    Close();
}

void SConnection::SetOdbcDriver(const char* driver) {
    // A null driver is stored as an empty string.
    odbcDriver_ = driver == nullptr ? "" : driver;
}

bool SConnection::Open(const char* szConnectString, int timeout) {
    // Closing before connecting means a failing OdbcSource constructor leaves source_ null rather
    // than on the old connection.
    Close();
    if (szConnectString == nullptr)
        Printer()->SASSERT("SRecordset::Open 参数错误:szConnectString==NULL");
    // The message states the limit but not the text itself, which holds the password.
    if (std::strlen(szConnectString) > platform::kMaxConnectText)
        ThrowDbErrorf("SConnection::Open: the connection text is longer than %zu characters",
                      platform::kMaxConnectText);
    // The caller's timeout only bounds the login; each statement gets kCommandTimeoutSeconds
    // (600).
    source_ = std::make_unique<OdbcSource>(szConnectString, timeout, kCommandTimeoutSeconds);
    // Reapplies a flag set while nothing was open, so it holds for this new source as well.
    source_->RefuseSecondActiveStatementForTest(refuseSecondForTest_);
    return true;
}

void SConnection::RefuseSecondActiveStatementForTest(bool on) {
    refuseSecondForTest_ = on;
    // The flag is stored even with no source, and Open passes it on later.
    if (source_ != nullptr)
        source_->RefuseSecondActiveStatementForTest(on);
}

bool SConnection::OpenSqlServer(const char* szIP, const char* szDbName, const char* szUserName,
                                const char* szPassword, int timeout) {
    if (szIP == nullptr)
        Printer()->SASSERT("SRecordset::OpenSqlServer 参数错误:szIP==NULL");
    if (szDbName == nullptr)
        Printer()->SASSERT("SRecordset::OpenSqlServer 参数错误:szDbName==NULL");
    if (szUserName == nullptr)
        Printer()->SASSERT("SRecordset::OpenSqlServer 参数错误:szUserName==NULL");
    if (szPassword == nullptr)
        Printer()->SASSERT("SRecordset::OpenSqlServer 参数错误:szPassword==NULL");
    // Closes before building the text, so a connection text that cannot be built still leaves the
    // connection closed; Open's own Close then finds nothing to do.
    Close();
    // The driver is the one given to SetOdbcDriver, empty if none was set.
    const platform::ServerLogin login{odbcDriver_, szIP, szDbName, szUserName, szPassword};
    std::string text;
    std::string error;
    if (!platform::BuildServerConnectText(login, &text, &error))
        ThrowDbErrorf("SConnection::OpenSqlServer: %s", error.c_str());
    return Open(text.c_str(), timeout);
}

bool SConnection::OpenDSN(const char* szDSN, const char* szUserName, const char* szPassword,
                          int timeout) {
    if (szDSN == nullptr)
        Printer()->SASSERT("SRecordset::OpenDSN 参数错误:szDSN==NULL");
    if (szUserName == nullptr)
        Printer()->SASSERT("SRecordset::OpenDSN 参数错误:szUserName==NULL");
    if (szPassword == nullptr)
        Printer()->SASSERT("SRecordset::OpenDSN 参数错误:szPassword==NULL");
    Close();
    std::string text;
    std::string error;
    if (!platform::BuildDsnConnectText(szDSN, szUserName, szPassword, &text, &error))
        ThrowDbErrorf("SConnection::OpenDSN: %s", error.c_str());
    return Open(text.c_str(), timeout);
}

bool SConnection::OpenExcel(const char* strFilePath, bool flag) {
    if (strFilePath == nullptr)
        Printer()->SASSERT("SRecordset::OpenExcel 参数错误:strFilePath==NULL");
    Close();
    // With the flag set the first row is data and the columns get generated names.
    OpenWorkbook(strFilePath, !flag);
    return true;
}

// Does not close an open source itself; OpenExcel closes it before calling.
void SConnection::OpenWorkbook(const char* path, bool headerRow) {
    // The file is read from the local disk at once: the 2-second time-out has nothing
    // to wait for.
    source_ = std::make_unique<XlsmSource>(path, headerRow);
}

bool SConnection::IsOpen() const {
    return source_ != nullptr && source_->IsOpen();
}

void SConnection::Close() {
    if (source_ != nullptr) {
        source_->Close();
        source_.reset();
    }
}

SRecordset SConnection::Exec(const char* szSQL) {
    if (szSQL == nullptr)
        Printer()->SASSERT("SRecordset::Exec 参数错误:szSQL==NULL");
    if (!IsOpen())
        Printer()->SASSERT("SRecordset::Exec 数据库连接未开,szSQL==%s", szSQL);
    // The RowCache constructor fetches the first row at once, so a failure on that row is thrown
    // from here.
    return SRecordset(std::make_shared<RowCache>(source_->Execute(szSQL)));
}

SRecordset SConnection::ReadExcelTable(const char* str) {
    if (str == nullptr)
        Printer()->SASSERT("SRecordset::ReadExcelTable 参数错误:str==NULL");
    char sql[1024];
    // The fixed text adds 17 characters to the sheet name, so a name of 1006 bytes fits into 1023
    // bytes plus the terminator, and one of 1007 is refused rather than run as a truncated
    // statement.
    const int length = snprintf(sql, sizeof sql, "select * from [%s$]", str);
    if (length < 0 || static_cast<size_t>(length) >= sizeof sql)
        ThrowDbErrorf("SConnection::ReadExcelTable: the sheet name is too long");
    return Exec(sql);
}

Data SConnection::ExecToData(const char* sql) {
    // Begin does nothing on this fresh cursor. Unlike GetAllData, Push leaves no gap where a nil
    // row was dropped, and Close ends the statement before the list is returned.
    SRecordset rows = Exec(sql);
    rows.Begin();
    Data list;
    while (rows.NotEnd()) {
        Data row = rows.GetRowData();
        if (!row.IsNil())
            list.Push(row);
        rows.Next();
    }
    rows.Close();
    return list;
}

long SConnection::BeginTrans() {
    if (!IsOpen())
        Printer()->SASSERT("SRecordset::BeginTrans 数据库连接未开");
    // A second BeginTrans is refused, not counted.
    if (source_->InTransaction())
        ThrowDbErrorf("SConnection::BeginTrans: a transaction is already open; they do not nest");
    source_->BeginTransaction();
    // The level is always 1.
    return 1;
}

void SConnection::CommitTrans() {
    if (!IsOpen())
        Printer()->SASSERT("SRecordset::CommitTrans 数据库连接未开");
    // Committing or rolling back with no open transaction throws instead of being ignored.
    if (!source_->InTransaction())
        ThrowDbErrorf("SConnection::CommitTrans: no transaction is open");
    source_->EndTransaction(true);
}

void SConnection::RollbackTrans() {
    if (!IsOpen())
        Printer()->SASSERT("SRecordset::RollbackTrans 数据库连接未开");
    if (!source_->InTransaction())
        ThrowDbErrorf("SConnection::RollbackTrans: no transaction is open");
    source_->EndTransaction(false);
}

int SConnection::ExecProc(const char* name, const Data* parameters) {
    (void)parameters;
    ThrowDbErrorf("SConnection::ExecProc: stored procedures are not supported (%s)",
                  name == nullptr ? "" : name);
}

// The checks mirror the old argument checks, so misuse is reported through SASSERT before the call
// fails as unsupported.
void SConnection::CheckImageArguments(const char* operation, const char* szSQL,
                                      const char* szColName, const void* pBuffer,
                                      uint32_t dw32Size) {
    if (!IsOpen())
        Printer()->SASSERT("SRecordset::%s 数据库连接未开", operation);
    if (szSQL == nullptr)
        Printer()->SASSERT("SRecordset::%s 参数错误:szSQL==NULL", operation);
    if (szColName == nullptr)
        Printer()->SASSERT("SRecordset::%s 参数错误:szColName==NULL", operation);
    if (pBuffer == nullptr)
        Printer()->SASSERT("SRecordset::%s 参数错误:pBuffer==NULL", operation);
    if (dw32Size == 0)
        Printer()->SASSERT("SRecordset::%s 参数错误:dw32Size==0", operation);
}

uint32_t SConnection::ReadImage(const char* szSQL, const char* szColName, void* pBuffer,
                                uint32_t dw32Size, int lockType) {
    (void)lockType;
    // The checks run first, then the call always throws.
    CheckImageArguments("ReadImage", szSQL, szColName, pBuffer, dw32Size);
    ThrowDbErrorf("SConnection::ReadImage: image columns are not supported");
}

bool SConnection::WriteImage(const char* szSQL, const char* szColName, const void* pBuffer,
                             uint32_t dw32Size, int lockType) {
    (void)lockType;
    CheckImageArguments("WriteImage", szSQL, szColName, pBuffer, dw32Size);
    ThrowDbErrorf("SConnection::WriteImage: image columns are not supported");
}

}  // namespace Talvik
