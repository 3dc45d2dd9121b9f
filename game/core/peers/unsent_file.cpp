/*
 * Writes the statements the backlog still holds to a file through DBInterface::WriteBacklog, then
 * prints what became of them. A negative written.count means the write failed. A file written
 * whole whose folder could not be synced also returns false.
 */
#include "game/core/peers/unsent_file.h"

#include "framework/foundation/print_sys.h"
#include "game/core/peers/db_interface.h"

bool WriteUnsentFile(DBInterface& db, const std::string& path, Talvik::platform::FileCalls& calls) {
    Talvik::PrintSys* out = Talvik::Printer();
    // Counted before the write because on failure written.count is negative, so this is the only
    // number the failure line can name.
    const size_t count = db.Backlog().Count();
    const DBInterface::BacklogWritten written = db.WriteBacklog(path, calls);
    if (written.count < 0) {
        out->Print("LogicDBServer未发出%zu条语句,写入文件%s失败", count, path.c_str());
        if (!written.cutBack) {
            // The file is left as the failing disk had it: say which of it can be run.
            out->Print(
                "LogicDBServer未发出语句的文件%s写入失败后未能截回原样,文件可能止于一条语句"
                "的中间,只有以GO行结束的语句是完整的",
                path.c_str());
        }
        return false;
    }
    out->Print("LogicDBServer未发出%d条语句,已按顺序写入文件%s", written.count, path.c_str());
    if (!written.folderSynced) {
        out->Print(
            "LogicDBServer未发出语句的文件%s已完整写入,但其所在文件夹未能同步到磁盘,"
            "断电后该文件可能丢失",
            path.c_str());
        return false;
    }
    return true;
}
