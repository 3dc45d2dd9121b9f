#pragma once
// The rewards of the daily check-in ("XML/Checkin.xml", keyed by "day") and of the daily
// VIP check-in ("XML/CheckinVip.xml", keyed by "viplevel"); an entry's children are its
// reward items. Main thread only; no lock.

#include "game/config/keyed_xml.h"

class Checkin_xml : public KeyedXml<int> {
  public:
    Checkin_xml() : KeyedXml("Checkin.xml", "day") {}
};

class CheckinVip_xml : public KeyedXml<int> {
  public:
    CheckinVip_xml() : KeyedXml("CheckinVip.xml", "viplevel") {}
};
