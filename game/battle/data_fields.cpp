/*
 * Looks up a field of a Data table by scanning its entries for a text key. It then converts the
 * found value to a number, an int held to int's range, or text, and falls back to 0 or an empty
 * string.
 */
#include "game/battle/data_fields.h"

#include "game/modules/saturate.h"

namespace battle_fields {

const Talvik::Data* Find(const Talvik::Data& d, const char* key) {
    for (const Talvik::Data::Entry& entry : d.Entries()) {
        // Entries whose key is a number are skipped, so a field stored under an integer key is
        // never found by name.
        if (entry.key->IsString() && entry.key->Text() == key)
            return entry.value;
    }
    return nullptr;
}

int64_t Number(const Talvik::Data& d, const char* key) {
    const Talvik::Data* value = Find(d, key);
    return value != nullptr && value->IsNumber() ? value->ToNumber() : 0;
}

int Int(const Talvik::Data& d, const char* key) {
    return saturated::ToInt(Number(d, key));
}

std::string Text(const Talvik::Data& d, const char* key) {
    const Talvik::Data* value = Find(d, key);
    return value != nullptr && value->IsString() ? value->ToString() : std::string();
}

}  // namespace battle_fields
