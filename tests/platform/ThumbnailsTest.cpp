// Thumbnails of bitmap and icon files: what an image list's FileLoad adds, how pictures are fitted,
// masked and averaged, which icon image is taken, and what a thumbnail costs in memory.

#include "ControlsFixture.hpp"

#include "ComCtrls.hpp"
#include "GraphicData.hpp"
#include "ImageFiles.hpp"
#include "ImageListData.hpp"
#include "PeakMemory.hpp"
#include "QtImages.hpp"
#include "TempDir.hpp"
#include "Thumbnails.hpp"
#include "VectorKernels.hpp"

#include <QIcon>
#include <QListWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace {

const QSize Box(32, 32);
constexpr std::uint32_t Maroon = 0xFF800000;
constexpr std::uint32_t White = 0xFFFFFFFF;
constexpr std::uint32_t Blue = 0xFF0000FF;

// A Box-sized image, transparent but for Shown, which holds Inside (a solid colour) or a copy of an
// image of Shown's size.
QImage Framed(QRect Shown, const QImage& Inside)
{
    QImage Result(Box, QImage::Format_ARGB32);
    Result.fill(Qt::transparent);
    for (int Y = 0; Y < Shown.height(); ++Y)
        for (int X = 0; X < Shown.width(); ++X)
            Result.setPixel(Shown.left() + X, Shown.top() + Y, Inside.pixel(X, Y));
    return Result;
}

QImage Framed(QRect Shown, std::uint32_t Colour)
{
    QImage Inside(Shown.size(), QImage::Format_ARGB32);
    Inside.fill(Colour);
    return Framed(Shown, Inside);
}

// A BMP file claiming Width x Height pixels (bottom-up) with Pixels as its pixel data.
std::string ClaimedBmp(int Width, int Height, const BmpOptions& Options, const std::string& Pixels)
{
    BmpOptions Raw = Options;
    Raw.RawPixels = Pixels;
    std::string File = BmpFile(PatternImage(4, 2, 4), Raw);
    PutU32(File, BmpWidthField, static_cast<std::uint32_t>(Width));
    PutU32(File, BmpHeightField, static_cast<std::uint32_t>(Height));
    return File;
}

struct VariantCase;

// An image list of its own in a folder of its own; for the list view, a form to show it on.
class ThumbnailsTest : public ControlsFixture, public testing::WithParamInterface<VariantCase>
{
protected:
    // CTest runs the suite once per level of the image kernels (TOLVANE_VECTOR); a level the
    // processor lacks is skipped rather than run at another.
    void SetUp() override
    {
        if (VectorLevel() != RequestedVectorLevel())
            GTEST_SKIP() << "the processor lacks " << VectorLevelName(RequestedVectorLevel());
        ControlsFixture::SetUp();
    }

    QImage Thumbnail(int Index) const
    {
        TBitmap Copy;
        List.GetBitmap(Index, &Copy);
        return BitmapImage(Copy);
    }

    std::string Bmp(const std::string& Name, const TestImage& Image, const BmpOptions& Options = {}) const
    {
        return Dir.Write(Name, BmpFile(Image, Options));
    }

    // Loads one bitmap and returns its thumbnail.
    QImage LoadBitmap(const TestImage& Image, const BmpOptions& Options = {})
    {
        const int Before = List.Count();
        EXPECT_TRUE(List.FileLoad(rtBitmap, Bmp("image.bmp", Image, Options), clMaroon));
        EXPECT_EQ(List.Count(), Before + 1);
        return List.Count() > Before ? Thumbnail(List.Count() - 1) : QImage();
    }

    TempDir Dir;
    // Made once, as an image list's, so that every thumbnail is made in what the ones before left.
    TReductionContext Context;
    TImageList List{nullptr};
};

TEST_F(ThumbnailsTest, EachBitmapAddsOneImageAtTheEnd)
{
    const TestImage Exact = PatternImage(32, 32, 16, 1, false, 7);
    const std::string Files[] = {Bmp("wide.bmp", PatternImage(100, 50)), Bmp("small.bmp", PatternImage(8, 8)),
                                 Bmp("exact.bmp", Exact)};
    std::vector<QImage> Earlier;
    for (const std::string& File : Files) {
        EXPECT_TRUE(List.FileLoad(rtBitmap, File, clMaroon)) << File;
        ASSERT_EQ(List.Count(), static_cast<int>(Earlier.size()) + 1);
        for (std::size_t I = 0; I < Earlier.size(); ++I)
            EXPECT_EQ(Difference(Thumbnail(static_cast<int>(I)), Earlier[I]), "") << "image " << I;
        Earlier.push_back(Thumbnail(List.Count() - 1));
        EXPECT_EQ(Earlier.back().size(), Box);
    }
    // The last one is the 32 x 32 bitmap itself, its maroon pixels transparent.
    QImage Expected = ToQImage(Exact);
    for (int Y = 0; Y < 32; ++Y)
        for (int X = 0; X < 32; ++X)
            if (Exact.At(X, Y) == Maroon)
                Expected.setPixel(X, Y, 0);
    EXPECT_EQ(Difference(Earlier.back(), Expected), "");
}

struct FitCase
{
    int Width;
    int Height;
    // Where the picture lies in the thumbnail.
    QRect Shown;
};

