#include "game/services/gm_request.h"

#include <cctype>
#include <cstdio>

namespace gm_request {

namespace {

bool IsSecretName(std::string_view name) {
    for (const char* secret : kSecretFields) {
        if (name == secret) {
            return true;
        }
    }
    return false;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The field's value, or null; the request is not changed.
const Talvik::Data* Find(const Talvik::Data& request, const char* name) {
    if (!request.IsTable() || !request.HaveKey(name)) {
        return nullptr;
    }
    // Indexing an existing key does not change the table.
    return &const_cast<Talvik::Data&>(request)[name];
}

}  // namespace

bool Body(std::string_view request, std::string_view* body) {
    const size_t blank = request.find("\r\n\r\n");
    if (blank == std::string_view::npos) {
        return false;
    }
    *body = request.substr(blank + 4);
    return true;
}

std::string Text(const Talvik::Data& request, const char* name) {
    const Talvik::Data* value = Find(request, name);
    return value != nullptr && value->IsString() ? value->ToString() : std::string();
}

int64_t Int64(const Talvik::Data& request, const char* name) {
    const Talvik::Data* value = Find(request, name);
    return value != nullptr && value->IsNumber() ? value->ToNumber() : 0;
}

int Int(const Talvik::Data& request, const char* name) {
    const Talvik::Data* value = Find(request, name);
    return value != nullptr && value->IsNumber() ? value->ToInt() : 0;
}

std::string MaskBody(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    size_t i = 0;
    while (i < body.size()) {
        if (body[i] != '"') {
            out += body[i++];
            continue;
        }
        // A quoted text runs to the next quote: the texts carry no escapes.
        const size_t close = body.find('"', i + 1);
        if (close == std::string_view::npos) {
            out.append(body.substr(i));
            break;
        }
        const std::string_view name = body.substr(i + 1, close - i - 1);
        out.append(body.substr(i, close + 1 - i));
        i = close + 1;
        if (!IsSecretName(name)) {
            continue;
        }
        size_t p = i;
        while (p < body.size() && IsBlank(body[p])) {
            ++p;
        }
        if (p >= body.size() || body[p] != ':') {
            continue;
        }
        ++p;
        while (p < body.size() && IsBlank(body[p])) {
            ++p;
        }
        out.append(body.substr(i, p - i));
        if (p < body.size() && body[p] == '"') {
            const size_t end = body.find('"', p + 1);
            out.append("\"***\"");
            i = end == std::string_view::npos ? body.size() : end + 1;
        } else {
            // A number, as the parser reads one; a table is left for the scan, which
            // masks the secrets inside it, and no quote is ever skipped unpaired.
            size_t end = p;
            while (end < body.size() && (std::isdigit(static_cast<unsigned char>(body[end])) ||
                                         body[end] == '.' || body[end] == '-')) {
                ++end;
            }
            if (end > p) {
                out.append(kMasked);
            }
            i = end;
        }
    }
    return out;
}

std::string Excerpt(std::string_view masked, size_t bodyLength) {
    if (masked.size() <= kExcerptBytes) {
        return std::string(masked);
    }
    // The text is GBK: a byte from 0x80 up leads a two-byte character.
    size_t end = 0;
    while (end < kExcerptBytes) {
        const size_t width = static_cast<unsigned char>(masked[end]) >= 0x80 ? 2 : 1;
        if (end + width > kExcerptBytes) {
            break;
        }
        end += width;
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "...(已截断,共%zu字节)", bodyLength);
    return std::string(masked.substr(0, end)) + tail;
}

Talvik::Data MaskSecrets(const Talvik::Data& request) {
    Talvik::Data out = request;
    if (!out.IsTable()) {
        return out;
    }
    for (int i = 0; i < out.GetNum(); ++i) {
        Talvik::Data* key = out.GetKey(i);
        Talvik::Data* value = out.GetValue(i);
        if (key->IsString() && IsSecretName(key->Text())) {
            *value = kMasked;
        } else if (value->IsTable()) {
            *value = MaskSecrets(*value);
        }
    }
    return out;
}

Talvik::Data WithoutSecrets(const Talvik::Data& request) {
    Talvik::Data out;
    out.SetType(Talvik::DATA_TABLE);
    for (int i = 0; i < request.GetNum(); ++i) {
        const Talvik::Data* key = request.GetKey(i);
        if (key->IsString() && IsSecretName(key->Text())) {
            continue;
        }
        out[*key] = *request.GetValue(i);
    }
    return out;
}

bool KeyMatches(std::string_view given, std::string_view expected) {
    if (expected.empty()) {
        return false;
    }
    // Every byte of the given key is looked at, against the expected key repeated, so
    // the time does not tell how much of it was right.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
    }
    return difference == 0;
}

}  // namespace gm_request
