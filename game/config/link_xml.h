#pragma once
// "XML/Link.xml", keyed by "tempid"; loaded and reloaded with the others, read by nothing
// yet. Main thread only; no lock.

#include "game/config/keyed_xml.h"

class Link_xml : public KeyedXml<int> {
  public:
    Link_xml() : KeyedXml("Link.xml", "tempid") {}
};
