// Lays out the parts of a workbook and zips them with libzip.
#include "tools/xlsm_writer/xlsm_writer.h"

#include <zip.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace xlsm_writer {

namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Accepts both upper and lower case, as the escape test in EscapeText requires.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// XML text with Excel's own escapes: control characters as _xHHHH_, and an underscore
// that would start such an escape as _x005F_.
std::string EscapeText(std::string_view text) {
    // Bytes from 0x80 upward pass unchanged, so UTF-8 text survives. Because '"' is also escaped,
    // the result can be used inside double-quoted attributes.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            // For example a carriage return becomes _x000D_.
            char escape[16];
            std::snprintf(escape, sizeof escape, "_x%04X_", c);
            out += escape;
        } else if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
                   IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) &&
                   text[i + 6] == '_') {
            // Only the underscore is replaced and the rest is copied on the following passes, so
            // "_x0041_" becomes "_x005F_x0041_" and reads back as the literal text.
            out += "_x005F_";
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// xml:space="preserve" is added only when the text starts or ends with a space or a line end.
std::string TextElement(std::string_view text) {
    const bool keep = !text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                                        text.front() == '\n' || text.back() == '\n');
    return std::string(keep ? "<t xml:space=\"preserve\">" : "<t>") + EscapeText(text) + "</t>";
}

// The content of an <si> or <is> element.
std::string StringItem(const Cell& cell) {
    // Raw text is returned without any escaping.
    if (cell.raw)
        return cell.text;
    std::string out;
    // Runs are used only when there are at least two; a single run falls back to the whole text in
    // one <t>.
    if (cell.runs.size() > 1) {
        for (const std::string& run : cell.runs)
            out += "<r><rPr><sz val=\"11\"/></rPr>" + TextElement(run) + "</r>";
    } else {
        out = TextElement(cell.text);
    }
    if (!cell.phonetic.empty()) {
        // The phonetic run's end position eb is cell.text.size(), so it covers the whole base
        // text.
        out += "<rPh sb=\"0\" eb=\"" + std::to_string(cell.text.size()) + "\">" +
               TextElement(cell.phonetic) + "</rPh><phoneticPr fontId=\"1\"/>";
    }
    return out;
}

