/*
 * Runs the campaign for one player: DBRead loads the last-play time, the earned boxes and the
 * per-stage records from the Player row, and OnMessage sends each client message to its handler.
 * Handlers that show or spend daily counts call CheckReset first. They then check the request
 * against the stage data, update stage_ and box_, reply, and write back only the columns they
 * changed. A battle runs in order: the stage and battle checks, the daily limit and action-point
 * checks, then the count, the fight, the reward, the stars (which may earn boxes) and the save.
 */
#include "game/modules/adventure/adventure.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "game/battle/battle.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/adventure_xml.h"
#include "game/core/core_settings.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/player/at.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/player_row.h"
#include "game/modules/reward/reward.h"
#include "game/modules/saturate.h"

namespace {

// The database peer behind every save. SaveStage uses its keyed call; the other saves use its
// plain one.
DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

// The stage data singleton, looked up again at each call rather than held. It gives stages, daily
// limits, rewards, scenes and boxes per chapter.
const Adventure_xml* Stages() {
    return Talvik::SSingleton<Adventure_xml>::Instance();
}

// Gives the fixed opponent of a chapter and stage to both the pre-battle check and the fight
// itself.
VirtualPlayerManager* Opponents() {
    return Talvik::SSingleton<VirtualPlayerManager>::Instance();
}

// The battle's scene type for an adventure stage; its scene data names the stage.
constexpr int kSceneType = 2;

// A setting read at every use; a negative one (a reload can bring anything) costs
// nothing rather than paying the player.
int Cost(NumberSettingName setting) {
    // For example, a setting of -5 gives 0, so the gold or point check always passes and nothing
    // is taken.
    return std::max(0, SettingInt(setting));
}

// The request's number under key; 0, which names no chapter, stage, box or count, when
// it holds none in the int range.
int RequestInt(const Talvik::Data& d, const char* key) {
    int value = 0;
    return client_request::Int(d, key, &value) ? value : 0;
}

// A stored number in the int range.
bool StoredInt(const Talvik::Data& value, int* out) {
    // The range test comes before the cast, because casting a double outside int is undefined. For
    // example, 3e9 is refused, and 2.5 passes and truncates to 2.
    if (!value.IsNumber() || value.ToNumber() < INT_MIN || value.ToNumber() > INT_MAX)
        return false;
    *out = static_cast<int>(value.ToNumber());
    return true;
}

// The stored text as a table; the empty text is the empty table.
bool StoredTable(const std::string& text, Talvik::Data* out) {
    // This returns true without parsing and leaves out as the caller passed it.
    if (text.empty())
        return true;
    // The parse must succeed and produce a table. Stored text that holds a lone number or string
    // fails.
    return Talvik::SSerialize::FromString(*out, text.c_str()) && out->IsTable();
}

// {[chapter]={id, ...}, ...}; false for anything else.
bool ReadBox(const std::string& text, std::map<int, std::set<int>>* out) {
    Talvik::Data table;
    if (!StoredTable(text, &table))
        return false;
    // The first bad entry stops the read, but chapters already inserted into out stay there. That
    // is why DBRead clears the map on failure.
    for (int i = 0; i < table.GetNum(); ++i) {
        int chapter = 0;
        const Talvik::Data& ids = *table.GetValue(i);
        if (!StoredInt(*table.GetKey(i), &chapter) || !ids.IsTable())
            return false;
        // The set drops an id stored twice, so the box can be taken only once.
        for (int j = 0; j < ids.GetNum(); ++j) {
            int id = 0;
            if (!StoredInt(*ids.GetValue(j), &id))
                return false;
            (*out)[chapter].insert(id);
        }
    }
    return true;
}

// {[chapter]={[stage]="star,battlenum", ...}, ...}; false for anything else.
bool ReadStage(const std::string& text, std::map<int, std::map<int, st_Stage>>* out) {
    Talvik::Data table;
    if (!StoredTable(text, &table))
        return false;
    // Each key must be an int chapter with a table value. A stage key needs a string record, which
    // st_Stage reads, letting a missing number read as 0.
    for (int i = 0; i < table.GetNum(); ++i) {
        int chapter = 0;
        const Talvik::Data& stages = *table.GetValue(i);
        if (!StoredInt(*table.GetKey(i), &chapter) || !stages.IsTable())
            return false;
        for (int j = 0; j < stages.GetNum(); ++j) {
            int stage = 0;
            const Talvik::Data& record = *stages.GetValue(j);
            if (!StoredInt(*stages.GetKey(j), &stage) || !record.IsString())
                return false;
            (*out)[chapter][stage].FromString(record.ToString());
        }
    }
    return true;
}

}  // namespace

