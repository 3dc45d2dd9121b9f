/*
 * Runs a whole battle between the two sides of a Battle and appends each step as a {"p", "d"}
 * record to the report. Fight drives the rounds. The first_ and second_ pointers are set by
 * DecideOrder, exchanged by SwapOrder, and read by every later step. Effects go through AddEffect,
 * which applies each one at once and holds it until TakeEffects moves the held effects into the
 * record being built. IsOver sets wingroupid when one side has no living hero; MagicRound sets it
 * when both sides survive round 2. BattleRule_2 differs from BattleRule_1 only in how PickTarget
 * chooses its target.
 */
#include "game/battle/battle_rule.h"

#include <map>
#include <utility>

#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "game/battle/battle.h"
#include "game/battle/battle_group.h"
#include "game/battle/battle_hero.h"
#include "game/battle/battle_settings.h"
#include "game/modules/saturate.h"

namespace {

// Turns per round in rounds 1 and 2.
constexpr int kTurns = 20;
// RunTurns looks only at positions 1 to 6; a hero at any other position never acts in a turn.
constexpr int kPositions = 6;

// The living heroes of the side in ascending position; the list is taken first, so the
// caller may change the map (a death, a deletion) while it walks.
std::vector<BattleHero*> Living(BattleGroup* group) {
    std::vector<BattleHero*> out;
    for (const auto& [position, hero] : group->GetHeroes()) {
        (void)position;
        if (!hero->IsDead())
            out.push_back(hero.get());
    }
    return out;
}

bool AnyAlive(BattleGroup* group) {
    // A side whose map is empty, or holds only dead heroes, counts as out.
    for (const auto& [position, hero] : group->GetHeroes()) {
        (void)position;
        if (!hero->IsDead())
            return true;
    }
    return false;
}

}  // namespace

BattleRule::~BattleRule() = default;

std::unique_ptr<BattleRule> BattleRule::Create(int rule, Battle* battle) {
    switch (rule) {
        case 1:
            return std::make_unique<BattleRule_1>(battle);
        case 2:
            return std::make_unique<BattleRule_2>(battle);
        default:
            return nullptr;
    }
}

BattleHero* BattleRule::PickTarget(BattleHero* actor) {
    // The hero at the same position on the other side; an empty or dead one gives no target.
    BattleHero* enemy = actor->GetGroup()->GetEnemy()->GetHero(actor->pos);
    return enemy != nullptr && !enemy->IsDead() ? enemy : nullptr;
}

BattleHero* BattleRule::PickRandomTarget(BattleHero* actor) {
    const std::vector<BattleHero*> living = Living(actor->GetGroup()->GetEnemy());
    // No draw is taken when no enemy lives, so the random sequence advances only when there is a
    // target.
    if (living.empty())
        return nullptr;
    const int n = static_cast<int>(living.size());
    // For example, with living enemies at positions 2 and 5, n is 2 and a draw of 0 picks position
    // 2.
    return living[Talvik::Tools::RandomInt(0, n - 1)];
}

void BattleRule::Fight() {
    Begin();
    BeginRound(1);
    DecideOrder();
    Opening();
    RunTurns();
    // RunTurns also returns when no pair of heroes faces each other while both sides still live;
    // IsOver is then false, so the next round begins.
    if (!IsOver()) {
        EndRound(1);
        BeginRound(2);
        // The side that went second in round 1 goes first in round 2.
        SwapOrder();
        Regroup();
        RunTurns();
        if (!IsOver()) {
            EndRound(2);
            BeginRound(3);
            // Reached only when both sides still have living heroes after two rounds; the winner
            // comes from the comparison.
            MagicRound();
        }
    }
    // Runs however the fight ended, so the report always closes with records 12 and 1.
    End();
}

void BattleRule::Begin() {
    const Talvik::Data scene = battle_->GetSceneData();
    AddRecord(0, &scene);
    if (const int id = battle_->GetTalk(0); id != 0)
        AddTalk(id);
}

