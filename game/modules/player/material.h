#pragma once
// The player's materials (module 10): the countable goods (fragments, experience
// materials, pills, stones and the like) as a count per template id of Material_E. Other
// modules add and take units through AddMaterial; the client asks for a category's list
// or one count. Kept as one text column of the Player row. Main thread only; no lock.

#include <map>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Material : public PlayerLogic {
  public:
    // The client's message kinds; each reply is its request's kind + 1.
    enum : int {
        kGetMaterialList = 0,
        kGetMaterialListReply = 1,
        kGetMaterial = 2,
        kGetMaterialReply = 3,
    };

    explicit Material(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Material, PlayerLogic)

    int GetLogicId() const override { return emLogic_Material; }
    std::string GetName() const override { return "Material"; }
    // The row's "material" text; empty text, or none, is no material. A text that does
    // not read back fails the player's load.
    void DBRead(Talvik::Data& row) override;
    void OnMessage(int protocol, Talvik::Data& d) override;

    // Adds num units (a negative num takes units) and saves. A count that reaches 0 or
    // below removes the material; a sum past the int range stays at its edge. False, and
    // nothing changed, for a template id Material_E lacks; num 0 changes and writes
    // nothing. Callers that spend check GetMaterial first: taking more than the count
    // is not refused.
    bool AddMaterial(int tempid, int num);
    // The count; 0 when the player has none.
    int GetMaterial(int tempid) const;
    // Template id to count, ascending id.
    const std::map<int, int>& GetMaterials() const { return material_; }

    // Writes the whole map to the player's row.
    void Save();

  private:
    // Request {"type"}: "list" (template id to count) of the materials of that category;
    // no "list" when there is none.
    void C_QZ_GET_MATERIAL_LIST(Talvik::Data& d);
    // Request {"tempid"}: "num", the count.
    void C_QZ_GET_MATERIAL(Talvik::Data& d);

    std::map<int, int> material_;
};
