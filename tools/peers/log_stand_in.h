#pragma once
// The log server's stand-in: every statement (message 0) is recorded as received and
// run, translated, on the SQLite log database in arrival order. Nothing is answered.
// See SqlStandIn and StandIn.

#include "tools/peers/sql_stand_in.h"

namespace korvath_peers {

class LogStandIn : public SqlStandIn {
  public:
    LogStandIn();
    ~LogStandIn() override;

  protected:
    void OnFrame(int id, Talvik::Data& data, unsigned int link) override;
};

}  // namespace korvath_peers
