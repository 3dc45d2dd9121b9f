#pragma once
// The base of the workbook-backed data tables: opens the table's workbook through the
// workbook connection SSingleton<SConnection,1>, walks the rows of its "Sheet1" and
// reads cells by column name. A table derives from it, names its workbook and supplies
// Clear and ReadExcel; ExcelManager loads and reloads it. Main thread only; no lock.
//
// Reload: ExcelManager reads a table's workbook into a fresh instance of the table and
// moves those records into the live one only when every workbook loaded. So a table
// keeps its records in members that own them (containers of values or unique_ptr),
// declares no destructor or copy of its own and has a public default constructor; its
// implicit move assignment then moves the records and leaves this base part alone.

#include <string>

#include "framework/foundation/data.h"
#include "framework/runtime/db/s_recordset.h"

namespace Talvik {

class Excel {
  public:
    // The workbook's file name, such as "Hero_E.xlsm", without the folder.
    explicit Excel(const char* name);
    virtual ~Excel();
    Excel(const Excel&) = delete;
    Excel& operator=(const Excel&) = delete;

    // Forgets every row read so far.
    virtual void Clear() = 0;
    // Reads every row of the open sheet, from the cursor's current row to the end.
    virtual void ReadExcel() = 0;

    // Opens the registry's folder + the file name and stands on the first data row of
    // "Sheet1". A workbook that cannot be opened or read throws DbError.
    void Open();
    // These two and the cell readers below: Requires: the workbook open (Open, and no
    // Close since).
    bool NotEnd();
    void Next();
    // Closes the cursor, then the workbook connection.
    void Close();

    // The cell of the current row; an empty cell is 0, text converts only when it is
    // a number as a whole, and anything else throws DbError naming file, sheet and cell.
    // Instances for int, int64_t and double.
    template <class T>
    T ToNumber(const char* name) {
        return cursor_.ToNumber<T>(name);
    }
    template <class T>
    T ToNumber(const std::string& name) {
        return cursor_.ToNumber<T>(name.c_str());
    }
    // The cell's text; "" for an empty cell. Text that is not valid GBK raises
    // "Excel::ToString 错误1,%s" with the file name.
    std::string ToString(const char* name);
    std::string ToString(const std::string& name) { return ToString(name.c_str()); }
    // The cell's Lua-style text read as a value (nil for an empty cell). Raises
    // "Excel::ToData 错误1,%s" for text that is not GBK, "Excel::ToData 错误2,%s" for
    // text that does not read.
    Data ToData(const char* name);
    Data ToData(const std::string& name) { return ToData(name.c_str()); }
    // True when the sheet has a column of exactly this name (byte-equal).
    bool HaveColumn(const std::string& name);

    const std::string& GetFileName() const { return file_; }

  protected:
    // Moves nothing: a table's file, cursor and state stay with the object, only the
    // derived class's records move (see the reload above).
    Excel& operator=(Excel&&) noexcept { return *this; }

    // A table's own check of a cell's value failed ("Material_E::ReadExcel 错误1"). At
    // start-up this is the assertion (SASSERT); while a reload reads the workbook it is
    // printed and thrown as DbError, so outside data never reaches an assertion and the
    // old rows stay.
    [[noreturn]] void DataAssert(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    friend class ExcelManager;

    void OpenIn(const std::string& folder);

    SRecordset cursor_;
    std::string file_;
    // Set on the fresh instance that a reload reads into.
    bool reloading_ = false;
};

}  // namespace Talvik
