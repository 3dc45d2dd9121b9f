#include "game/config/xml_json.h"

#include <string>
#include <string_view>

#include "framework/foundation/export_text.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "game/config/json_export_file.h"
#include "game/config/s_file.h"

namespace {

Talvik::Data EscapedText(std::string_view text) {
    std::string escaped;
    Talvik::AppendExportText(escaped, text);
    return Talvik::Data(escaped);
}

// The value with every text key and text value escaped for JSON, as the workbook
// export escapes its cells; the indented writer itself writes texts as they are.
Talvik::Data Escaped(const Talvik::Data& value) {
    if (value.IsString())
        return EscapedText(value.Text());
    if (!value.IsTable())
        return value;
    Talvik::Data out;
    out.SetType(Talvik::DATA_TABLE);
    for (int i = 0, n = value.GetNum(); i < n; ++i) {
        const Talvik::Data& key = *value.GetKey(i);
        // Escaping is one-to-one, so distinct keys stay distinct.
        out.Insert(key.IsString() ? EscapedText(key.Text()) : key, Escaped(*value.GetValue(i)));
    }
    return out;
}

}  // namespace

bool XML_Json::Run() {
    SFile::Delete(kOutputFolder);
    SFile::CreateFolder(kOutputFolder);

    bool allWritten = true;
    for (const std::string& path : SFile::GetAllFile(kInputFolder, "xml")) {
        const std::string stem = JsonExportStem(path);
        std::string text;
        {
            Talvik::Xml document;
            if (!document.LoadFile(path.c_str())) {
                Talvik::SSingleton<Talvik::PrintSys>::Instance()->SASSERT("xml打开失败,%s",
                                                                          stem.c_str());
            }
            Talvik::Data value;
            ToData(value, document.GetRoot());
            text = Talvik::SSerialize::ToJsonPretty(Escaped(value));
        }
        allWritten &= WriteJsonExport(JsonExportPath(kOutputFolder, path), text);
    }
    return allWritten;
}

void XML_Json::ToData(Talvik::Data& out, tinyxml2::XMLElement* e) {
    const bool underRoot = Talvik::Xml::GetName(e) == "root";
    for (tinyxml2::XMLElement* c : Talvik::Xml::GetChildren(e)) {
        Talvik::Data record;
        const char* name = c->Name();
        for (const tinyxml2::XMLAttribute* a = c->FirstAttribute(); a != nullptr; a = a->Next()) {
            record[name][a->Name()] = a->Value();
        }
        ToData(record, c);
        // Push makes its target a table before it refuses a nil record, so an empty child
        // still leaves an empty list behind (a "root" of empty children exports as "{}").
        if (underRoot) {
            out.Push(record);
        } else {
            out[Talvik::Xml::GetName(e)].Push(record);
        }
    }
}