TEST_F(ThumbnailsTest, FitsTheBoxWithAspectKeptAndCentres)
{
    const FitCase Cases[] = {
        {64, 32, {0, 8, 32, 16}},
        {32, 64, {8, 0, 16, 32}},
        {32, 32, {0, 0, 32, 32}},
        {33, 20, {0, 6, 32, 19}},
        {31, 40, {3, 0, 25, 32}},
        {7, 33, {12, 0, 7, 32}},
        {1000, 1, {0, 15, 32, 1}},
        {1, 1000, {15, 0, 1, 32}},
        {400, 300, {0, 4, 32, 24}},
        // Smaller pictures keep their size.
        {10, 6, {11, 13, 10, 6}},
        {1, 1, {15, 15, 1, 1}},
        {32, 5, {0, 13, 32, 5}},
    };
    for (const FitCase& Case : Cases) {
        const QImage Image = LoadBitmap(SolidImage(Case.Width, Case.Height, Blue));
        EXPECT_EQ(Difference(Image, Framed(Case.Shown, Blue)), "") << Case.Width << " x " << Case.Height;
    }
}

// Every source pixel counts: a filter that samples would show only some of them.
TEST_F(ThumbnailsTest, ScalingAveragesEverySourcePixel)
{
    struct AverageCase
    {
        const char* Name;
        int Size;
        std::function<std::uint32_t(int X, int Y)> Pixel;
        int Grey;
    };
    const AverageCase Cases[] = {
        {"alternating columns", 64, [](int X, int) { return X % 2 ? White : 0xFF000000; }, 128},
        {"one white pixel in nine", 96,
         [](int X, int Y) { return X % 3 == 1 && Y % 3 == 1 ? White : 0xFF000000; }, 28},
        {"a white corner of four in 4 x 4", 128,
         [](int X, int Y) { return X % 4 == 0 && Y % 4 == 0 ? White : 0xFF000000; }, 16},
    };
    for (const AverageCase& Case : Cases) {
        TestImage Image = SolidImage(Case.Size, Case.Size, 0);
        for (int Y = 0; Y < Case.Size; ++Y)
            for (int X = 0; X < Case.Size; ++X)
                Image.Set(X, Y, Case.Pixel(X, Y));
        const QImage Thumb = LoadBitmap(Image);
        const QRgb Grey = qRgb(Case.Grey, Case.Grey, Case.Grey);
        EXPECT_EQ(Difference(Thumb, Framed({0, 0, 32, 32}, Grey)), "") << Case.Name;
    }
}

TEST_F(ThumbnailsTest, MaroonPixelsAreTransparent)
{
    // At its own size: exactly the maroon pixel; a colour next to maroon stays.
    TestImage Small = SolidImage(10, 10, White);
    Small.Set(3, 4, Maroon);
    Small.Set(5, 5, 0xFF810000);
    QImage Expected = Framed({11, 11, 10, 10}, White);
    Expected.setPixel(14, 15, 0);
    Expected.setPixel(16, 16, 0xFF810000);
    EXPECT_EQ(Difference(LoadBitmap(Small), Expected), "");

    // Scaled by 2: a block of four that is at least half maroon is transparent; the others average
    // only their other pixels.
    struct BlockCase
    {
        std::array<std::uint32_t, 4> Pixels;
        QRgb Shown;
    };
    const BlockCase Blocks[] = {
        {{Maroon, Maroon, Maroon, Maroon}, 0}, {{Maroon, Maroon, Blue, Blue}, 0},
        {{Maroon, Maroon, Maroon, Blue}, 0},   {{Maroon, White, White, White}, White},
        {{Blue, Blue, Maroon, Blue}, Blue},    {{Blue, Blue, White, White}, qRgb(128, 128, 255)},
    };
    TestImage Large = SolidImage(64, 64, White);
    Expected = Framed({0, 0, 32, 32}, White);
    for (std::size_t I = 0; I < std::size(Blocks); ++I) {
        const int X = 2 * static_cast<int>(I);
        for (std::size_t P = 0; P < 4; ++P)
            Large.Set(X + static_cast<int>(P % 2), 10 + static_cast<int>(P / 2), Blocks[I].Pixels[P]);
        Expected.setPixel(static_cast<int>(I), 5, Blocks[I].Shown);
    }
    EXPECT_EQ(Difference(LoadBitmap(Large), Expected), "");

    // Another mask colour leaves maroon as it is.
    EXPECT_TRUE(List.FileLoad(rtBitmap, Bmp("maroon.bmp", SolidImage(4, 4, Maroon)), clWhite));
    EXPECT_EQ(Difference(Thumbnail(List.Count() - 1), Framed({14, 14, 4, 4}, Maroon)), "");
}

struct IconCase
{
    const char* Name;
    std::vector<IconEntry> Entries;
    QRect Shown;
    std::uint32_t Colour;
};

IconEntry Entry(TestImage Image, int BitsPerPixel, bool Png = false)
{
    IconEntry Result;
    Result.Image = std::move(Image);
    Result.BitsPerPixel = BitsPerPixel;
    Result.Png = Png;
    return Result;
}

IconEntry Solid(int Size, std::uint32_t Colour, int BitsPerPixel = 32, bool Png = false)
{
    return Entry(SolidImage(Size, Size, Colour), BitsPerPixel, Png);
}

