#pragma once
// One ordered record of what the game sends while it lives: each reply or push to a
// client and each message for the logic database server, in the order they were made.
// Messages for the database wait in the link's backlog (the link is never up in process),
// so each push first takes the messages made before it. Main thread only.

#include <string>
#include <vector>

namespace korvath_test {

class PlayerLog {
  public:
    // Sends go to this record from now on; the backlog is emptied first.
    PlayerLog();
    // Sends go to the gates again.
    ~PlayerLog();
    PlayerLog(const PlayerLog&) = delete;
    PlayerLog& operator=(const PlayerLog&) = delete;

    // Everything recorded since the last call, in order, and the record is emptied. A send
    // to a client reads "client <fid>.<kind> <data>"; a plain statement "sql <statement>";
    // a keyed statement "key <key> <statement>"; any other database message
    // "db <id> <data>". Data is in its text form.
    std::vector<std::string> Take();

    // The lines of Take() for one client message kind, e.g. Client(12, 0, "{...}").
    static std::string Client(int fid, int kind, const std::string& data);
    static std::string Sql(const std::string& statement);
    static std::string Key(const std::string& key, const std::string& statement);

  private:
    void TakeBacklog();

    std::vector<std::string> lines_;
};

}  // namespace korvath_test
