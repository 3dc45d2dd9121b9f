#pragma once
// The battle skills' data, "XML/Skill.xml", keyed by "tempid"; entry 1 is the default
// attack. Each entry holds the skill's "Param", "Effect" and "Buff" children.
// Main thread only; no lock.

#include "game/config/keyed_xml.h"

class Skill_xml : public KeyedXml<int> {
  public:
    Skill_xml() : KeyedXml("Skill.xml", "tempid") {}
};
