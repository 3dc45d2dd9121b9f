#pragma once
// Values stored in database columns enciphered and bound to their row: the record
// {em, playerid, string|n} as Lua-style text, run through the stored-value cipher, as
// base64. Reading back checks the kind (em) and the row (playerid), so a stored text
// copied into another row or read as another kind is refused. Stored texts are outside
// data: every refusal is printed and reported to the caller, never asserted.
// Main thread only (one instance, SSingleton<EncryptSystem>).

#include <cstdint>
#include <memory>
#include <string>

#include "game/core/core_settings.h"

namespace Talvik {
class SRc4;
}

class EncryptSystem {
  public:
    // The Lua_Private setting holding the cipher key. Rows already stored were
    // enciphered under its value, so it must never change; it is never printed.
    static constexpr TextSettingName kKeySetting = "encrypt_key";
    // A stored form deciphers into at most this many bytes less one: the format's bound.
    static constexpr int kMaxPlainBytes = 500;

    // Keys the process-wide cipher (SSingleton<SRc4>) with the key setting.
    EncryptSystem();
    // A cipher of its own under the given key (tests).
    explicit EncryptSystem(const char* key);
    ~EncryptSystem();
    EncryptSystem(const EncryptSystem&) = delete;
    EncryptSystem& operator=(const EncryptSystem&) = delete;

    std::string Set_String(int em, int64_t playerid, const char* s) const;
    // The text of a stored form made with em and playerid; false (printed) when the
    // form is not base64, deciphers to 500 bytes or more, does not read as a record
    // with its text, or carries another em or playerid.
    bool Get_String(int em, int64_t playerid, const char* text, std::string& out) const;

    std::string Set_INT64(int em, int64_t playerid, int64_t n) const;
    bool Get_INT64(int em, int64_t playerid, const char* text, int64_t& out) const;

  private:
    // Base64 and decipher; false when the text is not base64 or too long.
    bool Open(const char* text, std::string& plain) const;
    // 0 when the record reads and matches, else the number of the printed error.
    int Check(int em, int64_t playerid, const char* text, const char* field, bool wantText,
              std::string& textOut, int64_t& numberOut) const;
    std::string Seal(const std::string& plain) const;

    std::unique_ptr<Talvik::SRc4> own_;
    const Talvik::SRc4* cipher_;
};
