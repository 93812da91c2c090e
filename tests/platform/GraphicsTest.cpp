// The graphics and the picture: loading and the failures that leave a graphic as it was, the
// picture's graphic of each class, bitmaps' pixels, copies, fonts, type information and file bytes.

#include "Graphics.hpp"
#include "GraphicData.hpp"
#include "GraphicsFixture.hpp"

#include "ImageFiles.hpp"
#include "TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A bad file: its name in the folder, its contents, and what the message must say.
struct BadCase
{
    // The file name the case writes, also used as the test name once the instantiation below makes
    // it safe for gtest.
    std::string Name;
    // Creates the file in the case's folder and returns its path; Writes covers plain contents,
    // while lambdas cover missing files, folders, FIFOs and links.
    std::function<std::string(const TempDir&)> Make;
    // Text the error message must contain, in addition to the file's path.
    std::string Reason;
    // True when the failure is in opening the file (EFOpenError); otherwise the load must raise
    // EInvalidGraphic.
    bool OpenError = false;
};

std::function<std::string(const TempDir&)> Writes(const std::string& Name, const std::string& Contents)
{
    // Name and Contents are captured by value, since the returned cases outlive the locals of
    // BadCases.
    return [Name, Contents](const TempDir& Dir) { return Dir.Write(Name, Contents); };
}

std::string Patched32(std::string Bytes, std::size_t Offset, std::uint32_t Value)
{
    // Bytes is taken by value, so each patch works on a copy and the base file stays intact for
    // the next case.
    PutU32(Bytes, Offset, Value);
    return Bytes;
}

std::string Patched16(std::string Bytes, std::size_t Offset, std::uint16_t Value)
{
    PutU16(Bytes, Offset, Value);
    return Bytes;
}

// Joins Count copies of Part end to end, e.g. Repeated("ab", 3) is "ababab".
std::string Repeated(const std::string& Part, int Count)
{
    std::string Result;
    for (int I = 0; I < Count; ++I)
        Result += Part;
    return Result;
}

