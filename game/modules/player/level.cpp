/*
 * Tracks level and exp, raises the level from the Level_E table as exp arrives, and keeps the set
 * of levels whose Level_xml reward is still waiting. AddExp calls LevelUp once per level gained.
 * Each call pays that row's money through Gold, pushes kLevelUp, refills action points through AT
 * and, when the level has a Level_xml entry, records the level as pending and saves it. AddExp
 * then pushes the whole state and issues the common row save. The pending set is written as a
 * serialized list in its own column, and a level leaves it when the client claims its reward.
 */
#include "game/modules/player/level.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/level_e.h"
#include "game/config/level_xml.h"
#include "game/core/core_settings.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/player/at.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/player_row.h"
#include "game/modules/reward/reward.h"
#include "game/modules/saturate.h"

namespace {

const Level_E* Table() {
    return Talvik::SSingleton<Level_E>::Instance();
}

tinyxml2::XMLElement* RewardOf(int level) {
    return Talvik::SSingleton<Level_xml>::Instance()->Get(level);
}

int Setting(NumberSettingName name) {
    return SettingInt(name);
}

// A list of int values, as the column stores it; false when the text is no such list.
bool ReadLevels(const std::string& text, std::set<int>* out) {
    Talvik::Data list;
    // Anything other than a table is rejected. A value outside the int range fails the whole list
    // instead of being truncated.
    if (!Talvik::SSerialize::FromString(list, text.c_str()) || !list.IsTable())
        return false;
    for (int i = 0; i < list.GetNum(); ++i) {
        const Talvik::Data* value = list.GetValue(i);
        if (!value->IsNumber() || value->ToNumber() < INT_MIN || value->ToNumber() > INT_MAX)
            return false;
        out->insert(static_cast<int>(value->ToNumber()));
    }
    return true;
}

}  // namespace

Level::Level(Player* owner) : PlayerLogic(owner) {}

void Level::DBRead(Talvik::Data& row) {
    level_ = player_row::Int(row, "level");
    exp_ = player_row::Int(row, "exp");
    // Clearing first means a second load, or a list that fails to parse, never keeps old levels.
    levelreward_.clear();
    const std::string text = player_row::Text(row, "levelreward");
    // An empty column means no pending rewards and is not parsed at all.
    if (!text.empty() && !ReadLevels(text, &levelreward_)) {
        levelreward_.clear();
        FailLoad("Player", GetPlayerID(), "levelreward");
    }
}

void Level::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetLevel:
            C_QZ_GET_LEVEL(d);
            break;
        case kGetLevelReward:
            C_QZ_GET_LEVEL_REWARD(d);
            break;
        default:
            break;
    }
}

Talvik::Data Level::GetData() {
    Talvik::Data d;
    d["level"] = level_;
    d["exp"] = exp_;
    d["maxlevel"] = Table()->GetMax();
    // The guard keeps level_ + 1 from overflowing when a level of INT_MAX was set. expup is left
    // out when the next row is missing, as at the table's last level.
    if (level_ < INT_MAX) {
        if (const st_Level_E* next = Table()->Get(level_ + 1))
            d["expup"] = next->exp;
    }
    d["maxheropos"] = GetMaxHeroPos();
    d["canuseherox"] = CanUseHerox() ? 1 : 0;
    return d;
}

int Level::GetMaxHeroPos() const {
    if (level_ >= Setting("def_level_hero_6"))
        return 6;
    if (level_ >= Setting("def_level_hero_5"))
        return 5;
    if (level_ >= Setting("def_level_hero_4"))
        return 4;
    return 3;
}

bool Level::CanUseHerox() const {
    return level_ >= Setting("def_level_herox");
}

void Level::AddExp(int n) {
    // A level at or past the table's last (the GM sets any level) counts as the last.
    const int max = Table()->GetMax();
    // With n of 0 nothing changes, so the push and the save are skipped as well.
    if (n == 0 || level_ >= max)
        return;
    exp_ = saturated::Add(exp_, n);
    while (level_ < max) {
        // A gap in the table stops the rise: the level is never read past what exists.
        const st_Level_E* next = Table()->Get(level_ + 1);
        if (next == nullptr || exp_ < next->exp)
            break;
        // The subtraction runs in 64 bits. For example, exp_ 150 against a next->exp of 100 leaves
        // 50 and one level more. The loop then checks that 50 against the following row.
        exp_ = saturated::ToInt(static_cast<int64_t>(exp_) - next->exp);
        ++level_;
        LevelUp();
        if (level_ >= max) {
            // At the top level any leftover exp is dropped, since no row is left to consume it.
            exp_ = 0;
            break;
        }
    }
    Talvik::Data d = GetData();
    SendToClient(kLevelChanged, d);
    Save();
}

void Level::LevelUp() {
    // LevelUp runs only after AddExp found a row for level_ + 1 and then raised level_, so this
    // lookup is the same non-null row.
    const st_Level_E* row = Table()->Get(level_);
    Gold* gold = GetLogic<Gold>();
    if (row->gold > 0)
        gold->AddGold(row->gold);
    if (row->silver > 0)
        gold->AddSilver(row->silver);
    if (row->bindgold > 0)
        gold->AddBindgold(row->bindgold);
    Talvik::Data d;
    d["level"] = level_;
    d["gold"] = row->gold;
    d["silver"] = row->silver;
    d["bindgold"] = row->bindgold;
    SendToClient(kLevelUp, d);
    GetLogic<AT>()->FillAT();
    // Only levels that have a Level_xml entry at the moment they are gained become pending, and
    // each one is saved at once.
    if (RewardOf(level_) != nullptr) {
        levelreward_.insert(level_);
        SaveLevelReward();
    }
}

void Level::Save() {
    GetLogic<BaseInfo>()->Save();
}

void Level::SaveLevelReward() {
    Talvik::Data list;
    for (int level : levelreward_)
        list.Push(level);
    const std::string text = Talvik::SSerialize::ToString(list);
    Talvik::SSingleton<DBInterface>::Instance()->Exec(
        "update Player set levelreward=%s where playerid=%" PRId64, Talvik::QuoteSql(text).c_str(),
        GetPlayerID());
}

void Level::C_QZ_GET_LEVEL(Talvik::Data& d) {
    Talvik::Data list;
    // The type is set explicitly so that an empty set still goes out as a table.
    list.SetType(Talvik::DATA_TABLE);
    for (int level : levelreward_)
        list.Push(level);
    // The request is replaced wholesale, so nothing the client sent is echoed back.
    d = list;
    SendToClient(kGetLevelReply, d);
}

void Level::C_QZ_GET_LEVEL_REWARD(Talvik::Data& d) {
    // A missing or non-number level reads as 0, and it then goes through the same pending check as
    // any other level.
    const int level = d.IsTable() && d.HaveKey("level") && d["level"].IsNumber()
                          ? saturated::ToInt(d["level"].ToNumber())
                          : 0;
    if (levelreward_.count(level) == 0) {
        Talvik::Printer()->Print("Level::C_QZ_GET_LEVEL_REWARD 错误1");
        return;
    }
    // The reward is paid before the level is erased and saved. A level not in the set is refused
    // above, so each pending level pays once.
    Reward::GiveXml(GetPlayer(), RewardOf(level));
    levelreward_.erase(level);
    SaveLevelReward();
}
