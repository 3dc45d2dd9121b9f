#pragma once
// The buff effects of the battle report, "XML/Effect.xml", keyed by "tempid".
// Main thread only; no lock.

#include "game/config/keyed_xml.h"

class Effect_xml : public KeyedXml<int> {
  public:
    Effect_xml() : KeyedXml("Effect.xml", "tempid") {}
};
