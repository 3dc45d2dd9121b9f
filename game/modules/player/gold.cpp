#include "game/modules/player/gold.h"

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "game/modules/player/player_row.h"

namespace {

int Setting(const char* name) {
    return Talvik::SSingleton<Talvik::LuaSys>::Instance()->GetGlobal(name).ToInt();
}

}  // namespace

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