std::vector<BadCase> BadCases()
{
    // An 8-bit file with a colour table, for the cuts that land inside the table; png.bmp shows
    // that the extension picks the class, since PNG bytes under a .bmp name fail the BMP signature
    // check.
    const std::string Bmp = BmpFile(PatternImage(13, 7, 16), {.BitsPerPixel = 8});
    // A 24-bit file with no colour table, so field patches touch only the headers; offset 14, just
    // past the file header, is the info header size that header20.bmp sets to 20.
    const std::string Bmp24 = BmpFile(PatternImage(13, 7, 0));
    // Two images, a 24-bit bitmap first and a 32-bit PNG second; entrybpp.ico patches 6 + 32 + 14,
    // the bit-count field of the first image's info header, which starts right after the two
    // 16-byte entries.
    const std::string Ico =
        IcoFile({{PatternImage(16, 16, 0), 24}, {PatternImage(32, 32, 0, 1, true), 32, true}});
    // The PNG image is the second: its data starts after the first entry's.
    const std::size_t PngOffset =
        static_cast<std::uint8_t>(Ico[6 + 16 + 12]) | static_cast<std::uint8_t>(Ico[6 + 16 + 13]) << 8;
    // Forty bytes from forty bytes into the PNG data are overwritten, past the signature and
    // header chunk, so the icon directory stays valid and only the PNG decoding fails.
    std::string CorruptPng = Ico;
    for (std::size_t I = PngOffset + 40; I < PngOffset + 80; ++I)
        CorruptPng[I] = '\x5A';
    // The EMF header takes 88 bytes here: cutting at 100 leaves a partial record at 88, while
    // cutting at 88 leaves no records and so no end-of-file record; sig.emf zeroes the signature
    // at offset 40.
    std::string Emf = EmfFile(0, 0, 99, 99);
    // noeof.wmf drops the last 6 bytes, which hold the three-word end-of-file record; inch.wmf
    // gives the placeable header zero units per inch.
    std::string Wmf = WmfFile({.WindowWidth = 10, .WindowHeight = 10});
    using std::string;
    // Each case breaks one check: a negative width (0xFFFFFFF0), a height of -2 on an RLE file
    // (top-down, which RLE cannot be), a pixel offset of 20 inside the headers, a width of 3000
    // that the data cannot cover, and in the icon the type set to 2, the reserved word to 1, the
    // count to 0, or the first entry's offset to 1 << 20.
    return {
        {"empty.bmp", Writes("empty.bmp", ""), "empty file"},
        {"head.bmp", Writes("head.bmp", Bmp.substr(0, 10)), "truncated file header"},
        {"info.bmp", Writes("info.bmp", Bmp.substr(0, 30)), "truncated info header"},
        {"table.bmp", Writes("table.bmp", Bmp.substr(0, 14 + 40 + 100)), "truncated colour table"},
        {"pixels.bmp", Writes("pixels.bmp", Bmp.substr(0, Bmp.size() - 20)), "truncated pixel data"},
        {"magic.bmp", Writes("magic.bmp", "BX" + Bmp.substr(2)), "not a bitmap file (bad signature)"},
        {"png.bmp", Writes("png.bmp", PngFile(PatternImage(2, 2, 0))), "bad signature"},
        {"huge.bmp",
         Writes("huge.bmp", Patched32(Patched32(Bmp24, BmpWidthField, 100000), BmpHeightField, 100000)),
         "image too large (100000 x 100000)"},
        {"many.bmp",
         Writes("many.bmp", Patched32(Patched32(Bmp24, BmpWidthField, 20000), BmpHeightField, 20000)),
         "image too large"},
        {"claims.bmp", Writes("claims.bmp", Patched32(Bmp24, BmpWidthField, 3000)), "truncated pixel data"},
        {"offset.bmp", Writes("offset.bmp", Patched32(Bmp24, BmpPixelOffsetField, 1u << 30)),
         "lies outside the file"},
        {"inside.bmp", Writes("inside.bmp", Patched32(Bmp24, BmpPixelOffsetField, 20)),
         "lies inside the header"},
        {"width0.bmp", Writes("width0.bmp", Patched32(Bmp24, BmpWidthField, 0)), "bad image size (0 x 7)"},
        {"height0.bmp", Writes("height0.bmp", Patched32(Bmp24, BmpHeightField, 0)), "bad image size"},
        {"negwidth.bmp", Writes("negwidth.bmp", Patched32(Bmp24, BmpWidthField, 0xFFFFFFF0)),
         "bad image size"},
        {"bpp7.bmp", Writes("bpp7.bmp", Patched16(Bmp24, BmpBitCountField, 7)),
         "unsupported bits per pixel (7)"},
        {"rle24.bmp", Writes("rle24.bmp", Patched32(Bmp24, BmpCompressionField, 1)),
         "compression 1 does not fit 24 bits per pixel"},
        {"jpeg.bmp", Writes("jpeg.bmp", Patched32(Bmp24, BmpCompressionField, 4)),
         "unsupported compression (4)"},
        {"rletop.bmp",
         Writes("rletop.bmp",
                Patched32(Rle8File(string("\x04\x01\0\0\x04\x01\0\1", 8)), BmpHeightField, 0xFFFFFFFE)),
         "top-down"},
        {"header20.bmp", Writes("header20.bmp", Patched32(Bmp24, 14, 20)),
         "unsupported info header size (20)"},
        {"mask.bmp",
         Writes("mask.bmp",
                BmpFile(PatternImage(3, 3, 0), {.BitsPerPixel = 32,
                                                .BitFields = true,
                                                .Masks = {0x00FF00FF, 0x0000FF00, 0x000000FF, 0}})),
         "non-contiguous colour mask 0xFF00FF"},
        {"endless.bmp", Writes("endless.bmp", Rle8File(Repeated(string("\0\x02\0\0", 4), 200))),
         "RLE data runs on past what a 4 x 2 image needs"},
        {"noend.bmp", Writes("noend.bmp", Rle8File(string("\x04\x01\0\0", 4))), "truncated RLE data"},
        {"cutliteral.bmp", Writes("cutliteral.bmp", Rle8File(string("\0\x04\1\2", 4))), "truncated RLE data"},
        {"dir.ico", Writes("dir.ico", Ico.substr(0, 10)), "truncated icon directory"},
        {"type.ico", Writes("type.ico", Patched16(Ico, 2, 2)), "not an icon file"},
        {"reserved.ico", Writes("reserved.ico", Patched16(Ico, 0, 1)), "not an icon file"},
        {"none.ico", Writes("none.ico", Patched16(Ico, 4, 0)), "icon file has no images"},
        {"outside.ico", Writes("outside.ico", Patched32(Ico, 6 + 12, 1u << 20)),
         "image 1 lies outside the file"},
        {"cut.ico", Writes("cut.ico", Ico.substr(0, Ico.size() - 30)), "image 2 lies outside the file"},
        {"entrybpp.ico", Writes("entrybpp.ico", Patched16(Ico, 6 + 32 + 14, 7)),
         "image 1: unsupported bits per pixel (7)"},
        {"badpng.ico", Writes("badpng.ico", CorruptPng), "image 2: invalid PNG data"},
        {"hugepng.ico", Writes("hugepng.ico", Patched32(Ico, PngOffset + 16, 0xA0860100)),
         "image 2: image too large (100000 x 32)"},
        {"widepng.ico", Writes("widepng.ico", Patched32(Ico, PngOffset + 16, 0x2C010000)),
         "image 2: image too large for an icon (300 x 32, at most 256 a side)"},
        {"sig.emf", Writes("sig.emf", Patched32(Emf, 40, 0)), "not an enhanced metafile (bad signature)"},
        {"short.emf", Writes("short.emf", Emf.substr(0, 60)), "truncated EMF header"},
        {"cut.emf", Writes("cut.emf", Emf.substr(0, 100)), "truncated EMF record at offset 88"},
        {"noeof.emf", Writes("noeof.emf", Emf.substr(0, 88)), "no end-of-file record"},
        {"inch.wmf",
         Writes("inch.wmf", WmfFile({.Placeable = true, .Right = 10, .Bottom = 10, .UnitsPerInch = 0})),
         "bad units per inch (0)"},
        {"noeof.wmf", Writes("noeof.wmf", Wmf.substr(0, Wmf.size() - 6)), "no end-of-file record"},
        {"junk.wmf", Writes("junk.wmf", "hello, world"), "not a metafile"},
        {"picture.xyz", Writes("picture.xyz", Bmp), "Unknown picture file extension (.xyz)"},
        {"bitmap", Writes("bitmap", Bmp), "Unknown picture file extension (none)"},
        {"missing.bmp", [](const TempDir& Dir) { return Dir.File("missing.bmp"); },
         "No such file or directory", true},
        {"folder.bmp", [](const TempDir& Dir) { return Dir.MakeDir("folder.bmp"); }, "Is a directory", true},
        {"fifo.bmp",
         [](const TempDir& Dir) {
             // mkfifo makes a named pipe, and opening that for reading would wait for a writer, so
             // the loader must refuse it as not a regular file before reading.
             const std::string Name = Dir.File("fifo.bmp");
             EXPECT_EQ(::mkfifo(Name.c_str(), 0600), 0);
             return Name;
         },
         "not a regular file", true},
        {"zero.bmp",
         [](const TempDir& Dir) {
             const std::string Name = Dir.File("zero.bmp");
             // A link to /dev/zero, which reads endlessly; the link is followed and its target is
             // refused as not a regular file.
             EXPECT_EQ(::symlink("/dev/zero", Name.c_str()), 0);
             return Name;
         },
         "not a regular file", true},
    };
}