void Adventure::DBRead(Talvik::Data& row) {
    // 0 means the player has never fought, and CheckReset skips the daily reset until a first
    // battle sets this value.
    adventuretime_ = player_row::Number(row, "adventuretime");
    // A text that does not read back fails the load rather than reading as nothing,
    // which the next save would write over the row.
    if (!ReadBox(player_row::Text(row, "box"), &box_)) {
        // The reader may have inserted entries before it failed. Clearing drops them, so nothing
        // half-read is kept.
        box_.clear();
        FailLoad("Player", GetPlayerID(), "box");
    }
    if (!ReadStage(player_row::Text(row, "stage"), &stage_)) {
        stage_.clear();
        FailLoad("Player", GetPlayerID(), "stage");
    }
}

void Adventure::OnMessage(int protocol, Talvik::Data& d) {
    // An unknown protocol is ignored and gets no reply.
    switch (protocol) {
        case kGetAdventure:
            C_QZ_GET_ADVENTURE(d);
            break;
        case kGetChapter:
            C_QZ_GET_CHAPTER(d);
            break;
        case kGetBoxList:
            C_QZ_GET_BOX_LIST(d);
            break;
        case kGetBox:
            C_QZ_GET_BOX(d);
            break;
        case kResetBattleNum:
            C_QZ_RESET_BATTLE_NUM(d);
            break;
        case kAdventureBattle:
            C_QZ_ADVENTURE_BATTLE(d);
            break;
        case kAdventureBattleMax:
            C_QZ_ADVENTURE_BATTLE_MAX(d);
            break;
        default:
            break;
    }
}

void Adventure::SaveBox() {
    // Writes the whole column each time, as {[chapter]={ids in ascending order}}, which is the
    // shape ReadBox accepts. A chapter whose last box was taken is already gone from box_.
    Talvik::Data table;
    table.SetType(Talvik::DATA_TABLE);
    for (const auto& [chapter, ids] : box_) {
        Talvik::Data list;
        list.SetType(Talvik::DATA_TABLE);
        for (int id : ids)
            list.Push(id);
        table[chapter] = list;
    }
    // The serialized text goes through QuoteSql before it is put into the statement.
    Db()->Exec("update Player set box=%s where playerid=%" PRId64,
               Talvik::QuoteSql(Talvik::SSerialize::ToString(table)).c_str(), GetPlayerID());
}

void Adventure::SaveStage() {
    Talvik::Data table;
    table.SetType(Talvik::DATA_TABLE);
    // Rebuilds the whole column as {[chapter]={[stage]="star,battlenum"}}, the shape ReadStage
    // reads back.
    for (const auto& [chapter, stages] : stage_) {
        for (const auto& [stage, record] : stages)
            table[chapter][stage] = record.ToString();
    }
    // Unlike the other two saves, this one goes through ExecKey with the module key made from 0.
    Db()->ExecKey(MakeKey(0).c_str(), 0, "update Player set stage=%s where playerid=%" PRId64,
                  Talvik::QuoteSql(Talvik::SSerialize::ToString(table)).c_str(), GetPlayerID());
}

