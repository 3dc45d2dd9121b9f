/*
 * Resolves a battle's scene by looking up its tempid entry and searching below it.
 */
#include "game/config/battle_xml.h"

#include "framework/runtime/loaders/xml.h"

tinyxml2::XMLElement* Battle_xml::GetBattleScene(int tempid) const {
    tinyxml2::XMLElement* entry = Get(tempid);
    if (entry == nullptr)
        return nullptr;
    return Talvik::Xml::GetElement(entry, "BattleScene");
}
