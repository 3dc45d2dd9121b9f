/*
 * Fills the table map once, keyed by module number, so the loaded rows match the table logics that
 * read them.
 */
#include "game/core/registry/select_player.h"

#include "game/core/logic/em_logic.h"

SelectPlayer::SelectPlayer() {
    tables_[static_cast<int>(emLogic_HeroTable)] = "HeroTable";
    tables_[static_cast<int>(emLogic_EquipmentTable)] = "EquipmentTable";
    tables_[static_cast<int>(emLogic_SkillTable)] = "SkillTable";
    tables_[static_cast<int>(emLogic_Mail)] = "Mail";
}
