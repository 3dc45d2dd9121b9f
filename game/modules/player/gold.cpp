/*
 * Holds the three balances. Construction seeds them from settings, and DBRead then replaces them
 * with the row's values. Each Add method clamps the sum, issues BaseInfo's common row save, and
 * then pushes only the balance that changed, so the save is always issued before the client hears
 * of the new amount.
 */
#include "game/modules/player/gold.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "game/core/core_settings.h"
#include "game/core/player/player.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/player_row.h"
#include "game/modules/saturate.h"

namespace {

int Setting(NumberSettingName name) {
    return SettingInt(name);
}

}  // namespace

// These setting values last only until DBRead replaces them with the row's columns.
Gold::Gold(Player* owner)
    : PlayerLogic(owner),
      gold_(Setting("def_active_gold")),
      silver_(Setting("def_active_silver")),
      bindgold_(Setting("def_active_bindgold")) {}

void Gold::DBRead(Talvik::Data& row) {
    gold_ = player_row::Int(row, "gold");
    silver_ = player_row::Int(row, "silver");
    bindgold_ = player_row::Int(row, "bindgold");
}

Talvik::Data Gold::GetData() {
    Talvik::Data d;
    d["gold"] = gold_;
    d["silver"] = silver_;
    d["bindgold"] = bindgold_;
    return d;
}

void Gold::AddGold(int n) {
    gold_ = saturated::Add(gold_, n);
    Save();
    Push(kGoldChanged, "gold", gold_);
}

void Gold::AddSilver(int n) {
    silver_ = saturated::Add(silver_, n);
    Save();
    Push(kSilverChanged, "silver", silver_);
}

void Gold::AddBindgold(int n) {
    bindgold_ = saturated::Add(bindgold_, n);
    Save();
    Push(kBindgoldChanged, "bindgold", bindgold_);
}

// Gold writes no column itself; it routes the write through BaseInfo, the module that owns the
// shared Player-row save.
void Gold::Save() {
    GetPlayer()->GetLogic<BaseInfo>()->Save();
}

// Each push carries one key, so the client updates one balance per message.
void Gold::Push(int protocol, const char* key, int value) {
    Talvik::Data d;
    d[key] = value;
    SendToClient(protocol, d);
}