void BattleRule::End() {
    Talvik::Data d;
    d["wingroupid"] = wingroupid;
    AddRecord(12, &d);
    if (const int id = battle_->GetTalk(1); id != 0)
        AddTalk(id);
    AddRecord(1);
}

void BattleRule::BeginRound(int r) {
    // Set before the record so that the talk lookups here and in BeginTurn use the new round.
    round = r;
    Talvik::Data d;
    d["round"] = r;
    AddRecord(4, &d);
    if (const int id = battle_->GetTalkAt(r, 0); id != 0)
        AddTalk(id);
}

void BattleRule::BeginTurn(int t) {
    Talvik::Data d;
    d["turn"] = t;
    AddRecord(5, &d);
    if (const int id = battle_->GetTalkAt(round, t); id != 0)
        AddTalk(id);
}

void BattleRule::AddTalk(int id) {
    Talvik::Data d;
    d["id"] = id;
    AddRecord(11, &d);
}

void BattleRule::DecideOrder() {
    first_ = battle_->group1();
    second_ = battle_->group2();
    // Higher dex goes first; on a tie, group 1 goes first.
    if (first_->dex < second_->dex)
        std::swap(first_, second_);
}

void BattleRule::SwapOrder() {
    std::swap(first_, second_);
}

// Living heroes are renumbered from 1 in ascending old position: living heroes at 2, 4 and 5
// become 1, 2 and 3. The spare is left untouched.
void BattleRule::Regroup() {
    for (BattleGroup* group : {first_, second_}) {
        std::map<int, std::unique_ptr<BattleHero>>& heroes = group->GetHeroes();
        std::map<int, std::unique_ptr<BattleHero>> kept;
        int next = 1;
        for (auto& [position, hero] : heroes) {
            (void)position;
            if (hero->IsDead())
                continue;  // deleted with the old map
            hero->pos = next;
            kept[next++] = std::move(hero);
        }
        // After the swap, kept holds the old map, so the dead heroes are destroyed when kept goes
        // out of scope, and any pointer to them becomes invalid.
        heroes.swap(kept);
    }
}

void BattleRule::Opening() {
    AddRecord(2);
    for (BattleGroup* group : {first_, second_}) {
        // Positions are copied first and each hero is looked up again, so a position emptied by an
        // earlier skill gives null and is skipped.
        std::vector<int> positions;
        for (const auto& [position, hero] : group->GetHeroes())
            positions.push_back(position);
        for (const int position : positions) {
            BattleHero* hero = group->GetHero(position);
            // A hero killed or stunned by an earlier opening skill is skipped.
            if (hero == nullptr || hero->IsDead() || hero->IsStunned())
                continue;
            std::vector<Skill*> opening;
            for (const auto& [slot, skill] : hero->GetSkills()) {
                const int use = skill->GetUseType();
                if (use == 1 || use == 3)
                    opening.push_back(skill.get());
            }
            for (Skill* skill : opening)
                UseSkill(hero, skill);
        }
    }
    AddRecord(3);
}

void BattleRule::RunTurns() {
    BattleGroup* a = first_;
    BattleGroup* b = second_;
    // Within a turn, positions 1, 3 and 5 act for a and positions 2, 4 and 6 act for b; a and b
    // then swap, so in turn 2 the odd positions act for b. first_ and second_ are not changed by
    // this.
    for (int t = 1; t <= kTurns; ++t) {
        BeginTurn(t);
        for (int j = 1; j <= kPositions; ++j) {
            BattleGroup* acting = j % 2 == 1 ? a : b;
            BattleGroup* other = j % 2 == 1 ? b : a;
            BattleHero* r = acting->GetHero(j);
            BattleHero* s = other->GetHero(j);
            // A hero acts only while the hero at its own position on the other side lives, even
            // under rule 2, where the target is random.
            if (r == nullptr || r->IsDead() || r->IsStunned() || s == nullptr || s->IsDead())
                continue;
            Act(r);
            if (IsOver() || NoOpponents())
                return;
        }
        // The end of a turn runs in this order: turn buffs age, hit point buffs tick, then the
        // spares enter, first for first_ and then for second_.
        EndTurnBuffs();
        TickHpBuffs();
        Substitute(first_);
        Substitute(second_);
        if (IsOver() || NoOpponents())
            return;
        std::swap(a, b);
    }
}

