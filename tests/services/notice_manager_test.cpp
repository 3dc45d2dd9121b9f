/*
 * Checks the notice store: inserting per zone under a limit read from def_notice_single, deleting,
 * listing for a zone or before login, and dropping a merged zone's notices. Each test builds its
 * own NoticeManager, fills it from database rows through Load where needed, and compares the SQL
 * and client pushes captured by PlayerLog with lines built by InsertSql, Deleted and kAdded. The
 * fixture puts one player online in zone 5 and two in zone 6, so the number of kAdded lines shows
 * which zones a new notice reached. Zone 0 notices are pushed to all three players.
 */
#include "game/services/notice_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_connection.h"
#include "game/core/login/login.h"
#include "game/services/registration.h"
#include "services/service_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;

// Client keys for the three online players; only their being distinct matters here.
constexpr unsigned kZone5Key = 0x01000005u;
constexpr unsigned kZone6Key = 0x01000006u;
constexpr unsigned kOtherZone6Key = 0x01000016u;

// The SQL line expected for a stored notice. Title and text are passed already quoted so callers
// can show how quotes are doubled.
std::string InsertSql(int id, int quhao, const std::string& quotedTitle,
                      const std::string& quotedText) {
    return PlayerLog::Sql("insert into NoticeManager(id,quhao,title,text) values(" +
                          std::to_string(id) + "," + std::to_string(quhao) + "," + quotedTitle +
                          "," + quotedText + ")");
}
std::string Inserted(int id, int quhao) {
    // For id 8 in zone 5 this gives values(8,5,'t8','x8'), the same naming that Load and the
    // inserts use.
    return InsertSql(id, quhao, "'t" + std::to_string(id) + "'", "'x" + std::to_string(id) + "'");
}
std::string Deleted(int id) {
    return PlayerLog::Sql("delete from NoticeManager where id=" + std::to_string(id));
}
// The push each online player of a target zone receives when a notice is added; it has no body.
const std::string kAdded = PlayerLog::Client(9, 2, "nil");

std::string Record(int id) {
    // Serialized form of notice <id>; for example, Record(2) is
    // {["id"]=2,["title"]="t2",["text"]="x2"}.
    return "{[\"id\"]=" + std::to_string(id) + ",[\"title\"]=\"t" + std::to_string(id) +
           "\",[\"text\"]=\"x" + std::to_string(id) + "\"}";
}
// The list of those records keyed 1, 2, ...
std::string List(const std::vector<int>& ids) {
    std::string out = "{";
    for (size_t i = 0; i < ids.size(); ++i) {
        // Positions, not ids, are the keys: List({1, 4}) gives {[1]=Record(1),[2]=Record(4)}.
        out += (i == 0 ? "[" : ",[") + std::to_string(i + 1) + "]=" + Record(ids[i]);
    }
    return out + "}";
}

// One player online in zone 5, two in zone 6. A push to one zone is one line per player
// of it; a push to every zone is three lines.
class NoticeManagerTest : public korvath_test::ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        zone5_ = Online(42005, 5, kZone5Key);
        Online(42006, 6, kZone6Key);
        Online(43006, 6, kOtherZone6Key);
        // Default of two notices per zone; AZoneKeepsItsNewestNoticesUpToTheLimit sets its own
        // limit per row.
        RunLua("def_notice_single = 2");
    }

    // Stored notices "t<id>"/"x<id>" of the zones given, read as at start-up.
    void Load(NoticeManager& notices, const std::vector<std::pair<int, int>>& idAndZone) {
        // Rows are written straight to the table and then read as at start-up. Tests create their
        // PlayerLog after Load, so these inserts never show up in the checked log.
        Talvik::SConnection db;
        OpenGameDatabase(db);
        for (const auto& [id, quhao] : idAndZone) {
            const std::string sql = "insert into NoticeManager(id,quhao,title,text) values(" +
                                    std::to_string(id) + "," + std::to_string(quhao) + ",'t" +
                                    std::to_string(id) + "','x" + std::to_string(id) + "')";
            db.Exec(sql.c_str());
        }
        notices.DBRead(&db);
    }

    static std::vector<int> Ids(const NoticeManager& notices) {
        std::vector<int> ids;
        // The expected id vectors are ascending, matching the order this map is iterated in.
        for (const auto& [id, notice] : notices.GetMap()) {
            ids.push_back(id);
        }
        return ids;
    }

    Player* zone5_ = nullptr;
};

