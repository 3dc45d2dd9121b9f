#include "tools/peers/account_stand_in.h"

#include <gtest/gtest.h>

#include <string>

#include "peers/peer_fixture.h"
#include "support/data_text.h"

namespace {

using korvath_peers::AccountAnswer;
using korvath_peers::AccountStandIn;
using korvath_test::DataText;
using korvath_test::PeerSocket;
using Talvik::Data;

// Builds a check request: the reply is expected to carry back socketid and yuanshiquhao beside its
// own code and account fields.
Data Check(const std::string& key, unsigned int socketid, int zone) {
    Data d;
    d["key"] = key;
    d["yuanshiquhao"] = zone;
    d["device"] = "phone";  // a field of the client's own, never to be echoed
    d["socketid"] = socketid;
    return d;
}

class AccountStandInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.Start(korvath_test::FreePort()));
        link_ = PeerSocket::Connect(peer_.Port());
        ASSERT_TRUE(link_.Valid());
    }

    // Sends the request as message 0 and returns whatever single reply came, failing the test if
    // that reply's id is not 1.
    Data AskOnce(const Data& request) {
        uint32_t id = 0;
        Data reply;
        EXPECT_TRUE(korvath_test::Ask(link_, 0, request, &id, &reply));
        EXPECT_EQ(id, 1u);
        return reply;
    }

    AccountStandIn peer_;
    PeerSocket link_;
};

TEST_F(AccountStandInTest, AKeyOfDigitsIsItsAccountAndOthersAreRefused) {
    struct Row {
        const char* key;
        const char* answer;
    };
    // A key of decimal digits only is read as a number, so "007" becomes account 7. A sign,
    // letters, a mix or the empty key gets code 1 with accountid 0. Every row uses socketid
    // 16777216 + 5 = 16777221, which comes back unchanged.
    const Row rows[] = {
        {"42", "{socketid=16777221,code=0,accountid=42,yuanshiquhao=5,accounttype=1}"},
        {"007", "{socketid=16777221,code=0,accountid=7,yuanshiquhao=5,accounttype=1}"},
        {"9223372036854774",
         "{socketid=16777221,code=0,accountid=9223372036854774,"
         "yuanshiquhao=5,accounttype=1}"},
        // Past the accounts whose player ids fit 64 bits.
        {"9223372036854775", "{socketid=16777221,code=1,accountid=0,yuanshiquhao=5,accounttype=1}"},
        {"alice", "{socketid=16777221,code=1,accountid=0,yuanshiquhao=5,accounttype=1}"},
        {"12a", "{socketid=16777221,code=1,accountid=0,yuanshiquhao=5,accounttype=1}"},
        {"-3", "{socketid=16777221,code=1,accountid=0,yuanshiquhao=5,accounttype=1}"},
        {"", "{socketid=16777221,code=1,accountid=0,yuanshiquhao=5,accounttype=1}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(DataText(AskOnce(Check(row.key, (1u << 24) + 5, 5))), row.answer);
    }
    // Requests() keeps each request as it arrived, the device field included, and the first row's
    // request is first.
    EXPECT_EQ(DataText(peer_.Requests().front()), DataText(Check("42", (1u << 24) + 5, 5)));
}

TEST_F(AccountStandInTest, AnAnswerSetForAKeyTakesThePlaceOfTheRule) {
    AccountAnswer answer;
    answer.code = 2;  // any code but 1 accepts
    answer.accountid = 900;
    answer.accounttype = 3;
    peer_.SetAnswer("guest", answer);
    EXPECT_EQ(DataText(AskOnce(Check("guest", 9, 12))),
              "{socketid=9,code=2,accountid=900,yuanshiquhao=12,accounttype=3}");
    // A key with no answer set still falls back to the digit rule, so "other" is refused with code
    // 1.
    EXPECT_EQ(AskOnce(Check("other", 9, 12))["code"].ToNumber(), 1);
}

TEST_F(AccountStandInTest, HeldAnswersGoOutInOrderWhenReleased) {
    peer_.HoldAnswers(true);
    ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(0, Check("1", 11, 1))));
    ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(0, Check("2", 12, 1))));
    // The frames are written raw rather than through Ask, since no reply comes while answers are
    // held. WaitHeld(2) makes sure both were taken before checking that nothing was answered.
    ASSERT_TRUE(peer_.WaitHeld(2));
    EXPECT_TRUE(peer_.Answers().empty());
    peer_.HoldAnswers(false);
    // ReleaseAnswers sends the held answers in the order their requests came, so socketid 11 is
    // read before 12.
    peer_.ReleaseAnswers();
    for (unsigned int socketid : {11u, 12u}) {
        uint32_t id = 0;
        Data reply;
        ASSERT_TRUE(korvath_test::ReadDataFrame(link_, &id, &reply));
        EXPECT_EQ(reply["socketid"].ToNumber(), socketid);
    }
    // Answers() lists an answer only once it has been sent, which is why it was empty while held.
    EXPECT_EQ(peer_.Answers().size(), 2u);
}

}  // namespace
