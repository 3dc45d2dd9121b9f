#pragma once
// The XML tables whose entries are the root's direct children, indexed by one key
// attribute. A later entry with the same key replaces an earlier one in the index (the
// earlier element stays in the document, unindexed); a missing or non-numeric key is 0.
// Main thread only; no lock.

#include <tinyxml2.h>

#include <cstdint>
#include <map>

#include "framework/runtime/loaders/xml_manager.h"

template <class Key>
class KeyedXml : public Talvik::XML {
  public:
    using Index = std::map<Key, tinyxml2::XMLElement*>;

    // Reads "XML/" + pFile; pKey names the key attribute and must outlive the table.
    KeyedXml(const char* pFile, const char* pKey);

    void Load(tinyxml2::XMLElement* root) override;
    void Clear() override;

    // The entry under the key, or null; never adds a key.
    tinyxml2::XMLElement* Get(Key key) const;
    // The whole index in ascending key order, for readers that walk every entry.
    const Index& GetMap() const { return index_; }

  private:
    const char* key_;
    Index index_;
};

extern template class KeyedXml<int>;
extern template class KeyedXml<int64_t>;
