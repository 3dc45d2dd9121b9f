#include "framework/foundation/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Talvik::AnsiToUtf8;
using Talvik::AnsiToWide;
using Talvik::Utf8ToAnsi;
using Talvik::Utf8ToWide;
using Talvik::WideToAnsi;
using Talvik::WideToUtf8;

// "完毕" in the three forms; the literal is GBK since sources compile to GBK.
const std::string kGbk = "完毕";
const std::string kUtf8 = "\xE5\xAE\x8C\xE6\xAF\x95";
const std::wstring kWide = L"\x5B8C\x6BD5";

TEST(CodePageTest, EmptyAndNullInputGiveEmptyResults) {
    EXPECT_EQ(Utf8ToAnsi(""), "");
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(AnsiToWide(""), L"");
    EXPECT_EQ(WideToAnsi(L""), "");
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(Utf8ToAnsi(nullptr), "");
    EXPECT_EQ(AnsiToUtf8(nullptr), "");
    EXPECT_EQ(Utf8ToWide(nullptr), L"");
    EXPECT_EQ(AnsiToWide(nullptr), L"");
    EXPECT_EQ(WideToAnsi(nullptr), "");
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

TEST(CodePageTest, ValidTextConvertsEveryWay) {
    struct Case {
        std::string gbk;
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {kGbk, kUtf8, kWide},
        {"abc 123", "abc 123", L"abc 123"},
        {"\x80", "\xE2\x82\xAC", L"\x20AC"},  // the euro sign, GBK's one single-byte addition
        {"x\xB0\xA1y", "x\xE5\x95\x8Ay", L"x\x554Ay"},
        {"\xA1\xA2\xA3\xA1", "\xE3\x80\x81\xEF\xBC\x81", L"\x3001\xFF01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiToUtf8(c.gbk.c_str()), c.utf8) << c.gbk;
        EXPECT_EQ(Utf8ToAnsi(c.utf8.c_str()), c.gbk) << c.gbk;
        EXPECT_EQ(AnsiToWide(c.gbk.c_str()), c.wide) << c.gbk;
        EXPECT_EQ(Utf8ToWide(c.utf8.c_str()), c.wide) << c.gbk;
        EXPECT_EQ(WideToAnsi(c.wide.c_str()), c.gbk) << c.gbk;
        EXPECT_EQ(WideToUtf8(c.wide.c_str()), c.utf8) << c.gbk;
    }
}

TEST(CodePageTest, GbkRoundTripKeepsEveryByte) {
    // Every two-byte character of the GB2312 area, then the text back from UTF-8.
    std::string text;
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail >= 0xFA)
                continue;
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
        }
        text += "\x80 ";
    }
    const std::string utf8 = AnsiToUtf8(text.c_str());
    EXPECT_EQ(utf8.find('?'), std::string::npos);
    EXPECT_EQ(Utf8ToAnsi(utf8.c_str()), text);
    EXPECT_EQ(WideToAnsi(AnsiToWide(text.c_str()).c_str()), text);
}

TEST(CodePageTest, InvalidGbkIsReplacedAndConversionGoesOn) {
    struct Case {
        const char* gbk;
        std::string utf8;
    };
    const Case cases[] = {
        {"a\x81 b", "a? b"},                    // a lead byte before a byte that cannot trail
        {"ab\x81", "ab?"},                      // a lead byte before the terminator
        {"\xFFz", "?z"},                        // a byte that never begins a character
        {"\xAA\xA1\xB0\xA1", "?\xE5\x95\x8A"},  // an unmapped pair is one character
        {"\x81\x7Fz", "?\x7Fz"},  // 0x7F never trails: it stays a character of its own
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiToUtf8(c.gbk), c.utf8) << c.gbk;
        const std::wstring wide = AnsiToWide(c.gbk);
        EXPECT_EQ(WideToUtf8(wide.c_str()), c.utf8) << c.gbk;  // '?' in wide text too
    }
}

TEST(CodePageTest, InvalidUtf8IsReplacedAndConversionGoesOn) {
    struct Case {
        const char* utf8;
        std::string gbk;
        std::wstring wide;
    };
    const Case cases[] = {
        {"a\xFFz", "a?z", L"a\xFFFDz"},
        {"\xE5\xAEx", "?x", L"\xFFFDx"},                 // a truncated character: one replacement
        {"\xC0\xAF", "??", L"\xFFFD\xFFFD"},             // an overlong form
        {"\xED\xA0\x80", "???", L"\xFFFD\xFFFD\xFFFD"},  // an encoded surrogate
        {"\xE5\xAE\x8C\xE6", "\xCD\xEA?", L"\x5B8C\xFFFD"},
        // Past U+10FFFF, and the old five- and six-byte forms: never wide values that are
        // no character.
        {"\xF4\x90\x80\x80", "????", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"\xF8\x88\x80\x80\x80z", "?????z", L"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFDz"},
        {"\xFC\x84\x80\x80\x80\x80", "??????", std::wstring(6, L'\xFFFD')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
    }
}

TEST(CodePageTest, CharactersWithoutGbkFormBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80z"), "a?z");          // U+1F600, one character
    EXPECT_EQ(Utf8ToAnsi("\xD0\x96\xE0\xB8\x81"), "\xA7\xA8?");  // Cyrillic is in GBK, Thai not
    EXPECT_EQ(WideToAnsi(L"\x1F600z"), "?z");
    EXPECT_EQ(WideToUtf8(L"\x1F600"), "\xF0\x9F\x98\x80");
}

TEST(CodePageTest, WideValuesOutsideUnicodeBecomeReplacementCharacters) {
    const wchar_t text[] = {L'a',
                            static_cast<wchar_t>(0xD800),
                            static_cast<wchar_t>(0x110000),
                            static_cast<wchar_t>(-5),
                            L'z',
                            0};
    EXPECT_EQ(WideToUtf8(text), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_EQ(WideToAnsi(text), "a???z");
}

TEST(CodePageTest, InputEndsAtTheFirstNul) {
    const char gbk[] = "ab\0\xB0\xA1";
    const char utf8[] = "ab\0\xE5\x95\x8A";
    const wchar_t wide[] = L"ab\0\x554A";
    EXPECT_EQ(AnsiToUtf8(gbk), "ab");
    EXPECT_EQ(AnsiToWide(gbk), L"ab");
    EXPECT_EQ(Utf8ToAnsi(utf8), "ab");
    EXPECT_EQ(Utf8ToWide(utf8), L"ab");
    EXPECT_EQ(WideToAnsi(wide), "ab");
    EXPECT_EQ(WideToUtf8(wide), "ab");
}

TEST(CodePageTest, LongTextConvertsWhole) {
    std::string gbk;
    for (int i = 0; i < 100000; ++i)
        gbk += (i % 3 == 0) ? "完" : "x";
    const std::string utf8 = AnsiToUtf8(gbk.c_str());
    EXPECT_EQ(utf8.size(), 33334u * 3 + 66666u);
    EXPECT_EQ(Utf8ToAnsi(utf8.c_str()), gbk);
}

}  // namespace
