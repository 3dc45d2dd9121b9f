/*
 * Owns the player's HeroSkill objects in an id-ordered map. DBRead rebuilds the map from stored
 * rows, Add gives a new skill the next id after the largest and has HeroSkill insert its row, and
 * Delete drops the object, any pending keyed save and the row. CanAdd makes every check Add makes,
 * so a handler such as the fragment exchange can refuse before it takes materials. The two client
 * queries read through HeroSkill::ToData; the list also asks HeroTable which hero uses each skill.
 */
#include "game/modules/skill/skill_table.h"

#include <cinttypes>
#include <climits>
#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/skill_e.h"
#include "game/config/skill_xml.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/player_row.h"

namespace {

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

// Every kind but resurrection (4) takes its parameters from its Skill.xml entry; made
// without it, such a skill would fight with a value of 0 or no buffs.
bool NeedsXmlEntry(int type) {
    return type != 4;
}

}  // namespace

// Clearing first makes a repeated load replace the map instead of merging into it.
void SkillTable::DBRead(Talvik::Data& rows) {
    skill_.clear();
    for (int i = 0; i < rows.GetNum(); ++i) {
        const Talvik::Data& row = *rows.GetValue(i);
        // Entries that are not tables are skipped without failing the load; a row HeroSkill
        // rejects goes to FailLoad with its id and column and is kept out of the map.
        if (!row.IsTable())
            continue;
        auto skill = std::make_unique<HeroSkill>(this);
        if (const char* column = skill->DBRead(row)) {
            FailLoad("SkillTable", player_row::Int(row, "id"), column);
            continue;
        }
        const int id = skill->GetId();
        // Assigning under the id lets a later row with the same id replace the earlier object,
        // which is destroyed.
        skill_[id] = std::move(skill);
    }
}

void SkillTable::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetSkillList:
            C_QZ_GET_SKILL_LIST(d);
            break;
        case kGetSkill:
            C_QZ_GET_SKILL(d);
            break;
        default:
            break;
    }
}

bool SkillTable::CanAdd(int tempid, bool print) const {
    const st_Skill_E* row = Talvik::SSingleton<Skill_E>::Instance()->Get(tempid);
    if (row == nullptr) {
        if (print)
            Talvik::Printer()->Print("SkillTable::Add 未在技能模板找到此技能,%d", tempid);
        return false;
    }
    // Only types 1 to 5 are accepted; for example, type 0 or type 6 is refused.
    if (row->type < 1 || row->type > 5) {
        if (print)
            Talvik::Printer()->Print("SkillTable::Add 技能类型错误,tempid=%d,type=%d", tempid,
                                     row->type);
        return false;
    }
    if (NeedsXmlEntry(row->type) &&
        Talvik::SSingleton<Skill_xml>::Instance()->Get(tempid) == nullptr) {
        if (print)
            Talvik::Printer()->Print("SkillTable::Add 未在Skill.xml找到此技能,%d", tempid);
        return false;
    }
    // A stored row can hold any id: past the last int there is no next one.
    if (!skill_.empty() && skill_.rbegin()->first == INT_MAX) {
        if (print)
            Talvik::Printer()->Print("SkillTable::Add 技能id已用尽,%d", tempid);
        return false;
    }
    return true;
}

int SkillTable::Add(int tempid) {
    if (!CanAdd(tempid, true))
        return 0;
    // For example, ids {1,2,7} give 8: gaps left by Delete are never reused.
    const int id = skill_.empty() ? 1 : skill_.rbegin()->first + 1;
    auto skill = std::make_unique<HeroSkill>(this);
    skill->Create(id, tempid);
    skill_[id] = std::move(skill);
    return id;
}

void SkillTable::Delete(int id) {
    skill_.erase(id);
    // A save still waiting would write the row again after the delete.
    Db()->DelKey(MakeKey(id).c_str());
    Db()->Exec("delete from SkillTable where playerid=%" PRId64 " and id=%d", GetPlayerID(), id);
}

HeroSkill* SkillTable::GetSkill(int id) {
    const auto found = skill_.find(id);
    return found != skill_.end() ? found->second.get() : nullptr;
}

void SkillTable::C_QZ_GET_SKILL_LIST(Talvik::Data& d) {
    // The request is reused as the reply and turned into a table so that skill ids can be added as
    // keys.
    if (!d.IsTable())
        d.SetType(Talvik::DATA_TABLE);
    HeroTable* heros = GetLogic<HeroTable>();
    for (const auto& [id, skill] : skill_) {
        // With no HeroTable logic, every skill is listed with heroid 0.
        const int heroid = heros != nullptr ? heros->GetSkillOwner(id) : 0;
        // A hero's template skill is shown with the hero, not among the free ones.
        if (heroid != 0 && heros->GetHero(heroid)->IsFirstSkill(id))
            continue;
        Talvik::Data entry = skill->ToData();
        entry["heroid"] = heroid;
        // Entries are keyed by skill id and added in ascending id order.
        d[id] = entry;
    }
    SendToClient(kGetSkillListReply, d);
}

void SkillTable::C_QZ_GET_SKILL(Talvik::Data& d) {
    int id = 0;
    HeroSkill* skill = client_request::Int(d, "id", &id) ? GetSkill(id) : nullptr;
    if (skill == nullptr) {
        Talvik::Printer()->Print("SkillTable::C_QZ_GET_SKILL 错误1");
        return;
    }
    Talvik::Data reply = skill->ToData();
    SendToClient(kGetSkillReply, reply);
}
