/*
 * Merges two streams into one list of lines. Client sends arrive through the gate manager's test
 * sink, and database messages collect in the database interface's backlog. Each client send first
 * moves the backlog into the list, so statements made before that send come before it; Take does
 * the same with whatever is left.
 */
#include "support/player_log.h"

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/core/gate/game_gate_manager.h"
#include "game/core/peers/db_interface.h"

namespace korvath_test {

namespace {

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

GameGateManager* Gates() {
    return Talvik::SSingleton<GameGateManager>::Instance();
}

std::string Text(const Talvik::Data* d) {
    return d == nullptr ? "nil" : Talvik::SSerialize::ToString(*d);
}

}  // namespace

PlayerLog::PlayerLog() {
    // Messages queued before this record existed are dropped, so they never show up in the first
    // Take.
    Db()->Backlog().TakeAll();
    Gates()->SetSendSinkForTest(
        [this](unsigned /*key*/, int fid, int protocol, const Talvik::Data* d) {
            TakeBacklog();
            lines_.push_back(Client(fid, protocol, Text(d)));
        });
}

PlayerLog::~PlayerLog() {
    Gates()->SetSendSinkForTest(nullptr);
}

std::vector<std::string> PlayerLog::Take() {
    TakeBacklog();
    std::vector<std::string> out;
    // The swap hands the lines out and leaves the record empty for the next call.
    out.swap(lines_);
    return out;
}

std::string PlayerLog::Client(int fid, int kind, const std::string& data) {
    return "client " + std::to_string(fid) + "." + std::to_string(kind) + " " + data;
}

std::string PlayerLog::Sql(const std::string& statement) {
    return "sql " + statement;
}

std::string PlayerLog::Key(const std::string& key, const std::string& statement) {
    return "key " + key + " " + statement;
}

void PlayerLog::TakeBacklog() {
    for (const StatementBacklog::Entry& entry : Db()->Backlog().TakeAll()) {
        Talvik::Data message;
        if (!Talvik::SSerialize::FromBinary(message, entry.payload.data(),
                                            static_cast<unsigned int>(entry.payload.size()))) {
            lines_.push_back("db " + std::to_string(entry.id) + " <undecodable>");
            continue;
        }
        if (entry.id == DBInterface::QZ_DB_SQL) {
            // Plain statements carry their text under "sql"; keyed ones also carry "key".
            lines_.push_back(Sql(message["sql"].ToString()));
        } else if (entry.id == DBInterface::QZ_DB_SQL_KEY) {
            lines_.push_back(Key(message["key"].ToString(), message["sql"].ToString()));
        } else {
            lines_.push_back("db " + std::to_string(entry.id) + " " + Text(&message));
        }
    }
}

}  // namespace korvath_test
