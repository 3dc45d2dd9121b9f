#pragma once
// Reading the back office's requests, which come from outside and may hold anything: the
// body of the request text, its fields read by kind, the comparison of the shared key,
// and the masking of the secrets it carries before any of it is logged, stored or
// echoed. Any thread; no state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/foundation/data.h"

namespace gm_request {

// The fields whose values are secrets: the shared key, a GM password, a new password.
inline constexpr const char* kSecretFields[] = {"key", "gmpsw", "newpsw"};
// What a secret is shown as.
inline constexpr const char* kMasked = "***";

// The text after the first blank line ("\r\n\r\n"); false when there is none.
bool Body(std::string_view request, std::string_view* body);

// A text field: its text, or the empty text when missing or not text.
std::string Text(const Talvik::Data& request, const char* name);
// A number field: its 64-bit value, or 0 when missing or not a number.
int64_t Int64(const Talvik::Data& request, const char* name);
// A number field's low 32 bits, or 0 when missing or not a number.
int Int(const Talvik::Data& request, const char* name);

// The body's text with the value after each quoted secret name and its ':' replaced by
// "***", whether the body parses or not (a quoted value up to its closing quote, or a
// number).
std::string MaskBody(std::string_view body);
// How much of a body a log line shows before the key has matched: a caller without the
// key must not be able to fill the disk through the log.
inline constexpr size_t kExcerptBytes = 1024;

// A masked body as a line shows it before the key has matched: whole when it takes at
// most kExcerptBytes; otherwise its first kExcerptBytes (one less where the last would
// split a double-byte character), then "...(已截断,共N字节)" with the length in bytes of
// the body as it came.
std::string Excerpt(std::string_view masked, size_t bodyLength);

// A copy of the request whose secret fields, at every depth, hold "***".
Talvik::Data MaskSecrets(const Talvik::Data& request);
// A copy of the request without its top-level secret fields.
Talvik::Data WithoutSecrets(const Talvik::Data& request);

// The given key equals the expected one, compared in a time that depends only on their
// lengths, not on where they first differ. An empty expected key matches nothing.
bool KeyMatches(std::string_view given, std::string_view expected);

}  // namespace gm_request
