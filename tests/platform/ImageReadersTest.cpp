// The image readers: every variant of the formats they read, rows in order, icon entries and the
// one an icon shows, metafile headers, and RLE data that passes a row's end.

#include "GraphicData.hpp"
#include "Graphics.hpp"
#include "GraphicsFixture.hpp"
#include "MetafileHeader.hpp"
#include "PngEntries.hpp"

#include "ImageFiles.hpp"
#include "TempDir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TestImage Opaque(TestImage Image)
{
    for (std::uint32_t& P : Image.Pixels)
        P |= 0xFF000000;
    return Image;
}

// Left half in runs of five, right half changing at every pixel: both kinds of RLE encoding.
TestImage RunsAndNoise(int Width, int Height, int Colours)
{
    TestImage Image = PatternImage(Width, Height, Colours, 1, false, 7);
    const TestImage Runs = PatternImage(Width, Height, Colours, 5, false, 8);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width / 2; ++X)
            Image.Set(X, Y, Runs.At(X, Y));
    return Image;
}

// Holes that the RLE writer leaves out: with a delta across rows, at a row's end, at a row's start,
// and the top rows, which the end-of-bitmap escape leaves out.
TestImage WithHoles(TestImage Image)
{
    ClearRect(Image, 0, 0, Image.Width, 2);
    ClearRect(Image, 10, 3, 10, 4);
    ClearRect(Image, Image.Width - 6, 8, 6, 1);
    ClearRect(Image, 0, 9, 4, 1);
    return Image;
}

struct BmpCase
{
    std::string Name;
    TestImage Image;
    BmpOptions Options;
    // What the reader must show; the written image when empty.
    TestImage Expected;
};

