/*
 * Turns a parsed worksheet part into an XlsmSheet. Build walks the <row> elements of <sheetData>
 * and gives each a 1-based row number. ReadRow reads each row's <c> cells through ReadCell, which
 * decodes the cell type and stores a number or an index into the sheet's strings, then sorts and
 * deduplicates the cells by column. KeepRow either keeps the first nonempty row as the header or
 * appends the row to the sheet's flat row and cell arrays, tracking the leftmost and rightmost
 * columns as it goes. Finish, called once after all rows, sets the column names and kinds and
 * shifts every stored column so it is counted from the leftmost one; the sheet's strings start
 * with the shared strings, and inline and formula texts are appended after them.
 */
#include "framework/platform/xlsm_sheet.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace Talvik::platform {

namespace {

// Excel's own bounds; references past them are not a workbook Excel wrote.
constexpr uint32_t kMaxRows = 1048576;
constexpr uint32_t kMaxColumns = 16384;

// The column of a reference such as "AB12" (0-based), or -1.
int64_t ReferenceColumn(const char* reference) {
    // Letters are read as base-26 digits with A=1..Z=26: "AB12" gives 1*26 + 2 = 28, returned
    // 0-based as 27. Lower case is folded, and reading stops at the first non-letter, so the row
    // digits are not checked here.
    int64_t column = 0;
    size_t letters = 0;
    for (const char* p = reference; *p != '\0'; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        // A fourth letter is refused before it is added, which also keeps column far inside
        // int64_t.
        if (++letters > 3)
            return -1;
        column = column * 26 + (c - 'A' + 1);
    }
    // "XFD" gives 24*676 + 6*26 + 4 = 16384, the last column allowed; a reference that starts with
    // a digit has no letters and fails.
    if (letters == 0 || column > kMaxColumns)
        return -1;
    return column - 1;
}

// Accepts only unsigned decimal digits that fill the whole text: "12" passes, while "", "-1", "
// 3", "3x" and values past the uint64_t range fail.
bool ParseIndex(const char* text, uint64_t* out) {
    if (text == nullptr)
        return false;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, *out);
    return ec == std::errc() && ptr == end && ptr != text;
}

}  // namespace

// The shared strings become the first entries of the sheet's strings_, so a cell of type "s" can
// store its index unchanged; sharedCount_ records where they end before inline texts are appended.
XlsmSheetBuilder::XlsmSheetBuilder(XlsmSheet* sheet, std::string_view file,
                                   std::string_view sheet_name, SharedStrings shared,
                                   Utf8ToGbk* converter, const XlsmOptions& options)
    : sheet_(sheet),
      problems_(std::move(shared.problems)),
      sharedCount_(shared.texts.size()),
      converter_(converter),
      options_(options) {
    sheet_->file_ = file;
    sheet_->sheet_ = sheet_name;
    sheet_->strings_ = std::move(shared.texts);
}

void XlsmSheetBuilder::Fail(uint32_t sheet_row, uint32_t column, std::string_view what,
                            XlsmError* error) const {
    error->message = sheet_->file_ + ": sheet \"" + sheet_->sheet_ + "\", cell " +
                     XlsmCellName(column, sheet_row) + ": " + std::string(what);
}