void Adventure::SaveAdventureTime() {
    Db()->Exec("update Player set adventuretime=%" PRId64 " where playerid=%" PRId64,
               adventuretime_, GetPlayerID());
}

void Adventure::CheckReset() {
    // A player who has never fought has no day to compare against.
    if (adventuretime_ == 0)
        return;
    const int64_t now = Talvik::Date::GetNowTime();
    // Still on the same day as the stored time: the counts stand.
    if (Talvik::Date::GetIntervalDays(adventuretime_, now) == 0)
        return;
    // The new time is saved even when no count needs clearing, so the next check compares against
    // today.
    adventuretime_ = now;
    SaveAdventureTime();
    bool changed = false;
    for (auto& [chapter, stages] : stage_) {
        for (auto& [stage, record] : stages) {
            // Only counts that were non-zero mark a change, so a day with no battles does not
            // rewrite the stage column.
            if (record.battlenum != 0) {
                record.battlenum = 0;
                changed = true;
            }
        }
    }
    if (changed)
        SaveStage();
}

std::pair<int, int> Adventure::GetCurStage() const {
    // With no stage ever fought, play starts at chapter 1, stage 1.
    if (stage_.empty())
        return {1, 1};
    // rbegin gives the highest chapter, then its highest stage. Each chapter in stage_ holds at
    // least one stage, because entries are made only through stage_[chapter][stage], so the inner
    // rbegin is valid.
    const auto& [chapter, stages] = *stage_.rbegin();
    const auto& [stage, record] = *stages.rbegin();
    // For example, the highest record (2,3) with no star gives (2,3). With 2 stars it gives (2,4),
    // or (3,1) when chapter 2 has 3 stages, or (0,0) when chapter 2 is also the last chapter.
    if (record.star == 0)
        return {chapter, stage};
    const Adventure_xml* xml = Stages();
    // At or past the chapter's end (a stored stage the data no longer has counts as its
    // end, so that the player is never held at a stage that does not exist).
    if (stage >= xml->GetMaxStage(chapter)) {
        if (chapter >= xml->GetMaxChapter())
            return {0, 0};
        return {chapter + 1, 1};
    }
    return {chapter, stage + 1};
}

int Adventure::GetChapterStar(int chapter) const {
    const auto it = stage_.find(chapter);
    if (it == stage_.end())
        return 0;
    int total = 0;
    // The total saturates instead of wrapping, whatever the stored star values are.
    for (const auto& [stage, record] : it->second)
        total = saturated::Add(total, record.star);
    return total;
}

void Adventure::RaiseStar(int chapter, int stage, int star) {
    // The total is taken before and after so that only the rise from this battle can earn boxes.
    const int before = GetChapterStar(chapter);
    st_Stage& record = stage_[chapter][stage];
    // The best result is kept; a poorer win never lowers the stars.
    record.star = std::max(record.star, star);
    const int after = GetChapterStar(chapter);
    if (after <= before)
        return;
    // Every box whose threshold the total passed now, even two with one threshold.
    bool added = false;
    for (tinyxml2::XMLElement* box : Stages()->GetBoxes(chapter)) {
        const int threshold = Talvik::Xml::GetAttribInt(box, "star");
        // For example, before 5 and after 9: boxes with thresholds 6 and 9 are earned, 5 was
        // earned by an earlier rise, and 10 is not yet reached.
        if (threshold > before && threshold <= after) {
            // Inserting an id already held has no effect, because box_ holds sets.
            box_[chapter].insert(Talvik::Xml::GetAttribInt(box, "id"));
            added = true;
        }
    }
    if (added)
        SaveBox();
}

bool Adventure::IsBeyondCurStage(int chapter, int stage) const {
    const auto [curChapter, curStage] = GetCurStage();
    // (0,0) means every stage is cleared, so no stage lies beyond and any stage may be fought.
    if (curChapter == 0)
        return false;
    // For example, with the current stage (2,3): (2,4) and (3,1) are beyond it, while (1,9) and
    // (2,3) are not.
    return chapter > curChapter || (chapter == curChapter && stage > curStage);
}

