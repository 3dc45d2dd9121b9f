#pragma once
// The adventure map, "XML/Adventure.xml": chapters (the root's children, by "n"), their
// "Stage" children (by "n" within the chapter) and the boxes of each chapter's "BoxList",
// which open at a number of stars. Hands out elements of its own document.
// Main thread only; no lock.

#include <tinyxml2.h>

#include <map>
#include <vector>

#include "framework/runtime/loaders/xml_manager.h"

class Adventure_xml : public Talvik::XML {
  public:
    using StageIndex = std::map<int, std::map<int, tinyxml2::XMLElement*>>;

    Adventure_xml();

    void Load(tinyxml2::XMLElement* root) override;
    void Clear() override;

    tinyxml2::XMLElement* GetChapter(int chapter) const;
    // The chapter's boxes whose "star" is at most star, keyed by their "star"; of two
    // boxes with one "star", the later in the document. Empty when nothing qualifies.
    std::map<int, tinyxml2::XMLElement*> GetBoxList(int chapter, int star) const;
    // Every box of the chapter's "BoxList", in document order (boxes may share a "star").
    std::vector<tinyxml2::XMLElement*> GetBoxes(int chapter) const;
    // The chapter's first box whose "id" is id, or null.
    tinyxml2::XMLElement* GetBox(int chapter, int id) const;
    tinyxml2::XMLElement* GetStage(int chapter, int stage) const;
    tinyxml2::XMLElement* GetBattleScene(int chapter, int stage) const;
    tinyxml2::XMLElement* GetReward(int chapter, int stage) const;
    // The stage's "battlenum"; 0 when the stage or the attribute is absent.
    int GetBattleNum(int chapter, int stage) const;
    // The chapter's largest stage number; 0 when it has no stage.
    int GetMaxStage(int chapter) const;
    // The largest chapter number; 0 when there is no chapter.
    int GetMaxChapter() const;

    // Chapters in ascending order, each with its stages in ascending order; no inner map
    // is empty.
    const StageIndex& GetStages() const { return stages_; }

  private:
    tinyxml2::XMLElement* GetBoxListElement(int chapter) const;

    std::map<int, tinyxml2::XMLElement*> chapters_;
    StageIndex stages_;
};
