#include "framework/runtime/loaders/excel_manager.h"

#include <exception>
#include <string>

#include "framework/foundation/print_sys.h"
#include "framework/runtime/db/db_error.h"
#include "framework/runtime/db/s_connection.h"

namespace Talvik {

ExcelManager::ExcelManager() = default;

ExcelManager::~ExcelManager() = default;

void ExcelManager::SetPath(const char* path) {
    path_ = path == nullptr ? "" : path;
}

void ExcelManager::Add(const Loader& loader) {
    // Registered before it is read: a failing table stays in the list.
    tables_.push_back(loader);
    Excel* table = loader.table;
    table->OpenIn(path_);
    table->ReadExcel();
    table->Close();
}

bool ExcelManager::ReLoad() {
    return ReLoad(tables_);
}

bool ExcelManager::ReLoad(const std::vector<Loader>& loaders) {
    // A workbook broken at reload is the operator's error, not the program's: report it
    // and keep serving the old rows rather than leave some tables empty or half read.
    std::vector<std::unique_ptr<Excel>> fresh;
    fresh.reserve(loaders.size());
    for (const Loader& loader : loaders) {
        const std::string& file = loader.table->GetFileName();
        std::unique_ptr<Excel> table;
        bool loaded = false;
        try {
            table = loader.make();
            table->reloading_ = true;
            table->OpenIn(path_);
            table->ReadExcel();
            table->Close();
            loaded = true;
        } catch (const DbError&) {
            // Already printed, with the file, the sheet and the cell.
        } catch (int) {
            // A table's own assertion, already printed and logged.
        } catch (const std::exception& error) {
            // Anything else a table's reading raised (a library's exception on a value
            // it did not expect): the workbook is as unusable as a broken one.
            Printer()->Print("ExcelManager::ReLoad %s: %s", file.c_str(), error.what());
        } catch (...) {
            Printer()->Print("ExcelManager::ReLoad %s: an unknown exception", file.c_str());
        }
        if (!loaded) {
            SSingleton<SConnection, 1>::Instance()->Close();
            Printer()->Print("ExcelManager::ReLoad %s读取失败,所有表保留原数据", file.c_str());
            return false;
        }
        fresh.push_back(std::move(table));
    }
    // Nothing below can fail: each table lets go of its records and takes the new ones.
    for (size_t i = 0; i < loaders.size(); ++i) {
        loaders[i].table->Clear();
        loaders[i].take(loaders[i].table, fresh[i].get());
    }
    return true;
}

std::vector<Excel*> ExcelManager::GetTables() const {
    std::vector<Excel*> tables;
    tables.reserve(tables_.size());
    for (const Loader& loader : tables_)
        tables.push_back(loader.table);
    return tables;
}

}  // namespace Talvik
