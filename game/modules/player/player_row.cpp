#include "game/modules/player/player_row.h"

namespace player_row {

namespace {

const Talvik::Data* Find(const Talvik::Data& row, const char* column) {
    if (!row.IsTable() || !row.HaveKey(column))
        return nullptr;
    // The index operator only creates keys that are missing, and this one is present.
    return &const_cast<Talvik::Data&>(row)[column];
}

}  // namespace

int64_t Number(const Talvik::Data& row, const char* column) {
    const Talvik::Data* value = Find(row, column);
    return value != nullptr && value->IsNumber() ? value->ToNumber() : 0;
}

int Int(const Talvik::Data& row, const char* column) {
    return static_cast<int>(Number(row, column));
}

std::string Text(const Talvik::Data& row, const char* column) {
    const Talvik::Data* value = Find(row, column);
    return value != nullptr && value->IsString() ? value->ToString() : std::string();
}

}  // namespace player_row
