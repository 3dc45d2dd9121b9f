#pragma once
// iconv in place of the Windows code-page converters. Each call opens its own
// descriptor, so any thread may convert at any time.

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace Talvik::platform {

// One iconv descriptor, for callers that convert many pieces of text in a row and
// should not pay for opening the conversion each time. One thread at a time.
class IconvHandle {
  public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid())
            iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// How many input bytes the invalid or unconvertible sequence at the start of `rest`
// covers (at least 1). Lets a caller skip a whole character of a multi-byte source
// encoding, so one bad character gives one replacement and never shifts the rest.
using InvalidSpan = std::size_t (*)(std::string_view rest);

// Converts text between two iconv encodings. An invalid or unconvertible input
// sequence is replaced by `replacement` (given in the target encoding) and conversion
// goes on after it: `span` bytes later when given, else one input byte later (one
// whole unit for wide input). Sets *ok to false, and returns "", when the pair of
// encodings is unknown.
std::string IconvConvert(std::string_view input, const char* to, const char* from,
                         std::string_view replacement, bool* ok = nullptr,
                         InvalidSpan span = nullptr);

// InvalidSpan for UTF-8 input: a character that is well formed but has no form in the
// target is skipped whole; an ill-formed sequence covers its maximal well-formed prefix
// (the Unicode practice), so a truncated character gives one replacement.
std::size_t Utf8SequenceSpan(std::string_view rest);

}  // namespace Talvik::platform
