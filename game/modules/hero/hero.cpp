/*
 * Keeps one hero's row in the SQL table HeroTable in step with the object. Create inserts a full
 * row after _Hero::Init has set the template values, and DBRead fills the object back from a
 * stored row. Each mutator changes its field and then writes either the changing set through Save
 * or a single column. The skill and drug-use maps are stored as serialized Data text, with empty
 * maps as an empty string. ToData builds the client form on _Hero::ToData, filtering item and
 * skill ids against the player's tables and adding totals from GetHeroAttribute.
 */
#include "game/modules/hero/hero.h"

#include <cinttypes>
#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/hero_e.h"
#include "game/config/level_hero_e.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/hero_attribute.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/player_row.h"
#include "game/modules/saturate.h"
#include "game/modules/skill/skill_table.h"

namespace {

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

// Serializes an int-to-int map through a Data keyed by the map's keys; an empty map gives an empty
// string instead.
std::string MapText(const std::map<int, int>& map) {
    if (map.empty())
        return std::string();
    Talvik::Data d;
    for (const auto& [key, value] : map)
        d[key] = value;
    return Talvik::SSerialize::ToString(d);
}

}  // namespace

void Hero::Create(int newId, int newTempid) {
    // Init fills tempid, rank and the stats from the template; the other columns go into the row
    // with the values they already hold.
    Init(newTempid);
    id = newId;
    const st_Hero_E* row = Talvik::SSingleton<Hero_E>::Instance()->Get(newTempid);
    int first = 0;
    // A template without a skill leaves the position holding 0 without asking the skill
    // table for a template 0 that cannot exist.
    if (row != nullptr && row->skill != 0) {
        // An owner without a SkillTable also leaves position 1 at 0.
        if (SkillTable* skills = owner_->GetLogic<SkillTable>())
            first = skills->Add(row->skill);
    }
    // Position 1 is written even when it is 0, so after Create the map and the stored skill text
    // always hold that entry.
    skill[1] = first;
    // Only the skill column is quoted text; every other value goes in as a plain integer in column
    // order.
    Db()->Exec(
        "insert into HeroTable(playerid,id,tempid,level,exp,rank,potent,breakthrough,star,wxjj,"
        "inedia,hp,attack,defend,magic,crit,holdcrit,miss,hit,shield,brokenshield,hpup,attackup,"
        "defendup,magicup,skill,weapon,armour,ornament,helm) values(%" PRId64
        ",%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s,%d,%d,%d,%d)",
        owner_->GetPlayerID(), id, tempid, level, exp, rank, potent, breakthrough, star, wxjj,
        inedia, hp, attack, defend, magic, crit, holdcrit, miss, hit, shield, brokenshield, hpup,
        attackup, defendup, magicup, Talvik::QuoteSql(SkillText()).c_str(), weapon, armour,
        ornament, helm);
}

const char* Hero::DBRead(const Talvik::Data& row) {
    // id, tempid and level are read first; the named fields then cover exp through magicup.
    id = player_row::Int(row, "id");
    tempid = player_row::Int(row, "tempid");
    level = player_row::Int(row, "level");
    // Each entry holds a pointer to member, so this->* writes the _Hero field whose name matches
    // the column.
    for (const IntField& column : NamedIntFields())
        this->*column.field = player_row::Int(row, column.name);
    // Reading stops at the first text column that fails to parse; later fields, including the four
    // items, keep the values they held.
    if (!ParseAttribute(drug, player_row::Text(row, "drug"))) {
        Talvik::Printer()->Print("Hero::DBRead drug错误,id=%d", id);
        return "drug";
    }
    if (!player_row::IntMap(player_row::Text(row, "drugusenum"), &drugusenum)) {
        Talvik::Printer()->Print("Hero::DBRead drugusenum错误,id=%d", id);
        return "drugusenum";
    }
    if (!player_row::IntMap(player_row::Text(row, "skill"), &skill)) {
        Talvik::Printer()->Print("Hero::DBRead skill错误,id=%d", id);
        return "skill";
    }
    // The items are read only once all three text columns have parsed.
    weapon = player_row::Int(row, "weapon");
    armour = player_row::Int(row, "armour");
    ornament = player_row::Int(row, "ornament");
    helm = player_row::Int(row, "helm");
    return nullptr;
}

Talvik::Data Hero::ToData() {
    // The base form carries the stored stats under base_ names; the totals below use the plain
    // names.
    Talvik::Data d = _Hero::ToData();
    d["id"] = id;
    // Only what the player still owns is shown: a stored id can name a skill or item
    // since removed.
    SkillTable* skills = owner_->GetLogic<SkillTable>();
    Talvik::Data list;
    bool any = false;
    // Keys stay positions, so the client sees the hero's own position numbers. When nothing
    // survives, skill is left out rather than sent as an empty table.
    for (const auto& [pos, skillId] : skill) {
        if (skillId == 0 || skills == nullptr || skills->GetSkill(skillId) == nullptr)
            continue;
        list[pos] = skillId;
        any = true;
    }
    if (any)
        d["skill"] = list;
    EquipmentTable* items = owner_->GetLogic<EquipmentTable>();
    // An item the player no longer owns goes out as 0, the same as an empty position.
    const auto owned = [items](int item) {
        return items != nullptr && items->GetEquipment(item) != nullptr ? item : 0;
    };
    d["weapon"] = owned(weapon);
    d["armour"] = owned(armour);
    d["ornament"] = owned(ornament);
    d["helm"] = owned(helm);
    // The totals with what the items and skills add.
    const char* const totals[] = {"hp",       "attack", "defend", "magic",  "crit",
                                  "holdcrit", "miss",   "hit",    "shield", "brokenshield"};
    // Index i asks for attribute 2*i+1, so hp is 1, attack 3 and brokenshield 19; the names must
    // keep this order.
    for (int i = 0; i < 10; ++i)
        d[totals[i]] =
            GetHeroAttribute(owner_->GetPlayer(), *this, static_cast<emAttribute>(2 * i + 1));
    return d;
}

