/*
 * Holds the values shared by player heroes and battle units. Init and InitMonster fill the stats
 * from the hero or monster template, and FromXml picks one of them by template id, then levels the
 * unit up and overrides named fields. LevelUp is where a level rises, using the level table for
 * the rank and adding growth values and potent. GetAttribute applies drug bonuses over the stored
 * stat. NamedIntFields is the name list that both DBRead and FromXml walk.
 */
#include "game/modules/hero/hero_base.h"

#include <cstdint>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "game/config/hero_e.h"
#include "game/config/level_hero_e.h"
#include "game/config/monster_e.h"
#include "game/config/template_stats.h"
#include "game/modules/saturate.h"

namespace {

const Level_Hero_E* Levels() {
    return Talvik::SSingleton<Level_Hero_E>::Instance();
}

// Monster templates start here; below are the heroes'.
constexpr int kFirstMonster = 10000;

// Hero and monster rows share st_TemplateStats, so one copy serves both initialisers.
void CopyStats(const st_TemplateStats& from, _Hero* to) {
    to->hp = from.hp;
    to->attack = from.attack;
    to->defend = from.defend;
    to->magic = from.magic;
    to->crit = from.crit;
    to->holdcrit = from.holdcrit;
    to->miss = from.miss;
    to->hit = from.hit;
    to->shield = from.shield;
    to->brokenshield = from.brokenshield;
    to->hpup = from.hpup;
    to->attackup = from.attackup;
    to->defendup = from.defendup;
    to->magicup = from.magicup;
}

}  // namespace

void _Hero::Init(int newTempid) {
    tempid = newTempid;
    const st_Hero_E* row = Talvik::SSingleton<Hero_E>::Instance()->Get(newTempid);
    // An unknown template leaves tempid set and every other value as it was.
    if (row == nullptr)
        return;
    rank = static_cast<int>(row->rank);
    CopyStats(*row, this);
}

void _Hero::InitMonster(int newTempid) {
    tempid = newTempid;
    if (const st_Monster_E* row = Talvik::SSingleton<Monster_E>::Instance()->Get(newTempid))
        CopyStats(*row, this);
}

void _Hero::FromXml(tinyxml2::XMLElement* element) {
    const int newTempid = Talvik::Xml::GetAttribInt(element, "tempid");
    // Ids at kFirstMonster and above read monster rows; GetName makes the same split.
    if (newTempid >= kFirstMonster)
        InitMonster(newTempid);
    else
        Init(newTempid);
    // Without a level attribute the target is 1, so a unit already at 1 does not rise.
    const int target =
        Talvik::Xml::HaveAttrib(element, "level") ? Talvik::Xml::GetAttribInt(element, "level") : 1;
    // A level the table cannot reach ends the rise, whatever the element asks.
    while (level < target) {
        // LevelUp leaves the level alone at the maximum or without a next row, and the compare
        // ends the loop then.
        const int before = level;
        LevelUp();
        if (level == before)
            break;
    }
    // The overrides come after the rise, so an explicit hp replaces the grown value, and an
    // explicit exp or rank does not feed back into levelling.
    for (const IntField& f : NamedIntFields()) {
        if (Talvik::Xml::HaveAttrib(element, f.name))
            this->*f.field = Talvik::Xml::GetAttribInt(element, f.name);
    }
}

const std::vector<_Hero::IntField>& _Hero::NamedIntFields() {
    // Built once on the first call. Each name serves both as the row column DBRead reads and as
    // the XML attribute FromXml reads.
    static const std::vector<IntField> fields = {
        {"exp", &_Hero::exp},
        {"rank", &_Hero::rank},
        {"potent", &_Hero::potent},
        {"breakthrough", &_Hero::breakthrough},
        {"star", &_Hero::star},
        {"wxjj", &_Hero::wxjj},
        {"inedia", &_Hero::inedia},
        {"hp", &_Hero::hp},
        {"attack", &_Hero::attack},
        {"defend", &_Hero::defend},
        {"magic", &_Hero::magic},
        {"crit", &_Hero::crit},
        {"holdcrit", &_Hero::holdcrit},
        {"miss", &_Hero::miss},
        {"hit", &_Hero::hit},
        {"shield", &_Hero::shield},
        {"brokenshield", &_Hero::brokenshield},
        {"hpup", &_Hero::hpup},
        {"attackup", &_Hero::attackup},
        {"defendup", &_Hero::defendup},
        {"magicup", &_Hero::magicup},
    };
    return fields;
}

