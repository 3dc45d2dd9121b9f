/*
 * Converts each workbook under the input folder into a JSON file, one at a time, through the one
 * shared workbook connection. For each workbook, a scoped WorkbookTurn closes that connection when
 * the inner block ends, whether normally or by a thrown error, so the next workbook never finds it
 * still open. The JSON text is built inside the block and written to disk after the connection is
 * closed.
 */
#include "game/config/excel_json.h"

#include <string>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "game/config/json_export_file.h"
#include "game/config/s_file.h"

namespace {

// Closes the workbook connection when a file's turn ends, by error or not.
class WorkbookTurn {
  public:
    explicit WorkbookTurn(Talvik::SConnection* connection) : connection_(connection) {}
    ~WorkbookTurn() { connection_->Close(); }
    WorkbookTurn(const WorkbookTurn&) = delete;
    WorkbookTurn& operator=(const WorkbookTurn&) = delete;

  private:
    Talvik::SConnection* connection_;
};

}  // namespace

bool Excel_Json::Run() {
    SFile::Delete(kOutputFolder);
    SFile::CreateFolder(kOutputFolder);

    bool allWritten = true;
    Talvik::SConnection* connection = Talvik::SSingleton<Talvik::SConnection, 1>::Instance();
    for (const std::string& path : SFile::GetAllFile(kInputFolder, "xlsm")) {
        std::string text;
        {
            WorkbookTurn turn(connection);
            connection->OpenExcel(path.c_str(), false);
            Talvik::SRecordset rows = connection->ReadExcelTable(kSheet);
            const Talvik::Data value = rows.GetAllData();
            rows.Close();
            text = Talvik::SSerialize::ToJsonTable(JsonExportStem(path), value);
        }
        // The &= lets the loop continue past a failed write while still turning the result false.
        allWritten &= WriteJsonExport(JsonExportPath(kOutputFolder, path), text);
    }
    return allWritten;
}
