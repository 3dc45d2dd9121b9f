// The actions of the battle rule: a hero's skill chosen, its targets found, resolved on
// each target through effects, and written as one record.
#include <algorithm>
#include <cstdlib>

#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "game/battle/add_buff_skill.h"
#include "game/battle/battle_group.h"
#include "game/battle/battle_hero.h"
#include "game/battle/battle_math.h"
#include "game/battle/battle_rule.h"
#include "game/battle/battle_settings.h"
#include "game/battle/value_skill.h"
#include "game/modules/saturate.h"

namespace {

// The band of an attack's draw of 1 to 100000.
constexpr int kBlockBand = 33333;
// Attack splits a draw u of 1 to 100000 into three bands of about a third each: below 33333 the
// hit test, below 66666 the shield test, and the rest the crit test.
constexpr int kCritBand = 66666;

// The skill's value; 0 for a kind without one.
int64_t ValueOf(Skill* skill) {
    // Any skill that is not a ValueSkill, such as a pure buff skill, adds no value to formulas.
    const auto* valued = dynamic_cast<const ValueSkill*>(skill);
    return valued != nullptr ? valued->value : 0;
}

// What is left of damage after the distance between the two positions.
int64_t ByDistance(int64_t amount, int distance) {
    // The table is indexed by distance, so index 0 is unused; distance 0 and anything above 5 fall
    // through unchanged. For example, 100 damage at distance 2 becomes 60.
    static const double kFactors[] = {1.0, 0.7, 0.6, 0.5, 0.4, 0.3};
    if (distance < 1 || distance > 5)
        return amount;
    return battle_math::Truncate(static_cast<double>(amount) * kFactors[distance]);
}

template <class E, class... Args>
std::unique_ptr<Effect> Made(int skill, BattleHero* hero, Args... args) {
    // The arguments are forwarded as copies to E's constructor, and SetSkill then ties the effect
    // to the skill id and the hero.
    auto effect = std::make_unique<E>(args...);
    effect->SetSkill(skill, hero);
    return effect;
}

}  // namespace

void BattleRule::Act(BattleHero* hero) {
    BattleGroup* side = hero->GetGroup();
    // A hero without skills uses the shared default attack. Otherwise only the first skill in map
    // order with use type 2 or 3 is used, and if none qualifies the hero does nothing.
    if (hero->GetSkills().empty()) {
        UseSkill(hero, Talvik::SSingleton<AttackSkill>::Instance());
    } else {
        for (const auto& [slot, skill] : hero->GetSkills()) {
            const int use = skill->GetUseType();
            if (use == 2 || use == 3) {
                UseSkill(hero, skill.get());
                break;
            }
        }
    }
    // The hero may itself have been replaced by now; only its side is used.
    Substitute(side);
    // Both sides are checked because an attack or a counter can change heroes on either one.
    Substitute(side->GetEnemy());
}

std::vector<BattleHero*> BattleRule::RangeTargets(BattleHero* actor, Skill* skill) {
    BattleGroup* own = actor->GetGroup();
    BattleGroup* enemy = own->GetEnemy();
    std::vector<BattleHero*> targets;
    auto all = [&targets](BattleGroup* group) {
        for (const auto& [position, hero] : group->GetHeroes())
            targets.push_back(hero.get());
    };
    auto around = [&targets](BattleGroup* group, BattleHero* centre) {
        // The neighbours at pos ±1 are added only when present in the map; dead ones are included
        // here and dropped later in UseSkill.
        if (BattleHero* before = group->GetHero(centre->pos - 1))
            targets.push_back(before);
        targets.push_back(centre);
        if (BattleHero* after = group->GetHero(centre->pos + 1))
            targets.push_back(after);
    };
    switch (skill->GetRange()) {
        case 1:
            targets.push_back(actor);
            break;
        case 2: {
            std::vector<BattleHero*> living;
            // Range 2 draws only among living allies, so it yields no target only when none are
            // alive.
            for (const auto& [position, hero] : own->GetHeroes()) {
                if (!hero->IsDead())
                    living.push_back(hero.get());
            }
            if (!living.empty())
                targets.push_back(
                    living[Talvik::Tools::RandomInt(0, static_cast<int>(living.size()) - 1)]);
            break;
        }
        case 3:
            all(own);
            break;
        case 4:
            around(own, actor);
            break;
        case 5:
            // PickTarget may return null, which leaves the list empty.
            if (BattleHero* target = PickTarget(actor))
                targets.push_back(target);
            break;
        case 6:
            if (BattleHero* target = PickRandomTarget(actor))
                targets.push_back(target);
            break;
        case 7:
            all(enemy);
            break;
        case 8:
            if (BattleHero* target = PickTarget(actor))
                around(enemy, target);
            break;
        default:
            break;
    }
    return targets;
}