void Adventure::StartAdventureTime() {
    // Only the first battle sets the time; after that, only CheckReset moves it.
    if (adventuretime_ != 0)
        return;
    adventuretime_ = Talvik::Date::GetNowTime();
    SaveAdventureTime();
}

bool Adventure::CanFightStage(int chapter, int stage) const {
    tinyxml2::XMLElement* scene = Stages()->GetBattleScene(chapter, stage);
    // A stage with no battle scene in the data cannot be fought.
    if (scene == nullptr)
        return false;
    // The engine's own checks, so that a stage it would refuse is refused before any
    // count is made or any point taken.
    return Battle::CanStart(GetPlayer(), Opponents()->GetAdventurePlayer(chapter, stage), scene);
}

Adventure::FightResult Adventure::FightStage(int chapter, int stage, Talvik::Data* report) {
    Talvik::Data scenedata;
    scenedata["chapter"] = chapter;
    scenedata["stage"] = stage;
    Battle battle;
    // The default result is 0 and 0. When Start fails, the caller treats it as a loss with no
    // star.
    FightResult result;
    if (!battle.Start(*report, GetPlayer(), Opponents()->GetAdventurePlayer(chapter, stage),
                      Stages()->GetBattleScene(chapter, stage), kSceneType, scenedata))
        return result;
    // The winner and the final round are read from the battle's rule once Start has run.
    result.wingroupid = battle.rule()->wingroupid;
    result.round = battle.rule()->round;
    return result;
}

void Adventure::C_QZ_GET_ADVENTURE(Talvik::Data& d) {
    // No CheckReset call here, because the reply shows only stars and the current stage, which the
    // reset never changes.
    const auto [chapter, stage] = GetCurStage();
    d["cur_chapter"] = chapter;
    d["cur_stage"] = stage;
    // Only chapters with a stored stage get a "star" entry.
    for (const auto& [fought, stages] : stage_) {
        (void)stages;
        d["star"][fought] = GetChapterStar(fought);
    }
    SendToClient(kGetAdventureReply, d);
}

void Adventure::C_QZ_GET_CHAPTER(Talvik::Data& d) {
    // The reset runs first, so the battle counts in the reply are today's.
    CheckReset();
    const int chapter = RequestInt(d, "chapter");
    const auto [curChapter, curStage] = GetCurStage();
    d["cur_chapter"] = curChapter;
    d["cur_stage"] = curStage;
    const auto it = stage_.find(chapter);
    if (it != stage_.end()) {
        for (const auto& [stage, record] : it->second) {
            Talvik::Data& entry = d["stage"][stage];
            entry["star"] = record.star;
            entry["battlenum"] = record.battlenum;
        }
    }
    SendToClient(kGetChapterReply, d);
}

void Adventure::C_QZ_GET_BOX_LIST(Talvik::Data& d) {
    const auto it = box_.find(RequestInt(d, "chapter"));
    // A chapter with no earned box gets no "box" key at all.
    if (it != box_.end() && !it->second.empty()) {
        Talvik::Data list;
        list.SetType(Talvik::DATA_TABLE);
        for (int id : it->second)
            list.Push(id);
        d["box"] = list;
    }
    SendToClient(kGetBoxListReply, d);
}