TEST_F(ThumbnailsTest, AnIconShowsItsBestFittingImage)
{
    const std::uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00;
    const IconCase Cases[] = {
        {"exact size", {Solid(16, Red), Solid(32, Green), Solid(48, Blue)}, {0, 0, 32, 32}, Green},
        {"larger scaled down", {Solid(16, Red), Solid(48, Blue)}, {0, 0, 32, 32}, Blue},
        {"nearest larger", {Solid(64, Red), Solid(16, Green), Solid(48, Blue)}, {0, 0, 32, 32}, Blue},
        {"largest smaller", {Solid(16, Red), Solid(24, Green), Solid(8, Blue)}, {4, 4, 24, 24}, Green},
        {"deeper colour",
         {Solid(32, Red, 4), Solid(32, Green, 32), Solid(32, Blue, 8)},
         {0, 0, 32, 32},
         Green},
        {"PNG image", {Solid(16, Red), Solid(32, Green, 32, true)}, {0, 0, 32, 32}, Green},
        {"maroon stays", {Solid(32, Maroon, 8)}, {0, 0, 32, 32}, Maroon},
    };
    for (const IconCase& Case : Cases) {
        EXPECT_TRUE(List.FileLoad(rtIcon, Dir.Write("icon.ico", IcoFile(Case.Entries)), clMaroon))
            << Case.Name;
        EXPECT_EQ(Difference(Thumbnail(List.Count() - 1), Framed(Case.Shown, Case.Colour)), "") << Case.Name;
    }
    EXPECT_EQ(List.Count(), static_cast<int>(std::size(Cases)));
}

TEST_F(ThumbnailsTest, AnIconKeepsItsOwnTransparency)
{
    // The AND mask of a palette image and the alpha of a 32-bit one, each at its own size.
    TestImage Masked = PatternImage(20, 20, 16);
    ClearRect(Masked, 2, 3, 5, 4);
    const TestImage Alpha = PatternImage(20, 20, 0, 1, true);
    for (const IconEntry& Icon : {Entry(Masked, 8), Entry(Alpha, 32)}) {
        EXPECT_TRUE(List.FileLoad(rtIcon, Dir.Write("icon.ico", IcoFile({Icon})), clMaroon));
        QImage Expected = ToQImage(Icon.Image);
        for (int Y = 0; Y < 20; ++Y)
            for (int X = 0; X < 20; ++X)
                if (qAlpha(Expected.pixel(X, Y)) == 0)
                    Expected.setPixel(X, Y, 0);
        EXPECT_EQ(Difference(Thumbnail(List.Count() - 1), Framed({6, 6, 20, 20}, Expected)), "")
            << Icon.BitsPerPixel << " bits";
    }
}

TEST_F(ThumbnailsTest, FilesThatDoNotLoadAddNothing)
{
    ASSERT_TRUE(List.FileLoad(rtBitmap, Bmp("good.bmp", PatternImage(40, 30)), clMaroon));
    const QImage Good = Thumbnail(0);

    const std::string Bitmap = BmpFile(PatternImage(40, 30));
    std::string BadPng = IcoFile({Solid(32, Blue, 32, true)});
    BadPng.replace(BadPng.size() - 30, 10, std::string(10, '\x55'));
    std::string BadEntry = IcoFile({Solid(32, Blue), Solid(16, Blue)});
    PutU32(BadEntry, 6 + 16 + 12, 1 << 30);
    struct LoadCase
    {
        const char* Name;
        TResType ResType;
        std::optional<std::string> Bytes;
    };
    const LoadCase Cases[] = {
        {"missing.bmp", rtBitmap, std::nullopt},
        {"empty.bmp", rtBitmap, ""},
        {"text.bmp", rtBitmap, "BM this is no bitmap"},
        {"cut.bmp", rtBitmap, Bitmap.substr(0, Bitmap.size() - 100)},
        {"cutheader.bmp", rtBitmap, Bitmap.substr(0, 30)},
        {"noend.bmp", rtBitmap,
         BmpFile(PatternImage(4, 2, 4), {.BitsPerPixel = 8, .Rle = true, .RawPixels = "\4\1"})},
        {"icon.bmp", rtBitmap, IcoFile({Solid(32, Blue)})},
        {"bitmap.ico", rtIcon, Bitmap},
        {"missing.ico", rtIcon, std::nullopt},
        {"badpng.ico", rtIcon, BadPng},
        {"badentry.ico", rtIcon, BadEntry},
    };
    for (const LoadCase& Case : Cases) {
        const std::string File = Case.Bytes ? Dir.Write(Case.Name, *Case.Bytes) : Dir.File(Case.Name);
        bool Loaded = true;
        EXPECT_NO_THROW(Loaded = List.FileLoad(Case.ResType, File, clMaroon)) << Case.Name;
        EXPECT_FALSE(Loaded) << Case.Name;
    }
    // Neither a folder nor a named pipe, which would block a plain open until a writer came.
    const std::string Folder = Dir.MakeDir("folder.bmp");
    const std::string Pipe = Dir.File("pipe.bmp");
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    for (const std::string& File : {Folder, Pipe})
        for (TResType ResType : {rtBitmap, rtIcon})
            EXPECT_FALSE(List.FileLoad(ResType, File, clMaroon)) << File;

    EXPECT_EQ(List.Count(), 1);
    EXPECT_EQ(Difference(Thumbnail(0), Good), "");
}

// The bitmap variants that the reader knows: reducing rows as the file is read must give what reducing
// the fully decoded image gives.
struct VariantCase
{
    std::string Name;
    BmpOptions Options;
    // Colours as PatternImage takes them (0: any), and alpha.
    int Colours = 16;
    bool Alpha = false;
    bool Holes = false;
};

