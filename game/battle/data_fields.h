#pragma once
// Reading the fields of a stored skill row or of a buff's Data form: a table keyed by
// field name. Stateless; any thread.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"

namespace battle_fields {

// The value under the text key, or null when d is no table or lacks the key.
const Talvik::Data* Find(const Talvik::Data& d, const char* key);
// The field as a number; 0 when absent or not a number.
int64_t Number(const Talvik::Data& d, const char* key);
// The same, held to int's range (never its low 32 bits).
int Int(const Talvik::Data& d, const char* key);
// The field as text; empty when absent or not text.
std::string Text(const Talvik::Data& d, const char* key);

}  // namespace battle_fields