// Converts a zero-based column to bijective base 26: column 0 gives "A", 25 gives "Z", 26 gives
// "AA" (c = 27 gives 'A', then c = 1 gives 'A'), and 701 gives "ZZ".
std::string ColumnName(size_t column) {
    std::string name;
    for (size_t c = column + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

// One table is shared by all the sheets of a workbook. Strings are de-duplicated by their rendered
// item, so texts that render the same share one index.
class SharedTable {
  public:
    // Returns the index of the item, adding it only the first time. Adding "a", "b", "a" returns
    // 0, 1, 0.
    size_t Add(const Cell& cell) {
        const std::string item = StringItem(cell);
        const auto [it, added] = index_.emplace(item, items_.size());
        if (added)
            items_.push_back(item);
        // Counts every use, including repeats, so in that example count is 3 and uniqueCount is 2.
        ++uses_;
        return it->second;
    }
    std::string Part() const {
        std::string out = std::string(kHeader) + "<sst xmlns=\"" + kMainNs + "\" count=\"" +
                          std::to_string(uses_) + "\" uniqueCount=\"" +
                          std::to_string(items_.size()) + "\">";
        for (const std::string& item : items_)
            out += "<si>" + item + "</si>";
        return out + "</sst>";
    }

  private:
    // Maps each rendered item to its position in items_.
    std::map<std::string, size_t> index_;
    // Items in first-use order; a shared cell's <v> is its position in this list.
    std::vector<std::string> items_;
    size_t uses_ = 0;
};

// An empty reference leaves out the r attribute, so the reader places the cell by its position in
// the row.
std::string CellXml(const Cell& cell, const std::string& reference, SharedTable* shared) {
    const std::string r = reference.empty() ? "" : " r=\"" + reference + "\"";
    const std::string f = cell.has_formula ? "<f>" + EscapeText(cell.formula) + "</f>" : "";
    switch (cell.kind) {
        case Cell::Kind::kNone:
            // An empty cell is written only when it has a formula or was asked for with {empty};
            // otherwise it is omitted and later cells keep their place through their references.
            return cell.has_formula || cell.element ? "<c" + r + ">" + f + "</c>" : "";
        case Cell::Kind::kNumber:
            // The number text is written as it was in the source, checked only by IsNumber.
            return "<c" + r + ">" + f + "<v>" + cell.text + "</v></c>";
        case Cell::Kind::kBool:
            return "<c" + r + " t=\"b\">" + f + "<v>" + cell.text + "</v></c>";
        case Cell::Kind::kError:
            return "<c" + r + " t=\"e\">" + f + "<v>" + EscapeText(cell.text) + "</v></c>";
        case Cell::Kind::kInline:
            // An inline string is written without its formula.
            return "<c" + r + " t=\"inlineStr\"><is>" + StringItem(cell) + "</is></c>";
        case Cell::Kind::kShared:
            // A formula's text result is stored in the cell, not in the shared table.
            if (cell.has_formula)
                return "<c" + r + " t=\"str\">" + f + "<v>" + EscapeText(cell.text) + "</v></c>";
            // Plain shared text stores only the index into the shared table.
            return "<c" + r + " t=\"s\"><v>" + std::to_string(shared->Add(cell)) + "</v></c>";
    }
    return "";
}

// Adds to the shared table in row and cell order, so the order in which sheets are rendered fixes
// the string indices.
std::string SheetXml(const Sheet& sheet, SharedTable* shared) {
    std::string out = std::string(kHeader) + "<worksheet xmlns=\"" + kMainNs + "\" xmlns:r=\"" +
                      kRelNs + "\"><sheetData>";
    for (size_t i = 0; i < sheet.rows.size(); ++i) {
        const std::vector<Cell>& cells = sheet.rows[i];
        const std::string number = std::to_string(i + 1);
        std::string body;
        for (size_t c = 0; c < cells.size(); ++c) {
            // A copy, so that forcing element leaves the workbook unchanged.
            Cell cell = cells[c];
            // Without references a place is kept only by an element standing in it.
            if (sheet.omit_references)
                cell.element = true;
            // With references, column 1 in the third row (i = 2) gets "B3".
            body += CellXml(cell, sheet.omit_references ? "" : ColumnName(c) + number, shared);
        }
        // Without references every row is written, even an empty one, because rows are also placed
        // only by position. With references an empty row is left out and its r keeps the count.
        if (sheet.omit_references)
            out += "<row>" + body + "</row>";
        else if (!body.empty())
            out += "<row r=\"" + number + "\">" + body + "</row>";
    }
    return out + "</sheetData></worksheet>";
}

// EscapeText also escapes '"', which is enough for the double-quoted attributes written here.
std::string Attribute(std::string_view text) {
    return EscapeText(text);
}

struct Part {
    std::string name;
    std::string data;
};

// Builds every part as a name and XML text; the order of the vector is the order of entries in the
// archive.
std::vector<Part> Parts(const Workbook& workbook, bool macro_enabled) {
    const size_t n = workbook.sheets.size();
    // Must be filled by the sheet loop before shared.Part() is called, or the string table would
    // be empty.
    SharedTable shared;
    std::vector<Part> sheet_parts;
    std::string types = std::string(kHeader) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                        "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                        "vnd.openxmlformats-package.relationships+xml\"/><Default Extension="
                        "\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/"
                        "workbook.xml\" ContentType=\"application/";
    types += macro_enabled ? "vnd.ms-excel.sheet.macroEnabled.main+xml"
                           : "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    types += "\"/>";
    std::string sheets;
    std::string rels;
    for (size_t i = 0; i < n; ++i) {
        // File numbers run backwards and relationships are listed backwards, so a reader
        // that guesses "sheet1.xml" or takes the first relationship finds the wrong sheet.
        const std::string file = "worksheets/sheet" + std::to_string(n - i) + ".xml";
        // Sheet i gets sheetId and rId i + 1 but file number n - i; with n = 3, the first sheet is
        // rId1 and sheet3.xml.
        const std::string id = "rId" + std::to_string(i + 1);
        sheets += "<sheet name=\"" + Attribute(workbook.sheets[i].name) + "\" sheetId=\"" +
                  std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
        // Each relationship is prepended, so the list ends in rId3, rId2, rId1 order.
        rels = "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "/worksheet\" Target=\"" +
               file + "\"/>" + rels;
        types += "<Override PartName=\"/xl/" + file +
                 "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                 "worksheet+xml\"/>";
        sheet_parts.push_back({"xl/" + file, SheetXml(workbook.sheets[i], &shared)});
    }
    // The shared strings and styles take the two ids after the sheets, n + 1 and n + 2.
    rels += "<Relationship Id=\"rId" + std::to_string(n + 1) + "\" Type=\"" + kRelNs +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId" +
            std::to_string(n + 2) + "\" Type=\"" + kRelNs + "/styles\" Target=\"styles.xml\"/>";
    types +=
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";

    // The content types come first, as Excel writes them.
    std::vector<Part> parts;
    parts.push_back({"[Content_Types].xml", types});
    parts.push_back({"_rels/.rels", std::string(kHeader) + "<Relationships xmlns=\"" +
                                        kPackageRelNs + "\"><Relationship Id=\"rId1\" Type=\"" +
                                        kRelNs +
                                        "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                        "</Relationships>"});
    parts.push_back({"xl/workbook.xml", std::string(kHeader) + "<workbook xmlns=\"" + kMainNs +
                                            "\" xmlns:r=\"" + kRelNs + "\"><sheets>" + sheets +
                                            "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", std::string(kHeader) +
                                                       "<Relationships xmlns=\"" + kPackageRelNs +
                                                       "\">" + rels + "</Relationships>"});
    // Shared strings come after the sheets have been rendered.
    parts.push_back({"xl/sharedStrings.xml", shared.Part()});
    // A minimal style sheet with one cell format (xf 0). Cells are written without an s attribute,
    // so they all use it.
    parts.push_back(
        {"xl/styles.xml",
         std::string(kHeader) + "<styleSheet xmlns=\"" + kMainNs +
             "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill>"
             "<patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border>"
             "<left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs "
             "count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
             "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
             "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle "
             "name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>"});
    // Sheet parts go last in the archive, in source order.
    for (Part& part : sheet_parts)
        parts.push_back(std::move(part));
    return parts;
}

// Deleter for the unique_ptr that holds the memory buffer source.
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// zip_error_strerror can return null, so a fixed text stands in for it.
std::string ErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text != nullptr ? text : "unknown zip error";
}

}  // namespace

// Builds the archive in a memory buffer and copies its bytes into *bytes; on failure *error is set
// and *bytes is not filled.
bool BuildWorkbook(const Workbook& workbook, bool macro_enabled, std::string* bytes,
                   std::string* error) {
    const std::vector<Part> parts = Parts(workbook, macro_enabled);
    zip_error_t zerror;
    zip_error_init(&zerror);
    // A buffer source with no data, which the archive writes into on close.
    std::unique_ptr<zip_source_t, SourceFree> buffer(
        zip_source_buffer_create(nullptr, 0, 0, &zerror));
    if (!buffer) {
        *error = ErrorText(&zerror);
        zip_error_fini(&zerror);
        return false;
    }
    // The archive releases its source on close; keep ours to read the bytes back.
    zip_source_keep(buffer.get());
    // ZIP_TRUNCATE starts the archive empty inside the buffer.
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &zerror);
    if (archive == nullptr) {
        // Drops the reference added by zip_source_keep; the unique_ptr drops the other one.
        zip_source_free(buffer.get());
        *error = ErrorText(&zerror);
        zip_error_fini(&zerror);
        return false;
    }
    zip_error_fini(&zerror);
    for (const Part& part : parts) {
        // With freep 0, libzip reads part.data without taking ownership, so parts must live until
        // zip_close, which they do as a local that outlives the loop.
        zip_source_t* source = zip_source_buffer(archive, part.data.data(), part.data.size(), 0);
        if (source == nullptr || zip_file_add(archive, part.name.c_str(), source, 0) < 0) {
            // A source that zip_file_add refused still belongs to the caller and is freed here.
            if (source != nullptr)
                zip_source_free(source);
            *error = zip_strerror(archive);
            zip_discard(archive);
            return false;
        }
    }
    // zip_close writes the archive into the buffer and frees the archive on success; zip_discard
    // frees it without writing.
    if (zip_close(archive) != 0) {
        *error = zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    zip_stat_t stat;
    // Once the archive is closed, the kept buffer holds the complete zip file, which is read back
    // from its start.
    if (zip_source_open(buffer.get()) != 0) {
        *error = "cannot read the workbook back";
        return false;
    }
    zip_stat_init(&stat);
    // The size must be reported as valid, and the read must return exactly that many bytes.
    bool ok = zip_source_stat(buffer.get(), &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0;
    if (ok) {
        bytes->resize(stat.size);
        ok = zip_source_read(buffer.get(), bytes->data(), stat.size) ==
             static_cast<zip_int64_t>(stat.size);
    }
    zip_source_close(buffer.get());
    if (!ok)
        *error = "cannot read the workbook back";
    return ok;
}

bool WriteWorkbook(const Workbook& workbook, const std::string& path, std::string* error) {
    // Only a ".xlsx" suffix gives the plain workbook content type; any other path, ".xlsm" for
    // example, gets the macro-enabled type.
    const bool xlsx = path.size() >= 5 && path.compare(path.size() - 5, 5, ".xlsx") == 0;
    std::string bytes;
    if (!BuildWorkbook(workbook, !xlsx, &bytes, error))
        return false;
    // The whole archive is built before the file is opened, so a build error leaves any existing
    // file at path untouched.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checking after close catches a failed open, a failed write and a failed flush.
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace xlsm_writer
