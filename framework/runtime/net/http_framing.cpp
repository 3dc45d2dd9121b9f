#include "framework/runtime/net/http_framing.h"

#include <string.h>

namespace Talvik {

namespace {

constexpr char kHeaderEnd[] = "\r\n\r\n";
constexpr uint32_t kHeaderEndSize = 4;
constexpr char kLengthField[] = "content-length: ";
constexpr char kChunked[] = "chunked";
constexpr char kLastChunk[] = "0\r\n";
constexpr uint32_t kLastChunkSize = 3;

const char* Find(const char* from, uint32_t size, const char* what) {
    return static_cast<const char*>(memmem(from, size, what, strlen(what)));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value behind "content-length: ", up to the line's end (or the header's): blanks,
// decimal digits, blanks. A sign other than '+', no digit, or anything else behind the
// digits refuses it; a value above the body limit is refused without ever overflowing.
HttpCut ReadLength(const char* text, const char* end, uint64_t* value) {
    while (text < end && IsBlank(*text)) {
        ++text;
    }
    if (text < end && *text == '+') {
        ++text;
    }
    const char* digits = text;
    uint64_t number = 0;
    bool tooLong = false;
    while (text < end && *text >= '0' && *text <= '9') {
        number = number * 10 + static_cast<uint64_t>(*text - '0');
        tooLong = tooLong || number > kMaxHttpBody;
        if (tooLong) {
            number = kMaxHttpBody + 1;  // stays small: the sum below cannot wrap either
        }
        ++text;
    }
    while (text < end && IsBlank(*text)) {
        ++text;
    }
    const bool lineEnds = text == end || *text == '\r' || *text == '\n';
    if (text == digits || !lineEnds) {
        return HttpCut::kBadLength;
    }
    *value = number;
    return tooLong ? HttpCut::kBodyTooLong : HttpCut::kComplete;
}

}  // namespace

HttpFrame FrameHttpMessage(char* buffer, uint32_t held, uint32_t* searched) {
    HttpFrame frame;
    // A header end that starts at kMaxHttpHeader at the latest lies within this window.
    const uint32_t window =
        held < kMaxHttpHeader + kHeaderEndSize ? held : kMaxHttpHeader + kHeaderEndSize;
    const char* headerEnd = Find(buffer, window, kHeaderEnd);
    if (headerEnd == nullptr) {
        frame.result =
            held >= kMaxHttpHeader + kHeaderEndSize ? HttpCut::kHeaderTooLong : HttpCut::kNeedMore;
        return frame;
    }
    const uint32_t header = static_cast<uint32_t>(headerEnd - buffer);
    for (uint32_t i = 0; i < header; ++i) {
        if (buffer[i] >= 'A' && buffer[i] <= 'Z') {
            buffer[i] = static_cast<char>(buffer[i] - 'A' + 'a');
        }
    }
    const uint32_t body = header + kHeaderEndSize;

    if (const char* field = Find(buffer, header, kLengthField)) {
        const char* text = field + strlen(kLengthField);
        const char* line = static_cast<const char*>(memchr(text, '\r', buffer + header - text));
        uint64_t value = 0;
        const HttpCut read = ReadLength(text, line == nullptr ? buffer + header : line, &value);
        if (read != HttpCut::kComplete) {
            frame.result = read;
            return frame;
        }
        // In 64 bits: header and value are small here, but nothing is left to chance.
        const uint64_t total = uint64_t{body} + value;
        if (held >= total) {
            frame.result = HttpCut::kComplete;
            frame.length = static_cast<uint32_t>(total);
            *searched = 0;
        }
        return frame;
    }

    if (Find(buffer, header, kChunked) != nullptr) {
        if (held - body > kMaxHttpBody) {
            frame.result = HttpCut::kBodyTooLong;
            return frame;
        }
        // A last chunk that straddles the bytes searched before starts at most two
        // bytes before their end.
        uint32_t from = *searched >= kLastChunkSize - 1 ? *searched - (kLastChunkSize - 1) : 0;
        if (from < body) {
            from = body;
        }
        if (from < held && Find(buffer + from, held - from, kLastChunk) != nullptr) {
            frame.result = HttpCut::kComplete;
            frame.length = held;
            *searched = 0;
        } else {
            *searched = held;
        }
        return frame;
    }

    frame.result = HttpCut::kComplete;
    frame.length = body;
    *searched = 0;
    return frame;
}

const char* HttpCutText(HttpCut cut) {
    switch (cut) {
        case HttpCut::kHeaderTooLong:
            return "头部超过8192字节";
        case HttpCut::kBodyTooLong:
            return "正文超过1048576字节";
        case HttpCut::kBadLength:
            return "Content-Length不是有效长度";
        default:
            return "";
    }
}

}  // namespace Talvik