TEST_F(NoticeManagerTest, AZoneKeepsItsNewestNoticesUpToTheLimit) {
    struct Row {
        const char* name;
        const char* limit;
        int quhao;
        Lines log;
        std::vector<int> kept;
    } rows[] = {
        {"limit 2: the oldest of the zone goes",
         "2",
         5,
         {Inserted(8, 5), kAdded, Deleted(3)},
         {7, 8}},
        {"limit 3: room for the new one", "3", 5, {Inserted(8, 5), kAdded}, {3, 7, 8}},
        {"limit 0: stored, told and deleted at once",
         "0",
         5,
         {Inserted(8, 5), kAdded, Deleted(3), Deleted(7), Deleted(8)},
         {}},
        {"a negative limit counts as 0",
         "-1",
         5,
         {Inserted(8, 5), kAdded, Deleted(3), Deleted(7), Deleted(8)},
         {}},
        {"a limit far below 0 ends when the zone is empty",
         "-1e18",
         5,
         {Inserted(8, 5), kAdded, Deleted(3), Deleted(7), Deleted(8)},
         {}},
        {"every zone's notices are never limited",
         "0",
         0,
         {Inserted(8, 0), kAdded, kAdded, kAdded},
         {3, 7, 8}},
        {"another zone's limit leaves zone 5 alone",
         "1",
         6,
         {Inserted(8, 6), kAdded, kAdded},
         {3, 7, 8}},
    };
    // Each row starts from notices 3 and 7 in zone 5 and inserts id 8. With limit 2 the oldest, 3,
    // is deleted after the push. Zero or any negative limit, -1e18 included, deletes every zone 5
    // notice, the new one too, and then stops. Zone 0 is never limited, and another zone's limit
    // leaves zone 5 alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunLua(std::string("def_notice_single = ") + row.limit);
        NoticeManager notices;
        Load(notices, {{3, 5}, {7, 5}});
        PlayerLog log;
        // Insert reports true even when the limit removes the new notice straight away.
        EXPECT_TRUE(notices.Insert(row.quhao, "t8", "x8"));
        EXPECT_EQ(log.Take(), row.log);
        EXPECT_EQ(Ids(notices), row.kept);
    }
}

TEST_F(NoticeManagerTest, TheLargestIdIsGivenOutAgainAfterItsDelete) {
    NoticeManager notices;
    PlayerLog log;
    ASSERT_TRUE(notices.Insert(0, "t1", "x1"));
    ASSERT_TRUE(notices.Insert(0, "t2", "x2"));
    // Deleting 2, the largest id, lets the next insert take 2 again, so a new id follows the
    // largest id held rather than a running counter. Each zone 0 insert pushes to all three
    // players.
    notices.Delete(2);
    notices.Delete(9);  // unknown: nothing
    ASSERT_TRUE(notices.Insert(0, "t2", "x2"));
    EXPECT_EQ(log.Take(),
              (Lines{Inserted(1, 0), kAdded, kAdded, kAdded, Inserted(2, 0), kAdded, kAdded, kAdded,
                     Deleted(2), Inserted(2, 0), kAdded, kAdded, kAdded}));
    EXPECT_EQ(Ids(notices), (std::vector<int>{1, 2}));
}

TEST_F(NoticeManagerTest, RefusedTextsStoreNothingAndQuotesAreKept) {
    struct Row {
        const char* name;
        std::string title;
        std::string text;
        bool stored;
        Lines logged;
        Lines log;
    } rows[] = {
        {"an empty title", "", "x", false, {"NoticeManager::Insert 错误1"}, {}},
        {"a title that is not GBK", "a\xFF", "x", false, {"NoticeManager::Insert 错误1"}, {}},
        {"an empty text", "t", "", false, {"NoticeManager::Insert 错误2"}, {}},
        {"a text that is not GBK", "t", "\x81", false, {"NoticeManager::Insert 错误2"}, {}},
        {"quotes in both",
         "O'Neil",
         "it's 'here'",
         true,
         {},
         {InsertSql(1, 5, "'O''Neil'", "'it''s ''here'''"), kAdded}},
        {"GBK text",
         "\xB9\xAB\xB8\xE6",
         "\xC4\xDA\xC8\xDD",
         true,
         {},
         {InsertSql(1, 5, "'\xB9\xAB\xB8\xE6'", "'\xC4\xDA\xC8\xDD'"), kAdded}},
    };
    // A bad title logs error 1 and a bad text logs error 2, with no SQL either way. Quotes are
    // doubled only in the SQL; the stored title and text match the input.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NoticeManager notices;
        PlayerLog log;
        korvath_test::OutputCapture capture;
        EXPECT_EQ(notices.Insert(5, row.title, row.text), row.stored);
        EXPECT_EQ(Unstamped(capture.LogLines()), row.logged);
        EXPECT_EQ(log.Take(), row.log);
        ASSERT_EQ(notices.GetMap().size(), row.stored ? 1u : 0u);
        if (row.stored) {
            EXPECT_EQ(notices.GetMap().at(1)->GetTitle(), row.title);
            EXPECT_EQ(notices.GetMap().at(1)->GetText(), row.text);
        }
    }
}