std::vector<VariantCase> VariantCases()
{
    const std::array<std::uint32_t, 4> Mask565 = {0xF800, 0x07E0, 0x001F, 0};
    const std::array<std::uint32_t, 4> Mask1555 = {0x7C00, 0x03E0, 0x001F, 0x8000};
    const std::array<std::uint32_t, 4> Mask888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    const std::array<std::uint32_t, 4> Mask8888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    return {
        {.Name = "Bpp1", .Options = {.BitsPerPixel = 1}, .Colours = 2},
        {.Name = "Bpp1Core", .Options = {.BitsPerPixel = 1, .Header = bhCore}, .Colours = 2},
        {.Name = "Bpp4", .Options = {.BitsPerPixel = 4}},
        {.Name = "Bpp4Core", .Options = {.BitsPerPixel = 4, .Header = bhCore}},
        {.Name = "Bpp8", .Options = {.BitsPerPixel = 8}},
        {.Name = "Bpp8ShortPalette", .Options = {.BitsPerPixel = 8, .ColorsUsed = 16}},
        {.Name = "Bpp8TopDown", .Options = {.BitsPerPixel = 8, .TopDown = true}},
        {.Name = "Rle8", .Options = {.BitsPerPixel = 8, .Rle = true}, .Colours = 12, .Holes = true},
        {.Name = "Rle4", .Options = {.BitsPerPixel = 4, .Rle = true}, .Holes = true},
        {.Name = "Bpp16", .Options = {.BitsPerPixel = 16}, .Colours = 8},
        {.Name = "Bpp16BitFields565",
         .Options = {.BitsPerPixel = 16, .BitFields = true, .Masks = Mask565},
         .Colours = 8},
        {.Name = "Bpp16Alpha1555V5",
         .Options = {.BitsPerPixel = 16, .Header = bhV5, .BitFields = true, .Masks = Mask1555},
         .Colours = 8,
         .Holes = true},
        {.Name = "Bpp24", .Options = {.BitsPerPixel = 24}},
        {.Name = "Bpp24TopDown", .Options = {.BitsPerPixel = 24, .TopDown = true}},
        {.Name = "Bpp24Core", .Options = {.BitsPerPixel = 24, .Header = bhCore}},
        {.Name = "Bpp24V5", .Options = {.BitsPerPixel = 24, .Header = bhV5}},
        {.Name = "Bpp32Alpha", .Options = {.BitsPerPixel = 32}, .Alpha = true},
        {.Name = "Bpp32AlphaTopDown", .Options = {.BitsPerPixel = 32, .TopDown = true}, .Alpha = true},
        {.Name = "Bpp32ZeroAlpha", .Options = {.BitsPerPixel = 32, .ZeroAlpha = true}, .Alpha = true},
        {.Name = "Bpp32BitFields",
         .Options = {.BitsPerPixel = 32, .BitFields = true, .Masks = Mask888},
         .Alpha = true},
        {.Name = "Bpp32AlphaBitFields",
         .Options = {.BitsPerPixel = 32, .BitFields = true, .Masks = Mask8888},
         .Alpha = true},
    };
}

