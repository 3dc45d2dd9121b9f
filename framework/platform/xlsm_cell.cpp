// The cell accessors and conversions of XlsmSheet.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "framework/platform/xlsm_reader.h"
#include "framework/platform/xlsm_sheet.h"

namespace Talvik::platform {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

// Takes the whole text, after trimming whitespace, as one finite number. from_chars rejects a
// leading '+', so it is stripped here, and '+-' is refused outright because from_chars would
// accept the '-' that remains. Infinity, NaN and trailing text give false and leave *out
// unchanged.
bool ParseXlsmNumber(std::string_view text, double* out) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    if (text.empty())
        return false;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

// Builds the letters for a 0-based column in bijective base 26, last letter first, then reverses
// them. Column 27 gives c = 28, which yields 'B', then c = 1, which yields 'A', and the reversal
// makes AB. The row is appended as given.
std::string XlsmCellName(uint32_t column, uint32_t row) {
    char letters[8];
    int n = 0;
    for (uint32_t c = column + 1; c > 0 && n < 7; c = (c - 1) / 26)
        letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    std::string name(letters, letters + n);
    std::reverse(name.begin(), name.end());
    return name + std::to_string(row);
}

// Copies at most 40 bytes of text, turns control and non-ASCII bytes into '?', and marks a cut
// with '...'.
std::string XlsmQuote(std::string_view before, std::string_view text, std::string_view after) {
    constexpr size_t kMax = 40;
    std::string out(before);
    for (const char c : text.substr(0, kMax))
        out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    if (text.size() > kMax)
        out += "...";
    out += after;
    return out;
}

int XlsmSheet::FindColumn(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Each Row covers r.count cells from r.first, which must be sorted by column. The direct index
// hits when the row has no gaps before the column; otherwise a binary search looks for it. nullptr
// means the cell is not stored.
const XlsmSheet::StoredCell* XlsmSheet::Find(size_t row, size_t column) const {
    const Row& r = rows_[row];
    const StoredCell* begin = cells_.data() + r.first;
    // Dense rows, the usual case, hold the column at its own index.
    if (column < r.count && begin[column].column == column)
        return begin + column;
    const StoredCell* end = begin + r.count;
    const StoredCell* it = std::lower_bound(
        begin, end, column, [](const StoredCell& c, size_t col) { return c.column < col; });
    return it != end && it->column == column ? it : nullptr;
}

// A cell that is not stored gives a default-constructed XlsmValue. Text comes from the shared
// strings_ table by index.
XlsmValue XlsmSheet::Cell(size_t row, size_t column) const {
    XlsmValue value;
    const StoredCell* cell = Find(row, column);
    if (cell == nullptr)
        return value;
    value.kind = cell->kind;
    if (cell->kind == XlsmCellKind::kNumber)
        value.number = cell->number;
    else if (cell->kind == XlsmCellKind::kText)
        value.text = strings_[cell->text];
    return value;
}

// The stored column is offset by firstColumn_, and the row number comes from the sheet's own
// numbering.
std::string XlsmSheet::CellReference(size_t row, size_t column) const {
    return XlsmCellName(firstColumn_ + static_cast<uint32_t>(column), rows_[row].sheet_row);
}

XlsmError XlsmSheet::CellError(size_t row, size_t column, std::string_view what) const {
    return XlsmError{file_ + ": sheet \"" + sheet_ + "\", cell " + CellReference(row, column) +
                     ": " + std::string(what)};
}

std::string XlsmSheet::ToText(size_t row, size_t column) const {
    const XlsmValue value = Cell(row, column);
    if (value.kind == XlsmCellKind::kText)
        return std::string(value.text);
    if (value.kind == XlsmCellKind::kEmpty)
        return {};
    // %.15g keeps 15 significant digits, so 0.1 prints as 0.1 rather than its full binary
    // expansion.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value.number);
    return buffer;
}

// A non-text cell returns its stored number. Text goes through ParseXlsmNumber, and a failure
// fills *error with the cell reference and a quoted excerpt.
bool XlsmSheet::ToDouble(size_t row, size_t column, double* out, XlsmError* error) const {
    const XlsmValue value = Cell(row, column);
    if (value.kind != XlsmCellKind::kText) {
        *out = value.number;
        return true;
    }
    if (ParseXlsmNumber(value.text, out))
        return true;
    *error = CellError(row, column, XlsmQuote("the text \"", value.text, "\" is not a number"));
    return false;
}

bool XlsmSheet::ToInt64(size_t row, size_t column, int64_t* out, XlsmError* error) const {
    double number = 0;
    if (!ToDouble(row, column, &number, error))
        return false;
    // The default rounding mode rounds to nearest with ties to even, as the variant
    // conversion of the database cursor does.
    const double rounded = std::nearbyint(number);
    // The bounds are -2^63 and 2^63, both exact as doubles. The upper one is exclusive because
    // 2^63 itself overflows int64_t, and the negated test also rejects NaN.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
        *error = CellError(row, column, ToText(row, column) + " is out of range of an integer");
        return false;
    }
    *out = static_cast<int64_t>(rounded);
    return true;
}

bool XlsmSheet::ToInt32(size_t row, size_t column, int32_t* out, XlsmError* error) const {
    int64_t wide = 0;
    if (!ToInt64(row, column, &wide, error))
        return false;
    // The check runs on the rounded value: 2147483647.4 rounds to INT32_MAX and passes, while
    // 2147483647.6 rounds past it and fails.
    if (wide < INT32_MIN || wide > INT32_MAX) {
        *error =
            CellError(row, column, ToText(row, column) + " is out of range of a 32-bit integer");
        return false;
    }
    *out = static_cast<int32_t>(wide);
    return true;
}

}  // namespace Talvik::platform
