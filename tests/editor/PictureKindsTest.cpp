/*
 * Checks that ClassifyPropertyType accepts only the whole names TBitmap, TIcon and TPicture, in
 * any ASCII letter case. Anything else gets an empty optional: prefixes, extensions, leading
 * spaces, other graphic names and the empty string. FileMaskOf gives the file mask for each kind,
 * and the kind enum fits in one byte.
 */
#include "PictureKinds.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PictureKindsTest, ClassifiesTypeNamesInAnyLetterCase)
{
    struct Case
    {
        const char* TypeName;
        std::optional<TPropertyType> Kind;
    };
    const Case Cases[] = {
        {"TBitmap", ptBitmap},   {"tbitmap", ptBitmap},
        {"TBITMAP", ptBitmap},   {"tBiTmAp", ptBitmap},
        {"TIcon", ptIcon},       {"ticon", ptIcon},
        {"TPicture", ptPicture}, {"TPICTURE", ptPicture},
        {"TShadedBitmap", {}},   {"TBitmap2", {}},
        {"TBitma", {}},          {" TBitmap", {}},
        {"TMetafile", {}},       {"", {}},
    };
    // Streaming the name makes a failing case identify itself.
    for (const Case& C : Cases)
        EXPECT_EQ(ClassifyPropertyType(C.TypeName), C.Kind) << C.TypeName;
}

TEST(PictureKindsTest, OnlyAsciiLettersAreFolded)
{
    // A dotless capital I upper-cases to nothing that equals "I".
    EXPECT_EQ(ClassifyPropertyType("T\xC4\xB0"
                                   "con"),
              std::nullopt);
}

TEST(PictureKindsTest, MaskPerKind)
{
    EXPECT_STREQ(FileMaskOf(ptBitmap), "*.BMP");
    EXPECT_STREQ(FileMaskOf(ptIcon), "*.ICO");
    EXPECT_STREQ(FileMaskOf(ptPicture), "*.BMP;*.ICO;*.EMF;*.WMF");
    EXPECT_EQ(sizeof(TPropertyType), 1u);
}

} // namespace
