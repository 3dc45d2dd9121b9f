#pragma once
// Writes minimal, valid .xlsm/.xlsx workbooks from a readable text source, so tests and
// the bundled data never depend on opaque binary files. Needs nothing of the server's
// framework; any thread, no shared state.
//
// Source format: UTF-8 text, one row per line, cells separated by tabs.
//   @sheet<TAB>Name[<TAB>norefs]   starts a sheet (cells before any @sheet line go to
//                                  "Sheet1"); "norefs" writes no r="" references, so
//                                  empty places are written as empty <c/> elements.
//   # ...                          a comment line (quote a cell that starts with '#')
//   an empty line                  an empty row
// Cells:
//   (empty)            no cell
//   12, -3.5, 1e3      a number, written exactly as given
//   text               a shared string; 'text forces one ('8001 is the text "8001")
//   =FORMULA           a formula without a cached value
//   =FORMULA->VALUE    a formula with a cached value (VALUE is any cell but a formula)
//   {inline}text       an inline string
//   {runs}a|b|c        a shared string written as three runs
//   {phonetic}base|ph  a shared string with a phonetic run (not part of its value)
//   {raw}xml           a shared string whose <si> content is the xml as given
//   {bool}1            a boolean
//   {error}#DIV/0!     an error value
//   {empty}            an empty <c/> element
// In text, \t \n \r and \\ stand for a tab, a line feed, a carriage return, a backslash.

#include <string>
#include <string_view>
#include <vector>

namespace xlsm_writer {

struct Cell {
    enum class Kind { kNone, kNumber, kShared, kInline, kBool, kError };
    Kind kind = Kind::kNone;
    std::string text;               // the value as written (number text, string, code)
    std::vector<std::string> runs;  // more than one: a shared string written as runs
    std::string phonetic;           // a phonetic run after the text
    bool raw = false;               // text is the <si> content itself
    bool has_formula = false;
    std::string formula;
    bool element = false;  // write an empty <c/> when there is no value
};

struct Sheet {
    std::string name;
    bool omit_references = false;
    std::vector<std::vector<Cell>> rows;  // cell i of a row stands in column i
};

struct Workbook {
    std::vector<Sheet> sheets;
};

// Parses the source format above. False with *error (naming the line) on a bad line.
bool ParseSource(std::string_view source, Workbook* out, std::string* error);

// The zip bytes of the workbook; `macro_enabled` picks the .xlsm content type.
bool BuildWorkbook(const Workbook& workbook, bool macro_enabled, std::string* bytes,
                   std::string* error);

// Writes the workbook to `path`; ".xlsx" paths get the plain workbook type.
bool WriteWorkbook(const Workbook& workbook, const std::string& path, std::string* error);

// Reads a source file and writes the workbook.
bool ConvertFile(const std::string& source_path, const std::string& path, std::string* error);

}  // namespace xlsm_writer
