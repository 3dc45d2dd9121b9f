#pragma once
// The workbook backend of SConnection and SRecordset: an .xlsm workbook as a data
// source that answers "select * from [Sheet$]" with the sheet's rows, read whole into
// memory by the workbook reader. Faults of the file are printed and thrown as DbError
// naming the file, the sheet and the cell. Main thread only; no lock.

#include <memory>
#include <string>

#include "framework/runtime/db/row_source.h"

namespace Talvik {

class XlsmSource : public DbSource {
  public:
    // Opens the workbook at the path; with headerRow false every row is data and the
    // columns are named "F1", "F2", ... Throws DbError when the file is not a workbook.
    XlsmSource(const std::string& path, bool headerRow);
    ~XlsmSource() override;

    bool IsOpen() const override { return *open_; }
    // Ends the cursors of this workbook too, as closing a database connection does.
    void Close() override { *open_ = false; }
    // Only "select * from [Sheet$]" (keywords in any case): the sheet's rows. Throws
    // DbError for any other statement and for a sheet that does not load.
    std::unique_ptr<RowSource> Execute(const char* sql) override;
    // Workbooks have no transactions: Begin and End throw DbError.
    bool InTransaction() const override { return false; }
    void BeginTransaction() override;
    void EndTransaction(bool commit) override;

  private:
    std::string path_;
    bool headerRow_;
    std::shared_ptr<bool> open_;
};

// The sheet name of "select * from [Sheet$]", or false for any other statement.
bool ParseSheetQuery(const char* sql, std::string* sheet);

}  // namespace Talvik
