// Bitmaps that ImageMagick, GraphicsMagick, netpbm and Pillow write at test time, each in the
// variant its case names: the platform decodes what the writer reads back, and the thumbnail read
// from the file equals the thumbnail of the decoded pixels.

#include "ForeignFiles.hpp"
#include "Imaging.hpp"

namespace {

// The bits per pixel and compression that a BMP file's header states.
std::pair<int, int> BmpVariant(const std::string& Bytes)
{
    auto U16 = [&](std::size_t At) {
        return std::uint8_t(Bytes.at(At)) | std::uint8_t(Bytes.at(At + 1)) << 8;
    };
    if (U16(14) == 12)
        return {U16(24), 0};
    return {U16(28), U16(30)};
}

// GraphicsMagick's PAM writer packs black-and-white images wrongly; its PNG is read by Qt.
std::vector<TestImage> GmReads(const TempDir& Dir, const std::string& File)
{
    const std::string Back = Dir.File("back.png");
    const std::string Failure = RunShell(Dir, "gm convert " + Quote(File) + " PNG32:" + Quote(Back));
    if (!Failure.empty())
        throw std::runtime_error(Failure);
    QImage Image;
    if (!Image.load(QString::fromStdString(Back), "PNG"))
        throw std::runtime_error("cannot read " + Back);
    return {FromQImage(Image)};
}

std::vector<TestImage> NetpbmReadsBmp(const TempDir& Dir, const std::string& File)
{
    return PamReadBack(Dir, "bmptopnm " + Quote(File) + " | pamtopam >" + Quote(Dir.File("back.pam")));
}

// The source picture of the bitmap cases: odd in both sides, larger than a thumbnail.
constexpr int SourceWidth = 37;
constexpr int SourceHeight = 23;

TestImage Source(int Colours, int RunLength = 1, bool WithAlpha = false)
{
    return PatternImage(SourceWidth, SourceHeight, Colours, RunLength, WithAlpha, 7);
}

// An ImageMagick or GraphicsMagick command converting source 0 (PAM) with Options, which end with
// the output format's prefix ("BMP3:").
TWrite Magick(const std::string& Program, const std::string& Options)
{
    return [=](const Sources& S, const std::string& Out) {
        return Program + " " + S.File(0, ".pam") + " " + Options + Quote(Out);
    };
}

TWrite Ppmtobmp(const std::string& Options)
{
    return [=](const Sources& S, const std::string& Out) {
        return "ppmtobmp " + Options + " " + S.File(0, ".ppm") + " >" + Quote(Out);
    };
}

TWrite PillowBmp(const std::string& Mode)
{
    return [=](const Sources& S, const std::string& Out) {
        return Python + " pillow.py bmp " + Mode + " " + S.File(0, ".rgba") + " " +
               std::to_string(S.Images[0].Width) + " " + std::to_string(S.Images[0].Height) + " " +
               Quote(Out);
    };
}

std::vector<ForeignCase> BitmapCases()
{
    const std::vector<std::string> Im = {"convert"};
    const std::vector<std::string> Gm = {"gm"};
    const std::vector<std::string> Netpbm = {"ppmtobmp", "bmptopnm", "pamtopam"};
    const std::vector<std::string> Pillow = {Python};
    const char* const Palette = "-type Palette -compress None BMP3:";
    return {
        Case("ImageMagick1", Im, {Source(2)}, Magick("convert", std::string("-colors 2 ") + Palette),
             MagickReads, 1),
        Case("ImageMagick4", Im, {Source(16)}, Magick("convert", Palette), MagickReads, 4),
        Case("ImageMagick8", Im, {Source(0)}, Magick("convert", std::string("-colors 256 ") + Palette),
             MagickReads, 8),
        // RLE8 of an odd width: ImageMagick's last run of a row passes the row's end.
        Case("ImageMagick8Rle", Im, {Source(0, 3)},
             Magick("convert", "-colors 256 -type Palette -compress RLE BMP3:"), MagickReads, 8, 1),
        // Sixteen colours, written as RLE8 too (ImageMagick writes no RLE4).
        Case("ImageMagick16ColoursRle", Im, {Source(16, 4)},
             Magick("convert", "-type Palette -compress RLE BMP3:"), MagickReads, 8, 1),
        // ImageMagick widens 5 and 6-bit channels by repeating their high bits, the platform by
        // scaling and rounding: they differ by up to 1.
        Case("ImageMagick16Rgb565", Im, {Source(0)},
             Magick("convert", "-alpha off -define bmp:subtype=RGB565 BMP:"), MagickReads, 16, 3, 1),
        // ImageMagick widens 4-bit channels by shifting them (15 becomes 240), the platform by scaling
        // them (15 becomes 255): they differ by up to 15.
        Case("ImageMagick16Argb4444", Im, {Source(0, 1, true)},
             Magick("convert", "-define bmp:subtype=ARGB4444 BMP:"), MagickReads, 16, 3, 15),
        Case("ImageMagick24", Im, {Source(0)}, Magick("convert", "-type TrueColor -compress None BMP3:"),
             MagickReads, 24),
        Case("ImageMagick24Os2", Im, {Source(0)}, Magick("convert", "-type TrueColor BMP2:"), MagickReads,
             24),
        Case("ImageMagick32Alpha", Im, {Source(0, 1, true)}, Magick("convert", "-type TrueColorAlpha BMP:"),
             MagickReads, 32, 3),
        Case("GraphicsMagick1", Gm, {Source(2)},
             Magick("gm convert", std::string("+matte -colors 2 ") + Palette), GmReads, 1),
        Case("GraphicsMagick4", Gm, {Source(16)}, Magick("gm convert", std::string("+matte ") + Palette),
             GmReads, 4),
        Case("GraphicsMagick8", Gm, {Source(0)},
             Magick("gm convert", std::string("+matte -colors 256 ") + Palette), GmReads, 8),
        Case("GraphicsMagick8Rle", Gm, {Source(0, 3)},
             Magick("gm convert", "+matte -colors 256 -type Palette -compress RLE BMP3:"), GmReads, 8, 1),
        Case("GraphicsMagick24", Gm, {Source(0)}, Magick("gm convert", "+matte -type TrueColor BMP3:"),
             GmReads, 24),
        Case("GraphicsMagick24Os2", Gm, {Source(0)}, Magick("gm convert", "+matte -type TrueColor BMP2:"),
             GmReads, 24),
        Case("GraphicsMagick32Alpha", Gm, {Source(0, 1, true)},
             Magick("gm convert", "-type TrueColorMatte BMP:"), GmReads, 32, 3),
        Case("Netpbm1", Netpbm, {Source(2)}, Ppmtobmp("-bpp 1"), NetpbmReadsBmp, 1),
        Case("Netpbm4", Netpbm, {Source(16)}, Ppmtobmp("-bpp 4"), NetpbmReadsBmp, 4),
        Case("Netpbm8", Netpbm, {Source(16)}, Ppmtobmp("-bpp 8"), NetpbmReadsBmp, 8),
        Case("Netpbm24", Netpbm, {Source(0)}, Ppmtobmp("-bpp 24"), NetpbmReadsBmp, 24),
        Case("NetpbmOs2_8", Netpbm, {Source(16)}, Ppmtobmp("-os2 -bpp 8"), NetpbmReadsBmp, 8),
        Case("NetpbmOs2_24", Netpbm, {Source(0)}, Ppmtobmp("-os2 -bpp 24"), NetpbmReadsBmp, 24),
        Case("Pillow1", Pillow, {Source(2)}, PillowBmp("1"), PillowReads, 1),
        Case("Pillow8Grey", Pillow, {Source(0)}, PillowBmp("L"), PillowReads, 8),
        Case("Pillow8", Pillow, {Source(0)}, PillowBmp("P"), PillowReads, 8),
        Case("Pillow24", Pillow, {Source(0)}, PillowBmp("RGB"), PillowReads, 24),
        // Pillow writes RGBA as 32 bits with the alpha in the fourth byte, but reads that byte of a
        // 32-bit file as padding. The platform, like ImageMagick, takes it as alpha when any pixel
        // sets it, so ImageMagick reads this one back.
        Case("Pillow32Alpha", {Python, "convert"}, {Source(0, 1, true)}, PillowBmp("RGBA"), MagickReads, 32),
    };
}

class ForeignBitmapTest : public ForeignFile
{
};

TEST_P(ForeignBitmapTest, DecodesAsTheWriterReadsIt)
{
    TReductionContext Context;
    const ForeignCase& Case = GetParam();
    const std::string File = WriteFile(".bmp");
    ASSERT_EQ(BmpVariant(ReadText(File)), std::pair(Case.Bits, Case.Compression))
        << "the writer wrote another variant";
    const std::vector<TestImage> Expected = Case.ReadBack(Dir, File);
    ASSERT_EQ(Expected.size(), 1u);

    TBitmap Bitmap;
    Bitmap.LoadFromFile(File);
    const TestImage Actual = Decoded(Bitmap);
    EXPECT_EQ(Difference(Actual, Expected[0], AsReadersSee(Case.Tolerance)), "");

    // The thumbnail read from the file equals that of the decoded pixels: in a box it fits, and
    // scaled down with the bottom-left pixel's colour as the mask colour.
    const QImage Pixels = ToQImage(Actual);
    EXPECT_EQ(Difference(BitmapFileThumbnail(Context, File, QSize(32, 32), clNone),
                         ImageThumbnail(Context, Pixels, QSize(32, 32), clNone), AsReadersSee()),
              "");
    const TColor Mask = Bitmap.Pixel(0, Bitmap.Height() - 1);
    EXPECT_EQ(Difference(BitmapFileThumbnail(Context, File, QSize(16, 16), Mask),
                         ImageThumbnail(Context, Pixels, QSize(16, 16), Mask), AsReadersSee()),
              "");
}

INSTANTIATE_TEST_SUITE_P(Tools, ForeignBitmapTest, testing::ValuesIn(BitmapCases()),
                         [](const testing::TestParamInfo<ForeignCase>& Info) { return Info.param.Name; });

} // namespace
