/*
 * SRecordset is a handle on a RowCache shared by all copies, so moving or closing one moves or
 * closes every copy. Each accessor reports a null cursor through SASSERT. It then goes through
 * Open, which throws on a closed cursor, or through OnRow, which also throws past the last row.
 * Reads find their column with RowCache::Find, convert the cached cell, and report a failed
 * conversion through NotConverted. GetRowData and GetAllData build name-keyed Data rows through
 * AppendRow.
 */
#include "framework/runtime/db/s_recordset.h"

#include <utility>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/db_error.h"
#include "framework/runtime/db/row_cache.h"

namespace Talvik {

SRecordset::SRecordset(std::shared_ptr<RowCache> cursor) : cursor_(std::move(cursor)) {}

// For calls that stay valid at the end, such as the column queries and NotEnd.
RowCache& SRecordset::Open(const char* operation) {
    if (!cursor_->IsOpen())
        ThrowDbErrorf("%s: the cursor is closed", operation);
    return *cursor_;
}

// For calls that read the current row or move past it.
RowCache& SRecordset::OnRow(const char* operation) {
    RowCache& cursor = Open(operation);
    if (cursor.AtEnd())
        ThrowDbErrorf("%s: the cursor is past its last row", operation);
    return cursor;
}

// Find tries the exact bytes first and then ASCII-folded names; a miss is thrown with the name
// quoted.
int SRecordset::ColumnOf(RowCache& cursor, const char* operation, const char* p) {
    const int column = cursor.Find(p);
    if (column < 0)
        ThrowDbErrorf("%s: no column named \"%s\"", operation, p);
    return column;
}

void SRecordset::NotConverted(RowCache& cursor, int column, const char* operation,
                              const char* wanted) {
    const std::string where = cursor.Where(column);
    // With a place: "SRecordset::ToTime: Hero_E.xlsm: sheet \"Sheet1\", cell C7: column \"t\"
    // holds \"x\", which is not a time". With no place, the separator is left out as well.
    ThrowDbErrorf("%s: %s%scolumn \"%s\" holds \"%s\", which is not %s", operation, where.c_str(),
                  where.empty() ? "" : ": ", cursor.Column(column).name.c_str(),
                  DbCellText(cursor.Cell(column)).c_str(), wanted);
}

int SRecordset::GetNum() {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::GetNum m_pRecordset==NULL");
    return Open("SRecordset::GetNum").ColumnCount();
}

std::string SRecordset::GetName(int i) {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::GetName m_pRecordset==NULL");
    RowCache& cursor = Open("SRecordset::GetName");
    // Column does not check its index, so the bounds are checked here.
    if (i < 0 || i >= cursor.ColumnCount())
        ThrowDbErrorf("SRecordset::GetName: no column %d", i);
    return cursor.Column(i).name;
}

int SRecordset::GetType(int i) {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::GetName m_pRecordset==NULL");
    RowCache& cursor = Open("SRecordset::GetType");
    if (i < 0 || i >= cursor.ColumnCount())
        ThrowDbErrorf("SRecordset::GetType: no column %d", i);
    const int kind = cursor.Column(i).kind;
    if (kind == kUnreadKind)
        Printer()->SASSERT(
            "SRecordset::GetType 发现其他还未添加的类型,此警告非错误,添加上就可以了");
    return kind;
}

// Keyed by the 0-based position, so repeated names each keep their entry.
std::map<int, std::string> SRecordset::GetColumnNames() {
    std::map<int, std::string> names;
    const int count = GetNum();
    for (int i = 0; i < count; ++i)
        names[i] = GetName(i);
    return names;
}

void SRecordset::Begin() {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::Begin m_pRecordset==NULL");
    RowCache& cursor = Open("SRecordset::Begin");
    // A fresh cursor already stands on its first row; only a moved one runs again.
    if (!cursor.AtEnd() && !cursor.OnFirstRow())
        cursor.Rewind();
}

bool SRecordset::NotEnd() {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::NotEnd m_pRecordset==NULL");
    // Uses Open, not OnRow, so the end gives false instead of throwing.
    return !Open("SRecordset::NotEnd").AtEnd();
}

void SRecordset::Next() {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::Next m_pRecordset==NULL");
    // Moving past the last row throws.
    OnRow("SRecordset::Next").Next();
}

std::string SRecordset::ToString(const char* p) {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::ToString m_pRecordset==NULL");
    if (p == nullptr)
        Printer()->SASSERT("SRecordset::ToString 参数错误:p==NULL");
    RowCache& cursor = OnRow("SRecordset::ToString");
    // Gives text for a cell of any type, through DbCellText.
    return DbCellText(cursor.Cell(ColumnOf(cursor, "SRecordset::ToString", p)));
}

namespace {

// The overloads let ToNumber choose the DbCellTo conversion by T.
bool Convert(const DbCell& cell, int* value) {
    return DbCellToInt32(cell, value);
}
bool Convert(const DbCell& cell, int64_t* value) {
    return DbCellToInt64(cell, value);
}
bool Convert(const DbCell& cell, double* value) {
    return DbCellToDouble(cell, value);
}

}  // namespace

template <class T>
T SRecordset::ToNumber(const char* p) {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::ToNumber m_pRecordset==NULL");
    if (p == nullptr)
        Printer()->SASSERT("SRecordset::ToNumber 参数错误:p==NULL");
    RowCache& cursor = OnRow("SRecordset::ToNumber");
    const int column = ColumnOf(cursor, "SRecordset::ToNumber", p);
    const DbCell& cell = cursor.Cell(column);
    T value{};
    if (!Convert(cell, &value))
        NotConverted(cursor, column, "SRecordset::ToNumber", "a number in range");
    return value;
}

// ToNumber is defined only in this file, so only these three types can be used elsewhere.
template int SRecordset::ToNumber<int>(const char* p);
template int64_t SRecordset::ToNumber<int64_t>(const char* p);
template double SRecordset::ToNumber<double>(const char* p);

SYSTEMTIME SRecordset::ToTime(const char* p) {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::ToTime m_pRecordset==NULL");
    if (p == nullptr)
        Printer()->SASSERT("SRecordset::ToTime 参数错误:p==NULL");
    RowCache& cursor = OnRow("SRecordset::ToTime");
    const int column = ColumnOf(cursor, "SRecordset::ToTime", p);
    SYSTEMTIME value;
    if (!DbCellToTime(cursor.Cell(column), &value))
        NotConverted(cursor, column, "SRecordset::ToTime", "a time");
    return value;
}

// Adds one pair per column name. Empty texts are skipped, number kinds become int64 and every
// other kind becomes a date string.
void SRecordset::AppendRow(RowCache& cursor, Data* row) {
    const int count = cursor.ColumnCount();
    for (int i = 0; i < count; ++i) {
        const DbColumn& column = cursor.Column(i);
        if (column.kind == kUnreadKind)
            Printer()->SASSERT(
                "SRecordset::GetType 发现其他还未添加的类型,此警告非错误,添加上就可以了");
        // Columns are read by name: a repeated name reads its first column again.
        const int first = cursor.FirstOfName(i);
        // Example: for columns id, name, id, FirstOfName(2) is 0, so cell 0 is read again and
        // row["id"] is written twice with the same value.
        const DbCell& cell = cursor.Cell(first);
        Data value;
        if (column.kind == kTextKind) {
            if (cell.type == DbCell::Type::Text)
                value = cell.text;
            else
                value = DbCellText(cell);
            // The key is then absent from the row, and a row of nothing but empty texts stays nil.
            if (value.Text().empty())
                continue;
        } else if (column.kind == kNumberKind) {
            int64_t number = 0;
            // Every number kind is read as int64, so a cell that DbCellToInt64 refuses throws.
            if (!DbCellToInt64(cell, &number))
                NotConverted(cursor, first, "SRecordset::GetRowData", "a number in range");
            value = number;
        } else {
            SYSTEMTIME time;
            if (!DbCellToTime(cell, &time))
                NotConverted(cursor, first, "SRecordset::GetRowData", "a time");
            value = Date::SYSTEMTIME_String(time);
        }
        // Reserves only when the first value is kept, so a row with every value skipped stays nil.
        if (row->IsNil())
            row->Reserve(static_cast<size_t>(count));
        // A name seen before overwrites its pair, which keeps its first place.
        if (first == i && cursor.NamesUnique())
            row->EmplaceUnchecked(Data(column.name)) = std::move(value);
        else
            (*row)[column.name] = std::move(value);
    }
}

Data SRecordset::GetRowData() {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::GetNum m_pRecordset==NULL");
    Data row;
    AppendRow(OnRow("SRecordset::GetRowData"), &row);
    return row;
}

Data SRecordset::GetAllData() {
    if (cursor_ == nullptr)
        Printer()->SASSERT("SRecordset::NotEnd m_pRecordset==NULL");
    Data all;
    RowCache& cursor = Open("SRecordset::GetAllData");
    // Reads from the current row, not from the first, and leaves the shared cursor at the end;
    // counter numbers each row read.
    for (int64_t counter = 1; !cursor.AtEnd(); ++counter) {
        Data row;
        AppendRow(cursor, &row);
        // A nil row keeps its number: the list has a gap there.
        if (!row.IsNil())
            all.EmplaceUnchecked(Data(counter)) = std::move(row);
        cursor.Next();
    }
    return all;
}

void SRecordset::Close() {
    // Closing the shared cache closes it for every copy, and their later calls then throw through
    // Open.
    if (cursor_ != nullptr && cursor_->IsOpen())
        cursor_->Close();
}

}  // namespace Talvik
