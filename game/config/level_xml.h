#pragma once
// The rewards for reaching a player level ("XML/Level.xml") and a VIP level
// ("XML/LevelVip.xml"), both keyed by "level"; an entry's children are its reward items.
// Main thread only; no lock.

#include "game/config/keyed_xml.h"

class Level_xml : public KeyedXml<int> {
  public:
    Level_xml() : KeyedXml("Level.xml", "level") {}
};

class LevelVip_xml : public KeyedXml<int> {
  public:
    LevelVip_xml() : KeyedXml("LevelVip.xml", "level") {}
};
