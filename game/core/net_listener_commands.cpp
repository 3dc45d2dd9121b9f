// The game's console commands. The console lower-cased the line, counted its words and
// queued the command, so each handler runs on the main thread between other messages.
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "game/core/core_settings.h"
#include "game/core/gate/game_gate_manager.h"
#include "game/core/gm/gm.h"
#include "game/core/net_listener.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/level.h"
#include "game/modules/skill/skill_table.h"

namespace {

// A number word as the operators have always typed them: leading digits count, a word
// that is not a number reads as 0.
int Number(const std::string& word) {
    return static_cast<int>(std::strtol(word.c_str(), nullptr, 10));
}

int64_t PlayerId(const std::string& word) {
    return std::strtoll(word.c_str(), nullptr, 10);
}

void Done() {
    Talvik::Printer()->Print("完毕");
}

}  // namespace

void NetListener::RegisterCommands() {
    Talvik::KongZhiTai* console = Talvik::SSingleton<Talvik::KongZhiTai>::Instance();
    console->AddCommand("test", "测试", this, &NetListener::CmdTest, 0);
    console->AddCommand("reload", "重新加载lua", this, &NetListener::CmdReload, 0);
    console->AddCommand("addgm", "增加gm", this, &NetListener::CmdAddGM, 2);
    console->AddCommand("ol", "在线人数", this, &NetListener::CmdOl, 0);
    console->AddCommand("gg", "重新加载网关列表", this, &NetListener::CmdGg, 0);
    console->AddCommand("addqu", "增加区", this, &NetListener::CmdAddQu, 3);
    console->AddCommand("hequ", "合区", this, &NetListener::CmdHeQu, 2);
    console->AddCommand("setxsbz", "设置显示标志", this, &NetListener::CmdSetXsbz, 2);
    console->AddCommand("addhero", "增加英雄", this, &NetListener::CmdAddHero, 2);
    console->AddCommand("addzhuangbei", "增加装备", this, &NetListener::CmdAddZhuangBei, 3);
    console->AddCommand("addskill", "增加技能", this, &NetListener::CmdAddSkill, 2);
    console->AddCommand("usehero", "使用英雄", this, &NetListener::CmdUseHero, 3);
    console->AddCommand("addexp", "增加经验", this, &NetListener::CmdAddExp, 1);
}

void NetListener::CmdTest(std::vector<std::string>& /*words*/) {
    Done();
}

void NetListener::CmdReload(std::vector<std::string>& /*words*/) {
    // Each source is all or nothing: one that fails keeps what it had, prints why, and
    // the others still reload.
    bool reloaded = true;
    // New settings missing one the game reads would stop a handler later: the scripts'
    // new state is checked before it replaces the one in use.
    if (!Talvik::SSingleton<Talvik::LuaSys>::Instance()->Reload(
            [](Talvik::LuaSys& fresh) { return CheckSettings(&fresh, CoreSettings()); })) {
        Talvik::Printer()->Print("Lua未重新加载,保留原有设置");
        reloaded = false;
    }
    if (!Talvik::SSingleton<Talvik::ExcelManager>::Instance()->ReLoad()) {
        reloaded = false;
    }
    if (!Talvik::SSingleton<Talvik::XMLManager>::Instance()->ReLoad()) {
        reloaded = false;
    }
    // The opponents are rebuilt from whatever tables are now in use; an entry left
    // without its opponent counts as a failure of the reload.
    if (!LoadVirtualPlayers()) {
        reloaded = false;
    }
    if (!reloaded) {
        Talvik::Printer()->Print("重新加载失败,失败的部分保留原有内容");
        return;
    }
    Done();
}

void NetListener::CmdAddGM(std::vector<std::string>& words) {
    const bool added = Talvik::SSingleton<GM>::Instance()->Add(words[0].c_str(), words[1].c_str());
    Talvik::Printer()->Print(added ? "成功" : "失败");
}

void NetListener::CmdOl(std::vector<std::string>& /*words*/) {
    Talvik::Printer()->Print("在线:%d",
                             Talvik::SSingleton<PlayerManager>::Instance()->GetOnlineNum());
}

void NetListener::CmdGg(std::vector<std::string>& /*words*/) {
    // Before start-up made the gates there is no list to compare with; making them here
    // would start a server whose start-up ended early.
    if (gates_ == nullptr) {
        Talvik::Printer()->Print("网关尚未启动,无法重新加载网关列表");
        return;
    }
    gates_->Reload();
    Done();
}

void NetListener::CmdAddQu(std::vector<std::string>& words) {
    // The manager prints its own refusals.
    Talvik::SSingleton<QubiaoManager>::Instance()->AddQu(Number(words[0]), words[1],
                                                         Number(words[2]));
    Done();
}

void NetListener::CmdHeQu(std::vector<std::string>& words) {
    Talvik::SSingleton<QubiaoManager>::Instance()->HeQu(Number(words[0]), Number(words[1]));
    Done();
}

void NetListener::CmdSetXsbz(std::vector<std::string>& words) {
    Talvik::SSingleton<QubiaoManager>::Instance()->SetXianShiBiaoZhi(Number(words[0]),
                                                                     Number(words[1]));
    Done();
}

Player* NetListener::CommandPlayer(const std::vector<std::string>& words) {
    // Any player in memory will do, logged in or preloaded.
    Player* player = Talvik::SSingleton<PlayerManager>::Instance()->GetPlayer(PlayerId(words[0]));
    if (player == nullptr) {
        Talvik::Printer()->Print("此玩家未登录");
    }
    return player;
}

void NetListener::CmdAddHero(std::vector<std::string>& words) {
    Player* player = CommandPlayer(words);
    if (player == nullptr) {
        return;
    }
    // A template Hero_E lacks is printed by Add; the command itself is done.
    player->GetLogic<HeroTable>()->Add(Number(words[1]));
    Done();
}

void NetListener::CmdAddZhuangBei(std::vector<std::string>& words) {
    Player* player = CommandPlayer(words);
    if (player == nullptr) {
        return;
    }
    // Add prints its own refusal; the command is done either way.
    player->GetLogic<EquipmentTable>()->Add(Number(words[1]), Number(words[2]));
    Done();
}

void NetListener::CmdAddSkill(std::vector<std::string>& words) {
    Player* player = CommandPlayer(words);
    if (player == nullptr) {
        return;
    }
    // A template that makes no skill is printed by Add; the command itself is done.
    player->GetLogic<SkillTable>()->Add(Number(words[1]));
    Done();
}

void NetListener::CmdUseHero(std::vector<std::string>& words) {
    Player* player = CommandPlayer(words);
    if (player == nullptr) {
        return;
    }
    // The operators' tool: the position and the hero are taken as typed, unchecked.
    BaseInfo* info = player->GetLogic<BaseInfo>();
    info->SetLineupHero(Number(words[1]), Number(words[2]));
    info->SaveHero();
    Done();
}

void NetListener::CmdAddExp(std::vector<std::string>& words) {
    Player* player = CommandPlayer(words);
    if (player == nullptr) {
        return;
    }
    player->GetLogic<Level>()->AddExp(1000);
    Done();
}
