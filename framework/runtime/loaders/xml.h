#pragma once
// One XML document in memory with the path it was loaded from, and the static element
// operations every reader of XML data uses. Main thread only; no lock.
// Text is kept as the file's bytes (GBK): the parser treats bytes from 0x80 up as opaque,
// and no GBK trail byte is '<', '&' or a quote.

#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Talvik {

class Xml {
  public:
    Xml();
    ~Xml();
    Xml(const Xml&) = delete;
    Xml& operator=(const Xml&) = delete;

    // Remembers the path, then reads and parses the file; true when it parsed. A failed
    // load leaves the document empty.
    bool LoadFile(const char* pPath);
    // Parses the text up to its zero byte; the remembered path is unchanged.
    bool LoadFileByString(const char* pStr);
    // Reads the remembered path again.
    bool ReLoad();
    // Writes the document (indented) to pPath, or to the remembered path when pPath is
    // NULL; tinyxml2's error code, 0 on success.
    int SaveFile(const char* pPath);
    // The whole document as indented text.
    std::string ToString();

    // The root element; a document without one gets a new element "root".
    tinyxml2::XMLElement* GetRoot();
    // The root when it has the name, else the breadth-first search below the root.
    tinyxml2::XMLElement* GetElement(const char* pName);
    // A new element appended as the parent's last child.
    tinyxml2::XMLElement* CreateElement(tinyxml2::XMLElement* pParent, const char* pName);

    const std::string& GetPath() const { return path_; }
    tinyxml2::XMLDocument* GetDocument() { return doc_.get(); }
    // Exchanges documents and paths; element pointers keep pointing into the document
    // they came from, which now belongs to the other object.
    void Swap(Xml& other);

    // The first element of the name below pe, breadth-first (pe itself is not tested):
    // the shallowest wins, then the first in document order; NULL when none.
    static tinyxml2::XMLElement* GetElement(tinyxml2::XMLElement* pe, const char* pName);
    static std::vector<tinyxml2::XMLElement*> GetChildren(tinyxml2::XMLElement* pe);
    static std::vector<tinyxml2::XMLElement*> GetChildren(tinyxml2::XMLElement* pe,
                                                          const char* pName);
    static std::string GetName(tinyxml2::XMLElement* pe);
    // The element's text; empty when it has none.
    static std::string GetValueString(tinyxml2::XMLElement* pe);
    // The leading integer of the element's text, read as GetAttribInt reads attributes.
    static int GetValueInt(tinyxml2::XMLElement* pe);
    static void SetValue(tinyxml2::XMLElement* pe, double value);
    static void SetValue(tinyxml2::XMLElement* pe, const char* p);

    static bool HaveAttrib(tinyxml2::XMLElement* pe, const char* pName);
    // The attribute's leading integer (decimal, or hexadecimal after "0x"): "12abc" reads
    // 12. An absent attribute, one without a leading number, and one whose number lies
    // outside int's range read 0, so a data error never turns into a wrapped value.
    static int GetAttribInt(tinyxml2::XMLElement* pe, const char* pName);
    // The attribute read as a double and truncated toward zero; 0 when absent, not a
    // number, not finite or outside the signed 64-bit range. Exact up to 2^53.
    static int64_t GetAttribInt64(tinyxml2::XMLElement* pe, const char* pName);
    // 0.0 when absent or not a number.
    static double GetAttribDouble(tinyxml2::XMLElement* pe, const char* pName);
    // Empty when absent.
    static std::string GetAttribString(tinyxml2::XMLElement* pe, const char* pName);
    // Stores the double as "%f" text (six decimals).
    static void SetAttrib(tinyxml2::XMLElement* pe, const char* pName, double value);
    static void SetAttrib(tinyxml2::XMLElement* pe, const char* pName, const char* p);
    static void DeleteAttrib(tinyxml2::XMLElement* pe, const char* pName);

    // Deletes the element that GetElement finds for the name below the parent, from its
    // own parent (which may lie deeper than pParent); nothing found, nothing happens.
    static void DeleteElement(tinyxml2::XMLElement* pParent, const char* pName);
    // Deletes every child node of the parent.
    static void DeleteAllElement(tinyxml2::XMLElement* pParent);

  private:
    // Owned through a pointer so that a reload can swap whole documents without moving
    // the nodes the tables point to.
    std::unique_ptr<tinyxml2::XMLDocument> doc_;
    std::string path_;
};

}  // namespace Talvik
