#include "request_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>

#include <time.h>
#include <lua.hpp>

#include "framework/foundation/clock.h"
#include "framework/foundation/console_writer.h"
#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "framework/runtime/net/frame_cutter.h"
#include "game/battle/value_skill.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/equipment_e.h"
#include "game/config/excel_tables.h"
#include "game/config/hero_e.h"
#include "game/config/material_e.h"
#include "game/config/skill_e.h"
#include "game/config/skill_xml.h"
#include "game/config/xml_tables.h"
#include "game/core/core_settings.h"
#include "game/core/gate/frame_size.h"
#include "game/core/gate/game_gate.h"
#include "game/core/gate/game_gate_manager.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/mail.h"
#include "game/modules/reward/reward.h"
#include "game/services/registration.h"

namespace korvath_fuzz {

namespace {

using Talvik::SSingleton;

// 2015-01-01 10:00:00 in Shanghai, the module tests' day.
constexpr int64_t kNowMs = 1420077600ll * 1000;
constexpr unsigned kSeed = 20150101;
constexpr int64_t kPlayerId = 42301;
constexpr int kZone = 301;
constexpr unsigned kClientKey = 0x01000001u;
// How many of each table's templates the kit gives: enough to fill a line-up and to leave
// spare items, few enough to keep every input fast.
constexpr size_t kKitHeroes = 8;
constexpr size_t kKitItems = 3;
constexpr size_t kKitSkills = 6;
constexpr int kKitMaterialNum = 40;
constexpr int kKitMaterialsPerType = 2;
constexpr size_t kKeptLines = 8;
// The one kind of mail a mail box takes.
constexpr int kMailType = 1;

// REQUEST_FUZZ_TRACE=1 prints the console and every reply, to read a find's input.
bool Tracing() {
    static const bool trace = std::getenv("REQUEST_FUZZ_TRACE") != nullptr;
    return trace;
}

[[noreturn]] void StartFailed(const char* what) {
    std::fprintf(stderr, "request fuzzer: start-up failed: %s\n", what);
    std::abort();
}

template <class Table>
void AddKeys(std::vector<int64_t>& out) {
    for (const auto& [key, record] : SSingleton<Table>::Instance()->GetMap())
        out.push_back(key);
}

template <class Table>
void AddRewards(Talvik::Data& list, const char* name, size_t count, int type = 0) {
    size_t given = 0;
    for (const auto& [key, record] : SSingleton<Table>::Instance()->GetMap()) {
        if (given++ == count)
            break;
        Talvik::Data reward;
        reward["name"] = name;
        reward["tempid"] = key;
        if (type != 0)
            reward["type"] = type;
        list.Push(reward);
    }
}

void AddValue(Talvik::Data& list, const char* name, int value) {
    Talvik::Data reward;
    reward["name"] = name;
    reward["value"] = value;
    list.Push(reward);
}

}  // namespace

RequestHarness& RequestHarness::Instance() {
    static RequestHarness harness;
    return harness;
}

RequestHarness::RequestHarness() {
    // The module tests' time zone, wherever the fuzzer is started.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    SSingleton<Talvik::ConsoleWriter>::Instance()->SetSinkForTest([this](std::string_view text) {
        if (text.find("SASSERT中断") != std::string_view::npos)
            assertionSeen_ = true;
        if (Tracing())
            std::fprintf(stderr, "  console: %.*s\n", static_cast<int>(text.size()), text.data());
        if (lastLines_.size() == kKeptLines)
            lastLines_.erase(lastLines_.begin());
        lastLines_.emplace_back(text);
    });
    // Replies and pushes take the gate's way to the wire: too large for a frame is
    // refused with a printed line, anything else is written in the binary form.
    SSingleton<GameGateManager>::Instance()->SetSendSinkForTest(
        [](unsigned key, int fid, int protocol, const Talvik::Data* d) {
            Talvik::Data message;
            message["fid"] = fid;
            message["protocol"] = protocol;
            message["id"] = key & GameGate::kMaxClientId;
            if (d != nullptr)
                message["d"] = *d;
            if (Tracing())
                std::fprintf(stderr, "  reply %d.%d %s\n", fid, protocol,
                             d == nullptr ? "nil" : Talvik::SSerialize::ToString(*d).c_str());
            if (!FitsOneFrame(message))
                return;
            static std::vector<char> frame(Talvik::kMaxFramePayload);
            Talvik::SSerialize::ToBinary_Helper(message, frame.data(),
                                                static_cast<unsigned>(frame.size()));
        });
    InstallGameLogics();
    LoadBundledData();
    // The managers a server registers at start-up, on an empty game database, with
    // snatching switched on (off as delivered) so its requests are fed too: registered
    // again now that the setting is read. And the computer opponents the adventure's
    // battles fight.
    lua_State* state = SSingleton<Talvik::LuaSys>::Instance()->State();
    lua_pushnumber(state, 1);
    lua_setglobal(state, "def_sf_enable");
    SSingleton<MLogicManager>::Instance()->ReRegisterForTest();
    if (!SSingleton<VirtualPlayerManager>::Instance()->Load())
        StartFailed("the computer opponents");
    QubiaoManager* zones = SSingleton<QubiaoManager>::Instance();
    if (!zones->IsExist(kZone) && zones->AddQu(kZone, "z301", 0) != 0)
        StartFailed("zone 301");
    SSingleton<DBInterface>::Instance()->Backlog().TakeAll();

    AddKeys<Hero_E>(knownNumbers_);
    AddKeys<Weapon_E>(knownNumbers_);
    AddKeys<Armour_E>(knownNumbers_);
    AddKeys<Ornament_E>(knownNumbers_);
    AddKeys<Helm_E>(knownNumbers_);
    AddKeys<Skill_E>(knownNumbers_);
    AddKeys<Material_E>(knownNumbers_);
    // The ids the kit's rows take, counted from 1.
    for (int64_t id = 1; id <= 16; ++id)
        knownNumbers_.push_back(id);
    ResetConsole();
}