void PrintTo(const VariantCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

TEST_P(ThumbnailsTest, StreamedEqualsFullyDecoded)
{
    const VariantCase& Case = GetParam();
    TempDir Dir;
    // Scaled down (larger than the first read, so rows are read in turn; and a width that leaves
    // every shorter run of pixels at the end of a row), and at its own size.
    for (const QSize Size : {QSize(300, 150), QSize(59, 40), QSize(21, 13)}) {
        TestImage Image = PatternImage(Size.width(), Size.height(), Case.Colours, 1, Case.Alpha);
        if (Case.Holes)
            ClearRect(Image, 5, 2, Size.width() / 2, Size.height() / 3);
        const std::string File = Dir.Write(Case.Name + ".bmp", BmpFile(Image, Case.Options));
        const std::vector<std::uint8_t> Bytes = ReadFileBytes(File);
        const QImage Decoded = DecodeBmpImage(Bytes, File);
        const QImage Expected = ImageThumbnail(Context, Decoded, Box, clMaroon);
        // One row per read, a few rows per read, the whole file at once.
        for (std::size_t ReadSize : {std::size_t(1), std::size_t(700), ThumbnailReadSize})
            EXPECT_EQ(Difference(BitmapFileThumbnail(Context, File, Box, clMaroon, ReadSize), Expected), "")
                << Size.width() << " x " << Size.height() << ", reading " << ReadSize << " bytes at a time";
        TImageList List(nullptr);
        ASSERT_TRUE(List.FileLoad(rtBitmap, File, clMaroon));
        TBitmap Copy;
        List.GetBitmap(0, &Copy);
        EXPECT_EQ(Difference(BitmapImage(Copy), Expected), "") << "FileLoad";
    }
}

INSTANTIATE_TEST_SUITE_P(BmpVariant, ThumbnailsTest, testing::ValuesIn(VariantCases()),
                         [](const testing::TestParamInfo<VariantCase>& Info) { return Info.param.Name; });

// 24-bit bitmaps whose thumbnail columns are each of up to ten pixels, of eleven to sixteen, and
// wider, in boxes whose last group of eight columns is short (its loads start where the sums end):
// read from the file as the fill reads them, against the thumbnail of the decoded pixels. Maroon
// pixels among them, whole blocks of them too.
TEST_F(ThumbnailsTest, TwentyFourBitColumnsOfEveryWidthMatchTheFullDecode)
{
    struct TCase
    {
        QSize Size, Box;
    };
    for (const TCase& Case : {TCase{{256, 256}, {26, 26}}, TCase{{70, 40}, {7, 5}}, TCase{{100, 20}, {7, 5}},
                              TCase{{390, 416}, {32, 32}}, TCase{{700, 300}, {26, 26}}}) {
        TestImage Image = PatternImage(Case.Size.width(), Case.Size.height(), 0, 1, false);
        for (int Y = 0; Y < Case.Size.height(); ++Y)
            for (int X = 0; X < Case.Size.width(); ++X)
                if ((X * 7 + Y * 3) % 11 == 0 || (X < 30 && Y < 30))
                    Image.Set(X, Y, Maroon);
        const std::string File = Bmp("columns.bmp", Image, {.BitsPerPixel = 24});
        const QImage Decoded = DecodeBmpImage(ReadFileBytes(File), File);
        EXPECT_EQ(Difference(BitmapFileThumbnail(Context, File, Case.Box, clMaroon),
                             ImageThumbnail(Context, Decoded, Case.Box, clMaroon)),
                  "")
            << Case.Size.width() << " x " << Case.Size.height() << " in " << Case.Box.width() << " x "
            << Case.Box.height();
    }
}

TEST_F(ThumbnailsTest, ImageThumbnailKeepsAnImageThatFitsAsItIs)
{
    // Decoded pixels, alpha included, pass unchanged but for maroon and alpha 0.
    const QImage Decoded = ToQImage(PatternImage(21, 13, 16, 1, true));
    QImage Expected = Decoded;
    for (int Y = 0; Y < 13; ++Y)
        for (int X = 0; X < 21; ++X)
            if (qAlpha(Expected.pixel(X, Y)) == 0 || (Expected.pixel(X, Y) & RGB_MASK) == (Maroon & RGB_MASK))
                Expected.setPixel(X, Y, 0);
    EXPECT_EQ(Difference(ImageThumbnail(Context, Decoded, Box, clMaroon), Framed({5, 9, 21, 13}, Expected)),
              "");
}

// The fit rule worked out pixel by pixel: each thumbnail pixel from the block of source pixels that
// falls into it, transparent (0) when at least half of them are (alpha 0 or the mask colour), else
// the rounded average alpha and the alpha-weighted averages of the colours.
QImage ReducedByHand(const QImage& Source, QSize Fitted, QSize Frame, QRgb Mask)
{
    QImage Result(Frame, QImage::Format_ARGB32);
    Result.fill(Qt::transparent);
    const int Left = (Frame.width() - Fitted.width()) / 2, Top = (Frame.height() - Fitted.height()) / 2;
    const auto Start = [](int I, int Source, int Fitted) { return int(std::int64_t(I) * Source / Fitted); };
    const auto Rounded = [](std::uint64_t N, std::uint64_t D) { return int((N + D / 2) / D); };
    for (int Y = 0; Y < Fitted.height(); ++Y)
        for (int X = 0; X < Fitted.width(); ++X) {
            std::uint64_t All = 0, Shown = 0, A = 0, R = 0, G = 0, B = 0;
            for (int SY = Start(Y, Source.height(), Fitted.height());
                 SY < Start(Y + 1, Source.height(), Fitted.height()); ++SY)
                for (int SX = Start(X, Source.width(), Fitted.width());
                     SX < Start(X + 1, Source.width(), Fitted.width()); ++SX) {
                    const QRgb P = Source.pixel(SX, SY);
                    ++All;
                    if (qAlpha(P) == 0 || (P & RGB_MASK) == (Mask & RGB_MASK))
                        continue;
                    ++Shown;
                    A += qAlpha(P);
                    R += qAlpha(P) * std::uint64_t(qRed(P));
                    G += qAlpha(P) * std::uint64_t(qGreen(P));
                    B += qAlpha(P) * std::uint64_t(qBlue(P));
                }
            if (2 * Shown > All)
                Result.setPixel(Left + X, Top + Y,
                                qRgba(Rounded(R, A), Rounded(G, A), Rounded(B, A), Rounded(A, Shown)));
        }
    return Result;
}

// Pictures with alpha a little larger than the box (blocks of one to two pixels), a few times larger
// (up to four, and past that), and far larger, against the rule worked out by hand.
TEST_F(ThumbnailsTest, ReducedImagesFollowTheRulePixelByPixel)
{
    const QSize Frame(26, 26);
    for (const QSize Size :
         {QSize(32, 32), QSize(48, 40), QSize(26, 100), QSize(101, 26), QSize(130, 60), QSize(300, 37)}) {
        QImage Source = ToQImage(PatternImage(Size.width(), Size.height(), 16, 1, true));
        // Some mask-coloured and some transparent pixels among them.
        for (int Y = 0; Y < Size.height(); Y += 3)
            for (int X = Y % 5; X < Size.width(); X += 7)
                Source.setPixel(X, Y, X % 2 ? Maroon : 0x00123456);
        const QSize Fitted = FittedSize(Size, Frame);
        EXPECT_EQ(Difference(ImageThumbnail(Context, Source, Frame, clMaroon),
                             ReducedByHand(Source, Fitted, Frame, Maroon)),
                  "")
            << Size.width() << " x " << Size.height();
    }
}

// A bitmap may claim far more pixels than its file holds; nothing is allocated for them.
TEST_F(ThumbnailsTest, HugeClaimedSizesCostNoMemory)
{
    constexpr long Allowed = 16 << 20;
    struct HugeCase
    {
        const char* Name;
        std::string Bytes;
        bool Loads;
    };
    const std::string Pixels24(2048 * 2048 * 3, '\x40');
    std::vector<HugeCase> Cases = {
        {"wider than any bitmap", ClaimedBmp(70000, 10, {}, std::string(30, '\0')), false},
        {"more pixels than any bitmap", ClaimedBmp(10000, 10000, {}, std::string(30, '\0')), false},
        {"pixels missing", ClaimedBmp(8192, 8192, {}, std::string(3000, '\0')), false},
        // Valid, and all transparent: one end-of-bitmap escape for 16 million pixels.
        {"compressed", ClaimedBmp(4096, 4096, {.BitsPerPixel = 8, .Rle = true}, std::string("\0\1", 2)),
         true},
        // Valid, 12 MB of grey pixels: read in pieces, never whole.
        {"large", ClaimedBmp(2048, 2048, {}, Pixels24), true},
    };
    for (HugeCase& Case : Cases) {
        const std::string File = Dir.Write("huge.bmp", Case.Bytes);
        Case.Bytes.clear();
        Case.Bytes.shrink_to_fit();
        const int Before = List.Count();
        bool Loaded = !Case.Loads;
        const std::optional<long> Growth =
            PeakMemoryGrowth([&] { Loaded = List.FileLoad(rtBitmap, File, clMaroon); });
        EXPECT_EQ(Loaded, Case.Loads) << Case.Name;
        EXPECT_EQ(List.Count(), Before + (Case.Loads ? 1 : 0)) << Case.Name;
        if (Growth) {
            EXPECT_LT(*Growth, Allowed) << Case.Name;
        }
    }
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(Difference(Thumbnail(0), Framed({0, 0, 32, 32}, 0u)), "");
    EXPECT_EQ(Difference(Thumbnail(1), Framed({0, 0, 32, 32}, qRgb(0x40, 0x40, 0x40))), "");
    if (!PeakMemoryGrowth([] {}))
        GTEST_SKIP() << "the peak memory cannot be reset here; only the results were checked";
}

TEST_F(ThumbnailsTest, ThumbnailViewItemsShowTheirThumbnails)
{
    TempDir Dir;
    auto* Images = new TImageList(Form.get());
    auto* View = Make<TListView>(Form.get(), "View");
    View->SetBounds(0, 0, 300, 200);
    View->SetLargeImages(Images);
    TestImage Picture = PatternImage(64, 48);
    ClearRect(Picture, 0, 0, 20, 20);
    const std::string Files[] = {Dir.Write("a.bmp", BmpFile(Picture, {.BitsPerPixel = 32})),
                                 Dir.Write("b.ico", IcoFile({Solid(16, Blue), Solid(32, Maroon)})),
                                 Dir.Write("c.bmp", "not a bitmap")};
    for (const std::string& File : Files) {
        TListItem* Item = View->Items()->Add();
        Item->SetCaption(File);
        const int C = Images->Count();
        Images->FileLoad(File.ends_with(".ico") ? rtIcon : rtBitmap, File, clMaroon);
        if (Images->Count() > C)
            Item->SetImageIndex(C);
    }
    ShowForm();
    auto* Widget = WidgetOf<QListView>(View);
    ASSERT_EQ(Widget->model()->rowCount(), 3);
    for (int I = 0; I < 2; ++I) {
        // The image the view paints for the item.
        const QImage Shown = Widget->model()->index(I, 0).data(Qt::DecorationRole).value<QImage>();
        ASSERT_FALSE(Shown.isNull()) << I;
        TBitmap Expected;
        Images->GetBitmap(I, &Expected);
        EXPECT_EQ(Difference(Shown.convertToFormat(QImage::Format_ARGB32), BitmapImage(Expected)), "") << I;
    }
    EXPECT_FALSE(Widget->model()->index(2, 0).data(Qt::DecorationRole).isValid());
}

} // namespace