// Prints only the case name, so gtest does not dump the raw bytes of the lambda.
void PrintTo(const BadCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// A file of each graphic class for the picture cases; as parameter, a file that fails to load.
class GraphicsTest : public testing::TestWithParam<BadCase>
{
protected:
    // Declared before the paths, so members are initialised in that order and the folder exists
    // when the paths write into it.
    TempDir Dir;
    // Declared before BmpPath too, since BmpPath writes it.
    const TestImage Image = PatternImage(6, 5, 0);
    std::string BmpPath = Dir.Write("picture.bmp", BmpFile(Image));
    std::string IcoPath = Dir.Write("picture.ico", IcoFile({{PatternImage(16, 16, 0), 24}}));
    std::string EmfPath = Dir.Write("picture.emf", EmfFile(0, 0, 9, 19));
};

TEST_P(GraphicsTest, RaisesNamingTheFileAndKeepsThePicture)
{
    const BadCase& Case = GetParam();
    TempDir Dir;
    const TestImage Image = PatternImage(5, 4, 0);
    TPicture Picture;
    // A good load comes first, so the failing load has a graphic to keep.
    Picture.LoadFromFile(Dir.Write("good.bmp", BmpFile(Image)));
    TGraphic* Before = Picture.Graphic();
    int Changes = 0;
    // Set after the good load, so only the failing load could raise the count.
    Picture.OnChange = [&](TObject*) { ++Changes; };

    const std::string File = Case.Make(Dir);
    try {
        Picture.LoadFromFile(File);
        ADD_FAILURE() << "loading " << File << " did not raise";
    } catch (const Exception& E) {
        // Exactly one of the two classes must match: open failures are EFOpenError, and content
        // failures are EInvalidGraphic.
        EXPECT_EQ(dynamic_cast<const EFOpenError*>(&E) != nullptr, Case.OpenError) << E.Message();
        EXPECT_EQ(dynamic_cast<const EInvalidGraphic*>(&E) != nullptr, !Case.OpenError) << E.Message();
        // Both the path and the reason appear, e.g. the path of huge.bmp together with "image too
        // large (100000 x 100000)".
        EXPECT_NE(E.Message().find(File), std::string::npos) << E.Message();
        EXPECT_NE(E.Message().find(Case.Reason), std::string::npos) << E.Message();
    }
    // The same graphic object, no change event and the same pixels: a failed load leaves the
    // picture as it was.
    EXPECT_EQ(Picture.Graphic(), Before);
    EXPECT_EQ(Changes, 0);
    ExpectBitmap(*Picture.Bitmap(), Image);
}

INSTANTIATE_TEST_SUITE_P(BadFile, GraphicsTest, testing::ValuesIn(BadCases()),
                         [](const testing::TestParamInfo<BadCase>& Info) {
                             // gtest names allow only letters, digits and underscores, so huge.bmp
                             // becomes huge_bmp.
                             std::string Name = Info.param.Name;
                             for (char& C : Name)
                                 if (!std::isalnum(static_cast<unsigned char>(C)))
                                     C = '_';
                             return Name;
                         });

TEST_F(GraphicsTest, BadFileGraphicKeepsItsContentsToo)
{
    const TestImage Image = PatternImage(3, 3, 0);
    TBitmap Bitmap;
    Bitmap.LoadFromBytes(Bytes(BmpFile(Image)), "good.bmp");
    // The file is cut to 60 bytes, so the pixel rows stop short; the load fails, and the earlier
    // image must remain.
    EXPECT_THROW(Bitmap.LoadFromBytes(Bytes(BmpFile(Image).substr(0, 60)), "bad.bmp"), EInvalidGraphic);
    ExpectBitmap(Bitmap, Image);
    TIcon Icon;
    Icon.LoadFromBytes(Bytes(IcoFile({{Image, 24}})), "good.ico");
    // The second image lies past the 100 bytes kept, so the load fails and the icon keeps its
    // single image.
    EXPECT_THROW(Icon.LoadFromBytes(Bytes(IcoFile({{Image, 24}, {Image, 32}}).substr(0, 100)), "bad.ico"),
                 EInvalidGraphic);
    EXPECT_EQ(Icon.ImageCount(), 1);
    TMetafile Metafile;
    Metafile.LoadFromBytes(Bytes(EmfFile(0, 0, 9, 9)), "good.emf");
    // Not an EMF at all; the metafile from the good load stays, 10 wide because 0 to 9 counts both
    // edges.
    EXPECT_THROW(Metafile.LoadFromBytes(Bytes("nonsense"), "bad.emf"), EInvalidGraphic);
    EXPECT_EQ(Metafile.Width(), 10);
}

TEST_F(GraphicsTest, PictureAccessorOfAnotherClassReplacesTheGraphic)
{
    TPicture Picture;
    Picture.LoadFromFile(IcoPath);
    int Changes = 0;
    Picture.OnChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &Picture);
        ++Changes;
    };
    // Asking for a bitmap replaces the loaded icon with an empty bitmap and fires OnChange once.
    TBitmap* Bitmap = Picture.Bitmap();
    EXPECT_EQ(Picture.Graphic(), Bitmap);
    EXPECT_TRUE(Bitmap->Empty());
    EXPECT_EQ(Picture.Width(), 0);
    EXPECT_EQ(Changes, 1);
    // Asking again for the class already held returns the same bitmap and fires no event.
    EXPECT_EQ(Picture.Bitmap(), Bitmap);
    EXPECT_EQ(Changes, 1);

    TMetafile* Metafile = Picture.Metafile();
    EXPECT_EQ(Picture.Graphic(), Metafile);
    EXPECT_TRUE(Metafile->Empty());
    TIcon* Icon = Picture.Icon();
    EXPECT_TRUE(Icon->Empty());
    // One event per class switch: bitmap, metafile and icon make three.
    EXPECT_EQ(Changes, 3);
}

