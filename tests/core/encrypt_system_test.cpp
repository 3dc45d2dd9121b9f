/*
 * Exercises EncryptSystem's Set_String/Set_INT64, which turn a value into a base64 text bound to a
 * kind (em) and a player id, and Get_String/Get_INT64, which read such a text back. Fixed forms
 * pin the output to what stored rows already hold. Round trips cover GBK bytes, empty text and
 * int64 extremes. Every malformed or mismatched text must return false, print exactly one console
 * line naming the error number and player id, and leave the caller's variable untouched.
 */
#include "game/core/gm/encrypt_system.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/base64.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "support/output_capture.h"

namespace {

// The key and default password the bundled private settings hold: stored rows depend on
// these values, so the forms below are fixed.
constexpr const char* kKey = "PRTWZNhfmxyBLUVCGTSNR";
constexpr const char* kAbcForm = "6qaMaeF1HG5uFBp2rdBhfvGNNuCghz20Xept2nJj1+i3pCfORMx3NWDb";
constexpr const char* kDefaultPswForm =
    "6qaMaeF1HG5uFBp2rdBhfvGNNuCghz2yXept2nJj1+i3pCfORMZkIDbDzqsk7NdImzK6BpyCxQ==";

// The form depends only on key, kind, player id and value, so it is deterministic yet differs
// between rows.
TEST(EncryptSystemTest, StoredFormsAreTheOnesRowsHold) {
    EncryptSystem encrypt(kKey);
    EXPECT_EQ(encrypt.Set_String(0, 7, "abc"), kAbcForm);
    EXPECT_EQ(encrypt.Set_String(0, 1, "kqvte83mwp571906"), kDefaultPswForm);
    EXPECT_EQ(encrypt.Set_String(0, 7, "abc"), kAbcForm) << "the same inputs, the same form";
    EXPECT_NE(encrypt.Set_String(0, 8, "abc"), kAbcForm) << "another row, another form";
}

TEST(EncryptSystemTest, TheProcessCipherIsKeyedFromTheSetting) {
    // With no key passed, the object must take its key from the Lua global; matching kAbcForm
    // proves the global was used.
    Talvik::LuaSys* lua = Talvik::SSingleton<Talvik::LuaSys>::Instance();
    lua->Init();
    ASSERT_EQ(luaL_dostring(lua->State(), "encrypt_key = \"PRTWZNhfmxyBLUVCGTSNR\""), 0);
    EncryptSystem encrypt;
    EXPECT_EQ(encrypt.Set_String(0, 7, "abc"), kAbcForm);
    // Closes the shared Lua state so later tests do not inherit encrypt_key.
    lua->Close();
}

TEST(EncryptSystemTest, ValuesReadBackUnderTheirOwnKindAndRow) {
    EncryptSystem encrypt(kKey);
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"ascii", "abc"},
        {"GBK text",
         "\xC4\xE3\xBA\xC3"
         "abc\xB0\xA1"},  // 你好abc啊
        {"empty", ""},
        {"braces and quotes", "{x}=\x01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The preset shows the empty-text row really assigns: reading back must overwrite
        // "unchanged" with "".
        std::string out = "unchanged";
        ASSERT_TRUE(
            encrypt.Get_String(4, 99, encrypt.Set_String(4, 99, row.text.c_str()).c_str(), out));
        EXPECT_EQ(out, row.text);
    }
    for (int64_t n : {int64_t{0}, int64_t{-1234567890123}, INT64_MAX}) {
        SCOPED_TRACE(n);
        // Starting at 5 makes the zero case prove a write took place.
        int64_t out = 5;
        ASSERT_TRUE(encrypt.Get_INT64(2, 1001, encrypt.Set_INT64(2, 1001, n).c_str(), out));
        EXPECT_EQ(out, n);
    }
}