void BattleRule::Substitute(BattleGroup* group) {
    // A side without a spare, or whose spare has already entered, is skipped.
    if (group->GetHerox() == nullptr)
        return;
    std::map<int, std::unique_ptr<BattleHero>>& heroes = group->GetHeroes();
    // Only the first dead hero in ascending position is replaced, since there is only one spare.
    for (auto& [position, hero] : heroes) {
        if (!hero->IsDead())
            continue;
        std::unique_ptr<BattleHero> spare = group->TakeHerox();
        spare->pos = position;
        // Any pointer to the dead hero becomes invalid here.
        hero = std::move(spare);  // the dead hero is deleted here
        Talvik::Data d = hero->ToData();
        d["groupid"] = group->groupid;
        AddRecord(9, &d);
        return;
    }
}

void BattleRule::EndRound(int r) {
    for (BattleGroup* group : {first_, second_}) {
        // Dead heroes keep their buffs; only living heroes lose them here.
        for (BattleHero* hero : Living(group))
            ExpireRoundBuffs(hero, r);
    }
}

void BattleRule::ExpireRoundBuffs(BattleHero* hero, int r) {
    std::vector<int> ids;
    for (const auto& [id, buff] : hero->GetBuffs()) {
        // bufftime 3 and 4 end at the close of any round; bufftime 2 ends only at the close of
        // round 2. Fight calls this only for rounds 1 and 2.
        if (buff->bufftime == 3 || buff->bufftime == 4 || (r == 2 && buff->bufftime == 2))
            ids.push_back(id);
    }
    // The ids are collected first because RemoveBuff erases them from the map being walked.
    for (const int id : ids)
        RemoveBuff(hero, id);
}

void BattleRule::EndTurnBuffs() {
    for (BattleGroup* group : {first_, second_}) {
        for (BattleHero* hero : Living(group))
            ExpireTurnBuffs(hero);
    }
}

void BattleRule::ExpireTurnBuffs(BattleHero* hero) {
    std::vector<int> ids;
    for (const auto& [id, buff] : hero->GetBuffs()) {
        // Tick is called on every buff, but only bufftime 4 buffs count turns and expire.
        if (buff->Tick())
            ids.push_back(id);
    }
    for (const int id : ids)
        RemoveBuff(hero, id);
}

void BattleRule::TickHpBuffs() {
    for (BattleGroup* group : {first_, second_}) {
        for (BattleHero* hero : Living(group))
            TickHpBuff(hero);
    }
}

void BattleRule::TickHpBuff(BattleHero* hero) {
    // The ids are taken first: a death clears every buff of the hero, this one included.
    std::vector<int> ids;
    for (const auto& [id, buff] : hero->GetBuffs()) {
        if (buff->type == 2)
            ids.push_back(id);
    }
    for (const int id : ids) {
        // The buff is looked up again because an effect from an earlier tick may already have
        // removed it.
        auto it = hero->GetBuffs().find(id);
        if (it == hero->GetBuffs().end())
            continue;
        const auto* buff = dynamic_cast<const Hp_Buff*>(it->second.get());
        if (buff == nullptr)
            continue;
        // The values are copied before any effect applies, because a death may delete the buff
        // they come from.
        const int effectId = buff->effect;
        const bool ownside = buff->ownside;
        const int64_t value = buff->value;
        Talvik::Data d;
        d["调试"] = "Buff改变血量";
        d["groupid"] = hero->GetGroup()->groupid;
        d["pos"] = hero->pos;
        d["id"] = id;
        // An own-side buff heals by its value; any other damages by its value and also gives the
        // hero AngleBase anger.
        auto hp = std::make_unique<Effect_Hp>(ownside ? value : saturated::Negate(value), 0);
        hp->SetBuff(effectId, hero);
        AddEffect(std::move(hp));
        if (!ownside) {
            auto anger = std::make_unique<Effect_Anger>(battle_settings::AngleBase());
            anger->SetBuff(effectId, hero);
            AddEffect(std::move(anger));
        }
        if (hero->IsDead()) {
            auto death = std::make_unique<Effect_Death>();
            death->SetBuff(effectId, hero);
            AddEffect(std::move(death));
        }
        // Record 7 holds this tick's effects in the order they were applied.
        d["effect"] = TakeEffects();
        AddRecord(7, &d);
        // Ticking stops once the hero dies.
        if (hero->IsDead())
            return;
    }
}

