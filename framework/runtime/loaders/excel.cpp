/*
 * Implements the workbook table base. OpenIn opens the folder plus the file name on the shared
 * workbook connection and positions the cursor on "Sheet1". The row and cell readers pass on to
 * that cursor. DataAssert turns a failed check into an assertion, or during a reload into a
 * printed DbError.
 */
#include "framework/runtime/loaders/excel.h"

#include <cstdarg>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/db/db_error.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/loaders/excel_manager.h"

namespace Talvik {

namespace {

constexpr const char* kSheet = "Sheet1";

SConnection* Workbooks() {
    return SSingleton<SConnection, 1>::Instance();
}

}  // namespace

// A null name becomes an empty file name, so OpenIn then opens the folder path itself.
Excel::Excel(const char* name) : file_(name == nullptr ? "" : name) {}

Excel::~Excel() = default;

void Excel::Open() {
    OpenIn(SSingleton<ExcelManager>::Instance()->GetPath());
}

void Excel::OpenIn(const std::string& folder) {
    const std::string path = folder + file_;
    SConnection* connection = Workbooks();
    // The first row names the columns.
    connection->OpenExcel(path.c_str(), false);
    cursor_ = connection->ReadExcelTable(kSheet);
}

bool Excel::NotEnd() {
    return cursor_.NotEnd();
}

void Excel::Next() {
    cursor_.Next();
}

void Excel::Close() {
    cursor_.Close();
    // The connection is the shared singleton, so this closes it whichever table opened it last.
    Workbooks()->Close();
}

std::string Excel::ToString(const char* name) {
    std::string text = cursor_.ToString(name);
    // Empty text skips the GBK check here, whereas ToData checks even empty text.
    if (!text.empty() && Tools::IsGBK(text.c_str()) == 0)
        DataAssert("Excel::ToString 错误1,%s", file_.c_str());
    return text;
}

Data Excel::ToData(const char* name) {
    const std::string text = cursor_.ToString(name);
    if (Tools::IsGBK(text.c_str()) == 0)
        DataAssert("Excel::ToData 错误1,%s", file_.c_str());
    Data value;
    if (!SSerialize::FromString(value, text.c_str()))
        DataAssert("Excel::ToData 错误2,%s", file_.c_str());
    return value;
}

bool Excel::HaveColumn(const std::string& name) {
    for (const auto& [position, column] : cursor_.GetColumnNames()) {
        if (column == name)
            return true;
    }
    return false;
}

void Excel::DataAssert(const char* format, ...) {
    // Messages longer than 1023 bytes are cut short by vsnprintf.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Outside a reload the assertion is raised first; during a reload only the print and the
    // DbError remain, and ExcelManager::ReLoad catches that DbError as a failed workbook.
    if (!reloading_)
        SSingleton<PrintSys>::Instance()->SASSERT("%s", text);
    SSingleton<PrintSys>::Instance()->Print("%s", text);
    throw DbError();
}

}  // namespace Talvik