void Hero::Save() {
    // Keyed by the hero's key, unlike the other statements here. Items and skills are not part of
    // this update.
    Db()->ExecKey(owner_->MakeKey(id).c_str(), 0,
                  "update HeroTable set level=%d,exp=%d,rank=%d,potent=%d,breakthrough=%d,"
                  "star=%d,wxjj=%d,inedia=%d,hp=%d,attack=%d,defend=%d,magic=%d,crit=%d,"
                  "holdcrit=%d,miss=%d,hit=%d,shield=%d,brokenshield=%d,drug=%s,drugusenum=%s "
                  "where playerid=%" PRId64 " and id=%d",
                  level, exp, rank, potent, breakthrough, star, wxjj, inedia, hp, attack, defend,
                  magic, crit, holdcrit, miss, hit, shield, brokenshield,
                  Talvik::QuoteSql(FormatAttribute(drug)).c_str(),
                  Talvik::QuoteSql(MapText(drugusenum)).c_str(), owner_->GetPlayerID(), id);
}

void Hero::SaveUp() {
    Db()->Exec(
        "update HeroTable set hpup=%d,attackup=%d,defendup=%d,magicup=%d where "
        "playerid=%" PRId64 " and id=%d",
        hpup, attackup, defendup, magicup, owner_->GetPlayerID(), id);
}

void Hero::AddExp(int n) {
    // A negative gain would take experience the player earned.
    if (n <= 0 || IsMaxLevel())
        return;
    // The saturating add keeps a huge gain from wrapping negative.
    exp = saturated::Add(exp, n);
    const Level_Hero_E* levels = Talvik::SSingleton<Level_Hero_E>::Instance();
    for (;;) {
        // A level the table lacks for this rank cannot be reached: the experience waits
        // for a table that has it.
        const st_Level_Hero_E* next = levels->Get(level + 1, static_cast<emRank>(rank));
        // Example: at level 4 with exp 250 and a level-5 row needing 200, exp becomes 50 and the
        // level 5; the loop then checks level 6 against the 50 left.
        if (next == nullptr || exp < next->exp)
            break;
        // The subtraction runs in 64 bits before ToInt, so a table value outside the int range
        // cannot overflow it.
        exp = saturated::ToInt(static_cast<int64_t>(exp) - next->exp);
        // The row exists and the level is below the maximum, so LevelUp raises the level by
        // exactly one here.
        LevelUp();
        Talvik::Data push;
        push["id"] = id;
        push["level"] = level;
        push["potent"] = potent;
        owner_->SendToClient(kLevelPush, push);
        // At the top level any leftover experience is set to 0.
        if (IsMaxLevel()) {
            exp = 0;
            break;
        }
    }
    // Saves once after all levels, even when no level was gained.
    Save();
}

void Hero::SetRank(int newRank) {
    rank = newRank;
    Save();
}

void Hero::AddPotent(int n) {
    potent = saturated::Add(potent, n);
    Save();
}

void Hero::AddBreakthrough() {
    breakthrough = saturated::Add(breakthrough, 1);
    Save();
}

void Hero::AddStar() {
    star = saturated::Add(star, 1);
    Save();
}

void Hero::AddWxjj() {
    wxjj = saturated::Add(wxjj, 1);
    Save();
}

void Hero::AddInedia() {
    inedia = saturated::Add(inedia, 1);
    Save();
}

// The field and its column change together; the item id is not checked against the player's items
// here.
void Hero::SetItem(const char* column, int* field, int item) {
    *field = item;
    Db()->Exec("update HeroTable set %s=%d where playerid=%" PRId64 " and id=%d", column, item,
               owner_->GetPlayerID(), id);
}

void Hero::SetWeapon(int item) {
    SetItem("weapon", &weapon, item);
}

void Hero::SetArmour(int item) {
    SetItem("armour", &armour, item);
}

void Hero::SetOrnament(int item) {
    SetItem("ornament", &ornament, item);
}

void Hero::SetHelm(int item) {
    SetItem("helm", &helm, item);
}

void Hero::SetSkill(int pos, int skillId) {
    // Erasing instead of storing 0 keeps emptied positions out of both the map and the stored
    // text.
    if (skillId != 0)
        skill[pos] = skillId;
    else
        skill.erase(pos);
    Db()->Exec("update HeroTable set skill=%s where playerid=%" PRId64 " and id=%d",
               Talvik::QuoteSql(SkillText()).c_str(), owner_->GetPlayerID(), id);
}

bool Hero::IsFirstSkill(int skillId) const {
    // std::map orders by position, so begin() is the lowest one, which is 1 for a hero made by
    // Create.
    return !skill.empty() && skill.begin()->second == skillId;
}

int Hero::GetDrugUseNum(int key) const {
    const auto found = drugusenum.find(key);
    return found != drugusenum.end() ? found->second : 0;
}

bool Hero::HasSkill(int skillId) const {
    for (const auto& [pos, held] : skill) {
        if (held == skillId)
            return true;
    }
    return false;
}

bool Hero::Wears(int item) const {
    return weapon == item || armour == item || ornament == item || helm == item;
}

std::string Hero::SkillText() const {
    return MapText(skill);
}
