#pragma once
// The fixed battles, "XML/Battle.xml", keyed by "tempid": each entry holds its
// "BattleScene" and the "Player" element of the opponent. Main thread only; no lock.

#include "game/config/keyed_xml.h"

class Battle_xml : public KeyedXml<int> {
  public:
    Battle_xml() : KeyedXml("Battle.xml", "tempid") {}

    // The first "BattleScene" below the battle's entry (breadth-first), or null when the
    // battle or its scene is absent.
    tinyxml2::XMLElement* GetBattleScene(int tempid) const;
};
