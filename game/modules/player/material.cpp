#include "game/modules/player/material.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>

#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/material_e.h"
#include "game/core/peers/db_interface.h"
#include "game/modules/player/player_row.h"

namespace {

const Material_E* Table() {
    return Talvik::SSingleton<Material_E>::Instance();
}

// A request's number; 0 when the key is missing or holds no number.
int64_t RequestNumber(Talvik::Data& d, const char* key) {
    return d.IsTable() && d.HaveKey(key) && d[key].IsNumber() ? d[key].ToNumber() : 0;
}

}  // namespace

void Material::DBRead(Talvik::Data& row) {
    material_.clear();
    // A text that does not read back fails the load: read as no material, the next
    // change would save the empty map over the player's stock.
    if (!player_row::IntMap(player_row::Text(row, "material"), &material_))
        FailLoad("Player", GetPlayerID(), "material");
}

void Material::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetMaterialList:
            C_QZ_GET_MATERIAL_LIST(d);
            break;
        case kGetMaterial:
            C_QZ_GET_MATERIAL(d);
            break;
        default:
            break;
    }
}

bool Material::AddMaterial(int tempid, int num) {
    if (Table()->Get(tempid) == nullptr)
        return false;
    if (num == 0)
        return true;
    const auto found = material_.find(tempid);
    const int64_t current = found != material_.end() ? found->second : 0;
    // In 64 bits and held to the int range: a sum past INT_MAX wrapping negative would
    // delete the player's whole stock.
    const int64_t count = std::clamp<int64_t>(current + num, INT_MIN, INT_MAX);
    if (count <= 0) {
        material_.erase(tempid);
    } else {
        material_[tempid] = static_cast<int>(count);
    }
    Save();
    return true;
}

int Material::GetMaterial(int tempid) const {
    const auto found = material_.find(tempid);
    return found != material_.end() ? found->second : 0;
}

void Material::Save() {
    std::string text;
    if (!material_.empty()) {
        Talvik::Data map;
        for (const auto& [tempid, count] : material_)
            map[tempid] = count;
        text = Talvik::SSerialize::ToString(map);
    }
    Talvik::SSingleton<DBInterface>::Instance()->ExecKey(
        MakeKey(0).c_str(), 0, "update Player set material=%s where playerid=%" PRId64,
        Talvik::QuoteSql(text).c_str(), GetPlayerID());
}

void Material::C_QZ_GET_MATERIAL_LIST(Talvik::Data& d) {
    const int64_t type = RequestNumber(d, "type");
    Talvik::Data list;
    for (const auto& [tempid, count] : material_) {
        const st_Material_E* record = Table()->Get(tempid);
        if (record != nullptr && record->type == type)
            list[tempid] = count;
    }
    if (list.GetNum() > 0)
        d["list"] = list;
    SendToClient(kGetMaterialListReply, d);
}

void Material::C_QZ_GET_MATERIAL(Talvik::Data& d) {
    const int64_t tempid = RequestNumber(d, "tempid");
    d["num"] = tempid >= INT_MIN && tempid <= INT_MAX ? GetMaterial(static_cast<int>(tempid)) : 0;
    SendToClient(kGetMaterialReply, d);
}