namespace {

// A big-endian 32-bit value written into Bytes at Offset (PNG fields).
void PutBe32(std::string& Bytes, std::size_t Offset, std::uint32_t Value)
{
    for (int I = 0; I < 4; ++I)
        Bytes[Offset + static_cast<std::size_t>(I)] = static_cast<char>(Value >> (24 - 8 * I));
}

// An icon of Count directory entries that all point at one PNG image stating Side by Side pixels.
std::string IconBomb(int Count, std::uint32_t Side)
{
    std::string Png = PngFile(SolidImage(4, 4, Blue));
    PutBe32(Png, 16, Side);
    PutBe32(Png, 20, Side);
    std::string Ico("\0\0\1\0", 4);
    Ico += static_cast<char>(Count);
    Ico += '\0';
    const std::size_t Offset = 6 + 16 * static_cast<std::size_t>(Count);
    for (int I = 0; I < Count; ++I) {
        std::string Entry(16, '\0');
        PutU32(Entry, 8, static_cast<std::uint32_t>(Png.size()));
        PutU32(Entry, 12, static_cast<std::uint32_t>(Offset));
        Entry[6] = 32;
        Ico += Entry;
    }
    return Ico + Png;
}

} // namespace

TEST_F(ThumbnailsTest, AddAndFileLoadFitAlike)
{
    // Smaller than the box (kept at its size, centred), exactly the box, and larger either way.
    const QSize Sizes[] = {{16, 16}, {10, 25}, {32, 32}, {40, 30}, {20, 50}, {300, 7}};
    for (const QSize Size : Sizes) {
        const std::string File = Bmp("fit.bmp", PatternImage(Size.width(), Size.height(), 0));
        ASSERT_TRUE(List.FileLoad(rtBitmap, File, clNone));
        TBitmap Bitmap;
        Bitmap.LoadFromFile(File);
        const int Added = List.Add(&Bitmap);
        EXPECT_EQ(Difference(Thumbnail(Added), Thumbnail(Added - 1)), "")
            << Size.width() << " x " << Size.height();
        // A bitmap whose pixels were changed is fitted by the same rule.
        Bitmap.SetPixel(0, 0, Bitmap.Pixel(0, 0));
        EXPECT_EQ(Difference(Thumbnail(List.Add(&Bitmap)), Thumbnail(Added - 1)), "")
            << Size.width() << " x " << Size.height() << ", changed";
    }
}