void BattleRule::RemoveBuff(BattleHero* hero, int id) {
    // An id that is absent erases nothing but is still recorded.
    hero->GetBuffs().erase(id);
    Talvik::Data d;
    d["调试"] = "删除buff";
    d["groupid"] = hero->GetGroup()->groupid;
    d["pos"] = hero->pos;
    d["id"] = id;
    AddRecord(8, &d);
}

void BattleRule::MagicRound() {
    int64_t magic[2] = {0, 0};
    int64_t hp[2] = {0, 0};
    BattleGroup* sides[2] = {first_, second_};
    for (int i = 0; i < 2; ++i) {
        for (BattleHero* hero : Living(sides[i])) {
            // Magic is read with buffs applied; hit points are read raw. Both sums saturate.
            magic[i] = saturated::Add(magic[i], hero->GetAttribute(emAttribute_magic));
            hp[i] = saturated::Add(hp[i], static_cast<int64_t>(hero->hp));
        }
    }
    const int64_t sum1 = saturated::Add(magic[0], hp[0]);
    const int64_t sum2 = saturated::Add(magic[1], hp[1]);
    // For example, 300 magic plus 500 hit points against 200 plus 700 gives 800 against 900, so
    // second_ wins. A tie leaves wingroupid unchanged.
    if (sum1 > sum2)
        wingroupid = first_->groupid;
    else if (sum1 < sum2)
        wingroupid = second_->groupid;
    Talvik::Data list;
    for (int i = 0; i < 2; ++i) {
        Talvik::Data entry;
        entry["groupid"] = sides[i]->groupid;
        entry["magic"] = magic[i];
        entry["hp"] = hp[i];
        list.Push(entry);
    }
    AddRecord(10, &list);
}

bool BattleRule::IsOver() {
    const bool firstOut = !AnyAlive(first_);
    const bool secondOut = !AnyAlive(second_);
    if (!firstOut && !secondOut)
        return false;
    // When both sides are out, wingroupid is left as it was.
    if (firstOut && !secondOut)
        wingroupid = second_->groupid;
    else if (secondOut && !firstOut)
        wingroupid = first_->groupid;
    return true;
}

bool BattleRule::NoOpponents() {
    // A position counts only where both sides hold a living hero.
    for (const auto& [position, hero] : first_->GetHeroes()) {
        if (hero->IsDead())
            continue;
        BattleHero* enemy = second_->GetHero(position);
        if (enemy != nullptr && !enemy->IsDead())
            return false;
    }
    return true;
}

void BattleRule::AddRecord(int p, const Talvik::Data* d) {
    Talvik::Data record;
    record["p"] = p;
    if (d != nullptr && !d->IsNil())
        record["d"] = *d;
    report_.Push(record);
}

void BattleRule::AddEffect(std::unique_ptr<Effect> effect) {
    // Applied before it is kept, so checks such as IsDead that follow see its result.
    effect->Apply();
    effects_.push_back(std::move(effect));
}

Talvik::Data BattleRule::TakeEffects() {
    Talvik::Data list;
    // Typed as a table even when no effect is held.
    list.SetType(Talvik::DATA_TABLE);
    for (const std::unique_ptr<Effect>& effect : effects_)
        list.Push(effect->ToData());
    effects_.clear();
    return list;
}
