/*
 * Indexes an XML table's root children by one numeric attribute and looks entries up by key. It is
 * built for int keys and for int64_t keys.
 */
#include "game/config/keyed_xml.h"

#include <type_traits>

#include "framework/runtime/loaders/xml.h"

template <class Key>
KeyedXml<Key>::KeyedXml(const char* pFile, const char* pKey) : XML(pFile), key_(pKey) {}

template <class Key>
void KeyedXml<Key>::Load(tinyxml2::XMLElement* root) {
    // Children are taken in document order, so with equal keys the later entry overwrites the
    // earlier one and the last one wins.
    for (tinyxml2::XMLElement* entry : Talvik::Xml::GetChildren(root)) {
        // Player ids pass 2^31, so 64-bit keys are read through a double.
        if constexpr (std::is_same_v<Key, int64_t>)
            index_[Talvik::Xml::GetAttribInt64(entry, key_)] = entry;
        else
            index_[Talvik::Xml::GetAttribInt(entry, key_)] = entry;
    }
}

template <class Key>
void KeyedXml<Key>::Clear() {
    index_.clear();
}

template <class Key>
tinyxml2::XMLElement* KeyedXml<Key>::Get(Key key) const {
    const auto it = index_.find(key);
    return it != index_.end() ? it->second : nullptr;
}

// Explicit instantiations matching the header's extern declarations: only int and int64_t keys
// link.
template class KeyedXml<int>;
template class KeyedXml<int64_t>;
