#include "game/modules/player/level.h"

#include <cinttypes>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "game/modules/player/player_row.h"

Level::Level(Player* owner) : PlayerLogic(owner) {}

void Level::DBRead(Talvik::Data& row) {
    level_ = player_row::Int(row, "level");
    exp_ = player_row::Int(row, "exp");
    levelreward_.clear();
    const std::string text = player_row::Text(row, "levelreward");
    if (text.empty())
        return;
    Talvik::Data list;
    if (!Talvik::SSerialize::FromString(list, text.c_str()) || !list.IsTable()) {
        // The rewards are lost to the client until a level brings a new one; the player
        // still loads.
        Talvik::Printer()->Print("Level::DBRead levelreward无法读取,按空处理,playerid=%" PRId64,
                                 GetPlayerID());
        return;
    }
    for (int i = 0; i < list.GetNum(); ++i)
        levelreward_.insert(list.GetValue(i)->ToInt());
}