// The format holds fewer than 500 deciphered bytes: a record of 499 reads back, one of 500
// is refused like a bad one.
TEST(EncryptSystemTest, TheFormatHoldsUpTo499Bytes) {
    EncryptSystem encrypt(kKey);
    // frame is the serialized size of a record with an empty text. Padding the text with plain -
    // frame bytes aims the record at 498, 499 and 500 bytes.
    Talvik::Data empty;
    empty["em"] = 0;
    empty["playerid"] = 7;
    empty["string"] = "";
    const size_t frame = Talvik::SSerialize::ToString(empty).size();
    for (size_t plain : {size_t{498}, size_t{499}, size_t{500}}) {
        SCOPED_TRACE(plain);
        const std::string text(plain - frame, 'x');
        // Swallows the error line the 500-byte case prints.
        korvath_test::OutputCapture capture;
        std::string out;
        EXPECT_EQ(encrypt.Get_String(0, 7, encrypt.Set_String(0, 7, text.c_str()).c_str(), out),
                  plain < 500);
        // On refusal the default-constructed empty string must stay empty.
        EXPECT_EQ(out, plain < 500 ? text : "");
    }
}

// Stored texts come from the database: every bad one is printed and refused, never an
// assertion, and the caller's value is left alone.
TEST(EncryptSystemTest, BadStoredTextsAreRefusedWithTheirError) {
    // Per these rows, a player id mismatch prints error 3, a kind mismatch error 2, and every
    // malformed text error 1.
    EncryptSystem encrypt(kKey);
    struct Row {
        const char* name;
        std::string text;
        int64_t playerid;
        int em;
        const char* printed;
    } rows[] = {
        {"another row", kAbcForm, 8, 0, "EncryptSystem::Get_String 错误3,nPlayerID=8"},
        {"another kind", kAbcForm, 7, 1, "EncryptSystem::Get_String 错误2,nPlayerID=7"},
        {"empty", "", 7, 0, "EncryptSystem::Get_String 错误1,nPlayerID=7"},
        {"length not a multiple of 4", "6qaMa", 7, 0,
         "EncryptSystem::Get_String 错误1,nPlayerID=7"},
        {"misplaced pad", "6q==aeF1", 7, 0, "EncryptSystem::Get_String 错误1,nPlayerID=7"},
        {"not a record", "!!!!!!!!!!!!", 7, 0, "EncryptSystem::Get_String 错误1,nPlayerID=7"},
        {"plain text", Talvik::Base64Encode("{[\"em\"]=0}"), 7, 0,
         "EncryptSystem::Get_String 错误1,nPlayerID=7"},
        {"a number where a text is kept", encrypt.Set_INT64(0, 7, 3), 7, 0,
         "EncryptSystem::Get_String 错误1,nPlayerID=7"},
        {"deciphers to 500 bytes or more", encrypt.Set_String(0, 7, std::string(470, 'x').c_str()),
         7, 0, "EncryptSystem::Get_String 错误1,nPlayerID=7"},
        {"far too long", std::string(100000, 'A'), 7, 0,
         "EncryptSystem::Get_String 错误1,nPlayerID=7"},
    };
    // "plain text" shows that valid base64 of an unenciphered record is refused, and "far too
    // long" is valid base64 length yet must not be accepted.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        korvath_test::OutputCapture capture;
        std::string out = "unchanged";
        EXPECT_FALSE(encrypt.Get_String(row.em, row.playerid, row.text.c_str(), out));
        EXPECT_EQ(out, "unchanged");
        // Exactly one line per refusal, so no path prints twice or stays silent.
        EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{row.printed});
    }
}

TEST(EncryptSystemTest, NumberFormsAreCheckedAlike) {
    EncryptSystem encrypt(kKey);
    // The number form under kind 3 and player 42, which each row then tampers with.
    const std::string form = encrypt.Set_INT64(3, 42, 77);
    struct Row {
        const char* name;
        std::string text;
        int em;
        int64_t playerid;
        const char* printed;
    } rows[] = {
        {"another row", form, 3, 43, "EncryptSystem::Get_INT64 错误3,nPlayerID=43"},
        {"another kind", form, 0, 42, "EncryptSystem::Get_INT64 错误2,nPlayerID=42"},
        {"a text where a number is kept", encrypt.Set_String(3, 42, "77"), 3, 42,
         "EncryptSystem::Get_INT64 错误1,nPlayerID=42"},
        {"not base64", "abc", 3, 42, "EncryptSystem::Get_INT64 错误1,nPlayerID=42"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        korvath_test::OutputCapture capture;
        int64_t out = 5;
        EXPECT_FALSE(encrypt.Get_INT64(row.em, row.playerid, row.text.c_str(), out));
        EXPECT_EQ(out, 5);
        EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{row.printed});
    }
}

}  // namespace