TEST_F(GraphicsTest, PictureEmptyPicture)
{
    TPicture Picture;
    EXPECT_EQ(Picture.Graphic(), nullptr);
    EXPECT_EQ(Picture.Width(), 0);
    EXPECT_EQ(Picture.Height(), 0);
    TBitmap* Bitmap = Picture.Bitmap();
    ASSERT_NE(Bitmap, nullptr);
    EXPECT_TRUE(Bitmap->Empty());
    // Assigning null clears the picture back to having no graphic.
    Picture.Assign(nullptr);
    EXPECT_EQ(Picture.Graphic(), nullptr);
}

TEST_F(GraphicsTest, PictureAssignGivesAnIndependentCopy)
{
    TPicture Source;
    Source.LoadFromFile(BmpPath);
    TPicture Copy;
    int Changes = 0;
    Copy.OnChange = [&](TObject*) { ++Changes; };
    Copy.Assign(&Source);
    EXPECT_EQ(Changes, 1);
    ASSERT_NE(Copy.Graphic(), nullptr);
    // A separate graphic object, so a change on either side does not reach the other, as checked
    // below.
    EXPECT_NE(Copy.Graphic(), Source.Graphic());
    ExpectBitmap(*Copy.Bitmap(), Image);

    Copy.Bitmap()->SetPixel(0, 0, clRed);
    // Editing the copy's bitmap raises the picture's OnChange, taking Changes from 1 to 2.
    EXPECT_EQ(Changes, 2) << "the picture follows its graphic's changes";
    EXPECT_EQ(Copy.Bitmap()->Pixel(0, 0), clRed);
    ExpectBitmap(*Source.Bitmap(), Image);
    Source.Bitmap()->SetPixel(1, 1, clBlue);
    EXPECT_EQ(Copy.Bitmap()->Pixel(1, 1), ColorOf(Image.At(1, 1)));

    Copy.Assign(nullptr);
    EXPECT_EQ(Copy.Graphic(), nullptr);
    TFont Font;
    // A font is neither a graphic nor a picture, so Assign refuses it.
    EXPECT_THROW(Copy.Assign(&Font), EConvertError);
}

