/*
 * Wraps one tinyxml2 document and the path it came from, turning library results into the plain
 * values its callers expect: a missing root is created, missing text or attributes read as empty
 * or 0, and numbers that do not fit are refused rather than wrapped. Loading and reloading go
 * through LoadFile, which remembers the path for ReLoad and for SaveFile without a path. The
 * static element helpers work on any element. GetElement's breadth-first search is shared by the
 * named lookup and by DeleteElement.
 */
#include "framework/runtime/loaders/xml.h"

#include <errno.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

namespace {

using tinyxml2::XMLElement;

// The message is passed as an argument to "%s", so a '%' inside it is never read as a format
// directive.
[[noreturn]] void Fail(const char* text) {
    SSingleton<PrintSys>::Instance()->SASSERT("%s", text);
}

// The leading integer of text as tinyxml2 reads one (blanks skipped, a sign, decimal
// digits or "0x" and hexadecimal digits, anything after them ignored), refusing a number
// that does not fit an int instead of wrapping it.
bool ParseLeadingInt(const char* text, int* value) {
    if (text == nullptr)
        return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // The base is chosen here rather than by strtoll's base 0, so "010" reads as 10, not octal 8,
    // and only a "0x" prefix switches to hexadecimal: "0x1F" reads 31.
    const int base = (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ? 16 : 10;
    char* end = nullptr;
    // Cleared first so that an ERANGE left by an earlier call is not taken for an overflow of this
    // one.
    errno = 0;
    const long long parsed = std::strtoll(p, &end, base);
    // No digits ("abc" leaves end at p) or a value past int: "3000000000" fits long long but
    // exceeds INT_MAX, so it is refused and ReadInt gives 0.
    if (end == p || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

int ReadInt(const char* text) {
    int value = 0;
    return ParseLeadingInt(text, &value) ? value : 0;
}

}  // namespace

// Entities are decoded, and whitespace in text is kept exactly as the file has it.
Xml::Xml() : doc_(std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE)) {}

Xml::~Xml() = default;

bool Xml::LoadFile(const char* pPath) {
    if (pPath == nullptr)
        Fail("Xml::LoadFile 参数错误:pPath==NULL");
    // Stored before parsing, so ReLoad and SaveFile(NULL) still use this path after a failed load.
    path_ = pPath;
    return doc_->LoadFile(pPath) == tinyxml2::XML_SUCCESS;
}

bool Xml::LoadFileByString(const char* pStr) {
    if (pStr == nullptr)
        Fail("Xml::LoadFileByString 参数错误:pStr==NULL");
    // The remembered path stays as it was, so a later ReLoad reads that earlier file, not this
    // text.
    return doc_->Parse(pStr) == tinyxml2::XML_SUCCESS;
}

bool Xml::ReLoad() {
    doc_->Clear();
    // The copy gives LoadFile an argument that does not live inside path_, which LoadFile
    // overwrites.
    const std::string path = path_;
    return LoadFile(path.c_str());
}

int Xml::SaveFile(const char* pPath) {
    // The false argument asks for indented output rather than compact.
    return doc_->SaveFile(pPath != nullptr ? pPath : path_.c_str(), false);
}

std::string Xml::ToString() {
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc_->Print(&printer);
    // The printer's buffer dies with it, so the text is copied into the returned string here.
    return printer.CStr();
}

XMLElement* Xml::GetRoot() {
    XMLElement* root = doc_->RootElement();
    if (root == nullptr) {
        // Creating the root changes the document: a later SaveFile writes this empty "root"
        // element.
        root = doc_->NewElement("root");
        doc_->InsertEndChild(root);
    }
    return root;
}

XMLElement* Xml::GetElement(const char* pName) {
    if (pName == nullptr)
        Fail("Xml::GetElement 参数错误:pName==NULL");
    XMLElement* root = GetRoot();
    // Tested here because the static search below never looks at the element it starts from.
    if (std::strcmp(root->Name(), pName) == 0)
        return root;
    return GetElement(root, pName);
}

XMLElement* Xml::CreateElement(XMLElement* pParent, const char* pName) {
    if (pParent == nullptr)
        Fail("Xml::CreateElement 参数错误:pParent==NULL");
    if (pName == nullptr)
        Fail("Xml::CreateElement 参数错误:pName==NULL");
    // The node is made by this object's document, so pParent must belong to the same document.
    XMLElement* element = doc_->NewElement(pName);
    pParent->InsertEndChild(element);
    return element;
}

void Xml::Swap(Xml& other) {
    doc_.swap(other.doc_);
    path_.swap(other.path_);
}

XMLElement* Xml::GetElement(XMLElement* pe, const char* pName) {
    if (pName == nullptr)
        Fail("Xml::GetElement 参数错误:pName==NULL");
    // Level by level, so a shallow match is found before anything deeper is looked at.
    std::vector<XMLElement*> level{pe};
    for (;;) {
        std::vector<XMLElement*> next;
        for (XMLElement* element : level) {
            for (XMLElement* child : GetChildren(element))
                next.push_back(child);
        }
        // No element at this depth means no deeper level exists either, so the search ends with
        // NULL.
        if (next.empty())
            return nullptr;
        for (XMLElement* element : next) {
            if (std::strcmp(element->Name(), pName) == 0)
                return element;
        }
        level.swap(next);
    }
}

std::vector<XMLElement*> Xml::GetChildren(XMLElement* pe) {
    if (pe == nullptr)
        Fail("Xml::GetChildren 参数错误:pe==NULL");
    std::vector<XMLElement*> children;
    for (XMLElement* child = pe->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        children.push_back(child);
    }
    return children;
}

std::vector<XMLElement*> Xml::GetChildren(XMLElement* pe, const char* pName) {
    if (pe == nullptr)
        Fail("Xml::GetChildren 参数错误:pe==NULL");
    if (pName == nullptr)
        Fail("Xml::GetChildren 参数错误:pName==NULL");
    std::vector<XMLElement*> children;
    // The name filter is applied by tinyxml2 itself, so only children with exactly this name are
    // collected.
    for (XMLElement* child = pe->FirstChildElement(pName); child != nullptr;
         child = child->NextSiblingElement(pName)) {
        children.push_back(child);
    }
    return children;
}

std::string Xml::GetName(XMLElement* pe) {
    if (pe == nullptr)
        Fail("Xml::GetName 参数错误:pe==NULL");
    return pe->Name();
}

std::string Xml::GetValueString(XMLElement* pe) {
    if (pe == nullptr)
        Fail("Xml::GetValueString 参数错误:pe==NULL");
    const char* text = pe->GetText();
    // An element whose first child is not text, or that has no children, reads as empty.
    return text != nullptr ? text : "";
}

int Xml::GetValueInt(XMLElement* pe) {
    if (pe == nullptr)
        Fail("Xml::GetValueInt 参数错误:pe==NULL");
    return ReadInt(pe->GetText());
}

void Xml::SetValue(XMLElement* pe, double value) {
    if (pe == nullptr)
        Fail("Xml::SetValue 参数错误:pe==NULL");
    pe->SetText(value);
}

void Xml::SetValue(XMLElement* pe, const char* p) {
    if (pe == nullptr)
        Fail("Xml::SetValue 参数错误:pe==NULL");
    if (p == nullptr)
        Fail("Xml::SetValue 参数错误:p==NULL");
    pe->SetText(p);
}

bool Xml::HaveAttrib(XMLElement* pe, const char* pName) {
    if (pe == nullptr)
        Fail("Xml::HaveAttrib 参数错误:pe==NULL");
    if (pName == nullptr)
        Fail("Xml::HaveAttrib 参数错误:pName==NULL");
    return pe->FindAttribute(pName) != nullptr;
}

int Xml::GetAttribInt(XMLElement* pe, const char* pName) {
    if (pe == nullptr)
        Fail("Xml::GetAttribInt 参数错误:pe==NULL");
    if (pName == nullptr)
        Fail("Xml::GetAttribInt 参数错误:pName==NULL");
    return ReadInt(pe->Attribute(pName));
}

int64_t Xml::GetAttribInt64(XMLElement* pe, const char* pName) {
    if (pe == nullptr)
        Fail("Xml::GetAttribInt64 参数错误:pe==NULL");
    if (pName == nullptr)
        Fail("Xml::GetAttribInt64 参数错误:pName==NULL");
    double value = 0.0;
    // On an absent attribute or one that does not parse, tinyxml2 leaves value untouched, so it
    // stays 0.0.
    pe->QueryDoubleAttribute(pName, &value);
    // Converting a double outside the 64-bit range (or NaN) is undefined: refuse it as
    // the other readers refuse a value that does not fit.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return static_cast<int64_t>(value);
}

double Xml::GetAttribDouble(XMLElement* pe, const char* pName) {
    if (pe == nullptr)
        Fail("Xml::GetAttribDouble 参数错误:pe==NULL");
    if (pName == nullptr)
        Fail("Xml::GetAttribDouble 参数错误:pName==NULL");
    double value = 0.0;
    pe->QueryDoubleAttribute(pName, &value);
    return value;
}

std::string Xml::GetAttribString(XMLElement* pe, const char* pName) {
    if (pe == nullptr)
        Fail("Xml::GetAttribString 参数错误:pe==NULL");
    if (pName == nullptr)
        Fail("Xml::GetAttribString 参数错误:pName==NULL");
    const char* value = pe->Attribute(pName);
    return value != nullptr ? value : "";
}

void Xml::SetAttrib(XMLElement* pe, const char* pName, double value) {
    if (pe == nullptr)
        Fail("Xml::SetAttrib 参数错误:pe==NULL");
    if (pName == nullptr)
        Fail("Xml::SetAttrib 参数错误:pName==NULL");
    // "%f" writes every integer digit: DBL_MAX takes 317 characters, so a 100-byte
    // buffer would cut large values short and store a different number.
    char buffer[400];
    // Example: 2.5 is stored as "2.500000"; digits past the sixth decimal are rounded away.
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    pe->SetAttribute(pName, buffer);
}

void Xml::SetAttrib(XMLElement* pe, const char* pName, const char* p) {
    if (pe == nullptr)
        Fail("Xml::SetAttrib 参数错误:pe==NULL");
    if (pName == nullptr)
        Fail("Xml::SetAttrib 参数错误:pName==NULL");
    if (p == nullptr)
        Fail("Xml::SetAttrib 参数错误:p==NULL");
    pe->SetAttribute(pName, p);
}

void Xml::DeleteAttrib(XMLElement* pe, const char* pName) {
    if (pe == nullptr)
        Fail("Xml::DeleteAttrib 参数错误:pe==NULL");
    if (pName == nullptr)
        Fail("Xml::DeleteAttrib 参数错误:pName==NULL");
    pe->DeleteAttribute(pName);
}

void Xml::DeleteElement(XMLElement* pParent, const char* pName) {
    if (pParent == nullptr)
        Fail("Xml::DeleteElement 参数错误:pParent==NULL");
    if (pName == nullptr)
        Fail("Xml::DeleteElement 参数错误:pName==NULL");
    XMLElement* found = GetElement(pParent, pName);
    // DeleteChild frees the element and everything below it, so any pointer still held to them is
    // left dangling.
    if (found != nullptr)
        found->Parent()->DeleteChild(found);
}

void Xml::DeleteAllElement(XMLElement* pParent) {
    if (pParent == nullptr)
        Fail("Xml::DeleteAllElement 参数错误:pParent==NULL");
    // Text and comment nodes go too; the parent's own attributes stay.
    pParent->DeleteChildren();
}

}  // namespace Talvik