void RequestHarness::LoadBundledData() {
    const std::filesystem::path home = std::filesystem::current_path();
    // The tables read "Lua", "XML/" and "Excel/" below the working directory.
    std::error_code error;
    std::filesystem::current_path(KORVATH_DATA_DIR, error);
    if (error)
        StartFailed("no assembled data folder " KORVATH_DATA_DIR);
    Talvik::LuaSys* lua = SSingleton<Talvik::LuaSys>::Instance();
    lua->Init();
    if (!lua->LoadFolder("Lua") || !lua->LoadFolder("Lua_Private"))
        StartFailed("the settings");
    if (!CheckSettings(lua, CoreSettings()))
        StartFailed("a setting is missing");
    RegisterXmlTables(SSingleton<Talvik::XMLManager>::Instance());
    Talvik::ExcelManager* excel = SSingleton<Talvik::ExcelManager>::Instance();
    excel->SetPath("Excel/");
    RegisterExcelTables(excel);
    tinyxml2::XMLElement* attack = SSingleton<Skill_xml>::Instance()->Get(1);
    if (attack == nullptr || SSingleton<Skill_E>::Instance()->Get(1) == nullptr)
        StartFailed("the default attack");
    SSingleton<AttackSkill>::Instance()->ReadXml(attack);
    std::filesystem::current_path(home);
}

std::unique_ptr<Player> RequestHarness::NewPlayer() {
    Talvik::Clock::SetForTest(kNowMs);
    Talvik::srand(kSeed);
    DBInterface* db = SSingleton<DBInterface>::Instance();
    db->Backlog().TakeAll();

    // As a first login makes a player.
    auto player = std::make_unique<Player>(kPlayerId);
    player->SetSocketID(kClientKey);
    BaseInfo* base = player->GetLogic<BaseInfo>();
    base->SetAccountId(kPlayerId);
    base->SetQuhao(kZone);
    base->SetYuanshiQuhao(kZone);
    base->SetAccountType(0);
    player->GetPLogicManager()->DBReadEmpty();
    player->SetState(1);
    GiveKit(*player);
    db->Backlog().TakeAll();
    ResetConsole();
    return player;
}

void RequestHarness::GiveKit(Player& player) {
    Talvik::Data list;
    AddRewards<Hero_E>(list, "Hero", kKitHeroes);
    AddRewards<Weapon_E>(list, "Equipment", kKitItems, 1);
    AddRewards<Armour_E>(list, "Equipment", kKitItems, 2);
    AddRewards<Ornament_E>(list, "Equipment", kKitItems, 3);
    AddRewards<Helm_E>(list, "Equipment", kKitItems, 4);
    AddRewards<Skill_E>(list, "Skill", kKitSkills);
    // Two materials of each type: every use (training, fragments, forging) has some, and
    // the kit stays small, for each material given saves the player's whole list.
    std::map<int, int> perType;
    for (const auto& [key, record] : SSingleton<Material_E>::Instance()->GetMap()) {
        if (++perType[record->type] > kKitMaterialsPerType)
            continue;
        Talvik::Data reward;
        reward["name"] = "Material";
        reward["tempid"] = key;
        reward["num"] = kKitMaterialNum;
        list.Push(reward);
    }
    AddValue(list, "Gold", 5000);
    AddValue(list, "Silver", 500000);
    AddValue(list, "Exp", 3000);
    RewardList rewards = Reward::ParseData(list);
    Reward::GiveAll(&player, rewards);
    Reward::FreeAll(rewards);

    // A mail to read, take and delete.
    Talvik::Data attachment;
    AddValue(attachment, "Gold", 10);
    RewardList mailed = Reward::ParseData(attachment);
    if (Mail* mail = player.GetLogic<Mail>()) {
        mail->AddTextMail(kMailType, "hello", "a text mail", false);
        mail->AddRewardMail(kMailType, "gift", "a reward mail", mailed, false);
    }
    Reward::FreeAll(mailed);
}

void RequestHarness::Finish(Player& player) {
    player.SetState(0);
    player.GuanFu();
    SSingleton<DBInterface>::Instance()->Backlog().TakeAll();
}

std::vector<int> RequestHarness::RegisteredFids(const Player& player) {
    std::vector<int> fids;
    for (const auto& [number, logic] : player.GetPLogicManager()->GetMap())
        fids.push_back(number);
    for (const auto& [number, logic] : SSingleton<MLogicManager>::Instance()->GetMap())
        fids.push_back(number);
    std::sort(fids.begin(), fids.end());
    return fids;
}

void RequestHarness::ResetConsole() {
    assertionSeen_ = false;
    lastLines_.clear();
}

}  // namespace korvath_fuzz