Talvik::Data _Hero::ToData() {
    Talvik::Data d;
    d.SetType(Talvik::DATA_TABLE);
    d["tempid"] = tempid;
    d["level"] = level;
    d["exp"] = exp;
    d["rank"] = rank;
    d["potent"] = potent;
    d["breakthrough"] = breakthrough;
    d["star"] = star;
    d["wxjj"] = wxjj;
    d["inedia"] = inedia;
    // The stored stats go out under base_ names; Hero::ToData adds the totals under the plain
    // ones.
    d["base_hp"] = hp;
    d["base_attack"] = attack;
    d["base_defend"] = defend;
    d["base_magic"] = magic;
    d["hpup"] = hpup;
    d["attackup"] = attackup;
    d["defendup"] = defendup;
    d["magicup"] = magicup;
    d["maxlevel"] = Levels()->GetMax();
    if (!IsMaxLevel()) {
        // Without a row for the next level the hero cannot rise: no target shown.
        if (const st_Level_Hero_E* next = Levels()->Get(level + 1, static_cast<emRank>(rank)))
            d["expup"] = next->exp;
    }
    return d;
}

void _Hero::CopyTo(_Hero& out) const {
    out.tempid = tempid;
    out.level = level;
    out.exp = exp;
    out.rank = rank;
    out.potent = potent;
    out.breakthrough = breakthrough;
    out.star = star;
    out.wxjj = wxjj;
    out.inedia = inedia;
    out.hp = hp;
    out.attack = attack;
    out.defend = defend;
    out.magic = magic;
    out.crit = crit;
    out.holdcrit = holdcrit;
    out.miss = miss;
    out.hit = hit;
    out.shield = shield;
    out.brokenshield = brokenshield;
    out.hpup = hpup;
    out.attackup = attackup;
    out.defendup = defendup;
    out.magicup = magicup;
}

int64_t _Hero::GetAttribute(emAttribute id) const {
    int64_t v = 0;
    // Only the ten battle attributes have a value; any other id returns 0 without looking at
    // drugs.
    switch (id) {
        case emAttribute_hp:
            v = hp;
            break;
        case emAttribute_attack:
            v = attack;
            break;
        case emAttribute_defend:
            v = defend;
            break;
        case emAttribute_magic:
            v = magic;
            break;
        case emAttribute_crit:
            v = crit;
            break;
        case emAttribute_holdcrit:
            v = holdcrit;
            break;
        case emAttribute_miss:
            v = miss;
            break;
        case emAttribute_hit:
            v = hit;
            break;
        case emAttribute_shield:
            v = shield;
            break;
        case emAttribute_brokenshield:
            v = brokenshield;
            break;
        default:
            return 0;
    }
    // A drug keyed by the attribute itself adds flat, before the ratio is applied.
    if (const auto flat = drug.find(id); flat != drug.end())
        v = saturated::Add(v, flat->second);
    const auto ratio = drug.find(static_cast<emAttribute>(GetRatioAttribute(id)));
    if (ratio != drug.end()) {
        // Example: v 2000 with a ratio drug of 500 gives 2000 + 0.05 × 2000 = 2100; the cast
        // truncates toward zero.
        const double scaled = static_cast<double>(v) + ratio->second / 10000.0 * v;
        // A stored ratio can be anything: the product stops at the ends of the range.
        if (scaled >= 9223372036854775807.0)
            return INT64_MAX;
        if (scaled <= -9223372036854775808.0)
            return INT64_MIN;
        v = static_cast<int64_t>(scaled);
    }
    return v;
}

bool _Hero::IsMaxLevel() const {
    return level >= Levels()->GetMax();
}

void _Hero::LevelUp() {
    // Nothing happens at the maximum or without a row for level+1 at this rank; callers compare
    // the level to see whether it rose.
    if (IsMaxLevel())
        return;
    const st_Level_Hero_E* next = Levels()->Get(level + 1, static_cast<emRank>(rank));
    if (next == nullptr)
        return;
    level += 1;
    // Growth values add to the stored base stats on each level; potent comes from the new level's
    // row.
    hp = saturated::Add(hp, hpup);
    attack = saturated::Add(attack, attackup);
    defend = saturated::Add(defend, defendup);
    magic = saturated::Add(magic, magicup);
    potent = saturated::Add(potent, next->potent);
}

std::string _Hero::GetName() const {
    // An unknown template of either kind gives an empty name.
    if (tempid >= kFirstMonster) {
        const st_Monster_E* row = Talvik::SSingleton<Monster_E>::Instance()->Get(tempid);
        return row != nullptr ? row->name : std::string();
    }
    const st_Hero_E* row = Talvik::SSingleton<Hero_E>::Instance()->Get(tempid);
    return row != nullptr ? row->name : std::string();
}