TEST_F(ThumbnailsTest, AnIconShowsOneEntryEverywhere)
{
    // Each entry a colour of its own: the thumbnail, the icon's size and what it paints must agree.
    const std::vector<std::vector<int>> Cases = {{24, 48}, {48, 24}, {16, 32, 64}, {8, 24, 16}, {256, 64}};
    const std::uint32_t Colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (const std::vector<int>& Sizes : Cases) {
        std::vector<IconEntry> Entries;
        for (std::size_t I = 0; I < Sizes.size(); ++I)
            Entries.push_back(Solid(Sizes[I], Colours[I]));
        const std::string File = Dir.Write("sizes.ico", IcoFile(Entries));
        TIcon Icon;
        Icon.LoadFromFile(File);
        const int Shown = ShownIconIndex(Icon, 32);
        ASSERT_GE(Shown, 0);
        EXPECT_EQ(Icon.Width(), Sizes[static_cast<std::size_t>(Shown)]);
        EXPECT_EQ(IconImage(Icon, 32).pixel(0, 0), Colours[Shown]);
        ASSERT_TRUE(List.FileLoad(rtIcon, File, clMaroon));
        EXPECT_EQ(Thumbnail(List.Count() - 1).pixel(16, 16), Colours[Shown]) << Sizes.size() << " entries";
        // Entries and headers across read blocks: the same entry, the same pixels.
        for (std::size_t ReadSize : {std::size_t(1), std::size_t(700)})
            EXPECT_EQ(
                Difference(IconFileThumbnail(Context, File, Box, ReadSize), Thumbnail(List.Count() - 1)), "")
                << Sizes.size() << " entries, reading " << ReadSize << " bytes at a time";
    }
}

TEST_F(ThumbnailsTest, AThumbnailKeptElsewhereOutlivesItsList)
{
    // A cleared list's thumbnails are drawn into again by the next fill, but never one that a copy
    // still shows.
    const std::uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF;
    const std::string RedIcon = Dir.Write("red.ico", IcoFile({Solid(48, Red)}));
    const std::string BlueIcon = Dir.Write("blue.ico", IcoFile({Solid(32, Blue), Solid(48, Blue)}));
    for (int I = 0; I < 3; ++I)
        ASSERT_TRUE(List.FileLoad(rtIcon, RedIcon, clMaroon));
    TBitmap Kept;
    List.GetBitmap(1, &Kept);
    const QImage Shown = List.Data().Images[2];
    List.Clear();
    for (int I = 0; I < 6; ++I)
        ASSERT_TRUE(List.FileLoad(rtIcon, I % 2 == 0 ? BlueIcon : RedIcon, clMaroon));
    EXPECT_EQ(BitmapImage(Kept).pixel(16, 16), Red);
    EXPECT_EQ(Shown.pixel(16, 16), Red);
    for (int I = 0; I < 6; ++I)
        EXPECT_EQ(Thumbnail(I).pixel(16, 16), I % 2 == 0 ? Blue : Red) << "image " << I;
}

TEST_F(ThumbnailsTest, AnIconImageIsReducedAsItsDecodedImage)
{
    // Entries a little larger than the box (every thumbnail pixel from one to four image pixels, the
    // image's own 32-bit rows taken as they are stored, bottom row first), and one much larger.
    struct Case
    {
        const char* Name;
        int Width, Height, BitsPerPixel;
        bool Alpha;
    };
    const Case Cases[] = {
        {"alpha 40 x 40", 40, 40, 32, true},   {"alpha 48 x 36", 48, 36, 32, true},
        {"alpha 64 x 64", 64, 64, 32, true},   {"alpha 33 x 60", 33, 60, 32, true},
        {"masked 32-bit", 40, 40, 32, false},  {"masked 8-bit", 40, 44, 8, false},
        {"alpha 100 x 90", 100, 90, 32, true},
    };
    for (const Case& C : Cases) {
        TestImage Image = PatternImage(C.Width, C.Height, C.BitsPerPixel == 8 ? 16 : 0, 1, C.Alpha);
        // A hole near the top only: rows taken upside down would move it.
        ClearRect(Image, 3, 2, C.Width / 2, C.Height / 4);
        const std::string File = Dir.Write("entry.ico", IcoFile({Entry(Image, C.BitsPerPixel)}));
        TIcon Icon;
        Icon.LoadFromFile(File);
        const QImage Expected = ImageThumbnail(Context, IconEntryImage(Icon, 0), Box, clNone);
        // A few bytes at a time, less than the entry, the whole file at once.
        for (std::size_t ReadSize : {std::size_t(1), std::size_t(700), IconReadSize, ThumbnailReadSize})
            EXPECT_EQ(Difference(IconFileThumbnail(Context, File, Box, ReadSize), Expected), "")
                << C.Name << ", reading " << ReadSize << " bytes at a time";
    }
}

