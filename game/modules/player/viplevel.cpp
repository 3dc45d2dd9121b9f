#include "game/modules/player/viplevel.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>

#include "framework/foundation/singleton.h"
#include "game/config/level_vip_e.h"
#include "game/config/level_xml.h"
#include "game/core/peers/db_interface.h"
#include "game/modules/player/player_row.h"
#include "game/modules/reward/reward.h"
#include "game/modules/saturate.h"

void Viplevel::DBRead(Talvik::Data& row) {
    viplevel_ = player_row::Int(row, "viplevel");
    money_ = player_row::Int(row, "money");
}

Talvik::Data Viplevel::GetData() {
    Talvik::Data d;
    d["viplevel"] = viplevel_;
    return d;
}

void Viplevel::AddMoney(int n) {
    const Level_Vip_E* table = Talvik::SSingleton<Level_Vip_E>::Instance();
    const int max = table->GetMax();
    // The GM may set any level: one at or past the table's end has nothing left to reach.
    if (n == 0 || viplevel_ >= max)
        return;
    // In 64 bits: a large grant must not wrap into a debt, nor a large debt into a rise.
    int64_t money = static_cast<int64_t>(money_) + n;
    while (viplevel_ < max) {
        // A gap in the table below its highest level ends the rise there.
        const st_Level_Vip_E* next = table->Get(viplevel_ + 1);
        if (next == nullptr || money < next->money)
            break;
        money -= next->money;
        ++viplevel_;

        // The list is drawn once, so the client is shown exactly what is given.
        RewardList rewards =
            Reward::ParseXml(Talvik::SSingleton<LevelVip_xml>::Instance()->Get(viplevel_));
        Talvik::Data d = GetData();
        if (!rewards.empty())
            d["reward"] = Reward::ToDataList(rewards);
        SendToClient(kViplevelUp, d);
        if (!rewards.empty()) {
            Reward::GiveAll(GetPlayer(), rewards);
            Reward::FreeAll(rewards);
        }
        if (viplevel_ == max)
            money = 0;
    }
    money_ = saturated::ToInt(money);
    Save();
}

void Viplevel::Save() {
    Talvik::SSingleton<DBInterface>::Instance()->Exec(
        "update Player set viplevel=%d,money=%d where playerid=%" PRId64, viplevel_, money_,
        GetPlayerID());
}