void Adventure::C_QZ_GET_BOX(Talvik::Data& d) {
    const int chapter = RequestInt(d, "chapter");
    const int id = RequestInt(d, "id");
    const auto it = box_.find(chapter);
    if (it == box_.end()) {
        Talvik::Printer()->Print("Adventure::C_QZ_GET_BOX 错误1");
        d["code"] = 1;
        SendToClient(kGetBoxReply, d);
        return;
    }
    if (it->second.count(id) == 0) {
        Talvik::Printer()->Print("Adventure::C_QZ_GET_BOX 错误2");
        d["code"] = 1;
        SendToClient(kGetBoxReply, d);
        return;
    }
    // The earned id is not in the stage data: there is no reply and the box stays earned.
    tinyxml2::XMLElement* box = Stages()->GetBox(chapter, id);
    if (box == nullptr) {
        Talvik::Printer()->Print("Adventure::C_QZ_GET_BOX 错误3");
        return;
    }
    // The reward is given and answered before the id is removed and the column saved.
    Reward::GiveXml(GetPlayer(), box);
    d["code"] = 0;
    SendToClient(kGetBoxReply, d);
    it->second.erase(id);
    // A chapter with no boxes left is removed, so box_ holds only chapters with boxes to take.
    if (it->second.empty())
        box_.erase(it);
    SaveBox();
}

void Adventure::C_QZ_RESET_BATTLE_NUM(Talvik::Data& d) {
    const int chapter = RequestInt(d, "chapter");
    const int stage = RequestInt(d, "stage");
    const int price = Cost("def_adventure_reset");
    Gold* gold = GetLogic<Gold>();
    // The gold check comes before the stage lookups, but gold is taken only after both lookups
    // succeed.
    if (gold->GetGold() < price) {
        Talvik::Printer()->Print("Adventure::C_QZ_RESET_BATTLE_NUM 错误1");
        return;
    }
    const auto in = stage_.find(chapter);
    if (in == stage_.end()) {
        Talvik::Printer()->Print("Adventure::C_QZ_RESET_BATTLE_NUM 错误2");
        return;
    }
    const auto it = in->second.find(stage);
    if (it == in->second.end()) {
        Talvik::Printer()->Print("Adventure::C_QZ_RESET_BATTLE_NUM 错误3");
        return;
    }
    // Only a stage with a record can be reset; a stage never fought fails the lookups above and
    // costs nothing.
    gold->AddGold(-price);
    it->second.battlenum = 0;
    SaveStage();
}

void Adventure::C_QZ_ADVENTURE_BATTLE(Talvik::Data& d) {
    // The reset runs first, so yesterday's counts do not block today's battles.
    CheckReset();
    const int chapter = RequestInt(d, "chapter");
    const int stage = RequestInt(d, "stage");
    const Adventure_xml* xml = Stages();
    // Refuses a stage that the stage data lacks.
    if (xml->GetStage(chapter, stage) == nullptr) {
        Talvik::Printer()->Print("Adventure::C_QZ_ADVENTURE_BATTLE 错误1");
        return;
    }
    // Refuses a stage past the next one to clear, so stages are cleared in order.
    if (IsBeyondCurStage(chapter, stage)) {
        Talvik::Printer()->Print("Adventure::C_QZ_ADVENTURE_BATTLE 错误2");
        return;
    }
    // A stage the engine cannot fight is refused before anything is made or counted.
    if (!CanFightStage(chapter, stage)) {
        Talvik::Printer()->Print("Adventure::C_QZ_ADVENTURE_BATTLE 错误1");
        return;
    }
    // The record is made here for a stage fought for the first time, after every check on the
    // stage has passed.
    st_Stage& record = stage_[chapter][stage];
    // At or past the limit (lowered by a reload of the data, or a stale count): no
    // battle, not an unlimited stage.
    if (record.battlenum >= xml->GetBattleNum(chapter, stage)) {
        d["code"] = 1;
        SendToClient(kAdventureBattleReply, d);
        return;
    }
    const int cost = Cost("def_adventure_at");
    AT* at = GetLogic<AT>();
    // The point check comes before anything is counted, so a refusal here leaves the daily count
    // unchanged.
    if (at->GetAT() < cost) {
        d["code"] = 2;
        SendToClient(kAdventureBattleReply, d);
        return;
    }
    // Won or lost, the battle counts.
    record.battlenum = saturated::Add(record.battlenum, 1);
    // The first battle ever starts the daily clock.
    StartAdventureTime();

    Talvik::Data report;
    const FightResult result = FightStage(chapter, stage, &report);
    // The battle report goes out through BaseInfo before this module's reply.
    GetLogic<BaseInfo>()->SendToClient(BaseInfo::kTestBattleReply, report);
    const bool won = result.wingroupid == 1;
    int star = 0;
    // A win in round 1 gives 3 stars, in round 2 gives 2 stars, and in any later round gives 1
    // star; a loss gives 0.
    if (won)
        star = result.round == 1 ? 3 : (result.round == 2 ? 2 : 1);
    // Points are taken only on a win; a loss uses up a daily battle but no points.
    if (won)
        at->AddAT(-cost);

    d["code"] = 0;
    d["star"] = star;
    if (won) {
        // The reward list is parsed, given, copied into the reply and then freed.
        if (tinyxml2::XMLElement* reward = xml->GetReward(chapter, stage)) {
            RewardList list = Reward::ParseXml(reward);
            Reward::GiveAll(GetPlayer(), list);
            d["reward"] = Reward::ToDataList(list);
            Reward::FreeAll(list);
        }
    }
    SendToClient(kAdventureBattleReply, d);
    // The stars are raised after the reply. RaiseStar saves any earned box itself, and the
    // SaveStage that follows writes both the new count and the stars.
    RaiseStar(chapter, stage, star);
    SaveStage();
}