TEST_F(ThumbnailsTest, AnIconEntrysWholeHeaderAndColourTableAreRead)
{
    // 8-bit entries with all 256 colours after headers of every kind, one with 3000 bytes of header:
    // the entry's header check reads as much as the header says it takes, not a fixed part.
    const TestImage Image = PatternImage(40, 36, 256, 1, false, 3);
    struct Case
    {
        const char* Name;
        TBmpHeader Header;
        std::size_t Padding; // bytes added to the header
    };
    const Case Cases[] = {
        {"core", bhCore, 0}, {"info", bhInfo, 0}, {"V5", bhV5, 0}, {"3000 bytes", bhInfo, 2960}};
    for (const Case& C : Cases) {
        BmpOptions Options;
        Options.BitsPerPixel = 8;
        Options.Header = C.Header;
        // The file's header goes; the height counts the mask's rows too, and a mask that shows every
        // pixel follows the colour rows.
        std::string Dib = BmpFile(Image, Options).substr(14);
        const std::size_t HeaderSize = Dib[0] == 12 ? 12 : static_cast<std::uint8_t>(Dib[0]);
        if (C.Header == bhCore) {
            Dib[6] = static_cast<char>(2 * Image.Height);
        } else {
            Dib[8] = static_cast<char>(2 * Image.Height);
            const std::size_t Size = HeaderSize + C.Padding;
            Dib.insert(HeaderSize, C.Padding, '\0');
            Dib[0] = static_cast<char>(Size & 0xFF);
            Dib[1] = static_cast<char>(Size >> 8);
        }
        Dib.append(static_cast<std::size_t>(Image.Height) * ((Image.Width + 31) / 32 * 4), '\0');
        std::string Ico("\0\0\1\0\1\0", 6);
        const std::uint32_t Fields[] = {static_cast<std::uint32_t>(Dib.size()), 22};
        Ico += std::string{static_cast<char>(Image.Width), static_cast<char>(Image.Height), 0, 0, 1, 0, 8, 0};
        for (std::uint32_t Field : Fields)
            for (int Byte = 0; Byte < 4; ++Byte)
                Ico += static_cast<char>((Field >> (8 * Byte)) & 0xFF);
        const std::string File = Dir.Write("header.ico", Ico + Dib);
        TIcon Icon;
        ASSERT_NO_THROW(Icon.LoadFromFile(File)) << C.Name;
        const QImage Expected = ImageThumbnail(Context, IconEntryImage(Icon, 0), Box, clNone);
        for (std::size_t ReadSize : {std::size_t(700), IconReadSize})
            EXPECT_EQ(Difference(IconFileThumbnail(Context, File, Box, ReadSize), Expected), "")
                << C.Name << ", reading " << ReadSize << " bytes at a time";
    }
}

TEST_F(ThumbnailsTest, HostileFilesAreRefusedOrReadInBounds)
{
    constexpr long Allowed = 10 << 20;
    // A 2 GB file, sparse: its header and whatever the test writes take disk space, the rest is zeros.
    auto Sparse = [this](const std::string& Name, const std::string& Head) {
        const std::string File = Dir.Write(Name, Head);
        std::filesystem::resize_file(File, std::uintmax_t(2) << 30);
        return File;
    };
    struct HostileCase
    {
        const char* Name;
        std::string File;
        TResType Kind;
        bool Loads;
    };
    const HostileCase Cases[] = {
        // Zeros are RLE end-of-line escapes: the image is complete (and transparent) after 8192 of them.
        {"sparse RLE", Sparse("rle.bmp", ClaimedBmp(8192, 8192, {.BitsPerPixel = 8, .Rle = true}, "")),
         rtBitmap, true},
        // A small image followed by 2 GB the header does not ask for.
        {"sparse tail", Sparse("tail.bmp", BmpFile(PatternImage(4, 2, 0))), rtBitmap, true},
        {"wide header", Dir.Write("wide.bmp", ClaimedBmp(100000, 100000, {}, std::string(30, '\0'))),
         rtBitmap, false},
        {"icon bomb", Dir.Write("bomb.ico", IconBomb(64, 8192)), rtIcon, false},
    };
    for (const HostileCase& Case : Cases) {
        const int Before = List.Count();
        bool Loaded = !Case.Loads;
        const std::optional<long> Growth =
            PeakMemoryGrowth([&] { Loaded = List.FileLoad(Case.Kind, Case.File, clMaroon); });
        EXPECT_EQ(Loaded, Case.Loads) << Case.Name;
        EXPECT_EQ(List.Count(), Before + (Case.Loads ? 1 : 0)) << Case.Name;
        if (Growth) {
            EXPECT_LT(*Growth, Allowed) << Case.Name;
        }
        // Loading as a picture is bounded the same way, and a refusal says why.
        TPicture Picture;
        try {
            const std::optional<long> LoadGrowth = PeakMemoryGrowth([&] { Picture.LoadFromFile(Case.File); });
            EXPECT_TRUE(Case.Loads) << Case.Name;
            if (LoadGrowth) {
                EXPECT_LT(*LoadGrowth, Allowed) << Case.Name;
            }
        } catch (const EInvalidGraphic& E) {
            EXPECT_FALSE(Case.Loads) << Case.Name << ": " << E.Message();
            EXPECT_NE(E.Message().find("too large"), std::string::npos) << E.Message();
        }
    }
}