TEST_F(GraphicsTest, PictureSetGraphicKeepsItsOwnCopy)
{
    TBitmap Bitmap;
    Bitmap.LoadFromFile(BmpPath);
    TPicture Picture;
    Picture.SetBitmap(&Bitmap);
    // The picture keeps its own copy, so editing the source bitmap afterwards leaves the picture's
    // pixels as loaded.
    EXPECT_NE(Picture.Graphic(), &Bitmap);
    Bitmap.SetPixel(0, 0, clRed);
    ExpectBitmap(*Picture.Bitmap(), Image);

    TIcon Icon;
    Icon.LoadFromFile(IcoPath);
    // Assigning an icon makes the picture hold a TIcon, 16 wide like its image.
    Picture.Assign(&Icon);
    ASSERT_NE(dynamic_cast<TIcon*>(Picture.Graphic()), nullptr);
    EXPECT_EQ(Picture.Width(), 16);
    Picture.SetGraphic(nullptr);
    EXPECT_EQ(Picture.Graphic(), nullptr);
}

TEST_F(GraphicsTest, PictureGraphicAssignsFromAPictureOfItsClass)
{
    TPicture Picture;
    Picture.LoadFromFile(BmpPath);
    TBitmap Bitmap;
    // A graphic assigns from a picture that holds its own class; the bitmap gets its own copy.
    Bitmap.Assign(&Picture);
    ExpectBitmap(Bitmap, Image);
    EXPECT_NE(&Bitmap, Picture.Graphic());

    TIcon Icon;
    // A picture of another class is refused, and the bitmap keeps its pixels after its own refused
    // assign, as the last check shows.
    EXPECT_THROW(Icon.Assign(&Picture), EConvertError);
    Picture.LoadFromFile(IcoPath);
    Icon.Assign(&Picture);
    EXPECT_EQ(Icon.ImageCount(), 1);
    EXPECT_THROW(Bitmap.Assign(&Picture), EConvertError);
    ExpectBitmap(Bitmap, Image);
}

TEST_F(GraphicsTest, PictureExtensionPicksTheClassWhateverItsCase)
{
    const std::string Bmp = BmpFile(Image);
    const std::pair<std::string, const TTypeInfo*> Cases[] = {
        {Dir.Write("UPPER.BMP", Bmp), TBitmap::TypeInfo()},
        {Dir.Write("Mixed.Bmp", Bmp), TBitmap::TypeInfo()},
        {Dir.Write("ICON.ICO", IcoFile({{Image, 8}})), TIcon::TypeInfo()},
        {Dir.Write("dots.in.name.EmF", EmfFile(0, 0, 1, 1)), TMetafile::TypeInfo()},
        {Dir.Write("old.WMF", WmfFile({})), TMetafile::TypeInfo()},
    };
    // Extensions match in any case and only the last dot counts, as dots.in.name.EmF shows; EMF
    // and WMF both load as TMetafile.
    for (const auto& [File, Class] : Cases) {
        TPicture Picture;
        int Changes = 0;
        Picture.OnChange = [&](TObject*) { ++Changes; };
        Picture.LoadFromFile(File);
        ASSERT_NE(Picture.Graphic(), nullptr) << File;
        EXPECT_EQ(Picture.Graphic()->ClassInfo(), Class) << File;
        // Each load fires OnChange exactly once.
        EXPECT_EQ(Changes, 1) << File;
    }
}

TEST_F(GraphicsTest, BitmapSizeAndPixels)
{
    TBitmap Bitmap;
    EXPECT_TRUE(Bitmap.Empty());
    EXPECT_EQ(Bitmap.Width(), 0);
    int Changes = 0;
    Bitmap.OnChange = [&](TObject*) { ++Changes; };
    // SetSize fills new pixels with opaque white, as the two checks below show.
    Bitmap.SetSize(3, 2);
    EXPECT_FALSE(Bitmap.Empty());
    EXPECT_EQ(Bitmap.Width(), 3);
    EXPECT_EQ(Bitmap.Height(), 2);
    EXPECT_EQ(Bitmap.Pixel(2, 1), clWhite);
    EXPECT_EQ(Bitmap.Alpha(2, 1), 255);

    // Red and blue swap places in the ARGB value, system colours map to fixed values, and clNone
    // gives a fully transparent pixel.
    const std::pair<TColor, std::uint32_t> Colours[] = {
        {clRed, 0xFFFF0000},    {0x123456, 0xFF563412},     {clBtnFace, 0xFFC0C0C0},
        {clWindow, 0xFFFFFFFF}, {clWindowText, 0xFF000000}, {clNone, 0x00000000},
    };
    for (const auto& [Color, Expected] : Colours) {
        Bitmap.SetPixel(1, 0, Color);
        EXPECT_EQ(Argb(Bitmap.Pixel(1, 0), Bitmap.Alpha(1, 0)), Expected)
            << PixelHex(static_cast<std::uint32_t>(Color));
    }
    // One change for SetSize and six for the pixel loop.
    EXPECT_EQ(Changes, 1 + 6);

    // One step past each edge: -1, and the width or the height.
    for (auto [X, Y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}}) {
        EXPECT_THROW(Bitmap.Pixel(X, Y), EListError);
        EXPECT_THROW(Bitmap.SetPixel(X, Y, clRed), EListError);
    }
    // Negative and oversized sizes raise and leave the bitmap at 3 x 2.
    EXPECT_THROW(Bitmap.SetSize(-1, 2), EInvalidGraphicOperation);
    EXPECT_THROW(Bitmap.SetSize(100000, 100000), EInvalidGraphicOperation);
    EXPECT_EQ(Bitmap.Width(), 3);
    Bitmap.SetSize(0, 0);
    EXPECT_TRUE(Bitmap.Empty());
    // An empty bitmap has no pixel at (0, 0).
    EXPECT_THROW(Bitmap.Alpha(0, 0), EListError);
}

