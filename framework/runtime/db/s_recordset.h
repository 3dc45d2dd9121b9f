#pragma once
// A forward cursor over the rows of one statement or worksheet: it stands on one row,
// reads its values by column name and turns rows into values. Copies share the cursor;
// the last copy closes it. Main thread only; no lock.
//
// Column kinds: 0 text, 1 number, 2 time. Failures of the source and values that do
// not convert are printed and thrown as DbError ("DB Error"); misuse raises SASSERT.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"

namespace Talvik {

class RowCache;

class SRecordset {
  public:
    SRecordset() = default;
    explicit SRecordset(std::shared_ptr<RowCache> cursor);

    int GetNum();
    std::string GetName(int i);
    int GetType(int i);
    std::map<int, std::string> GetColumnNames();

    void Begin();
    bool NotEnd();
    void Next();

    std::string ToString(const char* p);
    // Instances for int, int64_t and double.
    template <class T>
    T ToNumber(const char* p);
    SYSTEMTIME ToTime(const char* p);

    // The current row: text (left out when empty), numbers as 64-bit integers, times as
    // "YYYY-MM-DD hh:mm:ss", keyed by column name; nil when every pair was left out.
    Data GetRowData();
    // The rows from the current one to the end, keyed 1..n; a nil row leaves a gap.
    Data GetAllData();
    void Close();

  private:
    // Requires: a cursor held (checked by the caller's assertion).
    RowCache& Open(const char* operation);
    RowCache& OnRow(const char* operation);
    int ColumnOf(RowCache& cursor, const char* operation, const char* p);
    [[noreturn]] void NotConverted(RowCache& cursor, int column, const char* operation,
                                   const char* wanted);
    void AppendRow(RowCache& cursor, Data* row);

    std::shared_ptr<RowCache> cursor_;
};

}  // namespace Talvik
