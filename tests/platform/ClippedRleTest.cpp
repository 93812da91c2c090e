// The RLE quirk of some writers, as hand-made files: runs, literals and deltas that pass a row's
// end, read by the full decode and by the thumbnail.

#include "ForeignFiles.hpp"
#include "Imaging.hpp"

namespace {

// Hand-made RLE8 files of a 5 x 2 image (palette: index I is colour I + 1 in every channel) whose
// runs, literals and deltas pass a row's end: what passes it is clipped, the rest of the file is read
// on. Bottom row first.
struct ClippedRleCase
{
    const char* Name;
    std::string Stream;
    // The image's rows from the top, as palette indices (-1: left out, transparent).
    std::vector<std::vector<int>> Rows;
};

std::vector<ClippedRleCase> ClippedRleCases()
{
    using std::string;
    return {
        // ImageMagick's odd widths: a run of 6 in a row of 5, then the next row.
        {"RunPastTheEnd", string("\x06\x01\0\0\x05\x02\0\1", 8), {{2, 2, 2, 2, 2}, {1, 1, 1, 1, 1}}},
        {"LiteralPastTheEnd",
         string("\0\x07\1\2\3\4\5\6\7\0\0\0\x02\x03\0\1", 16),
         {{3, 3, -1, -1, -1}, {1, 2, 3, 4, 5}}},
        // A run after the end of the row is dropped whole.
        {"RunsAfterTheEnd",
         string("\x05\x01\x02\x02\0\0\x01\x03\0\1", 10),
         {{3, -1, -1, -1, -1}, {1, 1, 1, 1, 1}}},
        // A delta to the right past the end, then a run on the next row.
        {"DeltaPastTheEnd",
         string("\x02\x01\0\x02\x09\0\0\0\x05\x02\0\1", 12),
         {{2, 2, 2, 2, 2}, {1, 1, -1, -1, -1}}},
    };
}

void PrintTo(const ClippedRleCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::string PaletteBmp(const std::string& Stream)
{
    TestImage Palette = PatternImage(5, 2, 0);
    for (int I = 0; I < 10; ++I)
        Palette.Pixels[static_cast<std::size_t>(I)] = 0xFF000000 | 0x010101u * std::uint32_t(I + 1);
    return BmpFile(Palette, {.BitsPerPixel = 8, .Rle = true, .RawPixels = Stream});
}

class ClippedRleTest : public testing::TestWithParam<ClippedRleCase>
{
};

TEST_P(ClippedRleTest, ClipsAtTheRowsEndAndReadsOn)
{
    TReductionContext Context;
    const ClippedRleCase& Case = GetParam();
    TempDir Dir;
    const std::string File = Dir.Write("clipped.bmp", PaletteBmp(Case.Stream));
    TBitmap Bitmap;
    Bitmap.LoadFromFile(File);
    TestImage Expected{5, 2, {}};
    for (const std::vector<int>& Row : Case.Rows)
        for (int Index : Row)
            Expected.Pixels.push_back(Index < 0 ? 0u : 0xFF000000 | 0x010101u * std::uint32_t(Index + 1));
    EXPECT_EQ(Difference(Decoded(Bitmap), Expected, AsReadersSee()), "");
    EXPECT_EQ(Difference(BitmapFileThumbnail(Context, File, QSize(32, 32), clNone),
                         ImageThumbnail(Context, ToQImage(Decoded(Bitmap)), QSize(32, 32), clNone),
                         AsReadersSee()),
              "");
}

INSTANTIATE_TEST_SUITE_P(Files, ClippedRleTest, testing::ValuesIn(ClippedRleCases()),
                         [](const testing::TestParamInfo<ClippedRleCase>& Info) { return Info.param.Name; });

// Once the data has moved past the image's last row the image is complete: what follows is not read.
// Data that ends before the image does stays an error.
TEST_F(ClippedRleTest, DataPastTheLastRowIsNotReadAndTruncatedDataIsAnError)
{
    using std::string;
    TempDir Dir;
    for (const auto& [Name, Stream] :
         {std::pair{"below.bmp", string("\x05\x01\0\0\x05\x02\0\0\x05\x03\xFF", 11)},
          std::pair{"deltabelow.bmp", string("\x05\x01\0\0\0\x02\x01\x03\xFF", 9)}}) {
        TBitmap Bitmap;
        Bitmap.LoadFromFile(Dir.Write(Name, PaletteBmp(Stream)));
        EXPECT_EQ(Bitmap.Pixel(0, 1), 0x020202) << Name;
        EXPECT_EQ(Bitmap.Alpha(4, 0), Name == std::string("below.bmp") ? 255 : 0) << Name;
    }
    TBitmap Bitmap;
    try {
        Bitmap.LoadFromFile(Dir.Write("cut.bmp", PaletteBmp(string("\x06\x01\0\0\x05\x02", 6))));
        ADD_FAILURE() << "cut.bmp loaded";
    } catch (const EInvalidGraphic& E) {
        EXPECT_NE(E.Message().find("truncated RLE data"), std::string::npos) << E.Message();
    }
    EXPECT_TRUE(Bitmap.Empty());
}

} // namespace
