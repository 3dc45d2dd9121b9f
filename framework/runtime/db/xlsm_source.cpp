/*
 * Serves one workbook sheet as a row source. Execute accepts only a statement of the form select *
 * from [Name$] and gets the sheet name from ParseSheetQuery. It then reads that sheet whole
 * through the workbook reader and hands it to an XlsmRowSource, which steps through the rows and
 * converts each cell by its kind. The source and every row source it made share one open flag, so
 * closing the source ends all its cursors. Where names the file, the sheet and the cell of the
 * last fetched row for error messages.
 */
#include "framework/runtime/db/xlsm_source.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/platform/xlsm_reader.h"
#include "framework/platform/xlsm_zip.h"
#include "framework/runtime/db/db_error.h"

namespace Talvik {

namespace {

using platform::XlsmCellKind;
using platform::XlsmSheet;
using platform::XlsmValue;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void SkipBlanks(std::string_view* s) {
    while (!s->empty() && IsBlank(s->front()))
        s->remove_prefix(1);
}

// Consumes the keyword, in any ASCII case.
bool Keyword(std::string_view* s, std::string_view word) {
    // Input shorter than the word fails before any byte is compared; for example "sel" against
    // "select".
    if (s->size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = (*s)[i];
        // Only the input is folded to lower case, so the word passed in must itself be lower case;
        // "SeLeCt" matches "select".
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    s->remove_prefix(word.size());
    return true;
}

// The rows of one loaded sheet, kept in memory while any cursor reads them.
class XlsmRowSource : public RowSource {
  public:
    // Column names and kinds are copied once here, so Columns still answers after Close has
    // dropped the sheet.
    XlsmRowSource(std::unique_ptr<XlsmSheet> sheet, std::shared_ptr<bool> open)
        : sheet_(std::move(sheet)), open_(std::move(open)) {
        const size_t count = sheet_->ColumnCount();
        columns_.reserve(count);
        for (size_t i = 0; i < count; ++i)
            columns_.push_back(
                DbColumn{sheet_->ColumnName(i), static_cast<int>(sheet_->ColumnKind(i))});
    }

    const std::vector<DbColumn>& Columns() const override { return columns_; }
    // False after this cursor's own Close, or once the XlsmSource clears the shared flag.
    bool IsOpen() const override { return !closed_ && *open_; }

    bool Fetch(std::vector<DbCell>* cells) override {
        // After Close the sheet is null, so Fetch ends instead of reading; past the last row it
        // also returns false.
        if (sheet_ == nullptr || next_ >= sheet_->RowCount())
            return false;
        // current_ keeps the fetched row for Where; the first call reads row 0 and leaves next_ at
        // 1.
        current_ = next_++;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const XlsmValue value = sheet_->Cell(current_, i);
            // Requires cells to hold an entry for every column. An empty cell sets only the type,
            // leaving the other fields as they were.
            DbCell& cell = (*cells)[i];
            switch (value.kind) {
                case XlsmCellKind::kEmpty:
                    cell.type = DbCell::Type::Null;
                    break;
                case XlsmCellKind::kNumber:
                    cell.type = DbCell::Type::Real;
                    cell.real = value.number;
                    break;
                case XlsmCellKind::kText:
                    cell.type = DbCell::Type::Text;
                    cell.text.assign(value.text);
                    break;
            }
        }
        return true;
    }

    // Rewind restarts at row 0 even after Close, but Fetch still returns false then because the
    // sheet is gone.
    void Rewind() override { next_ = 0; }
    bool Scrollable() const override { return true; }
    // A table keeps its closed cursor until its next load: the sheet goes now.
    void Close() override {
        closed_ = true;
        sheet_.reset();
    }

    std::string Where(int column) const override {
        // Empty once closed, since the sheet that carries the file and sheet names is gone.
        if (sheet_ == nullptr)
            return std::string();
        return sheet_->File() + ": sheet \"" + sheet_->SheetName() + "\", cell " +
               sheet_->CellReference(current_, static_cast<size_t>(column));
    }

  private:
    std::unique_ptr<XlsmSheet> sheet_;
    std::shared_ptr<bool> open_;
    std::vector<DbColumn> columns_;
    size_t next_ = 0;
    size_t current_ = 0;
    bool closed_ = false;
};

}  // namespace

// Walks the statement token by token, allowing blanks between tokens: "  SELECT *  FROM [Hero$] "
// gives "Hero". A missing token, or anything but blanks after "$]", returns false without touching
// sheet.
bool ParseSheetQuery(const char* sql, std::string* sheet) {
    std::string_view s(sql);
    SkipBlanks(&s);
    if (!Keyword(&s, "select"))
        return false;
    SkipBlanks(&s);
    if (s.empty() || s.front() != '*')
        return false;
    s.remove_prefix(1);
    SkipBlanks(&s);
    if (!Keyword(&s, "from"))
        return false;
    SkipBlanks(&s);
    if (s.empty() || s.front() != '[')
        return false;
    s.remove_prefix(1);
    // The name runs to the first "$]". ']' can be the trail byte of a GBK character in
    // the name, '$' never is, so the pair marks the end where a lone ']' would not.
    const size_t end = s.find("$]");
    // end == 0 rejects an empty name, as in "[$]".
    if (end == std::string_view::npos || end == 0)
        return false;
    std::string_view rest = s.substr(end + 2);
    SkipBlanks(&rest);
    if (!rest.empty())
        return false;
    // The name keeps its inner bytes as written; "[My Sheet$]" gives "My Sheet".
    sheet->assign(s.substr(0, end));
    return true;
}

XlsmSource::XlsmSource(const std::string& path, bool headerRow)
    : path_(path), headerRow_(headerRow), open_(std::make_shared<bool>(false)) {
    // Open fails on a file that is not a workbook, as the provider did; the sheet itself
    // is read by the query.
    std::string reason;
    // The opened archive only serves as a check and is not kept; each Execute rereads the file by
    // its path.
    if (platform::ZipArchive::OpenFile(path, &reason) == nullptr)
        ThrowDbErrorf("SConnection::OpenExcel: %s: cannot open the workbook: %s", path.c_str(),
                      reason.c_str());
    *open_ = true;
}

// Only clears the shared flag, so row sources still alive afterwards report themselves closed.
XlsmSource::~XlsmSource() {
    Close();
}

std::unique_ptr<RowSource> XlsmSource::Execute(const char* sql) {
    std::string sheetName;
    if (!ParseSheetQuery(sql, &sheetName)) {
        // A statement longer than 200 bytes is cut to 200 and marked with "...". strnlen reads at
        // most 201 bytes, just enough to tell whether it is longer.
        constexpr size_t kShown = 200;
        std::string shown(sql, strnlen(sql, kShown + 1));
        if (shown.size() > kShown)
            shown = shown.substr(0, kShown) + "...";
        ThrowDbError(
            {"SConnection::Exec: " + path_ + ": a workbook answers only \"select * from [Sheet$]\"",
             "    SQL: " + shown});
    }
    auto sheet = std::make_unique<XlsmSheet>();
    platform::XlsmError error;
    platform::XlsmOptions options;
    // The header choice made when the workbook was opened applies to every sheet read through this
    // source.
    options.header_row = headerRow_;
    if (!platform::ReadXlsmSheet(path_, sheetName, options, sheet.get(), &error))
        ThrowDbError({"SConnection::Exec: " + error.message});
    return std::make_unique<XlsmRowSource>(std::move(sheet), open_);
}

void XlsmSource::BeginTransaction() {
    ThrowDbErrorf("SConnection::BeginTrans: %s: workbooks have no transactions", path_.c_str());
}

void XlsmSource::EndTransaction(bool commit) {
    // commit picks which connection operation the message names.
    ThrowDbErrorf("%s: %s: workbooks have no transactions",
                  commit ? "SConnection::CommitTrans" : "SConnection::RollbackTrans",
                  path_.c_str());
}

}  // namespace Talvik
