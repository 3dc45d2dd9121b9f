// Feeds arbitrary bytes as one GM web request text to the decoding the web port does
// before any operation runs: the GBK check, the body after the blank line, the parse,
// the field reads, the masking of the secrets and the key comparison. Besides not
// crashing, each masked form must hold no secret of a body that parses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/tools.h"
#include "game/services/gm_request.h"

namespace {

using Talvik::Data;
using Talvik::SSerialize;

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s\ntext: %s\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The request is read up to its first NUL, as the web port hands it over.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::string_view(text.c_str()).size());
    Talvik::Tools::IsGBK(text.c_str());

    std::string_view bodyView;
    if (!gm_request::Body(text, &bodyView) || bodyView.empty()) {
        return 0;
    }
    const std::string body(bodyView);
    const std::string masked = gm_request::MaskBody(body);

    Data request;
    if (!SSerialize::FromJson(request, body.c_str())) {
        return 0;
    }
    for (const char* name : {"key", "protocol", "gmaccount", "gmpsw", "newpsw", "playerid"}) {
        const std::string value = gm_request::Text(request, name);
        if (gm_request::Int(request, name) !=
            static_cast<int>(static_cast<uint32_t>(gm_request::Int64(request, name)))) {
            Fail("the 32-bit read is not the low bits of the 64-bit one", body);
        }
        if (!value.empty() && gm_request::Int64(request, name) != 0) {
            Fail("a field read both as text and as a number", body);
        }
    }
    const std::string key = gm_request::Text(request, "key");
    if (gm_request::KeyMatches(key, "") || gm_request::KeyMatches(key, "k3y") != (key == "k3y")) {
        Fail("key comparison", body);
    }

    // The masked body, when it still parses, holds "***" for each secret text.
    Data shown;
    if (SSerialize::FromJson(shown, masked.c_str())) {
        for (const char* secret : gm_request::kSecretFields) {
            if (!gm_request::Text(request, secret).empty() &&
                gm_request::Text(shown, secret) != gm_request::kMasked) {
                Fail("a secret left in the masked body", body);
            }
        }
    }
    const Data stored = gm_request::MaskSecrets(request);
    const Data echoed = gm_request::WithoutSecrets(request);
    for (const char* secret : gm_request::kSecretFields) {
        if (stored.HaveKey(secret) && gm_request::Text(stored, secret) != gm_request::kMasked) {
            Fail("a secret left in the stored request", body);
        }
        if (echoed.HaveKey(secret)) {
            Fail("a secret echoed", body);
        }
    }
    SSerialize::ToString(stored);
    SSerialize::ToJson(echoed);
    return 0;
}