TEST_F(NoticeManagerTest, AZoneListsEveryZonesNoticesAndItsOwnInIdOrder) {
    NoticeManager notices;
    // An empty store serializes as {}.
    EXPECT_EQ(Talvik::SSerialize::ToString(notices.GetNotices(5)), "{}");
    // A zone lists the zone 0 notices together with its own, merged in id order. A zone with none
    // of its own, like zone 0 itself, sees only the zone 0 notices.
    Load(notices, {{1, 0}, {2, 5}, {3, 6}, {4, 0}, {5, 5}});
    struct Row {
        const char* name;
        int quhao;
        std::string list;
    } rows[] = {
        {"zone 5", 5, List({1, 2, 4, 5})},
        {"zone 6", 6, List({1, 3, 4})},
        {"a zone without its own", 7, List({1, 4})},
        {"every zone only", 0, List({1, 4})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Talvik::SSerialize::ToString(notices.GetNotices(row.quhao)), row.list);
    }
}

TEST_F(NoticeManagerTest, APlayerAsksForTheListOfItsZone) {
    NoticeManager notices;
    Load(notices, {{1, 0}, {2, 5}, {3, 6}});
    PlayerLog log;
    Talvik::Data request;
    // Only the asking player is answered, with zone 0's notice 1 and zone 5's notice 2 but not
    // zone 6's notice 3.
    notices.OnMessage(zone5_, NoticeManager::C_QZ_GET_NOTICE_KIND, request);
    EXPECT_EQ(log.Take(), Lines{PlayerLog::Client(9, 1, List({1, 2}))});
    // Any other kind is dropped.
    notices.OnMessage(zone5_, 1, request);
    notices.OnMessage(zone5_, 2, request);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(NoticeManagerTest, AMergedZoneLosesItsNoticesAndTheReceivingZoneKeepsItsOwn) {
    NoticeManager notices;
    Load(notices, {{1, 5}, {2, 6}, {3, 0}, {4, 5}});
    PlayerLog log;
    // Zone 5 is merged into 6. Zone 5's notices 1 and 4 are deleted without any push, while zone
    // 6's and zone 0's notices stay.
    notices.HeQu(5, 6);
    EXPECT_EQ(log.Take(), (Lines{Deleted(1), Deleted(4)}));
    EXPECT_EQ(Ids(notices), (std::vector<int>{2, 3}));
}

TEST_F(NoticeManagerTest, BeforeLoginAClientGetsOnlyEveryZonesNotices) {
    // This test goes through the shared singleton and the login path, so it deletes ids 1 to 4 at
    // the end to leave the singleton empty.
    InstallGameLogics();
    NoticeManager* notices = Talvik::SSingleton<NoticeManager>::Instance();
    ASSERT_TRUE(notices->GetMap().empty());
    for (int quhao : {0, 5, 0, 6}) {
        // Ids follow the store's size, so 1 and 3 go to zone 0 and 2 and 4 go to zones 5 and 6.
        const std::string n = std::to_string(notices->GetMap().size() + 1);
        ASSERT_TRUE(notices->Insert(quhao, "t" + n, "x" + n));
    }
    constexpr unsigned kNoPlayerKey = 0x02000001u;
    PlayerLog log;
    Talvik::Data request;
    request["quhao"] = 5;  // never read
    // A key with no player behind it receives only the zone 0 notices, 1 and 3.
    Players()->OnClientMsg(kNoPlayerKey, 2, Login::C_QZ_GET_NOTICE_QZ_KIND, request);
    EXPECT_EQ(log.Take(), Lines{PlayerLog::Client(2, 3, List({1, 3}))});
    for (int id : {1, 2, 3, 4}) {
        notices->Delete(id);
    }
}

}  // namespace
