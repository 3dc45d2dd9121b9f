// Feeds an arbitrary byte stream to the HTTP request framing the way the listener's
// receives arrive: in pieces, into a buffer that keeps what was not consumed and is
// emptied when a request is posted. Every answer is checked against a plain reference
// that searches the whole buffer from scratch each time, so the framing's incremental
// search and its limits are checked too.
//
// Input: the first byte picks the piece size; in the rest, 0xFF k c stands for the byte c
// repeated k * 128 times (once for k = 0), so small inputs can reach the 8 KiB and 1 MiB
// limits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/runtime/net/http_framing.h"

namespace {

using Talvik::HttpCut;
using Talvik::HttpFrame;
using Talvik::kMaxHttpBody;
using Talvik::kMaxHttpHeader;

constexpr size_t kMaxStream = kMaxHttpBody + 3 * kMaxHttpHeader;

std::string Expand(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && out.size() < kMaxStream; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            const size_t count = data[i + 1] == 0 ? 1 : size_t{data[i + 1]} * 128;
            out.append(count, static_cast<char>(data[i + 2]));
            i += 2;
        } else {
            out += static_cast<char>(data[i]);
        }
    }
    if (out.size() > kMaxStream) {
        out.resize(kMaxStream);
    }
    return out;
}

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// The rules written out the plain way over a fresh copy of the held bytes.
HttpFrame Reference(std::string held, std::string* lowered) {
    HttpFrame frame;
    const size_t header = held.find("\r\n\r\n");
    if (header == std::string::npos) {
        frame.result =
            held.size() >= kMaxHttpHeader + 4 ? HttpCut::kHeaderTooLong : HttpCut::kNeedMore;
        return frame;
    }
    if (header > kMaxHttpHeader) {
        frame.result = HttpCut::kHeaderTooLong;
        return frame;
    }
    for (size_t i = 0; i < header; ++i) {
        if (held[i] >= 'A' && held[i] <= 'Z') {
            held[i] = static_cast<char>(held[i] + 32);
        }
    }
    *lowered = held;
    const std::string head = held.substr(0, header);
    const size_t body = header + 4;
    const size_t field = head.find("content-length: ");
    if (field != std::string::npos) {
        std::string value = head.substr(field + 16);
        value = value.substr(0, value.find('\r'));
        size_t at = 0;
        while (at < value.size() && Blank(value[at])) {
            ++at;
        }
        if (at < value.size() && value[at] == '+') {
            ++at;
        }
        std::string digits;
        while (at < value.size() && value[at] >= '0' && value[at] <= '9') {
            digits += value[at++];
        }
        while (at < value.size() && Blank(value[at])) {
            ++at;
        }
        if (digits.empty() || (at < value.size() && value[at] != '\n')) {
            frame.result = HttpCut::kBadLength;
            return frame;
        }
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        if (digits.size() > 7 || std::stoul(digits.empty() ? "0" : digits) > kMaxHttpBody) {
            frame.result = HttpCut::kBodyTooLong;
            return frame;
        }
        const size_t total = body + std::stoul(digits.empty() ? "0" : digits);
        if (held.size() >= total) {
            frame.result = HttpCut::kComplete;
            frame.length = static_cast<uint32_t>(total);
        }
        return frame;
    }
    if (head.find("chunked") != std::string::npos) {
        if (held.size() - body > kMaxHttpBody) {
            frame.result = HttpCut::kBodyTooLong;
        } else if (held.find("0\r\n", body) != std::string::npos) {
            frame.result = HttpCut::kComplete;
            frame.length = static_cast<uint32_t>(held.size());
        }
        return frame;
    }
    frame.result = HttpCut::kComplete;
    frame.length = static_cast<uint32_t>(body);
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string stream = Expand(data + 1, size - 1);
    // At most 8,192 pieces, so one input stays quick.
    const size_t piece = std::max<size_t>(1 + data[0] * 37, stream.size() / 8192 + 1);
    std::string buffer;
    uint32_t searched = 0;
    for (size_t fed = 0; fed < stream.size(); fed += piece) {
        buffer.append(stream, fed, piece);
        const bool last = fed + piece >= stream.size();
        // Checking every call of a large buffer against the plain search would be
        // quadratic: large buffers are checked when something happens, and at the end.
        // Only the header changes, and lower-casing it twice changes nothing, so the
        // reference may also read the buffer after the call.
        const bool small = buffer.size() <= 16384;
        const std::string before = small ? buffer : std::string();
        const HttpFrame frame = Talvik::FrameHttpMessage(
            buffer.data(), static_cast<uint32_t>(buffer.size()), &searched);
        if (small || frame.result != HttpCut::kNeedMore || last) {
            std::string lowered;
            const HttpFrame expected = Reference(small ? before : buffer, &lowered);
            if (frame.result != expected.result || frame.length != expected.length) {
                std::abort();
            }
            if (!lowered.empty() && buffer != lowered) {
                std::abort();  // the header lower-cased in place, nothing else touched
            }
        }
        if (frame.result == HttpCut::kComplete) {
            if (frame.length == 0 || frame.length > buffer.size() || searched != 0) {
                std::abort();
            }
            buffer.clear();
        } else if (frame.result != HttpCut::kNeedMore) {
            return 0;  // the connection closes here
        }
    }
    return 0;
}