// g++ 12 at -O2 takes the options' string in the copies of this list's cases for uninitialised (a false
// positive: every member has its initialiser).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::vector<BmpCase> BmpCases()
{
    const TestImage Colours16 = PatternImage(13, 7, 16);
    const TestImage Colours8 = PatternImage(13, 7, 8);
    const TestImage Full = PatternImage(13, 7, 0);
    const TestImage Alpha = PatternImage(13, 7, 0, 1, true);
    TestImage Alpha1555 = Colours8;
    ClearRect(Alpha1555, 2, 1, 5, 3);
    const std::array<std::uint32_t, 4> Mask565 = {0xF800, 0x07E0, 0x001F, 0};
    const std::array<std::uint32_t, 4> Mask1555 = {0x7C00, 0x03E0, 0x001F, 0x8000};
    const std::array<std::uint32_t, 4> Mask888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    const std::array<std::uint32_t, 4> Mask8888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const std::array<std::uint32_t, 4> Mask101010 = {0x3FF00000, 0x000FFC00, 0x000003FF, 0};
    const std::array<std::uint32_t, 4> MaskBgr = {0x000000FF, 0x0000FF00, 0x00FF0000, 0};

    std::vector<BmpCase> Cases = {
        {"Bpp1", PatternImage(13, 7, 2), {.BitsPerPixel = 1}, {}},
        {"Bpp1Wide", PatternImage(35, 3, 2), {.BitsPerPixel = 1}, {}},
        {"Bpp1Core", PatternImage(9, 5, 2), {.BitsPerPixel = 1, .Header = bhCore}, {}},
        {"Bpp1TopDown", PatternImage(9, 6, 2), {.BitsPerPixel = 1, .TopDown = true}, {}},
        {"Bpp4", Colours16, {.BitsPerPixel = 4}, {}},
        {"Bpp4ShortPalette", PatternImage(13, 7, 5), {.BitsPerPixel = 4, .ColorsUsed = 5}, {}},
        {"Bpp4Core", Colours16, {.BitsPerPixel = 4, .Header = bhCore}, {}},
        {"Bpp8", Full, {.BitsPerPixel = 8}, {}},
        {"Bpp8ShortPalette", Full, {.BitsPerPixel = 8, .ColorsUsed = 100}, {}},
        {"Bpp8Core", Full, {.BitsPerPixel = 8, .Header = bhCore}, {}},
        {"Bpp8TopDown", Full, {.BitsPerPixel = 8, .TopDown = true}, {}},
        {"Bpp8V4", Full, {.BitsPerPixel = 8, .Header = bhV4}, {}},
        {"Bpp8V5", Full, {.BitsPerPixel = 8, .Header = bhV5}, {}},
        {"Rle8", RunsAndNoise(40, 9, 12), {.BitsPerPixel = 8, .Rle = true}, {}},
        {"Rle8LongRuns", PatternImage(600, 3, 4, 600), {.BitsPerPixel = 8, .Rle = true}, {}},
        {"Rle8Escapes", WithHoles(RunsAndNoise(40, 12, 12)), {.BitsPerPixel = 8, .Rle = true}, {}},
        {"Rle4", RunsAndNoise(40, 9, 16), {.BitsPerPixel = 4, .Rle = true}, {}},
        {"Rle4OddWidth", RunsAndNoise(13, 5, 16), {.BitsPerPixel = 4, .Rle = true}, {}},
        {"Rle4Escapes", WithHoles(RunsAndNoise(41, 12, 16)), {.BitsPerPixel = 4, .Rle = true}, {}},
        {"Bpp16Rgb555", Colours8, {.BitsPerPixel = 16}, {}},
        {"Bpp16BitFields565", Colours8, {.BitsPerPixel = 16, .BitFields = true, .Masks = Mask565}, {}},
        {"Bpp16BitFields565V4",
         Colours8,
         {.BitsPerPixel = 16, .Header = bhV4, .BitFields = true, .Masks = Mask565},
         {}},
        {"Bpp16Alpha1555V5",
         Alpha1555,
         {.BitsPerPixel = 16, .Header = bhV5, .BitFields = true, .Masks = Mask1555},
         {}},
        {"Bpp24", Full, {.BitsPerPixel = 24}, {}},
        {"Bpp24Width1", PatternImage(1, 5, 0), {.BitsPerPixel = 24}, {}},
        {"Bpp24TopDown", Full, {.BitsPerPixel = 24, .TopDown = true}, {}},
        {"Bpp24Core", Full, {.BitsPerPixel = 24, .Header = bhCore}, {}},
        {"Bpp24V4", Full, {.BitsPerPixel = 24, .Header = bhV4}, {}},
        {"Bpp24V5", Full, {.BitsPerPixel = 24, .Header = bhV5}, {}},
        {"Bpp32Alpha", Alpha, {.BitsPerPixel = 32}, {}},
        {"Bpp32AlphaTopDownV5", Alpha, {.BitsPerPixel = 32, .Header = bhV5, .TopDown = true}, {}},
        // A zero fourth byte throughout is no alpha: the image is opaque.
        {"Bpp32ZeroAlpha", Alpha, {.BitsPerPixel = 32, .ZeroAlpha = true}, Opaque(Alpha)},
        {"Bpp32BitFields", Alpha, {.BitsPerPixel = 32, .BitFields = true, .Masks = Mask888}, Opaque(Alpha)},
        {"Bpp32AlphaBitFields", Alpha, {.BitsPerPixel = 32, .BitFields = true, .Masks = Mask8888}, {}},
        {"Bpp32BitFieldsV5",
         Alpha,
         {.BitsPerPixel = 32, .Header = bhV5, .BitFields = true, .Masks = Mask8888},
         {}},
        {"Bpp32TenBitFields", Full, {.BitsPerPixel = 32, .BitFields = true, .Masks = Mask101010}, {}},
        {"Bpp32BgrBitFields", Full, {.BitsPerPixel = 32, .BitFields = true, .Masks = MaskBgr}, {}},
    };
    for (BmpCase& Case : Cases)
        if (Case.Expected.Pixels.empty())
            Case.Expected = Case.Image;
    return Cases;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void PrintTo(const BmpCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ImageReadersTest : public testing::TestWithParam<BmpCase>
{
};

TEST_P(ImageReadersTest, LoadsEveryPixel)
{
    const BmpCase& Case = GetParam();
    TempDir Dir;
    const std::string File = Dir.Write(Case.Name + ".bmp", BmpFile(Case.Image, Case.Options));
    TPicture Picture;
    Picture.LoadFromFile(File);
    auto* Bitmap = dynamic_cast<TBitmap*>(Picture.Graphic());
    ASSERT_NE(Bitmap, nullptr);
    EXPECT_FALSE(Bitmap->Empty());
    EXPECT_EQ(Picture.Width(), Case.Image.Width);
    EXPECT_EQ(Picture.Height(), Case.Image.Height);
    ExpectBitmap(*Bitmap, Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(BmpVariant, ImageReadersTest, testing::ValuesIn(BmpCases()),
                         [](const testing::TestParamInfo<BmpCase>& Info) { return Info.param.Name; });

TEST_F(ImageReadersTest, BmpRowsArriveTopRowFirstForBothRowOrders)
{
    const TestImage Image = RunsAndNoise(21, 6, 8);
    for (const BmpOptions& Options : {BmpOptions{.BitsPerPixel = 8, .Rle = true},
                                      BmpOptions{.BitsPerPixel = 24, .TopDown = true}, BmpOptions{}}) {
        const std::string File = BmpFile(Image, Options);
        const TByteSpan Data(reinterpret_cast<const std::uint8_t*>(File.data()), File.size());
        const TBmpInfo Info = ReadBmpHeader(Data, "rows.bmp");
        std::vector<int> Order;
        DecodeBmpRows(
            Data, Info,
            [&](int Y, const std::uint32_t* Row) {
                Order.push_back(Y);
                for (int X = 0; X < Image.Width; ++X)
                    ASSERT_EQ(Row[X], Image.At(X, Y)) << "row " << Y << ", column " << X;
            },
            "rows.bmp");
        EXPECT_EQ(Order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
}

// An RLE8 file whose stored rows are Runs runs of 250 pixels of colour index (run + row / 1000) % 4,
// with the colours black, white, red and green; written without holding the image.
std::string LargeRle8(int Runs, int Height)
{
    std::string Stream;
    for (int Row = 0; Row < Height; ++Row) {
        for (int Run = 0; Run < Runs; ++Run) {
            Stream += static_cast<char>(250);
            Stream += static_cast<char>((Run + Row / 1000) % 4);
        }
        Stream += std::string("\0\0", 2);
    }
    Stream += std::string("\0\1", 2);
    TestImage Colours = SolidImage(4, 1, 0xFF000000);
    Colours.Set(1, 0, 0xFFFFFFFF);
    Colours.Set(2, 0, 0xFFFF0000);
    Colours.Set(3, 0, 0xFF00FF00);
    std::string File =
        BmpFile(Colours, {.BitsPerPixel = 8, .Rle = true, .ColorsUsed = 4, .RawPixels = Stream});
    PutU32(File, BmpWidthField, static_cast<std::uint32_t>(Runs * 250));
    PutU32(File, BmpHeightField, static_cast<std::uint32_t>(Height));
    return File;
}

TEST_F(ImageReadersTest, BmpRowsStreamLargeImageIntoThumbnail)
{
    const std::string File = LargeRle8(16, 3000);
    const TByteSpan Data(reinterpret_cast<const std::uint8_t*>(File.data()), File.size());
    const TBmpInfo Info = ReadBmpHeader(Data, "large.bmp");
    ASSERT_EQ(Info.Width, 4000);
    ASSERT_EQ(Info.Height, 3000);
    std::vector<std::uint32_t> Thumbnail(32 * 32, 0);
    int Rows = 0;
    DecodeBmpRows(
        Data, Info,
        [&](int Y, const std::uint32_t* Row) {
            ++Rows;
            for (int X = 0; X < 32; ++X)
                Thumbnail[static_cast<std::size_t>(Y * 32 / 3000 * 32 + X)] = Row[X * 4000 / 32];
        },
        "large.bmp");
    EXPECT_EQ(Rows, 3000);
    // The top image row is stored last (row 2999: index offset 2); the bottom one first (offset 0).
    EXPECT_EQ(Thumbnail[0], 0xFFFF0000u);
    EXPECT_EQ(Thumbnail[31 * 32], 0xFF000000u);
    EXPECT_EQ(Thumbnail[31 * 32 + 31], 0xFF00FF00u);
}

TEST_F(ImageReadersTest, BmpRowsInvalidDataDeliversNoRow)
{
    // Four valid rows, then a literal whose data the file lacks.
    std::string Stream;
    for (int Row = 0; Row < 4; ++Row)
        Stream += std::string("\x04\x01\0\0", 4);
    Stream += std::string("\0\x05\x01", 3);
    const std::string File =
        BmpFile(PatternImage(4, 5, 4), {.BitsPerPixel = 8, .Rle = true, .RawPixels = Stream});
    const TByteSpan Data(reinterpret_cast<const std::uint8_t*>(File.data()), File.size());
    const TBmpInfo Info = ReadBmpHeader(Data, "late.bmp");
    int Rows = 0;
    EXPECT_THROW(DecodeBmpRows(
                     Data, Info, [&](int, const std::uint32_t*) { ++Rows; }, "late.bmp"),
                 EInvalidGraphic);
    EXPECT_EQ(Rows, 0);
}

TEST_F(ImageReadersTest, IconLoadsEveryImageOfBothEncodings)
{
    TestImage Mono = PatternImage(16, 16, 2);
    ClearRect(Mono, 0, 0, 4, 4);
    TestImage Four = PatternImage(32, 32, 15);
    ClearRect(Four, 28, 0, 4, 32);
    TestImage True = PatternImage(48, 48, 0);
    ClearRect(True, 5, 40, 30, 8);
    TestImage Masked32 = PatternImage(20, 20, 0);
    ClearRect(Masked32, 3, 3, 5, 5);
    TestImage Small = PatternImage(16, 16, 0);
    ClearRect(Small, 15, 0, 1, 16);
    const std::vector<IconEntry> Entries = {
        {Mono, 1},
        {Four, 4},
        {PatternImage(24, 24, 16), 8},
        {True, 24},
        {PatternImage(32, 32, 0, 1, true), 32},
        // All alpha zero: transparency comes from the mask.
        {Masked32, 32, false, true},
        {PatternImage(256, 256, 0, 1, true), 32, true},
        {Small, 32, true},
    };
    TempDir Dir;
    TPicture Picture;
    Picture.LoadFromFile(Dir.Write("several.ico", IcoFile(Entries)));
    auto* Icon = dynamic_cast<TIcon*>(Picture.Graphic());
    ASSERT_NE(Icon, nullptr);
    EXPECT_FALSE(Icon->Empty());
    ASSERT_EQ(Icon->ImageCount(), static_cast<int>(Entries.size()));
    for (std::size_t I = 0; I < Entries.size(); ++I)
        ExpectIconImage(*Icon, static_cast<int>(I), Entries[I].Image);
    EXPECT_EQ(Picture.Width(), 32);
    EXPECT_EQ(Picture.Height(), 32);
}

TEST_F(ImageReadersTest, IconSizeIsThatOfTheEntryItShows)
{
    struct Case
    {
        std::vector<int> Sizes;
        int Expected;
    };
    // The entry of 32 pixels, else the smallest larger one, else the largest smaller one.
    const Case Cases[] = {{{16}, 16},     {{16, 48}, 48},     {{256, 16, 40}, 40},
                          {{64, 24}, 64}, {{24, 32, 48}, 32}, {{8, 24, 16}, 24}};
    TempDir Dir;
    for (const Case& C : Cases) {
        std::vector<IconEntry> Entries;
        for (int Size : C.Sizes)
            Entries.push_back({PatternImage(Size, Size, 0), 24});
        TIcon Icon;
        Icon.LoadFromFile(Dir.Write("sizes.ico", IcoFile(Entries)));
        EXPECT_EQ(Icon.Width(), C.Expected);
        EXPECT_EQ(Icon.Height(), C.Expected);
    }
}

TEST_F(ImageReadersTest, MetafileReadsSizeFromTheHeader)
{
    struct Case
    {
        std::string Name;
        std::string Bytes;
        TMetafileKind Kind;
        std::vector<int> Bounds;
        int Width;
        int Height;
    };
    const Case Cases[] = {
        {"drawing.emf", EmfFile(10, 20, 109, 69), mkEnhanced, {10, 20, 109, 69}, 100, 50},
        {"NEGATIVE.EMF", EmfFile(-50, -10, 49, 9), mkEnhanced, {-50, -10, 49, 9}, 100, 20},
        {"blank.emf", EmfFile(0, 0, -1, -1), mkEnhanced, {0, 0, -1, -1}, 0, 0},
        {"placeable.wmf",
         WmfFile({.Placeable = true, .Right = 2880, .Bottom = 1440, .UnitsPerInch = 1440}),
         mkWindows,
         {0, 0, 2880, 1440},
         192,
         96},
        {"offset.Wmf",
         WmfFile(
             {.Placeable = true, .Left = 100, .Top = 50, .Right = 400, .Bottom = 200, .UnitsPerInch = 576}),
         mkWindows,
         {100, 50, 400, 200},
         50,
         25},
        {"plain.wmf",
         WmfFile({.WindowWidth = 300, .WindowHeight = 200}),
         mkWindows,
         {0, 0, 300, 200},
         300,
         200},
        {"noextent.wmf", WmfFile({}), mkWindows, {0, 0, 0, 0}, 0, 0},
    };
    TempDir Dir;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPicture Picture;
        Picture.LoadFromFile(Dir.Write(C.Name, C.Bytes));
        auto* Metafile = dynamic_cast<TMetafile*>(Picture.Graphic());
        ASSERT_NE(Metafile, nullptr);
        EXPECT_FALSE(Metafile->Empty());
        EXPECT_EQ(Metafile->Kind(), C.Kind);
        EXPECT_EQ(Metafile->Bounds(), C.Bounds);
        EXPECT_EQ(Metafile->Width(), C.Width);
        EXPECT_EQ(Metafile->Height(), C.Height);
        EXPECT_EQ(Picture.Width(), C.Width);
        EXPECT_EQ(Metafile->Bytes(), Bytes(C.Bytes));
    }
    TMetafile Empty;
    EXPECT_TRUE(Empty.Empty());
    EXPECT_TRUE(Empty.Bytes().empty());
}

// RLE data that passes a row's end, as some writers leave it for odd widths, is clipped there and
// read on: each stream decodes as the one written within the 4 by 2 image.
TEST_F(ImageReadersTest, BmpRleRunsPastARowsEndAreClipped)
{
    using std::string;
    struct Case
    {
        const char* Name;
        string Clipped;
        string Within;
    };
    const Case Cases[] = {
        {"run", string("\x05\x01\0\1", 4), string("\x04\x01\0\1", 4)},
        {"literal", string("\0\x05\1\2\3\1\2\0\0\1", 10), string("\0\x04\1\2\3\1\0\1", 8)},
        {"run then more", string("\x03\x02\x03\x01\x02\x03\0\0\x04\x01\0\1", 12),
         string("\x03\x02\x01\x01\0\0\x04\x01\0\1", 10)},
        {"third row", string("\x04\x01\0\0\x04\x02\0\0\x04\x03\0\1", 12),
         string("\x04\x01\0\0\x04\x02\0\1", 8)},
        {"delta down", string("\x02\x01\0\x02\x03\x05\x04\x02\0\1", 10), string("\x02\x01\0\1", 4)},
        {"delta right", string("\x01\x01\0\x02\x07\x00\x02\x02\0\0\x04\x03\0\1", 14),
         string("\x01\x01\0\0\x04\x03\0\1", 8)},
    };
    TempDir Dir;
    for (const Case& C : Cases) {
        TBitmap Clipped;
        TBitmap Within;
        Clipped.LoadFromFile(Dir.Write("clipped.bmp", Rle8File(C.Clipped)));
        Within.LoadFromFile(Dir.Write("within.bmp", Rle8File(C.Within)));
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 4; ++X) {
                EXPECT_EQ(Clipped.Pixel(X, Y), Within.Pixel(X, Y)) << C.Name << " at " << X << ", " << Y;
                EXPECT_EQ(Clipped.Alpha(X, Y), Within.Alpha(X, Y)) << C.Name << " at " << X << ", " << Y;
            }
    }
}

} // namespace

// A picture keeps the largest block of a large file's bytes given back to it: taken again by any file
// it fits, so that moving from a large file to smaller ones and back reads the large one into memory
// used before; a kept block too small for a file is freed, and of two blocks given back the smaller.
TEST_F(ImageReadersTest, TheLargestBlockGivenBackIsKept)
{
    TBlockStore Store;
    std::size_t Capacity = 0;
    std::uint8_t* First = Store.Take(1000, Capacity);
    EXPECT_EQ(Capacity, 1000u);
    Store.Keep(First, Capacity);
    EXPECT_EQ(Store.Take(10, Capacity), First) << "a smaller file did not take the kept block";
    EXPECT_EQ(Capacity, 1000u);
    Store.Keep(First, Capacity);
    std::uint8_t* Large = Store.Take(3000, Capacity);
    EXPECT_EQ(Capacity, 3000u) << "a block too small for the file was taken";
    Store.Keep(Large, Capacity);

    // Two blocks out at once, the larger given back first: the smaller one must not replace it.
    std::uint8_t* Again = Store.Take(1000, Capacity);
    EXPECT_EQ(Again, Large);
    std::size_t OtherCapacity = 0;
    std::uint8_t* Other = Store.Take(1000, OtherCapacity);
    EXPECT_EQ(OtherCapacity, 1000u);
    Store.Keep(Again, Capacity);
    Store.Keep(Other, OtherCapacity);
    EXPECT_EQ(Store.Take(3000, Capacity), Large) << "the smaller block given back replaced the larger";
    EXPECT_EQ(Capacity, 3000u);
    Store.Keep(Large, Capacity);
}

// The bytes of large files take and give back the store's block: the large file's block serves a
// smaller file and the large one again; bytes that outlive the store free their block themselves
// (AddressSanitizer and LeakSanitizer check the frees).
TEST_F(ImageReadersTest, LargeFilesBytesReuseTheKeptBlock)
{
    const auto Store = std::make_shared<TBlockStore>();
    const std::uint8_t* Kept = nullptr;
    {
        TBytes Big(3 * LargeBlockSize, Store);
        Kept = Big.Data();
        Big.Data()[Big.Size() - 1] = 7;
    }
    for (const std::size_t Size : {LargeBlockSize, 3 * LargeBlockSize}) {
        TBytes Bytes(Size, Store);
        EXPECT_EQ(Bytes.Data(), Kept) << Size << " bytes did not take the kept block";
    }
    {
        TBytes Small(LargeBlockSize - 1, Store);
        EXPECT_NE(Small.Data(), Kept) << "bytes below the large size took the kept block";
    }
    auto Gone = std::make_shared<TBlockStore>();
    TBytes Outliving(LargeBlockSize, Gone);
    Gone.reset();
    Outliving.Data()[0] = 1;
}
