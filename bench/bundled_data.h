#pragma once
// The bundled settings, workbooks and XML tables loaded as start-up loads them, for the
// benchmarks that play the game on them. KORVATH_DATA_DIR is the assembled data folder the
// benchmark's target names; a load that fails ends the benchmark, whose figures would
// mean nothing.

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "game/config/excel_tables.h"
#include "game/config/xml_tables.h"

namespace korvath_bench {

inline void LoadBundledData() {
    Talvik::LuaSys* lua = Talvik::SSingleton<Talvik::LuaSys>::Instance();
    lua->Init();
    if (!lua->LoadFolderByFullPath(KORVATH_DATA_DIR "/Lua")) {
        std::fprintf(stderr, "the bundled settings did not load\n");
        std::abort();
    }
    // The loaders read "Excel/" and "XML/" below the working folder.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(KORVATH_DATA_DIR);
    Talvik::ExcelManager* excel = Talvik::SSingleton<Talvik::ExcelManager>::Instance();
    Talvik::XMLManager* xml = Talvik::SSingleton<Talvik::XMLManager>::Instance();
    excel->SetPath("Excel/");
    RegisterExcelTables(excel);
    RegisterXmlTables(xml);
    const bool loaded = excel->ReLoad() && xml->ReLoad();
    std::filesystem::current_path(old);
    if (!loaded) {
        std::fprintf(stderr, "the bundled tables did not load\n");
        std::abort();
    }
}

}  // namespace korvath_bench
