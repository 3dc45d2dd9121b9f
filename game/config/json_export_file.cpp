/*
 * Turns input paths into the export tools' flat output names and writes each export as one whole
 * UTF-8 file. A file that fails to write is removed, so no partial file remains.
 */
#include "game/config/json_export_file.h"

#include <filesystem>
#include <system_error>

#include "framework/foundation/code_page.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/s_file.h"

std::string JsonExportStem(const std::string& path) {
    // find, not rfind: only the first folder is dropped, so "Excel/sub/Hero_E.xlsm" keeps
    // "sub/Hero_E.xlsm" before the extension is cut.
    const size_t slash = path.find('/');
    std::string rest = slash == std::string::npos ? path : path.substr(slash + 1);
    // rfind cuts only the last extension: "a.b.xml" gives "a.b".
    const size_t dot = rest.rfind('.');
    if (dot != std::string::npos)
        rest.resize(dot);
    return rest;
}

std::string JsonExportPath(const char* folder, const std::string& path) {
    const std::string stem = JsonExportStem(path);
    // Drops whatever folders the stem still holds: "sub/Hero_E" gives "Hero_E".
    const size_t slash = stem.rfind('/');
    std::string name = slash == std::string::npos ? stem : stem.substr(slash + 1);
    // A second cut on the bare name: stem "a.b" from "XML/a.b.xml" becomes "a".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return std::string(folder) + "/" + name + ".json";
}

bool WriteJsonExport(const std::string& file, const std::string& text) {
    const std::string utf8 = Talvik::AnsiToUtf8(text.c_str());
    // The converter gives "" only when it cannot run at all: that is no export either.
    const bool converted = text.empty() || !utf8.empty();
    // The size test keeps the cast to unsigned int from wrapping, and the write runs only after a
    // successful conversion.
    if (!converted || utf8.size() > 0xFFFFFFFFu ||
        !SFile::Write(file.c_str(), utf8.data(), static_cast<unsigned int>(utf8.size()))) {
        // A file cut short would pass for an export: only whole files stay.
        std::error_code ec;
        // Passing ec keeps these filesystem calls from throwing; a removal that fails is ignored.
        if (std::filesystem::is_regular_file(file, ec))
            std::filesystem::remove(file, ec);
        Talvik::SSingleton<Talvik::PrintSys>::Instance()->Print("json写入失败,%s", file.c_str());
        return false;
    }
    return true;
}
