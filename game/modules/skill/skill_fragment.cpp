/*
 * Turns a full set of fragments into a new skill. The fragment the client sends names its
 * Skill_Fragment_E row, and the set is every row with that row's skill_tempid. All checks run
 * before anything is taken: the sent fragment is held, SkillTable can add the template, and every
 * fragment of the set is held. Only then is one of each removed and the skill made by
 * SkillTable::Add.
 */
#include "game/modules/skill/skill_fragment.h"

#include <vector>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/skill_fragment_e.h"
#include "game/core/player/player.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/material.h"
#include "game/modules/skill/skill_table.h"

void Skill_Fragment::OnMessage(int protocol, Talvik::Data& d) {
    if (protocol == kUse)
        C_QZ_SF_USE(d);
}

void Skill_Fragment::C_QZ_SF_USE(Talvik::Data& d) {
    Material* materials = GetLogic<Material>();
    SkillTable* skills = GetLogic<SkillTable>();
    int tempid = 0;
    if (!client_request::Int(d, "tempid", &tempid) || materials->GetMaterial(tempid) == 0) {
        Talvik::Printer()->Print("Hero_Fragment::C_QZ_SF_USE 错误1");
        return;
    }
    const Skill_Fragment_E* table = Talvik::SSingleton<Skill_Fragment_E>::Instance();
    const st_Skill_Fragment_E* row = table->Get(tempid);
    // A set that makes no skill would be taken for nothing.
    if (row == nullptr || !skills->CanAdd(row->skill_tempid)) {
        Talvik::Printer()->Print("Hero_Fragment::C_QZ_SF_USE 错误2");
        return;
    }
    // The set is rebuilt by scanning the whole table each time; the sent fragment is always in it,
    // since its own row matches.
    std::vector<int> set;
    for (const auto& [fragment, record] : table->GetMap()) {
        if (record->skill_tempid == row->skill_tempid)
            set.push_back(fragment);
    }
    for (int fragment : set) {
        if (materials->GetMaterial(fragment) == 0) {
            Talvik::Data reply;
            reply["code"] = 1;
            SendToClient(kUseReply, reply);
            return;
        }
    }

    // Removal comes only after every check has passed, so a refused request costs nothing.
    for (int fragment : set)
        materials->AddMaterial(fragment, -1);
    skills->Add(row->skill_tempid);
    Talvik::Data reply;
    reply["code"] = 0;
    reply["skill_tempid"] = row->skill_tempid;
    SendToClient(kUseReply, reply);
}
