#include "game/modules/player/at.h"

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "game/modules/player/player_row.h"

AT::AT(Player* owner)
    : PlayerLogic(owner),
      at_(Talvik::SSingleton<Talvik::LuaSys>::Instance()->GetGlobal("def_at_max").ToInt()) {}

void AT::DBRead(Talvik::Data& row) {
    at_ = player_row::Int(row, "at");
    attime_ = player_row::Number(row, "attime");
}