bool BattleRule::UseSkill(BattleHero* actor, Skill* skill) {
    const int type = skill->GetType();
    std::vector<BattleHero*> targets;
    // Type 4 ignores range and picks one random dead ally. With none dead, it returns false with
    // no record and no anger change.
    if (type == 4) {
        std::vector<BattleHero*> dead;
        for (const auto& [position, hero] : actor->GetGroup()->GetHeroes()) {
            if (hero->IsDead())
                dead.push_back(hero.get());
        }
        if (dead.empty())
            return false;
        targets.push_back(dead[Talvik::Tools::RandomInt(0, static_cast<int>(dead.size()) - 1)]);
    } else {
        targets = RangeTargets(actor, skill);
        // Every other type drops dead targets after range selection, so an area skill can still
        // hit the living.
        std::erase_if(targets, [](BattleHero* hero) { return hero->IsDead(); });
    }
    // With no living target there is no record and no anger change.
    if (targets.empty())
        return false;

    Talvik::Data d;
    d["groupid"] = actor->GetGroup()->groupid;
    d["pos"] = actor->pos;
    d["skill"] = skill->tempid;
    Talvik::Data& heroes = d["hero"];
    for (BattleHero* target : targets) {
        Talvik::Data entry;
        entry["groupid"] = target->GetGroup()->groupid;
        entry["pos"] = target->pos;
        entry["ismain"] = 1;
        entry["random"] = 1;
        heroes.Push(entry);
    }
    // Only the shared default attack builds anger; a hero's own skill spends all of it.
    if (skill == Talvik::SSingleton<AttackSkill>::Instance())
        actor->ChangeAnger(battle_settings::AngleBase());
    else
        actor->anger = 0;
    d["anger"] = actor->anger;
    for (BattleHero* target : targets) {
        switch (type) {
            case 1:
                Attack(actor, target, skill);
                break;
            case 2:
                ChangeHp(actor, target, skill);
                break;
            case 3:
                AddBuff(actor, target, skill);
                break;
            case 4:
                Resurrect(actor, target, skill);
                break;
            case 5:
                AddHpMax(actor, target, skill);
                break;
            default:
                break;
        }
    }
    // The effects that the switch's calls queued are moved into this record before AddRecord
    // stores it as kind 6.
    d["effect"] = TakeEffects();
    AddRecord(6, &d);
    return true;
}

bool BattleRule::BandCheck(int64_t a, int64_t b) {
    // Summing as doubles keeps two large int64 values from overflowing.
    const double sum = static_cast<double>(a) + static_cast<double>(b);
    // Both 0, or buffs driving the sum to 0 or below: no share to draw against.
    if (sum <= 0)
        return false;
    // With a=30 and b=70, p=0.3 is clamped to 0.4, giving threshold 4000 and success on draws 1 to
    // 3999, about 40%. With b=0, p=1 gives threshold 10000, so every draw of at most 9999
    // succeeds.
    const double p = std::clamp(static_cast<double>(a) / sum, 0.4, 1.0);
    const int threshold = static_cast<int>(p * 10000);
    return Talvik::Tools::RandomInt(1, 9999) < threshold;
}

