/*
 * Finds a column in a row table and reads it as a number, as text or as a stored map of ints. The
 * plain readers fall back to 0 or empty text. IntMap instead reports a text it cannot read, so the
 * caller can fail the load.
 */
#include "game/modules/player/player_row.h"

#include <climits>
#include <utility>

#include "framework/foundation/serialize.h"

namespace player_row {

namespace {

const Talvik::Data* Find(const Talvik::Data& row, const char* column) {
    if (!row.IsTable() || !row.HaveKey(column))
        return nullptr;
    // The index operator only creates keys that are missing, and this one is present.
    return &const_cast<Talvik::Data&>(row)[column];
}

bool IsInt(const Talvik::Data* value) {
    // A number past the int range is refused rather than narrowed, so 2147483648 fails.
    return value != nullptr && value->IsNumber() && value->ToNumber() >= INT_MIN &&
           value->ToNumber() <= INT_MAX;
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

bool IntMap(const std::string& text, std::map<int, int>* out) {
    // The empty text is the empty map, which is what a player with none is saved as.
    if (text.empty()) {
        out->clear();
        return true;
    }
    Talvik::Data stored;
    if (!Talvik::SSerialize::FromString(stored, text.c_str()) || !stored.IsTable())
        return false;
    // This map is filled apart from out, so a bad entry found midway leaves out as it was.
    std::map<int, int> read;
    for (int i = 0; i < stored.GetNum(); ++i) {
        if (!IsInt(stored.GetKey(i)) || !IsInt(stored.GetValue(i)))
            return false;
        read[stored.GetKey(i)->ToInt()] = stored.GetValue(i)->ToInt();
    }
    *out = std::move(read);
    return true;
}

}  // namespace player_row