TEST_F(GraphicsTest, BitmapAssignCopiesOnWrite)
{
    const TestImage Image = PatternImage(4, 4, 0, 1, true);
    TBitmap Source;
    Source.LoadFromBytes(Bytes(BmpFile(Image, {.BitsPerPixel = 32})), "source.bmp");
    TBitmap Copy;
    // Writes to either bitmap leave the other's pixels as they were, checked in both directions.
    Copy.Assign(&Source);
    ExpectBitmap(Copy, Image);
    Copy.SetPixel(0, 0, clGreen);
    ExpectBitmap(Source, Image);
    Source.SetPixel(3, 3, clGreen);
    EXPECT_EQ(Copy.Pixel(3, 3), ColorOf(Image.At(3, 3)));

    TIcon Icon;
    // Bitmaps and icons refuse each other both ways; assigning null empties the bitmap.
    EXPECT_THROW(Copy.Assign(&Icon), EConvertError);
    EXPECT_THROW(Icon.Assign(&Copy), EConvertError);
    Copy.Assign(nullptr);
    EXPECT_TRUE(Copy.Empty());
}

TEST_F(GraphicsTest, IconImageAccessOutOfRangeRaises)
{
    TIcon Icon;
    EXPECT_TRUE(Icon.Empty());
    EXPECT_EQ(Icon.Width(), 0);
    // On an empty icon even image 0 is out of range.
    EXPECT_THROW(Icon.ImageWidth(0), EListError);
    Icon.LoadFromBytes(Bytes(IcoFile({{PatternImage(4, 3, 0), 24}})), "one.ico");
    EXPECT_THROW(Icon.ImageHeight(1), EListError);
    // The arguments are the image index, then X, then Y: -1 as the index, 4 as X on a 4-wide
    // image, 3 as Y on a 3-high image.
    EXPECT_THROW(Icon.Pixel(-1, 0, 0), EListError);
    EXPECT_THROW(Icon.Pixel(0, 4, 0), EListError);
    EXPECT_THROW(Icon.Alpha(0, 0, 3), EListError);
}

TEST_F(GraphicsTest, FontPublishedPropertiesAndChanges)
{
    TFont Font;
    int Changes = 0;
    Font.OnChange = [&](TObject*) { ++Changes; };
    // Lookup ignores case, so "style" finds Style.
    const TPropInfo* Style = GetPropInfo(TFont::TypeInfo(), "style");
    ASSERT_NE(Style, nullptr);
    EXPECT_EQ(Style->PropType, FontStylesTypeInfo());
    // Sets go through their bit mask and are written and read back as a single ordinal.
    SetOrdProp(&Font, Style, TFontStyles{fsBold, fsUnderline}.Mask());
    EXPECT_TRUE(Font.Style().Contains(fsUnderline));
    EXPECT_FALSE(Font.Style().Contains(fsItalic));
    EXPECT_EQ(GetOrdProp(&Font, Style).Ordinal,
              static_cast<std::int64_t>(TFontStyles{fsBold, fsUnderline}.Mask()));
    SetOrdProp(&Font, GetPropInfo(TFont::TypeInfo(), "Color"), clRed);
    SetStrProp(&Font, GetPropInfo(TFont::TypeInfo(), "Name"), "Arial");
    SetOrdProp(&Font, GetPropInfo(TFont::TypeInfo(), "Height"), -13);
    SetOrdProp(&Font, GetPropInfo(TFont::TypeInfo(), "Charset"), std::int64_t(0));
    // Five property writes, five changes.
    EXPECT_EQ(Changes, 5);
    Font.SetName("Arial");
    EXPECT_EQ(Changes, 5) << "setting the same value is no change";
    EXPECT_EQ(GetPropInfo(TFont::TypeInfo(), "Color")->PropType, ColorTypeInfo());

    TFont Copy;
    // Assign copies all five properties set above.
    Copy.Assign(&Font);
    EXPECT_EQ(Copy.Name(), "Arial");
    EXPECT_EQ(Copy.Height(), -13);
    EXPECT_EQ(Copy.Color(), clRed);
    EXPECT_EQ(Copy.Style(), Font.Style());
    EXPECT_EQ(Copy.Charset(), 0);
    TBitmap Bitmap;
    EXPECT_THROW(Copy.Assign(&Bitmap), EConvertError);
}

