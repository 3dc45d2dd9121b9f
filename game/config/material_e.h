#pragma once
// Every material the game knows (fragments, books, stones and other countable items a
// player holds), keyed by template id, with its name and category (1 to 10).
// Main thread only; no lock.

#include <string>

#include "game/config/keyed_excel.h"

struct st_Material_E {
    std::string name;
    int type = 0;
};

// Keyed by "tempid". A row whose type lies outside 1 to 10 fails the load.
class Material_E : public KeyedExcel<st_Material_E> {
  public:
    static constexpr int kMinType = 1;
    static constexpr int kMaxType = 10;

    Material_E();

  protected:
    void ReadRecord(st_Material_E* record) override;
};
