// Reads the text source of a workbook.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/xlsm_writer/xlsm_writer.h"

namespace xlsm_writer {

namespace {

// Returns one piece more than there are separators, including empty pieces, for example "a||b" on
// '|' gives "a", "", "b". The pieces point into text, so text must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// Decodes \t, \n, \r and \\. Any other backslash, and a backslash at the very end, is kept as it
// is, so "a\q" stays four characters.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            const char* mapped = next == 't'    ? "\t"
                                 : next == 'n'  ? "\n"
                                 : next == 'r'  ? "\r"
                                 : next == '\\' ? "\\"
                                                : nullptr;
            if (mapped != nullptr) {
                out += mapped;
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Accepts only text that strtod consumes in full: "1e3" and "-0.5" are numbers, while " 5",
// "0x10", "inf" and "12a" are not. The copy supplies the terminating null that strtod needs.
bool IsNumber(std::string_view text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ')
        return false;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // Hexadecimal and "inf"/"nan" forms are text in a spreadsheet.
    return end == copy.c_str() + copy.size() && std::isfinite(value) &&
           copy.find_first_of("xXnN") == std::string::npos;
}

// Removes the tag only when it matches, so a failed try leaves field unchanged for the next tag.
bool TakeTag(std::string_view* field, std::string_view tag) {
    if (!field->starts_with(tag))
        return false;
    field->remove_prefix(tag.size());
    return true;
}

// A cell's value, formulas aside.
bool ParseValue(std::string_view field, Cell* cell, std::string* error) {
    // An empty field leaves the cell at its defaults, kind kNone with no element, so nothing is
    // written for it.
    if (field.empty())
        return true;
    // The quote is tested first, so "'{bool}1" and "'12" become the literal texts "{bool}1" and
    // "12".
    if (TakeTag(&field, "'")) {
        cell->kind = Cell::Kind::kShared;
        cell->text = Unescape(field);
    } else if (TakeTag(&field, "{inline}")) {
        cell->kind = Cell::Kind::kInline;
        cell->text = Unescape(field);
    } else if (TakeTag(&field, "{runs}")) {
        cell->kind = Cell::Kind::kShared;
        for (const std::string_view run : Split(field, '|'))
            cell->runs.push_back(Unescape(run));
        for (const std::string& run : cell->runs)
            cell->text += run;
    } else if (TakeTag(&field, "{phonetic}")) {
        const std::vector<std::string_view> parts = Split(field, '|');
        if (parts.size() != 2) {
            *error = "{phonetic} wants base|reading";
            return false;
        }
        cell->kind = Cell::Kind::kShared;
        cell->text = Unescape(parts[0]);
        cell->phonetic = Unescape(parts[1]);
    } else if (TakeTag(&field, "{raw}")) {
        cell->kind = Cell::Kind::kShared;
        cell->raw = true;
        cell->text = std::string(field);
    } else if (TakeTag(&field, "{bool}")) {
        if (field != "0" && field != "1") {
            *error = "{bool} wants 0 or 1";
            return false;
        }
        cell->kind = Cell::Kind::kBool;
        cell->text = std::string(field);
    } else if (TakeTag(&field, "{error}")) {
        cell->kind = Cell::Kind::kError;
        cell->text = std::string(field);
    } else if (TakeTag(&field, "{empty}")) {
        cell->element = true;
    } else if (field.starts_with('{')) {
        *error = "unknown tag in \"" + std::string(field) + "\" (quote text with ')";
        return false;
    } else if (IsNumber(field)) {
        cell->kind = Cell::Kind::kNumber;
        cell->text = std::string(field);
    } else {
        cell->kind = Cell::Kind::kShared;
        cell->text = Unescape(field);
    }
    return true;
}

// Fields that do not start with '=' are plain values; a formula's cached result after "->" is
// parsed by the same value rules.
bool ParseCell(std::string_view field, Cell* cell, std::string* error) {
    if (!field.starts_with('='))
        return ParseValue(field, cell, error);
    field.remove_prefix(1);
    cell->has_formula = true;
    // The last "->" splits the field, so "=SUM(A1:A2)->3" gives formula "SUM(A1:A2)" and cached
    // number 3, and an earlier "->" stays in the formula.
    const size_t arrow = field.rfind("->");
    if (arrow == std::string_view::npos) {
        cell->formula = Unescape(field);
        return true;
    }
    cell->formula = Unescape(field.substr(0, arrow));
    const std::string_view cached = field.substr(arrow + 2);
    // Without this check a cached value starting with '=' would be parsed as ordinary text.
    if (cached.starts_with('=')) {
        *error = "a cached value cannot be a formula";
        return false;
    }
    return ParseValue(cached, cell, error);
}

}  // namespace

// Each source line becomes one row of the current sheet, so a line's number matches its row
// number.
bool ParseSource(std::string_view source, Workbook* out, std::string* error) {
    out->sheets.clear();
    // Splitting "a\nb\n" gives "a", "b", "" and the last empty piece is dropped, while a blank
    // line in the middle stays as an empty row.
    std::vector<std::string_view> lines = Split(source, '\n');
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();  // the final line end
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        // Lines ending in CRLF are read the same as lines ending in LF.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Counts every line, including comments and @sheet lines, so messages point at the
        // physical source line.
        const std::string where = "line " + std::to_string(n + 1) + ": ";
        if (line.starts_with("#"))
            continue;
        // The option loop accepts only "norefs", and repeating it has no further effect.
        if (line.starts_with("@sheet")) {
            const std::vector<std::string_view> parts = Split(line, '\t');
            // The first part is compared exactly, so a line such as "@sheetX" is rejected rather
            // than read as data.
            if (parts[0] != "@sheet" || parts.size() < 2 || parts[1].empty()) {
                *error = where + "expected @sheet<TAB>name";
                return false;
            }
            Sheet sheet;
            sheet.name = std::string(parts[1]);
            for (size_t i = 2; i < parts.size(); ++i) {
                if (parts[i] != "norefs") {
                    *error = where + "unknown sheet option \"" + std::string(parts[i]) + "\"";
                    return false;
                }
                sheet.omit_references = true;
            }
            out->sheets.push_back(std::move(sheet));
            continue;
        }
        // Rows before any @sheet line go to an implicit sheet named Sheet1.
        if (out->sheets.empty())
            out->sheets.push_back(Sheet{"Sheet1", false, {}});
        std::vector<Cell>& row = out->sheets.back().rows.emplace_back();
        // The empty row is still added so that later rows keep their numbers.
        if (line.empty())
            continue;
        for (const std::string_view field : Split(line, '\t')) {
            Cell& cell = row.emplace_back();
            std::string reason;
            if (!ParseCell(field, &cell, &reason)) {
                *error = where + reason;
                return false;
            }
        }
    }
    // A source with no rows and no sheets still yields one empty sheet.
    if (out->sheets.empty())
        out->sheets.push_back(Sheet{"Sheet1", false, {}});
    return true;
}

// Reads the whole file as bytes, and prefixes any parse error with the source path.
bool ConvertFile(const std::string& source_path, const std::string& path, std::string* error) {
    std::ifstream in(source_path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + source_path;
        return false;
    }
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    Workbook workbook;
    if (!ParseSource(source, &workbook, error)) {
        *error = source_path + ": " + *error;
        return false;
    }
    return WriteWorkbook(workbook, path, error);
}

}  // namespace xlsm_writer
