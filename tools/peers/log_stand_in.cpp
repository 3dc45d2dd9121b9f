/*
 * Stands in for the log server: frame 0's "sql" text goes to Receive with kind 0 and no key, and
 * any other frame is printed as dropped.
 */
#include "tools/peers/log_stand_in.h"

#include "framework/foundation/print_sys.h"

namespace korvath_peers {

LogStandIn::LogStandIn() : SqlStandIn("LogServer") {
    Attach(std::make_unique<Talvik::Server>(Net(), Pool(), Queue()));
}

LogStandIn::~LogStandIn() {
    Stop();
}

void LogStandIn::OnFrame(int id, Talvik::Data& data, unsigned int /*link*/) {
    if (id != 0) {
        Talvik::Printer()->Print("%s: frame %d dropped", Name().c_str(), id);
        return;
    }
    Receive(0, "", data["sql"].ToString());
}

}  // namespace korvath_peers
