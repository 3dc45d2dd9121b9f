/*
 * Checks Login::MakePlayerId against rows of account, zone and expected id, and prints the pair on
 * a mismatch.
 */
#include "game/core/login/login.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The account's digits, then the zone's with at least three digits.
TEST(LoginPlayerId, AccountDigitsThenZoneDigits) {
    struct Row {
        int64_t account;
        int zone;
        int64_t playerid;
    };
    // Account 1 in zone 1234 gives 11234, not 2234, so the zone digits are appended rather than
    // added to account times 1000.
    const Row rows[] = {
        {1, 5, 1005},
        {1, 12, 1012},
        {1, 123, 1123},
        {1, 1234, 11234},
        {42, 5, 42005},
        {42, 7, 42007},
        {123456789012, 999, 123456789012999},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Login::MakePlayerId(row.account, row.zone), row.playerid)
            << row.account << " in zone " << row.zone;
    }
}

}  // namespace
