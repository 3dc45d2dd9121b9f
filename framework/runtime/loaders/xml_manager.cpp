#include "framework/runtime/loaders/xml_manager.h"

#include <memory>
#include <string>

#include "framework/foundation/print_sys.h"

namespace Talvik {

namespace {

const char kFolder[] = "XML/";

}  // namespace

XML::XML(const char* pName) {
    if (pName == nullptr)
        SSingleton<PrintSys>::Instance()->SASSERT("XML::XML 参数错误:pName==NULL");
    const std::string path = std::string(kFolder) + pName;
    if (!xml_.LoadFile(path.c_str()))
        SSingleton<PrintSys>::Instance()->SASSERT("xml=%s读取失败", path.c_str());
}

XML::~XML() = default;

void XML::Load(tinyxml2::XMLElement*) {}

void XML::Clear() {}

bool XML::Check(tinyxml2::XMLElement*) {
    return true;
}

void XML::Replace(Xml* fresh) {
    // The rows point into the current document: drop them before it changes hands.
    Clear();
    xml_.Swap(*fresh);
    Load(xml_.GetRoot());
}

void XMLManager::Add(XML* table) {
    tinyxml2::XMLElement* root = table->GetXml()->GetRoot();
    // At start-up a refused table is as fatal as a missing file.
    if (!table->Check(root))
        SSingleton<PrintSys>::Instance()->SASSERT("xml=%s读取失败",
                                                  table->GetXml()->GetPath().c_str());
    tables_.push_back(table);
    table->Load(root);
}

bool XMLManager::ReLoad() {
    // A data file broken at reload is the operator's error, not the program's: report it
    // and keep serving the old rows rather than leave some tables empty.
    std::vector<std::unique_ptr<Xml>> fresh;
    fresh.reserve(tables_.size());
    for (XML* table : tables_) {
        auto document = std::make_unique<Xml>();
        const std::string path = table->GetXml()->GetPath();
        if (!document->LoadFile(path.c_str()) || !table->Check(document->GetRoot())) {
            SSingleton<PrintSys>::Instance()->Print("xml=%s读取失败", path.c_str());
            return false;
        }
        fresh.push_back(std::move(document));
    }
    for (size_t i = 0; i < tables_.size(); ++i)
        tables_[i]->Replace(fresh[i].get());
    return true;
}

}  // namespace Talvik
