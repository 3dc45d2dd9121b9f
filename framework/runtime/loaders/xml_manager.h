#pragma once
// The base of the XML-backed data tables, and the registry that loads them and reloads
// them all on "reload". A table keeps its parsed file and hands out pointers to its
// elements; each table is its own singleton. Main thread only; no lock.

#include <tinyxml2.h>

#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"

namespace Talvik {

class XML {
  public:
    // Reads "XML/" + pName below the working directory; a file that cannot be read or
    // parsed raises the assertion "xml=%s读取失败" with that path.
    explicit XML(const char* pName);
    virtual ~XML();
    XML(const XML&) = delete;
    XML& operator=(const XML&) = delete;

    // Fills the table's indexes from the root of its own document.
    virtual void Load(tinyxml2::XMLElement* root);
    // Empties the indexes; the document is untouched.
    virtual void Clear();
    // Whether rows loaded from this root could serve the game; a table that refuses a
    // document prints why, naming its file. Runs before Load at registration and on every
    // new document at reload, so a refused file never replaces good rows. The base
    // accepts every document.
    virtual bool Check(tinyxml2::XMLElement* root);

    Xml* GetXml() { return &xml_; }
    // Lets go of the current rows, takes fresh's document in place of its own and loads
    // from its root. The old document moves into fresh, to be freed by its owner.
    void Replace(Xml* fresh);

  protected:
    Xml xml_;
};

class XMLManager {
  public:
    XMLManager() = default;
    XMLManager(const XMLManager&) = delete;
    XMLManager& operator=(const XMLManager&) = delete;

    // Registers the table T (creating it, and so reading its file, on first use) and
    // loads its rows. A document its table refuses raises "xml=%s读取失败" with the path.
    template <class T>
    void Add() {
        Add(SSingleton<T>::Instance());
    }
    // Registers a table that lives elsewhere and loads its rows; the manager never owns it.
    void Add(XML* table);

    // Reads every registered table's file again into a fresh document; only when all of
    // them parsed and their tables accepted them does each table, in registration order,
    // drop its rows, take its new document and load. Otherwise prints "xml=%s读取失败"
    // for the first file that failed, changes nothing and returns false.
    bool ReLoad();

    const std::vector<XML*>& GetTables() const { return tables_; }

  private:
    std::vector<XML*> tables_;
};

}  // namespace Talvik