void BattleRule::Attack(BattleHero* attacker, BattleHero* defender, Skill* skill) {
    const int id = skill->tempid;
    // Example: attack 500, magic 200, skill value 150, defend 300 gives 500 + 300 - 300 = 500.
    const double raw = static_cast<double>(attacker->GetAttribute(emAttribute_attack)) +
                       static_cast<double>(attacker->GetAttribute(emAttribute_magic)) *
                           static_cast<double>(ValueOf(skill)) / 100 -
                       static_cast<double>(defender->GetAttribute(emAttribute_defend));
    int64_t dmg = battle_math::Truncate(raw);
    // The floor of 1 comes before the bands; on a shield, damage 1 becomes counter 1 and damage 0.
    if (dmg <= 0)
        dmg = 1;
    int hptype = 0;
    int64_t counter = 0;

    const int u = Talvik::Tools::RandomInt(1, 100000);
    if (u < kBlockBand) {
        if (!BandCheck(attacker->GetAttribute(emAttribute_hit),
                       defender->GetAttribute(emAttribute_miss))) {
            AddEffect(Made<Effect_Miss>(id, defender));
            return;
        }
        AddEffect(Made<Effect_Hit>(id, defender));
    } else if (u < kCritBand) {
        if (BandCheck(attacker->GetAttribute(emAttribute_brokenshield),
                      defender->GetAttribute(emAttribute_shield))) {
            AddEffect(Made<Effect_Brokenshield>(id, defender));
        } else {
            AddEffect(Made<Effect_Shield>(id, defender));
            // The counter takes the larger half: damage 7 gives counter 4 and leaves damage 3.
            counter = dmg - dmg / 2;
            dmg -= counter;
            hptype = 2;
        }
    } else {
        // The defender's holdcrit against the attacker's crit: more crit, more crits.
        if (BandCheck(defender->GetAttribute(emAttribute_holdcrit),
                      attacker->GetAttribute(emAttribute_crit))) {
            AddEffect(Made<Effect_Holdcrit>(id, defender));
        } else {
            AddEffect(Made<Effect_Cirt>(id, defender));
            dmg = battle_math::Truncate(static_cast<double>(dmg) * 2);
            // hptype 1 marks a crit and 2 a shield; the same value tags the counter's Effect_Hp.
            hptype = 1;
        }
    }

    const int distance = std::abs(attacker->pos - defender->pos);
    // Distance shrinks both the damage and the counter; a counter of 0 stays 0.
    dmg = ByDistance(dmg, distance);
    counter = ByDistance(counter, distance);

    if (dmg != 0) {
        AddEffect(Made<Effect_Hp>(id, defender, -dmg, hptype));
        const int base = battle_settings::AngleBase();
        AddEffect(
            Made<Effect_Anger>(id, defender, hptype == 1 ? saturated::Add(base, base) : base));
        if (defender->IsDead())
            AddEffect(Made<Effect_Death>(id, defender));
    }
    if (counter != 0) {
        // A counter never kills.
        if (attacker->hp - counter <= 0)
            counter = attacker->hp - 1;
        AddEffect(Made<Effect_Hp>(id, attacker, -counter, hptype));
        AddEffect(Made<Effect_Anger>(id, attacker, battle_settings::AngleBase()));
    }
}

void BattleRule::ChangeHp(BattleHero* actor, BattleHero* target, Skill* skill) {
    // Side is decided by group identity; the value is negated only for enemies, and Negate keeps
    // the extreme value from overflowing.
    const bool enemy = target->GetGroup() != actor->GetGroup();
    const int64_t value = ValueOf(skill);
    AddEffect(Made<Effect_Hp>(skill->tempid, target, enemy ? saturated::Negate(value) : value, 0));
    if (enemy)
        AddEffect(Made<Effect_Anger>(skill->tempid, target, battle_settings::AngleBase()));
    if (target->IsDead())
        AddEffect(Made<Effect_Death>(skill->tempid, target));
}

void BattleRule::AddBuff(BattleHero* /*actor*/, BattleHero* target, Skill* skill) {
    auto* buffs = dynamic_cast<AddBuffSkill*>(skill);
    if (buffs == nullptr)
        return;
    for (const std::unique_ptr<Buff>& buff : buffs->buffs) {
        // Each target receives its own clone, so buffs on different heroes hold separate state;
        // unlike the other effects, target is set directly without SetSkill.
        auto effect = std::make_unique<Effect_AddBuff>(buff->Clone());
        effect->target = target;
        AddEffect(std::move(effect));
    }
}

void BattleRule::Resurrect(BattleHero* /*actor*/, BattleHero* target, Skill* skill) {
    AddEffect(Made<Effect_Resurrection>(skill->tempid, target));
}

void BattleRule::AddHpMax(BattleHero* /*actor*/, BattleHero* target, Skill* skill) {
    const double hp = static_cast<double>(target->hp);
    // The value is in ten-thousandths of current hp: value 2500 at hp 1000 gives (0.25 + 1) × 1000
    // - 1000 = 250.
    const double change = (static_cast<double>(ValueOf(skill)) / 10000 + 1) * hp - hp;
    AddEffect(Made<Effect_HpMax>(skill->tempid, target, battle_math::Truncate(change)));
}
