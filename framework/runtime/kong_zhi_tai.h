#pragma once
// The operator's console. Any thread may print through it; the screen writer keeps
// whole lines under the console lock and the prompt last.

#include "framework/foundation/console_writer.h"

namespace Talvik {

class KongZhiTai {
  public:
    KongZhiTai() = default;
    KongZhiTai(const KongZhiTai&) = delete;
    KongZhiTai& operator=(const KongZhiTai&) = delete;

    // Prints one line, the text taken as it stands; null prints nothing.
    void Print(const char* text) { writer_.Print(text); }
    // Formats (at most 5,242,880 bytes) and prints; a null format prints nothing.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetTitle(const char* title) { writer_.SetTitle(title); }

    ConsoleWriter& Writer() { return writer_; }

  private:
    ConsoleWriter writer_;
};

}  // namespace Talvik
