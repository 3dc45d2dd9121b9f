/*
 * Stores values enciphered and bound to their database row. Seal enciphers a text's bytes with an
 * RC4 cipher and base64-encodes the result. Open reverses that, refusing texts that are empty, too
 * long, not base64 or that hold a zero byte once deciphered. Check parses the result as a
 * serialized record and compares its em and playerid. It returns the error number that Get_String
 * and Get_INT64 print. cipher_ points either at the process-wide SRc4 singleton or at own_.
 */
#include "game/core/gm/encrypt_system.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "framework/foundation/base64.h"
#include "framework/foundation/data.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/s_rc4.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"

namespace {

// The longest base64 text that can still decode into fewer than kMaxPlainBytes bytes:
// longer texts are refused before anything is decoded.
constexpr size_t kMaxStoredChars = (EncryptSystem::kMaxPlainBytes + 2) / 3 * 4;

}  // namespace

// The key text is handed only to SetKey and is never printed.
EncryptSystem::EncryptSystem() : cipher_(Talvik::SSingleton<Talvik::SRc4>::Instance()) {
    const std::string key = SettingText(kKeySetting);
    Talvik::SSingleton<Talvik::SRc4>::Instance()->SetKey(key.c_str());
}

// own_ is declared before cipher_, so own_.get() is already valid when cipher_ is set.
EncryptSystem::EncryptSystem(const char* key)
    : own_(std::make_unique<Talvik::SRc4>(key)), cipher_(own_.get()) {}

EncryptSystem::~EncryptSystem() = default;

std::string EncryptSystem::Seal(const std::string& plain) const {
    // The cipher works in place, so the bytes are copied out of the const input first.
    std::vector<char> bytes(plain.begin(), plain.end());
    const int len = static_cast<int>(bytes.size());
    cipher_->Encrypt(bytes.data(), len);
    return Talvik::Base64Encode(bytes.data(), len);
}

bool EncryptSystem::Open(const char* text, std::string& plain) const {
    if (text == nullptr) {
        return false;
    }
    const size_t chars = std::strlen(text);
    // kMaxStoredChars is (500 + 2) / 3 * 4 = 668 characters; a longer text is refused before any
    // decoding.
    if (chars == 0 || chars > kMaxStoredChars) {
        return false;
    }
    // The decoder zeroes as many bytes as the text has characters.
    std::vector<unsigned char> decoded(chars + 1, 0);
    const int n = Talvik::Base64Decode(text, decoded.data(), static_cast<int>(chars));
    // A decoded length of 500 bytes or more is refused, so a plain text holds at most 499 bytes.
    if (n <= 0 || n >= kMaxPlainBytes) {
        return false;
    }
    char* bytes = reinterpret_cast<char*>(decoded.data());
    cipher_->Decrypt(bytes, n);
    // The reader takes a NUL-terminated text: a zero byte inside would hide the rest.
    if (std::memchr(bytes, 0, static_cast<size_t>(n)) != nullptr) {
        return false;
    }
    plain.assign(bytes, static_cast<size_t>(n));
    return true;
}

// Returns 1 for an unreadable record or a missing or mistyped field, 2 for another em, and 3 for
// another playerid. The tests run in that order.
int EncryptSystem::Check(int em, int64_t playerid, const char* text, const char* field,
                         bool wantText, std::string& textOut, int64_t& numberOut) const {
    std::string plain;
    Talvik::Data record;
    if (!Open(text, plain) || !Talvik::SSerialize::FromString(record, plain.c_str()) ||
        !record.IsTable()) {
        return 1;
    }
    Talvik::Data& storedEm = record["em"];
    if (!storedEm.IsNumber() || storedEm.ToNumber() != em) {
        return 2;
    }
    Talvik::Data& storedId = record["playerid"];
    if (!storedId.IsNumber() || storedId.ToNumber() != playerid) {
        return 3;
    }
    // A record of the right row without its value reads as a record that does not parse.
    Talvik::Data& value = record[field];
    if (wantText ? !value.IsString() : !value.IsNumber()) {
        return 1;
    }
    if (wantText) {
        textOut = value.ToString();
    } else {
        numberOut = value.ToNumber();
    }
    return 0;
}

std::string EncryptSystem::Set_String(int em, int64_t playerid, const char* s) const {
    Talvik::Data record;
    record["em"] = em;
    record["playerid"] = playerid;
    // A null text is stored as an empty string, so Get_String later returns "" for it.
    record["string"] = s == nullptr ? "" : s;
    return Seal(Talvik::SSerialize::ToString(record));
}

bool EncryptSystem::Get_String(int em, int64_t playerid, const char* text, std::string& out) const {
    int64_t unused = 0;
    const int error = Check(em, playerid, text, "string", true, out, unused);
    if (error != 0) {
        Talvik::Printer()->Print("EncryptSystem::Get_String 错误%d,nPlayerID=%" PRId64, error,
                                 playerid);
        return false;
    }
    return true;
}

std::string EncryptSystem::Set_INT64(int em, int64_t playerid, int64_t n) const {
    Talvik::Data record;
    record["em"] = em;
    record["playerid"] = playerid;
    record["n"] = n;
    return Seal(Talvik::SSerialize::ToString(record));
}

bool EncryptSystem::Get_INT64(int em, int64_t playerid, const char* text, int64_t& out) const {
    std::string unused;
    const int error = Check(em, playerid, text, "n", false, unused, out);
    if (error != 0) {
        Talvik::Printer()->Print("EncryptSystem::Get_INT64 错误%d,nPlayerID=%" PRId64, error,
                                 playerid);
        return false;
    }
    return true;
}