TEST_F(GraphicsTest, TypeInfoColoursStylesAndRegisteredClasses)
{
    const TTypeInfo* Color = ColorTypeInfo();
    EXPECT_EQ(Color->Name, "TColor");
    EXPECT_EQ(Color->Kind, tkInteger);
    auto Ident = std::find_if(Color->Idents.begin(), Color->Idents.end(),
                              [](const auto& I) { return I.first == "clBtnFace"; });
    ASSERT_NE(Ident, Color->Idents.end());
    EXPECT_EQ(Ident->second, clBtnFace);
    // 13 named colours in all, clBtnFace among them with its own value.
    EXPECT_EQ(Color->Idents.size(), 13u);
    EXPECT_EQ(FontStylesTypeInfo()->Kind, tkSet);
    EXPECT_EQ(GetEnumName(FontStylesTypeInfo(), fsStrikeOut), "fsStrikeOut");
    for (const TTypeInfo* Class : {TFont::TypeInfo(), TBitmap::TypeInfo(), TIcon::TypeInfo(),
                                   TMetafile::TypeInfo(), TPicture::TypeInfo()})
        EXPECT_EQ(FindClass(Class->Name), Class) << Class->Name;
    EXPECT_TRUE(TBitmap::TypeInfo()->InheritsFrom(TGraphic::TypeInfo()));
    EXPECT_TRUE(TPicture::TypeInfo()->InheritsFrom(TPersistent::TypeInfo()));
}

TEST_F(GraphicsTest, ReadFileBytesReadsWholeFilesAndNamesFailures)
{
    TempDir Dir;
    std::string Contents;
    // I * 7 as a char runs through all 256 byte values, since 7 and 256 share no factor, so any
    // lost or altered byte value would show.
    for (int I = 0; I < 200000; ++I)
        Contents += static_cast<char>(I * 7);
    EXPECT_EQ(ReadFileBytes(Dir.Write("data.bin", Contents)), Bytes(Contents));
    // An empty file reads as no bytes rather than failing.
    EXPECT_TRUE(ReadFileBytes(Dir.Write("empty.bin", "")).empty());
    // The missing folder makes the open fail, and the message must carry both the path and the
    // system's reason.
    const std::string Missing = Dir.File("nowhere/missing.bin");
    try {
        ReadFileBytes(Missing);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const EFOpenError& E) {
        EXPECT_NE(E.Message().find(Missing), std::string::npos) << E.Message();
        EXPECT_NE(E.Message().find("No such file or directory"), std::string::npos) << E.Message();
    }
}

// One file and what ReadPictureFacts must report for it, compared with what loading the same file
// gives.
struct FactsCase
{
    const char* Name;
    std::string Bytes;
    TPictureFormat Format;
    // Each image's width, height and bits per pixel.
    std::vector<std::array<int, 3>> Images;
    // Whether the shown image has alpha; checked only when there is a shown image.
    bool Alpha;
    // The index of the image the picture shows, -1 for a metafile.
    int ShownImage;
    // False when the facts give only an upper bound on the saved size, as for the RLE bitmap.
    bool Exact = true;
};

TEST_F(GraphicsTest, PictureFactsTellWhatLoadingFindsWithoutAPixel)
{
    IconEntry Png;
    // A 256 x 256 PNG image with alpha, the largest icon size accepted.
    Png.Image = PatternImage(256, 256, 0, 1, true);
    Png.Png = true;
    const FactsCase Cases[] = {
        {"rgb.bmp", BmpFile(PatternImage(13, 7, 0)), pfBitmap, {{13, 7, 24}}, false, 0},
        {"alpha.bmp",
         BmpFile(PatternImage(9, 4, 0, 1, true), {.BitsPerPixel = 32, .Header = bhV5}),
         pfBitmap,
         {{9, 4, 32}},
         true,
         0},
        {"565.bmp",
         BmpFile(PatternImage(5, 3, 8), {.BitsPerPixel = 16, .BitFields = true}),
         pfBitmap,
         {{5, 3, 16}},
         false,
         0},
        {"rle.bmp",
         BmpFile(PatternImage(20, 10, 8, 4), {.BitsPerPixel = 8, .Rle = true}),
         pfBitmap,
         {{20, 10, 8}},
         false,
         0,
         false},
        // The icon shows its 32 entry (TIcon's Width); PNG images have alpha.
        {"sizes.ico",
         IcoFile({{PatternImage(16, 16, 16), 8},
                  {PatternImage(32, 32, 0), 32},
                  {PatternImage(48, 48, 0), 24},
                  Png}),
         pfIcon,
         {{16, 16, 8}, {32, 32, 32}, {48, 48, 24}, {256, 256, 32}},
         true,
         1},
        {"large.ico",
         IcoFile({{PatternImage(256, 256, 0), 32}, {PatternImage(48, 48, 16), 8}}),
         pfIcon,
         {{256, 256, 32}, {48, 48, 8}},
         false,
         1},
        {"shape.emf", EmfFile(0, 0, 19, 9), pfEnhancedMetafile, {}, false, -1},
    };
    for (const FactsCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string File = Dir.Write(C.Name, C.Bytes);
        // Facts are read before the load, and each one must agree with what loading the same file
        // gives.
        const TPictureFacts Facts = ReadPictureFacts(File);
        TPicture Picture;
        Picture.LoadFromFile(File);
        EXPECT_EQ(Facts.Format, C.Format);
        EXPECT_EQ(Facts.Width, Picture.Width());
        EXPECT_EQ(Facts.Height, Picture.Height());
        EXPECT_EQ(Facts.FileSize, C.Bytes.size());
        ASSERT_EQ(Facts.Images.size(), C.Images.size());
        for (std::size_t I = 0; I < C.Images.size(); ++I) {
            const TPictureImage& Image = Facts.Images[I];
            EXPECT_EQ((std::array<int, 3>{Image.Width, Image.Height, Image.BitsPerPixel}), C.Images[I]) << I;
        }
        EXPECT_EQ(Facts.ShownImage, C.ShownImage);
        if (C.ShownImage >= 0) {
            // For sizes.ico the shown image is index 1, the 32-bit 32 x 32 one, so its Alpha is
            // expected true.
            EXPECT_EQ(Facts.Images[static_cast<std::size_t>(C.ShownImage)].Alpha, C.Alpha);
        }
        // What saving the loaded picture writes, the facts knew.
        const std::size_t Saved = Picture.Graphic()->SaveToBytes().size();
        EXPECT_EQ(Facts.SavedSizeExact, C.Exact);
        if (C.Exact)
            EXPECT_EQ(Facts.SavedSize, Saved);
        else
            EXPECT_GE(Facts.SavedSize, Saved);
    }
    // The image an icon shows in a thumbnail of each size; other pictures have none.
    const TPictureFacts Icon = ReadPictureFacts(Dir.File("sizes.ico"));
    // Each box expects the smallest image at least that size, else the largest: 26 gets the 32
    // image (1), 40 the 48 one (2), and 51 and above the 256 one (3).
    const std::pair<int, int> Boxes[] = {{16, 0}, {26, 1}, {32, 1}, {40, 2}, {51, 3}, {64, 3}, {300, 3}};
    for (const auto& [Box, Shown] : Boxes)
        EXPECT_EQ(ShownIconImage(Icon, Box), Shown) << Box;
    // A bitmap has no icon images, so there is no index.
    EXPECT_EQ(ShownIconImage(ReadPictureFacts(Dir.File("rgb.bmp")), 32), -1);
    // The RLE bitmap's only image is flagged compressed, which is why its saved size was only
    // bounded.
    EXPECT_TRUE(ReadPictureFacts(Dir.File("rle.bmp")).Images.front().Compressed);
}