void Adventure::C_QZ_ADVENTURE_BATTLE_MAX(Talvik::Data& d) {
    // The reset runs first so that the limit check below uses today's count.
    CheckReset();
    const int chapter = RequestInt(d, "chapter");
    const int stage = RequestInt(d, "stage");
    const int n = RequestInt(d, "battlenum");
    const Adventure_xml* xml = Stages();
    if (xml->GetStage(chapter, stage) == nullptr) {
        Talvik::Printer()->Print("Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误1");
        return;
    }
    if (IsBeyondCurStage(chapter, stage)) {
        Talvik::Printer()->Print("Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误2");
        return;
    }
    // A count below 1 would lower the daily count and pay action points back.
    if (n < 1) {
        Talvik::Printer()->Print("Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误3");
        return;
    }
    st_Stage& record = stage_[chapter][stage];
    // Only a stage already won can be swept.
    if (record.star == 0) {
        d["code"] = 1;
        SendToClient(kAdventureBattleMaxReply, d);
        return;
    }
    // In 64 bits: a count near the int range must not wrap past the limit.
    if (static_cast<int64_t>(record.battlenum) + n > xml->GetBattleNum(chapter, stage)) {
        d["code"] = 2;
        SendToClient(kAdventureBattleMaxReply, d);
        return;
    }
    // Worked in 64 bits: for example, a cost of 5 with n 3 gives 15, and a large n cannot overflow
    // the product.
    const int64_t cost = static_cast<int64_t>(Cost("def_adventure_at")) * n;
    AT* at = GetLogic<AT>();
    if (at->GetAT() < cost) {
        d["code"] = 3;
        SendToClient(kAdventureBattleMaxReply, d);
        return;
    }
    // cost is at most the points the player holds, so it fits an int.
    at->AddAT(-static_cast<int>(cost));
    // The count rises by the whole n at once; the check above keeps it within the daily limit.
    record.battlenum = saturated::Add(record.battlenum, n);
    StartAdventureTime();
    if (tinyxml2::XMLElement* reward = xml->GetReward(chapter, stage)) {
        // Each sweep parses and gives the reward on its own, and its list goes under its own key
        // i. A stage with no reward in the data gives no "reward" key.
        for (int i = 0; i < n; ++i) {
            RewardList list = Reward::ParseXml(reward);
            Reward::GiveAll(GetPlayer(), list);
            d["reward"][i] = Reward::ToDataList(list);
            Reward::FreeAll(list);
        }
    }
    d["code"] = 0;
    SendToClient(kAdventureBattleReply, d);
    // The count is saved last, after the points are spent and the rewards given.
    SaveStage();
}
