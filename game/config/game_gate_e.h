#pragma once
// The gate servers to connect to, one row per gate in worksheet order; that order numbers
// the gates. Rows are kept as they stand: no key, no merging, no checks.
// Main thread only; no lock.

#include <string>
#include <vector>

#include "framework/runtime/loaders/excel.h"

struct st_GameGate_E {
    std::string ip;  // a dotted IPv4 address, as written
    int port = 0;
};

class GameGate_E : public Talvik::Excel {
  public:
    using List = std::vector<st_GameGate_E>;

    GameGate_E();

    void Clear() override;
    // Appends one record per remaining row: "ip", then "port".
    void ReadExcel() override;

    // Whether a record has the same ip, byte for byte, and the same port.
    bool Have(st_GameGate_E gate) const;
    // The gates in worksheet order.
    const List& GetList() const { return gates_; }

  private:
    List gates_;
};