TEST_F(GraphicsTest, PictureFactsOfAFileThatCannotBeReadRaiseAsLoadingDoes)
{
    // A header that states more pixels than the file holds, a file that is no picture, a missing
    // one, and a name that no picture class reads.
    std::string Short = BmpFile(PatternImage(40, 40, 0));
    // Half the file is kept: the header still claims 40 x 40, but the pixel data stops partway.
    Short.resize(Short.size() / 2);
    const std::pair<std::string, std::string> Cases[] = {
        {Dir.Write("short.bmp", Short), "truncated"},
        {Dir.Write("text.ico", "no icon at all"), "not an icon"},
        {Dir.File("missing.bmp"), "No such file or directory"},
        {Dir.Write("photo.png", PngFile(PatternImage(4, 4, 0))), "Unknown picture file extension (.png)"},
    };
    for (const auto& [File, Reason] : Cases) {
        SCOPED_TRACE(File);
        // The message from a real load, so facts and loading are held to the same reason.
        std::string Loading;
        try {
            TPicture Picture;
            Picture.LoadFromFile(File);
        } catch (const Exception& E) {
            Loading = E.Message();
        }
        try {
            (void)ReadPictureFacts(File);
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find(File), std::string::npos) << E.Message();
            EXPECT_NE(E.Message().find(Reason), std::string::npos) << E.Message();
            // Loading's message must hold the same reason, so reading facts and loading fail
            // alike.
            EXPECT_NE(Loading.find(Reason), std::string::npos) << Loading;
        }
    }
}

TEST_F(GraphicsTest, KeepTheBytesTheyNeedNotTheFile)
{
    TempDir Dir;
    // Rows of 4 pixels take 12 bytes: no padding, so the image needs the whole of Bmp.
    const TestImage Image = PatternImage(4, 5, 0);
    const std::string Bmp = BmpFile(Image);
    // Bytes past what the image needs are never read, let alone kept.
    const std::string File = Dir.Write("picture.bmp", Bmp + std::string(100000, '\x7F'));
    TBitmap Bitmap;
    Bitmap.LoadFromFile(File);
    // The bytes kept are exactly the image file, without the filler.
    EXPECT_EQ(Bitmap.Data().BitmapFile->Bytes.Size(), Bmp.size());

    const std::string IconFile = Dir.Write("picture.ico", IcoFile({{Image, 24}}));
    TIcon Icon;
    Icon.LoadFromFile(IconFile);
    // The files change and go: the graphics still hold their images.
    Dir.Write("picture.bmp", BmpFile(PatternImage(2, 2, 0)));
    std::filesystem::remove(File);
    std::filesystem::remove(IconFile);
    ExpectBitmap(Bitmap, Image);
    ExpectIconImage(Icon, 0, Image);
}

} // namespace
