#pragma once
// Builds an XlsmSheet from a parsed worksheet part: cell references, cell types, the
// header row and the column kinds. Internal to the workbook reader; one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform/xlsm_reader.h"
#include "framework/platform/xlsm_text.h"

namespace tinyxml2 {
class XMLElement;
}

namespace Talvik::platform {

// The whole trimmed text as a finite number (an optional sign, digits, a fraction, an
// exponent); false for anything else.
bool ParseXlsmNumber(std::string_view text, double* out);

// "C7" for the 0-based column 2 and the 1-based row 7.
std::string XlsmCellName(uint32_t column, uint32_t row);

// `before`, then outside text quoted into a message (printable ASCII only, cut short),
// then `after`.
std::string XlsmQuote(std::string_view before, std::string_view text, std::string_view after);

class XlsmSheetBuilder {
  public:
    // Takes over the shared strings; `converter` serves inline strings. `file` and
    // `sheet_name` name the sheet in messages.
    XlsmSheetBuilder(XlsmSheet* sheet, std::string_view file, std::string_view sheet_name,
                     SharedStrings shared, Utf8ToGbk* converter, const XlsmOptions& options);

    bool Build(const tinyxml2::XMLElement* worksheet, XlsmError* error);

  private:
    using StoredCell = XlsmSheet::StoredCell;

    bool ReadRow(const tinyxml2::XMLElement* row, uint32_t sheet_row, XlsmError* error);
    bool ReadCell(const tinyxml2::XMLElement* cell, uint32_t sheet_row, uint32_t column,
                  StoredCell* out, XlsmError* error);
    bool AddText(std::string_view utf8, uint32_t sheet_row, uint32_t column, StoredCell* out,
                 XlsmError* error);
    void Fail(uint32_t sheet_row, uint32_t column, std::string_view what, XlsmError* error) const;
    void KeepRow(uint32_t sheet_row);
    void Finish();

    XlsmSheet* sheet_;
    std::vector<std::pair<size_t, std::string>> problems_;
    size_t sharedCount_;
    Utf8ToGbk* converter_;
    XlsmOptions options_;

    std::vector<StoredCell> pending_;  // the cells of the row being read
    std::vector<StoredCell> header_;
    bool haveHeader_ = false;
    uint32_t minColumn_ = UINT32_MAX;
    uint32_t maxColumn_ = 0;
    std::string scratch_;
};

}  // namespace Talvik::platform
