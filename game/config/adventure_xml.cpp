/*
 * Indexes the adventure document when the XML loader hands over its root: chapters by their "n"
 * attribute, and each chapter's "Stage" children by their own "n". The stage getters go through
 * that index. The box getters find the chapter's "BoxList" child afresh on every call and scan it
 * in document order. Every returned pointer is an element of the loaded document, and Clear only
 * empties the two maps.
 */
#include "game/config/adventure_xml.h"

#include "framework/runtime/loaders/xml.h"

using Talvik::Xml;
using tinyxml2::XMLElement;

Adventure_xml::Adventure_xml() : XML("Adventure.xml") {}

void Adventure_xml::Load(XMLElement* root) {
    for (XMLElement* chapter : Xml::GetChildren(root)) {
        const int n = Xml::GetAttribInt(chapter, "n");
        chapters_[n] = chapter;
        // Two chapters with one number: the later element is the chapter, but the stages
        // of both are kept under that number.
        for (XMLElement* stage : Xml::GetChildren(chapter, "Stage"))
            stages_[n][Xml::GetAttribInt(stage, "n")] = stage;
    }
}

void Adventure_xml::Clear() {
    stages_.clear();
    chapters_.clear();
}

XMLElement* Adventure_xml::GetChapter(int chapter) const {
    const auto it = chapters_.find(chapter);
    return it != chapters_.end() ? it->second : nullptr;
}

XMLElement* Adventure_xml::GetBoxListElement(int chapter) const {
    XMLElement* element = GetChapter(chapter);
    if (element == nullptr)
        return nullptr;
    // Nothing about boxes is cached at load, so each box query repeats this chapter lookup and
    // child search.
    return Xml::GetElement(element, "BoxList");
}

std::map<int, XMLElement*> Adventure_xml::GetBoxList(int chapter, int star) const {
    std::map<int, XMLElement*> boxes;
    XMLElement* list = GetBoxListElement(chapter);
    if (list == nullptr)
        return boxes;
    for (XMLElement* box : Xml::GetChildren(list)) {
        const int s = Xml::GetAttribInt(box, "star");
        // For example, boxes with star 3, 6 and 9 and a star of 6 give the first two, keyed 3 and
        // 6.
        if (s <= star)
            boxes[s] = box;
    }
    return boxes;
}

std::vector<XMLElement*> Adventure_xml::GetBoxes(int chapter) const {
    XMLElement* list = GetBoxListElement(chapter);
    if (list == nullptr)
        return {};
    return Xml::GetChildren(list);
}

XMLElement* Adventure_xml::GetBox(int chapter, int id) const {
    XMLElement* list = GetBoxListElement(chapter);
    if (list == nullptr)
        return nullptr;
    for (XMLElement* box : Xml::GetChildren(list)) {
        if (Xml::GetAttribInt(box, "id") == id)
            return box;
    }
    return nullptr;
}

XMLElement* Adventure_xml::GetStage(int chapter, int stage) const {
    const auto in = stages_.find(chapter);
    if (in == stages_.end())
        return nullptr;
    const auto it = in->second.find(stage);
    return it != in->second.end() ? it->second : nullptr;
}

XMLElement* Adventure_xml::GetBattleScene(int chapter, int stage) const {
    XMLElement* element = GetStage(chapter, stage);
    return element != nullptr ? Xml::GetElement(element, "BattleScene") : nullptr;
}

XMLElement* Adventure_xml::GetReward(int chapter, int stage) const {
    XMLElement* element = GetStage(chapter, stage);
    return element != nullptr ? Xml::GetElement(element, "Reward") : nullptr;
}

int Adventure_xml::GetBattleNum(int chapter, int stage) const {
    XMLElement* element = GetStage(chapter, stage);
    return element != nullptr ? Xml::GetAttribInt(element, "battlenum") : 0;
}

int Adventure_xml::GetMaxStage(int chapter) const {
    const auto in = stages_.find(chapter);
    // rbegin never meets an empty inner map, because Load creates a chapter's entry in stages_
    // only when it stores a stage there. A chapter without stages is absent and yields 0.
    return in != stages_.end() ? in->second.rbegin()->first : 0;
}

int Adventure_xml::GetMaxChapter() const {
    return chapters_.empty() ? 0 : chapters_.rbegin()->first;
}
