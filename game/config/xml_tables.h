#pragma once
// Registration of the game's XML tables with the XML table registry at start-up.
// Main thread only.

namespace Talvik {
class XMLManager;
}

// Creates, loads and registers the 13 XML tables in their fixed order, Skill_xml first.
// A file that is missing, does not parse or is refused raises "xml=%s读取失败", which
// ends start-up.
void RegisterXmlTables(Talvik::XMLManager* manager);
