/*
 * Reads the stat columns that heroes and monsters share from whichever table row the caller is on.
 */
#include "game/config/template_stats.h"

#include "framework/runtime/loaders/excel.h"

// Called from ReadRecord after the table's own fields. It reads the row the load loop is on and
// never moves the cursor, so the caller's Next stays in charge.
void ReadTemplateStats(Talvik::Excel* table, st_TemplateStats* stats) {
    stats->hp = table->ToNumber<int>("hp");
    stats->attack = table->ToNumber<int>("attack");
    stats->defend = table->ToNumber<int>("defend");
    stats->magic = table->ToNumber<int>("magic");
    stats->crit = table->ToNumber<int>("crit");
    stats->holdcrit = table->ToNumber<int>("holdcrit");
    stats->miss = table->ToNumber<int>("miss");
    stats->hit = table->ToNumber<int>("hit");
    stats->shield = table->ToNumber<int>("shield");
    stats->brokenshield = table->ToNumber<int>("brokenshield");
    // The four growth columns are read after the ten base ones, in the order the struct declares
    // them.
    stats->hpup = table->ToNumber<int>("hpup");
    stats->attackup = table->ToNumber<int>("attackup");
    stats->defendup = table->ToNumber<int>("defendup");
    stats->magicup = table->ToNumber<int>("magicup");
}