bool XlsmSheetBuilder::Build(const tinyxml2::XMLElement* worksheet, XlsmError* error) {
    const std::string prefix = sheet_->file_ + ": sheet \"" + sheet_->sheet_ + "\": ";
    // The root must be a worksheet element under any prefix; a missing root gives the same error.
    if (worksheet == nullptr || LocalName(worksheet) != "worksheet") {
        error->message = prefix + "the part is not a worksheet";
        return false;
    }
    const tinyxml2::XMLElement* data = worksheet->FirstChildElement();
    // A worksheet without <sheetData> yields a sheet with no columns and no rows.
    while (data != nullptr && LocalName(data) != "sheetData")
        data = data->NextSiblingElement();
    if (data != nullptr) {
        uint32_t previous = 0;
        for (const tinyxml2::XMLElement* row = data->FirstChildElement(); row != nullptr;
             row = row->NextSiblingElement()) {
            if (LocalName(row) != "row")
                continue;
            // A row without "r" takes the number after the previous row: after r="5" an unnumbered
            // row becomes 6, and an unnumbered first row becomes 1.
            uint64_t number = uint64_t{previous} + 1;
            // An "r" that is present but does not parse is set to 0, so the range check below
            // reports it with its text.
            if (const char* r = row->Attribute("r"); r != nullptr && !ParseIndex(r, &number))
                number = 0;
            if (number == 0 || number > kMaxRows) {
                const char* r = row->Attribute("r");
                error->message = prefix + XlsmQuote("row number \"", r != nullptr ? r : "",
                                                    "\" is out of range");
                return false;
            }
            // Later unnumbered rows count on from here; the numbers are not required to ascend.
            previous = static_cast<uint32_t>(number);
            if (!ReadRow(row, previous, error))
                return false;
        }
    }
    // Reached only when every row was read, since each failure returns first.
    Finish();
    return true;
}

bool XlsmSheetBuilder::ReadRow(const tinyxml2::XMLElement* row, uint32_t sheet_row,
                               XlsmError* error) {
    // pending_ is reused across rows so its storage is kept.
    pending_.clear();
    // Starts at -1 so an unreferenced first cell lands in column 0 (A).
    int64_t previous = -1;
    bool sorted = true;
    for (const tinyxml2::XMLElement* cell = row->FirstChildElement(); cell != nullptr;
         cell = cell->NextSiblingElement()) {
        if (LocalName(cell) != "c")
            continue;
        // A cell without a reference stands right after the one before it.
        int64_t column = previous + 1;
        if (const char* r = cell->Attribute("r"); r != nullptr) {
            column = ReferenceColumn(r);
            if (column < 0) {
                error->message = sheet_->file_ + ": sheet \"" + sheet_->sheet_ +
                                 XlsmQuote("\": cell reference \"", r, "\" is not valid");
                return false;
            }
        } else if (column >= kMaxColumns) {
            error->message = sheet_->file_ + ": sheet \"" + sheet_->sheet_ + "\": row " +
                             std::to_string(sheet_row) + " has more than 16384 cells";
            return false;
        }
        // Any step back or repeat of a column marks the row for sorting below; empty cells count
        // here too, though they are not stored.
        if (column <= previous)
            sorted = false;
        previous = column;
        StoredCell stored;
        stored.column = static_cast<uint32_t>(column);
        if (!ReadCell(cell, sheet_row, stored.column, &stored, error))
            return false;
        if (stored.kind != XlsmCellKind::kEmpty)
            pending_.push_back(stored);
    }
    if (pending_.empty())
        return true;  // a wholly empty row is no row
    // Example: columns 2, 0, 2 stable-sort to 0, 2 (first), 2 (second), and the loop keeps an
    // entry only when the next one differs, leaving 0 and the second 2. An empty later cell was
    // never stored, so it leaves an earlier value in place.
    if (!sorted) {
        // Out of order or repeated references: sort, and the later cell of a place wins.
        std::stable_sort(
            pending_.begin(), pending_.end(),
            [](const StoredCell& a, const StoredCell& b) { return a.column < b.column; });
        auto out = pending_.begin();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it + 1 != pending_.end() && (it + 1)->column == it->column)
                continue;
            *out++ = *it;
        }
        pending_.erase(out, pending_.end());
    }
    KeepRow(sheet_row);
    return true;
}

