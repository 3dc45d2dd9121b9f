#include "framework/platform/iconv_converter.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace Talvik::platform {

namespace {

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid()) iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Width of one input unit of the source encoding: wide encodings skip a whole unit.
size_t UnitSize(const char* from) {
    std::string_view f(from);
    if (f == "WCHAR_T" || f == "UTF-32LE" || f == "UTF-32" || f == "UCS-4LE") return 4;
    if (f == "UTF-16LE" || f == "UTF-16" || f == "UCS-2LE") return 2;
    return 1;
}

}  // namespace

std::string IconvConvert(std::string_view input, const char* to, const char* from,
                         std::string_view replacement, bool* ok) {
    IconvHandle cd(to, from);
    if (!cd.valid()) {
        if (ok != nullptr) *ok = false;
        return {};
    }
    if (ok != nullptr) *ok = true;
    const size_t unit = UnitSize(from);

    std::string out;
    out.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* dst = out.data();
    size_t outLeft = out.size();

    while (inLeft > 0) {
        const size_t r = iconv(cd.get(), &in, &inLeft, &dst, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL (a truncated sequence at the end): replace and go on.
        const size_t skip = std::min(unit, inLeft);
        in += skip;
        inLeft -= skip;
        if (outLeft < replacement.size()) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2 + replacement.size());
            dst = out.data() + used;
            outLeft = out.size() - used;
        }
        std::memcpy(dst, replacement.data(), replacement.size());
        dst += replacement.size();
        outLeft -= replacement.size();
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

}  // namespace Talvik::platform
