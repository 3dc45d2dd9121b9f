#pragma once
// The computer opponents, "XML/VirtualPlayer.xml", keyed by the 64-bit "playerid" (read
// through a double: exact up to 2^53, a fraction truncated toward zero). Each entry holds
// "name", "dex", "level" and its "Hero" and "Herox" children. Main thread only; no lock.

#include "game/config/keyed_xml.h"

class VirtualPlayer_xml : public KeyedXml<int64_t> {
  public:
    VirtualPlayer_xml() : KeyedXml("VirtualPlayer.xml", "playerid") {}
};