void XlsmSheetBuilder::KeepRow(uint32_t sheet_row) {
    // pending_ is sorted, so its ends are the row's leftmost and rightmost columns; the header row
    // counts too, so a header wider than the data widens the table.
    minColumn_ = std::min(minColumn_, pending_.front().column);
    maxColumn_ = std::max(maxColumn_, pending_.back().column);
    // With header_row set, the first row that has any value becomes the header and not a data row;
    // rows with no values never reach here.
    if (options_.header_row && !haveHeader_) {
        haveHeader_ = true;
        header_ = pending_;
        return;
    }
    XlsmSheet::Row row;
    row.sheet_row = sheet_row;
    // Rows and cells go into two flat arrays: a row records where its cells begin and how many
    // there are, so cells_ stays in row order.
    row.first = static_cast<uint32_t>(sheet_->cells_.size());
    row.count = static_cast<uint32_t>(pending_.size());
    sheet_->rows_.push_back(row);
    sheet_->cells_.insert(sheet_->cells_.end(), pending_.begin(), pending_.end());
}

bool XlsmSheetBuilder::AddText(std::string_view utf8, uint32_t sheet_row, uint32_t column,
                               StoredCell* out, XlsmError* error) {
    // An empty text leaves the cell kEmpty, so ReadRow does not store it.
    if (utf8.empty())
        return true;
    std::string problem;
    std::string gbk;
    // Conversion appends to gbk; broken UTF-8 or a character with no GBK form fails the whole
    // load, naming the cell.
    if (!converter_->Convert(utf8, &gbk, &problem)) {
        Fail(sheet_row, column, "the text holds " + problem, error);
        return false;
    }
    out->kind = XlsmCellKind::kText;
    // Inline texts get indices after the shared strings, so a cell of type "s" can never reach
    // them.
    out->text = static_cast<uint32_t>(sheet_->strings_.size());
    sheet_->strings_.push_back(std::move(gbk));
    return true;
}

bool XlsmSheetBuilder::ReadCell(const tinyxml2::XMLElement* cell, uint32_t sheet_row,
                                uint32_t column, StoredCell* out, XlsmError* error) {
    // Starts empty, so each early return of true leaves an empty cell.
    out->kind = XlsmCellKind::kEmpty;
    const tinyxml2::XMLElement* value = nullptr;
    const tinyxml2::XMLElement* inline_string = nullptr;
    // When a cell has several <v> or <is> children, the last one of each is used.
    for (const tinyxml2::XMLElement* child = cell->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string_view name = LocalName(child);
        if (name == "v")
            value = child;
        else if (name == "is")
            inline_string = child;
    }
    // A formula without a cached value (<f> alone) reads as empty, like an empty cell.
    const char* text = value != nullptr ? value->GetText() : nullptr;
    const char* type_attribute = cell->Attribute("t");
    // A missing "t" means a number, as in the worksheet format.
    const std::string_view type = type_attribute != nullptr ? type_attribute : "n";

    if (type == "inlineStr") {
        // An inlineStr cell without <is> is empty; any <v> it has is ignored.
        if (inline_string == nullptr)
            return true;
        scratch_.clear();
        if (!CollectStringItem(inline_string, &scratch_)) {
            Fail(sheet_row, column, "the text holds a NUL character", error);
            return false;
        }
        return AddText(scratch_, sheet_row, column, out, error);
    }
    // An error value in a cell stops the load, with the error text quoted in the message.
    if (type == "e") {
        Fail(sheet_row, column,
             XlsmQuote("the cell holds the error value ", text != nullptr ? text : "", ""), error);
        return false;
    }
    // From here every type reads <v>; a cell with no <v>, or with an empty one, is empty, even
    // when its type is one not handled below.
    if (text == nullptr)
        return true;
    if (type == "n") {
        if (!ParseXlsmNumber(text, &out->number)) {
            Fail(sheet_row, column, XlsmQuote("\"", text, "\" is not a number"), error);
            return false;
        }
        out->kind = XlsmCellKind::kNumber;
        return true;
    }
    if (type == "s") {
        uint64_t index = 0;
        // The index is checked against sharedCount_, not strings_.size(), so it cannot reach
        // inline texts appended later; with 10 shared strings, "10" fails.
        if (!ParseIndex(text, &index) || index >= sharedCount_) {
            Fail(sheet_row, column, XlsmQuote("shared string \"", text, "\" does not exist"),
                 error);
            return false;
        }
        // problems_ is in ascending index order because ReadSharedStrings appends it that way,
        // which lower_bound needs; a bad shared string fails only the cells that use it.
        const auto problem = std::lower_bound(
            problems_.begin(), problems_.end(), index,
            [](const std::pair<size_t, std::string>& p, uint64_t i) { return p.first < i; });
        if (problem != problems_.end() && problem->first == index) {
            Fail(sheet_row, column, "the text holds " + problem->second, error);
            return false;
        }
        // An empty shared string leaves the cell empty, just as an empty inline string does.
        if (!sheet_->strings_[index].empty()) {
            out->kind = XlsmCellKind::kText;
            out->text = static_cast<uint32_t>(index);
        }
        return true;
    }
    // Booleans are stored as the numbers 1 and 0, so a column of them reads as a number column.
    if (type == "b") {
        const std::string_view flag(text);
        if (flag != "0" && flag != "1") {
            Fail(sheet_row, column, XlsmQuote("\"", text, "\" is not a boolean"), error);
            return false;
        }
        out->kind = XlsmCellKind::kNumber;
        out->number = flag == "1" ? 1 : 0;
        return true;
    }
    if (type == "str" || type == "d") {
        // A formula's text result, or a date written as ISO text: both read as text.
        scratch_.clear();
        // Unlike a shared string, the text comes from <v> itself, with its _xHHHH_ escapes
        // decoded.
        if (!DecodeEscapes(text, &scratch_)) {
            Fail(sheet_row, column, "the text holds a NUL character", error);
            return false;
        }
        return AddText(scratch_, sheet_row, column, out, error);
    }
    // Any other type that has a <v> stops the load.
    Fail(sheet_row, column, XlsmQuote("unknown cell type \"", type, "\""), error);
    return false;
}

