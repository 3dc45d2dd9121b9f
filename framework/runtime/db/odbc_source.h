#pragma once
// The database backend of SConnection and SRecordset: an ODBC connection as a data
// source, its statements as row sources. Driver failures are printed and thrown as
// DbError. Main thread only; no lock.

#include <memory>
#include <string>

#include "framework/runtime/db/row_source.h"

namespace Talvik {

namespace platform {
class OdbcConnection;
}

class OdbcSource : public DbSource {
  public:
    // Connects; the text is never printed. Throws DbError.
    OdbcSource(const std::string& connectText, int loginTimeoutSeconds, int queryTimeoutSeconds);
    ~OdbcSource() override;

    bool IsOpen() const override;
    void Close() override;
    std::unique_ptr<RowSource> Execute(const char* sql) override;
    bool InTransaction() const override;
    void BeginTransaction() override;
    void EndTransaction(bool commit) override;
    void RefuseSecondActiveStatementForTest(bool on) override;

  private:
    std::shared_ptr<platform::OdbcConnection> connection_;
    int queryTimeoutSeconds_;
};

}  // namespace Talvik
