#include "game/core/gm/text_check.h"

#include <cstdint>
#include <cstring>

#include "framework/foundation/tools.h"
#include "game/core/core_settings.h"

namespace {

// The settings are read as unsigned numbers; the start-up check keeps them at 0 or more.
uint64_t Bound(NumberSettingName name) {
    return static_cast<uint64_t>(SettingNumber(name));
}

int CheckLength(const char* text, NumberSettingName minName, NumberSettingName maxName) {
    const uint64_t length = std::strlen(text);
    if (length < Bound(minName)) {
        return 1;
    }
    if (length > Bound(maxName)) {
        return 2;
    }
    return 0;
}

}  // namespace

int CheckAccount(const char* text) {
    if (text == nullptr) {
        return 3;
    }
    if (const int code = CheckLength(text, "def_accountminlength", "def_accountmaxlength")) {
        return code;
    }
    return Talvik::Tools::Char_Number(text) ? 0 : 3;
}

int CheckPsw(const char* text) {
    if (text == nullptr) {
        return 3;
    }
    if (const int code = CheckLength(text, "def_pswminlength", "def_pswmaxlength")) {
        return code;
    }
    return Talvik::Tools::Char_Number(text) ? 0 : 3;
}

int CheckName(const char* text) {
    if (text == nullptr) {
        return 3;
    }
    if (const int code = CheckLength(text, "def_nameminlength", "def_namemaxlength")) {
        return code;
    }
    // '"' is a single byte in GBK (never a trail byte), so a byte search finds it.
    if (!Talvik::Tools::IsGBK(text) || std::strchr(text, '"') != nullptr) {
        return 3;
    }
    // Control bytes (a line break among them) are never trail bytes either: a name
    // shows on one line and never breaks a script of saved statements into pieces.
    for (const char* c = text; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20) {
            return 3;
        }
    }
    return 0;
}

std::string GetPswCheckText(int code) {
    switch (code) {
        case 0:
            return "密码有效";
        case 1:
            return "密码太短";
        case 2:
            return "密码太长";
        case 3:
            return "密码含有非法字符";
        default:
            return "其他错误";
    }
}