void XlsmSheetBuilder::Finish() {
    // With no header and no data rows, minColumn_ is still UINT32_MAX and no width can be taken,
    // so the sheet keeps zero columns.
    if (!haveHeader_ && sheet_->rows_.empty())
        return;  // no columns at all
    const uint32_t first = minColumn_;
    // Example: cells only in columns B..D give first 1 and width 3, named F1..F3 until header
    // cells replace those names.
    const size_t width = maxColumn_ - minColumn_ + 1;
    sheet_->firstColumn_ = first;
    sheet_->names_.resize(width);
    for (size_t i = 0; i < width; ++i) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "F%zu", i + 1);
        sheet_->names_[i] = buffer;
    }
    for (const StoredCell& cell : header_) {
        // Header cells still hold sheet columns, so first is subtracted here; the data cells are
        // shifted in place below.
        std::string& name = sheet_->names_[cell.column - first];
        if (cell.kind == XlsmCellKind::kText) {
            // A text header is copied byte for byte; a number header uses %.15g, so 3.5 names its
            // column "3.5" and 1e20 names it "1e+20".
            name = sheet_->strings_[cell.text];
        } else {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.15g", cell.number);
            name = buffer;
        }
    }
    // Number when every value below the header is a number; text otherwise, and text
    // for a column with no value at all.
    std::vector<uint8_t> seen(width, 0);
    std::vector<uint8_t> all_numbers(width, 1);
    for (StoredCell& cell : sheet_->cells_) {
        // After this every cell's column counts from firstColumn_, which the sheet's accessors
        // expect; a second pass would shift the columns again, so Finish runs once.
        cell.column -= first;
        seen[cell.column] = 1;
        if (cell.kind != XlsmCellKind::kNumber)
            all_numbers[cell.column] = 0;
    }
    sheet_->kinds_.resize(width);
    for (size_t i = 0; i < width; ++i) {
        // Example: a column holding 1, 2 and "x" is text, and so is a column with no values below
        // the header.
        sheet_->kinds_[i] =
            seen[i] != 0 && all_numbers[i] != 0 ? XlsmColumnKind::kNumber : XlsmColumnKind::kText;
    }
}

}  // namespace Talvik::platform
