#pragma once
// Reads one worksheet of an .xlsx/.xlsm workbook (a zip of XML parts) into memory, in
// place of the OLE DB provider that answered "select * from [Sheet1$]" on Windows. The
// result is a table: column names and kinds from the header row, then the data rows,
// with the cell conversions the database cursor applies. Any thread; a loaded sheet is
// immutable and holds no lock. Nothing here asserts on file content: every fault of the
// workbook comes back as an XlsmError naming the file, the sheet and the cell.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Talvik::platform {

// A failure to load or convert, already worded for the console.
struct XlsmError {
    std::string message;
};

struct XlsmOptions {
    // True: the first row with a value names the columns (the provider's HDR=Yes).
    // False: every row is data and the columns are named "F1", "F2", ... (HDR=No).
    bool header_row = true;
    // Zip entries that inflate past this are refused, so a small hostile file cannot
    // make the server allocate without bound.
    uint64_t max_part_bytes = uint64_t{256} << 20;
};

// Column kinds, numbered as the database cursor numbers them (0 text, 1 number).
enum class XlsmColumnKind : int { kText = 0, kNumber = 1 };

enum class XlsmCellKind : uint8_t { kEmpty, kNumber, kText };

// One cell as stored: the text (GBK) is valid while the sheet lives.
struct XlsmValue {
    XlsmCellKind kind = XlsmCellKind::kEmpty;
    double number = 0;
    std::string_view text;
};

class XlsmSheet {
  public:
    const std::string& File() const { return file_; }
    const std::string& SheetName() const { return sheet_; }

    size_t ColumnCount() const { return names_.size(); }
    // GBK column name, byte-exact as in the header cell (a number as its %.15g text,
    // an empty header cell as "F<n>").
    const std::string& ColumnName(size_t column) const { return names_[column]; }
    XlsmColumnKind ColumnKind(size_t column) const { return kinds_[column]; }
    // First column of this name, or -1.
    int FindColumn(std::string_view name) const;

    // Data rows, wholly empty rows left out. Requires: row < RowCount(),
    // column < ColumnCount() for every accessor below.
    size_t RowCount() const { return rows_.size(); }
    XlsmValue Cell(size_t row, size_t column) const;
    // The cell's reference in the sheet, such as "C7", for messages.
    std::string CellReference(size_t row, size_t column) const;

    // Conversions as the cursor makes them. Text: empty gives "", a number its %.15g
    // text. Numbers: empty gives 0, text converts only when the whole trimmed text is
    // a number, and integers round to nearest with ties to even (2.5 reads as 2).
    std::string ToText(size_t row, size_t column) const;
    bool ToDouble(size_t row, size_t column, double* out, XlsmError* error) const;
    bool ToInt64(size_t row, size_t column, int64_t* out, XlsmError* error) const;
    bool ToInt32(size_t row, size_t column, int32_t* out, XlsmError* error) const;

    // "<file>: sheet \"<sheet>\", cell <ref>: <what>", for the backend's own messages.
    XlsmError CellError(size_t row, size_t column, std::string_view what) const;

  private:
    friend class XlsmSheetBuilder;

    struct StoredCell {
        uint32_t column;
        XlsmCellKind kind;
        union {
            double number;
            uint32_t text;  // index into strings_
        };
    };
    struct Row {
        uint32_t sheet_row;  // 1-based row number in the worksheet
        uint32_t first;      // index of the row's first cell in cells_
        uint32_t count;      // cells sorted by column, empty cells left out
    };

    const StoredCell* Find(size_t row, size_t column) const;

    std::string file_;
    std::string sheet_;
    uint32_t firstColumn_ = 0;  // sheet column of column 0
    std::vector<std::string> names_;
    std::vector<XlsmColumnKind> kinds_;
    std::vector<Row> rows_;
    std::vector<StoredCell> cells_;
    std::vector<std::string> strings_;
};

// Loads `sheet` (GBK name, matched without regard to ASCII case as Excel does) of the
// workbook at `path`. On failure returns false and fills *error; *out is then unusable.
bool ReadXlsmSheet(const std::string& path, std::string_view sheet, const XlsmOptions& options,
                   XlsmSheet* out, XlsmError* error);

// The same from a workbook held in memory; `display_name` stands for the file in
// messages.
bool ReadXlsmSheetFromMemory(const void* data, size_t size, std::string_view display_name,
                             std::string_view sheet, const XlsmOptions& options, XlsmSheet* out,
                             XlsmError* error);

}  // namespace Talvik::platform
