#pragma once
// Where an HTTP message held at the front of a buffer ends: by its Content-Length, at
// the first "0\r\n" behind the header of a chunked message, or at the end of the header
// otherwise. No socket is involved, so the rules can be tested and fuzzed alone. Both
// the back-office listener and the HTTP client job use it. Stateless; any thread on
// buffers it is given.

#include <cstdint>

namespace Talvik {

// What the web may make us hold per message: the header (everything before its blank
// line) and the body (the bytes behind the blank line).
inline constexpr uint32_t kMaxHttpHeader = 8192;
inline constexpr uint32_t kMaxHttpBody = 0x100000;

enum class HttpCut {
    kNeedMore,       // the message is not complete yet: keep the bytes, wait for more
    kComplete,       // the message is the first `length` bytes
    kHeaderTooLong,  // no blank line within the first kMaxHttpHeader + 4 bytes
    kBodyTooLong,    // a length or a chunked body above kMaxHttpBody
    kBadLength,      // a Content-Length that is negative or not a number
};

struct HttpFrame {
    HttpCut result = HttpCut::kNeedMore;
    // kComplete: header, blank line and body for the content-length and header-only
    // rules (bytes behind them are not part of it); every byte held for a chunked one.
    uint32_t length = 0;
};

// Looks at buffer[0, held). Once the header's end is there, every byte of the header
// from 'A' to 'Z' is lower-cased in place, so the message handed on has a lower-case
// request line and header. *searched carries, between calls on one growing message, how
// far the search for a chunked body's end has gone (0 for a new message; it is set back
// to 0 when the message completes), so a body arriving in many pieces is searched once.
HttpFrame FrameHttpMessage(char* buffer, uint32_t held, uint32_t* searched);

// The text of a refusal, for the printed line: "" for kNeedMore and kComplete.
const char* HttpCutText(HttpCut cut);

}  // namespace Talvik
