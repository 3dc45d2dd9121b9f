#pragma once
// Skill research (module 27): research material and silver raise a skill's research
// level, each level adding the template's research bonus to the skill once more. Keeps
// no state of its own. Main thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Skill_Research : public PlayerLogic {
  public:
    // The client's message kinds.
    enum : int {
        kUse = 0,
        kUseReply = 1,
    };

    explicit Skill_Research(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Skill_Research, PlayerLogic)

    int GetLogicId() const override { return emLogic_Skill_Research; }
    std::string GetName() const override { return "Skill_Research"; }
    void OnMessage(int protocol, Talvik::Data& d) override;

  private:
    // Request {"skillid"}: the request with "code" 1 (too little silver), or 0 with the
    // skill's "researchlevel" and "research" (keyed by attribute number). Reads the
    // setting "def_research_material", the research material's template id.
    void C_QZ_RESEARCH_USE(Talvik::Data& d);
};
