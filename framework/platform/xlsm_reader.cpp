// Opens the workbook, finds the sheet through the workbook part and its relationships,
// reads the shared strings and hands the worksheet to the sheet builder.
#include "framework/platform/xlsm_reader.h"

#include <tinyxml2.h>

#include <memory>

#include "framework/platform/iconv_converter.h"
#include "framework/platform/xlsm_sheet.h"
#include "framework/platform/xlsm_text.h"
#include "framework/platform/xlsm_zip.h"

namespace Talvik::platform {

namespace {

// These two parts are read at fixed paths; the paths of the worksheet and shared strings parts are
// taken from the relationships part.
constexpr const char* kWorkbookPart = "xl/workbook.xml";
constexpr const char* kWorkbookRelsPart = "xl/_rels/workbook.xml.rels";
// Matched as a suffix of a relationship's Type, so any type URI ending in "/sharedStrings" counts.
constexpr std::string_view kSharedStringsType = "/sharedStrings";

// Folds only 'A'..'Z' to lower case, so bytes of 0x80 and above, as in non-ASCII sheet names, must
// match exactly; texts of different lengths fail at once.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A relationship target is relative to the workbook's folder unless it starts with '/'.
std::string ResolveTarget(std::string_view target) {
    // Example: "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and "/xl/styles.xml"
    // loses its leading slash so it matches the zip entry name.
    std::string joined =
        target.starts_with('/') ? std::string(target.substr(1)) : "xl/" + std::string(target);
    std::vector<std::string> parts;
    size_t start = 0;
    // The `<=` lets the text after the last slash, even an empty one, be taken as a final segment,
    // with the slash position set to the end.
    while (start <= joined.size()) {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos)
            slash = joined.size();
        const std::string part = joined.substr(start, slash - start);
        // ".." drops the previous segment, so "../docProps/app.xml" becomes
        // "xl/../docProps/app.xml" and then "docProps/app.xml"; a ".." with nothing left to drop
        // is ignored, and the empty or "." segments from "//" or "./" vanish.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    // Rejoins the kept segments with single slashes; an input made only of dots and slashes yields
    // "".
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

// The relationship id of a <sheet>: the attribute "id" of the relationships namespace,
// whatever prefix the writer gave it.
const char* RelationshipId(const tinyxml2::XMLElement* sheet) {
    // Returns the first attribute whose name has a nonempty prefix before ":id", such as "r:id";
    // the namespace URI behind the prefix is not checked, and a bare "id" does not match.
    for (const tinyxml2::XMLAttribute* a = sheet->FirstAttribute(); a != nullptr; a = a->Next()) {
        const std::string_view name(a->Name());
        if (name.size() > 3 && EndsWith(name, ":id"))
            return a->Value();
    }
    return nullptr;
}

// Holds the open archive and the request for one load. Load reads the workbook part, then its
// relationships, then the optional shared strings, then the worksheet, and stops at the first
// problem.
class WorkbookLoader {
  public:
    WorkbookLoader(ZipArchive* zip, std::string_view file, std::string_view sheet,
                   const XlsmOptions& options)
        : zip_(zip), file_(file), sheet_(sheet), options_(options) {}

    bool Load(XlsmSheet* out, XlsmError* error);

  private:
    // Reads and parses one part; *present false (and no error) when the part is absent
    // and `optional`.
    bool ReadPart(const std::string& name, bool optional, tinyxml2::XMLDocument* doc, bool* present,
                  XlsmError* error);
    // Finds the requested sheet among the <sheet> entries and stores its relationship id in *id.
    bool FindSheet(const tinyxml2::XMLDocument& workbook, std::string* id, XlsmError* error);
    // Every loader message is prefixed with the file name; error must not be null.
    void Fail(std::string_view what, XlsmError* error) const {
        error->message = file_ + ": " + std::string(what);
    }

    // Borrowed from Finish, which owns the archive for the loader's whole life.
    ZipArchive* zip_;
    std::string file_;
    std::string sheet_;
    XlsmOptions options_;
    // The raw bytes of the part read last, reused as the read buffer for every part.
    std::string bytes_;
};

bool WorkbookLoader::ReadPart(const std::string& name, bool optional, tinyxml2::XMLDocument* doc,
                              bool* present, XlsmError* error) {
    // Only the kFailed case puts this into its message.
    std::string reason;
    *present = false;
    // Every result is handled in the switch; only kOk goes on to parsing.
    switch (zip_->Read(name, options_.max_part_bytes, &bytes_, &reason)) {
        case ZipArchive::ReadResult::kOk:
            break;
        case ZipArchive::ReadResult::kMissing:
            if (optional)
                return true;
            Fail("the workbook has no part " + name, error);
            return false;
        case ZipArchive::ReadResult::kTooLarge:
            // The limit is shown in whole MiB by shifting right 20 bits: the default 256 << 20
            // shows as 256, and a limit below 1 MiB shows as 0.
            Fail("part " + name + " is larger than " +
                     std::to_string(options_.max_part_bytes >> 20) + " MiB uncompressed",
                 error);
            return false;
        case ZipArchive::ReadResult::kFailed:
            Fail("cannot read part " + name + ": " + reason, error);
            return false;
    }
    *present = true;
    // On a parse failure *present stays true, so a caller can tell a broken part from a missing
    // one.
    if (doc->Parse(bytes_.data(), bytes_.size()) != tinyxml2::XML_SUCCESS) {
        Fail("part " + name + " is not valid XML (" + doc->ErrorName() + " at line " +
                 std::to_string(doc->ErrorLineNum()) + ")",
             error);
        return false;
    }
    return true;
}

bool WorkbookLoader::FindSheet(const tinyxml2::XMLDocument& workbook, std::string* id,
                               XlsmError* error) {
    // Sheet names are UTF-8 in the workbook; the caller names the sheet in GBK.
    const std::string wanted = IconvConvert(sheet_, "UTF-8", "CP936", "?");
    // <sheets> is searched among the root's direct children by local name, so a prefixed name also
    // matches, and any elements before it are skipped.
    const tinyxml2::XMLElement* root = workbook.RootElement();
    const tinyxml2::XMLElement* sheets = root != nullptr ? root->FirstChildElement() : nullptr;
    while (sheets != nullptr && LocalName(sheets) != "sheets")
        sheets = sheets->NextSiblingElement();
    if (sheets != nullptr) {
        for (const tinyxml2::XMLElement* s = sheets->FirstChildElement(); s != nullptr;
             s = s->NextSiblingElement()) {
            const char* name = s->Attribute("name");
            // Entries with no name, or whose name differs beyond ASCII case, are skipped; the
            // first match ends the search, so of two sheets with the same name the earlier one
            // wins.
            if (LocalName(s) != "sheet" || name == nullptr ||
                !EqualsIgnoringAsciiCase(name, wanted)) {
                continue;
            }
            const char* rid = RelationshipId(s);
            // A matching sheet without a relationship id fails at once instead of trying a later
            // sheet of the same name.
            if (rid == nullptr) {
                Fail("sheet \"" + sheet_ + "\" has no relationship id", error);
                return false;
            }
            *id = rid;
            return true;
        }
    }
    // Reached both when there is no <sheets> element and when no entry matches.
    Fail("the workbook has no sheet \"" + sheet_ + "\"", error);
    return false;
}

bool WorkbookLoader::Load(XlsmSheet* out, XlsmError* error) {
    bool present = false;
    std::string sheet_id;
    {
        tinyxml2::XMLDocument workbook;
        if (!ReadPart(kWorkbookPart, false, &workbook, &present, error) ||
            !FindSheet(workbook, &sheet_id, error)) {
            return false;
        }
    }

    std::string sheet_part;
    std::string strings_part;
    {
        tinyxml2::XMLDocument rels;
        if (!ReadPart(kWorkbookRelsPart, false, &rels, &present, error))
            return false;
        const tinyxml2::XMLElement* root = rels.RootElement();
        for (const tinyxml2::XMLElement* r = root != nullptr ? root->FirstChildElement() : nullptr;
             r != nullptr; r = r->NextSiblingElement()) {
            const char* rid = r->Attribute("Id");
            const char* type = r->Attribute("Type");
            const char* target = r->Attribute("Target");
            const char* mode = r->Attribute("TargetMode");
            // External targets point outside the archive, and entries without a Target have
            // nothing to resolve, so both are skipped.
            if (LocalName(r) != "Relationship" || target == nullptr ||
                (mode != nullptr && std::string_view(mode) == "External")) {
                continue;
            }
            // Each relationship whose Id equals the sheet's id overwrites sheet_part, so with
            // repeated Ids the last one wins; for shared strings the first matching Type is kept.
            if (rid != nullptr && sheet_id == rid)
                sheet_part = ResolveTarget(target);
            if (type != nullptr && EndsWith(type, kSharedStringsType) && strings_part.empty())
                strings_part = ResolveTarget(target);
        }
    }
    // Also reached when the relationship exists but its target resolves to "", as ".." does.
    if (sheet_part.empty()) {
        Fail("sheet \"" + sheet_ + "\" has no worksheet part", error);
        return false;
    }

    // One converter serves both the shared strings here and the inline strings in the builder, so
    // it must outlive Build.
    Utf8ToGbk converter;
    SharedStrings strings;
    // Without a shared strings relationship the table stays empty, and any later cell of type "s"
    // then fails as a missing string.
    if (!strings_part.empty()) {
        tinyxml2::XMLDocument doc;
        std::string reason;
        // The part is optional here: a target that is absent from the archive leaves present false
        // and the table empty, while a part that is too large, unreadable or not valid XML still
        // fails the load.
        if (!ReadPart(strings_part, true, &doc, &present, error))
            return false;
        if (present && !ReadSharedStrings(doc.RootElement(), &converter, &strings, &reason)) {
            Fail(reason, error);
            return false;
        }
    }

    tinyxml2::XMLDocument worksheet;
    if (!ReadPart(sheet_part, false, &worksheet, &present, error))
        return false;
    bytes_ = std::string();  // the parsed document holds its own copy
    // The builder takes the shared strings by move; strings is not used after this line.
    XlsmSheetBuilder builder(out, file_, sheet_, std::move(strings), &converter, options_);
    return builder.Build(worksheet.RootElement(), error);
}

// The shared tail of both public entry points: a null archive means opening failed, and reason
// gives the cause.
bool Finish(std::unique_ptr<ZipArchive> zip, const std::string& reason, std::string_view file,
            std::string_view sheet, const XlsmOptions& options, XlsmSheet* out, XlsmError* error) {
    if (!zip) {
        error->message = std::string(file) + ": cannot open the workbook: " + reason;
        return false;
    }
    *out = XlsmSheet();
    WorkbookLoader loader(zip.get(), file, sheet, options);
    return loader.Load(out, error);
}

}  // namespace

bool ReadXlsmSheet(const std::string& path, std::string_view sheet, const XlsmOptions& options,
                   XlsmSheet* out, XlsmError* error) {
    std::string reason;
    // On failure the archive is null and reason holds the cause, which Finish puts into the
    // message.
    std::unique_ptr<ZipArchive> zip = ZipArchive::OpenFile(path, &reason);
    return Finish(std::move(zip), reason, path, sheet, options, out, error);
}

bool ReadXlsmSheetFromMemory(const void* data, size_t size, std::string_view display_name,
                             std::string_view sheet, const XlsmOptions& options, XlsmSheet* out,
                             XlsmError* error) {
    std::string reason;
    // display_name appears only in messages; the archive is read from data and size.
    std::unique_ptr<ZipArchive> zip = ZipArchive::OpenMemory(data, size, &reason);
    return Finish(std::move(zip), reason, display_name, sheet, options, out, error);
}

}  // namespace Talvik::platform
