/*
 * Stores and levels a player's item. Create inserts its row, DBRead rebuilds it from a loaded row,
 * and Save updates every changeable column under a key made from the owner and the id. Each setter
 * and each level gained saves at once. LevelUp also pushes the new level to the client through the
 * owning table. AddExp spends exp on levels until the next level costs more than is held.
 */
#include "game/modules/equipment/equipment_hero.h"

#include <cinttypes>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/singleton.h"
#include "game/core/peers/db_interface.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/player/player_row.h"
#include "game/modules/saturate.h"

namespace {

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

}  // namespace

// The base form plus the id, which the client uses to name the item.
Talvik::Data HeroEquipment::ToData() {
    Talvik::Data d = Equipment::ToData();
    d["id"] = id;
    return d;
}

void HeroEquipment::LevelUp() {
    // Checked here so that the push and the save follow only a real rise.
    if (!CanLevelUp())
        return;
    Equipment::LevelUp();
    Talvik::Data push;
    push["id"] = id;
    push["level"] = level;
    // One push for each level, so a rise of several levels sends several pushes.
    owner_->SendToClient(EquipmentTable::kLevelPush, push);
    Save();
}

void HeroEquipment::Create(int newId, int newType, int newTempid) {
    // Init comes first and sets type, tempid and the maps. The insert writes no value or forging
    // columns; the first Save writes them.
    Init(newType, newTempid);
    id = newId;
    Db()->Exec(
        "insert into EquipmentTable(playerid,id,type,tempid,level,exp,rank,attribute,attributeup) "
        "values(%" PRId64 ",%d,%d,%d,%d,%d,%d,%s,%s)",
        owner_->GetPlayerID(), id, type, tempid, level, exp, rank,
        Talvik::QuoteSql(FormatAttribute(attribute)).c_str(),
        Talvik::QuoteSql(FormatAttribute(attributeup)).c_str());
}

// The scalar columns are read without checks, and only the attribute texts can fail. The first bad
// column stops the read, and the columns before it keep what was read.
bool HeroEquipment::DBRead(const Talvik::Data& row, const char** badColumn) {
    type = player_row::Int(row, "type");
    id = player_row::Int(row, "id");
    tempid = player_row::Int(row, "tempid");
    level = player_row::Int(row, "level");
    exp = player_row::Int(row, "exp");
    rank = player_row::Int(row, "rank");
    value = player_row::Number(row, "value");
    forginglevel = player_row::Int(row, "forginglevel");
    forgingexp = player_row::Int(row, "forgingexp");
    struct Column {
        const char* name;
        AttributeMap* map;
    };
    const Column columns[] = {
        {"attribute", &attribute}, {"attributeup", &attributeup}, {"forging", &forging}};
    for (const Column& column : columns) {
        if (!ParseAttribute(*column.map, player_row::Text(row, column.name))) {
            Talvik::Printer()->Print("HeroEquipment::DBRead %s错误,id=%d", column.name, id);
            *badColumn = column.name;
            return false;
        }
    }
    return true;
}

void HeroEquipment::Save() {
    // Delete passes this same key to DelKey to drop a pending save.
    const std::string key = owner_->MakeKey(id);
    Db()->ExecKey(key.c_str(), 0,
                  "update EquipmentTable set level=%d,exp=%d,rank=%d,value=%" PRId64
                  ",attribute=%s,attributeup=%s,forging=%s,forginglevel=%d,forgingexp=%d "
                  "where playerid=%" PRId64 " and id=%d",
                  level, exp, rank, value, Talvik::QuoteSql(FormatAttribute(attribute)).c_str(),
                  Talvik::QuoteSql(FormatAttribute(attributeup)).c_str(),
                  Talvik::QuoteSql(FormatAttribute(forging)).c_str(), forginglevel, forgingexp,
                  owner_->GetPlayerID(), id);
}

void HeroEquipment::AddExp(int n) {
    // An item stopped by a level its table skips still gathers exp.
    if (n == 0 || level >= GetMaxLevel(type))
        return;
    exp = saturated::Add(exp, n);
    // For example, at level 3 with exp 0 and n 50: level 4 needs 30, so the item rises with 20
    // left, and if level 5 needs 40 the loop stops. CanLevelUp ends the loop at the top or at a
    // missing row.
    while (CanLevelUp()) {
        const int need = GetLevelExp(type, level + 1, rank);
        if (exp < need)
            break;
        // exp is at least need here, so it stays non-negative.
        exp -= need;
        // LevelUp saves and pushes on its own; AddExp then saves once more at the end.
        LevelUp();
    }
    if (level >= GetMaxLevel(type))
        exp = 0;
    Save();
}

void HeroEquipment::SetRank(int newRank) {
    rank = newRank;
    Save();
}

void HeroEquipment::SetValue(int64_t newValue) {
    value = newValue;
    Save();
}

void HeroEquipment::SetAttribute(emAttribute attributeId, int64_t amount) {
    // Any amount is stored, 0 included; the growth is left as it is.
    attribute[attributeId] = amount;
    Save();
}

void HeroEquipment::SetAttributeup(emAttribute attributeId, int64_t amount) {
    attributeup[attributeId] = amount;
    Save();
}

void HeroEquipment::RemoveAttribute(emAttribute attributeId) {
    attribute.erase(attributeId);
    attributeup.erase(attributeId);
    Save();
}
