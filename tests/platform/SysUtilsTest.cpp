/*
 * Checks the string helpers: case mapping that touches only ASCII letters, case-insensitive
 * comparison in a plain form and in a form that folds Unicode letters, and conversion between
 * 64-bit integers and decimal text, which raises EConvertError on malformed or overflowing input.
 */
#include "SysUtils.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

TEST(SysUtilsTest, UpperCaseMapsOnlyAsciiLetters)
{
    // Only a to z change. The underscore, digit, hyphen and the UTF-8 bytes of ä stay as they are.
    EXPECT_EQ(UpperCase("tBitmap_9-ä"), "TBITMAP_9-ä");
    EXPECT_EQ(UpperCase(""), "");
    EXPECT_EQ(LowerCase("ABC xyz"), "abc xyz");
    EXPECT_TRUE(SameText("/Home/A", "/HOME/a"));
    EXPECT_FALSE(SameText("ab", "abc"));
}

TEST(SysUtilsTest, AnsiSameTextFoldsEveryLetter)
{
    struct Case
    {
        const char* A;
        const char* B;
        bool Same;
    };
    // Accented, Greek (final sigma included) and Cyrillic letters fold to equal. Straße does not
    // match STRASSE, and a letter does not match its unaccented form.
    const Case Cases[] = {
        {"/pics/Ü", "/pics/ü", true},
        {"ÀÉÎÕÛ", "àéîõû", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφοσ", true},
        {"Киев", "КИЕВ", true},
        {"Straße", "STRASSE", false},
        {"ü", "u", false},
        {"/pics/ü", "/pics/ü/", false},
        // Latin-1 bytes are no UTF-8: compared as they are, not folded.
        {"\xDC", "\xFC", false},
        {"a\xFC"
         "b",
         "A\xFC"
         "B",
         true},
        {"\xC3", "\xC3\xBC", false},
        {"", "", true},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AnsiSameText(C.A, C.B), C.Same) << C.A << " / " << C.B;
    EXPECT_EQ(UpperCase("ü"), "ü");
}

TEST(SysUtilsTest, IntToStrAndBack)
{
    const std::pair<std::int64_t, const char*> Cases[] = {
        {0, "0"}, {15, "15"}, {-7, "-7"}, {1234567, "1234567"}};
    for (const auto& [Value, Text] : Cases) {
        EXPECT_EQ(IntToStr(Value), Text);
        EXPECT_EQ(StrToInt(Text), Value);
    }
    EXPECT_EQ(StrToInt("+3"), 3);
    // Rejected inputs: empty text, trailing junk, a leading space, a bare sign and a 20-digit
    // overflow.
    for (const char* Bad : {"", "12a", "a", " 1", "99999999999999999999", "+"})
        EXPECT_THROW(StrToInt(Bad), EConvertError) << Bad;
    try {
        StrToInt("1x");
    } catch (const EConvertError& E) {
        // The error message quotes the rejected text.
        EXPECT_NE(E.Message().find("'1x'"), std::string::npos);
    }
}

} // namespace
