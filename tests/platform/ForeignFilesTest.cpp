// Files written by other programs: bitmaps and icons that ImageMagick, GraphicsMagick, netpbm,
// Pillow and icoutils write at test time from small patterns, decoded by the platform's readers and
// compared pixel by pixel with what the writing program reads back of its own file (converted by it
// to PAM, or extracted to PNG). The thumbnail read from each file must equal the thumbnail of its
// decoded pixels. Every program must be installed (make deps installs them): a missing one fails
// its cases, it does not skip them. Also the RLE quirk of some writers, as hand-made files.

#include "Graphics.hpp"
#include "ImageFiles.hpp"
#include "QtImages.hpp"
#include "TempDir.hpp"
#include "Thumbnails.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>

namespace {

// Debian's interpreter, which python3-pil belongs to; another python3 may come first on the path.
const std::string Python = "/usr/bin/python3";

// A path as one word of a shell command; the temporary folder's paths hold no quote.
std::string Quote(const std::string& Text)
{
    return "'" + Text + "'";
}

std::string ReadText(const std::string& FileName)
{
    std::ifstream In(FileName, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// Runs Command with the shell; "" when it succeeds, else what failed and its error output.
std::string RunShell(const TempDir& Dir, const std::string& Command)
{
    const std::string Errors = Dir.File("errors.txt");
    const int Status = std::system((Command + " 2>" + Quote(Errors)).c_str());
    if (Status == 0)
        return "";
    return "`" + Command + "` failed (status " + std::to_string(Status) + "): " + ReadText(Errors);
}

// "" when Program is installed, else a failure that says how to install it.
std::string Installed(const TempDir& Dir, const std::string& Program)
{
    if (RunShell(Dir, "command -v " + Quote(Program) + " >/dev/null").empty())
        return "";
    return Program + " is not installed (make deps installs it)";
}

void WritePam(const std::string& FileName, const std::vector<TestImage>& Images)
{
    std::ofstream Out(FileName, std::ios::binary);
    for (const TestImage& Image : Images) {
        Out << "P7\nWIDTH " << Image.Width << "\nHEIGHT " << Image.Height
            << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        for (std::uint32_t P : Image.Pixels)
            Out << char(P >> 16) << char(P >> 8) << char(P) << char(P >> 24);
    }
}

// Opaque pixels only, for the programs that read no alpha.
void WritePpm(const std::string& FileName, const TestImage& Image)
{
    std::ofstream Out(FileName, std::ios::binary);
    Out << "P6\n" << Image.Width << " " << Image.Height << "\n255\n";
    for (std::uint32_t P : Image.Pixels)
        Out << char(P >> 16) << char(P >> 8) << char(P);
}

void WriteRgba(const std::string& FileName, const TestImage& Image)
{
    std::ofstream Out(FileName, std::ios::binary);
    for (std::uint32_t P : Image.Pixels)
        Out << char(P >> 16) << char(P >> 8) << char(P) << char(P >> 24);
}

// Every image of a PAM stream (P7; 1 to 4 channels: grey, grey and alpha, RGB, RGB and alpha).
std::vector<TestImage> ReadPams(const std::string& FileName)
{
    const std::string Data = ReadText(FileName);
    std::vector<TestImage> Images;
    std::size_t Pos = 0;
    while (Pos < Data.size()) {
        const std::size_t End = Data.find("ENDHDR\n", Pos);
        if (Data.compare(Pos, 3, "P7\n") != 0 || End == std::string::npos)
            throw std::runtime_error(FileName + ": not a PAM stream at byte " + std::to_string(Pos));
        std::istringstream Header(Data.substr(Pos + 3, End - Pos - 3));
        int Width = 0, Height = 0, Depth = 0, MaxVal = 0;
        for (std::string Key; Header >> Key;) {
            if (Key == "WIDTH")
                Header >> Width;
            else if (Key == "HEIGHT")
                Header >> Height;
            else if (Key == "DEPTH")
                Header >> Depth;
            else if (Key == "MAXVAL")
                Header >> MaxVal;
            else
                Header.ignore(1 << 20, '\n');
        }
        Pos = End + 7;
        const int Bytes = MaxVal > 255 ? 2 : 1;
        const std::size_t Size = std::size_t(Width) * Height * Depth * Bytes;
        if (Width <= 0 || Height <= 0 || Depth < 1 || Depth > 4 || MaxVal < 1 || Data.size() - Pos < Size)
            throw std::runtime_error(FileName + ": bad PAM image (" + std::to_string(Width) + " x " +
                                     std::to_string(Height) + ", depth " + std::to_string(Depth) +
                                     ", maximum " + std::to_string(MaxVal) + ")");
        auto Sample = [&](std::size_t I) {
            const auto* P = reinterpret_cast<const std::uint8_t*>(Data.data() + Pos + I * Bytes);
            const std::uint32_t V = Bytes == 2 ? std::uint32_t(P[0] << 8 | P[1]) : P[0];
            return (V * 255 + std::uint32_t(MaxVal) / 2) / std::uint32_t(MaxVal);
        };
        TestImage Image{Width, Height, {}};
        for (std::size_t I = 0; I < std::size_t(Width) * Height; ++I) {
            const std::size_t S = I * Depth;
            const std::uint32_t R = Sample(S);
            const std::uint32_t G = Depth >= 3 ? Sample(S + 1) : R;
            const std::uint32_t B = Depth >= 3 ? Sample(S + 2) : R;
            const std::uint32_t A = Depth == 2 ? Sample(S + 1) : Depth == 4 ? Sample(S + 3) : 255;
            Image.Pixels.push_back(A << 24 | R << 16 | G << 8 | B);
        }
        Images.push_back(std::move(Image));
        Pos += Size;
    }
    return Images;
}

// Pixels as other readers see them: alike within Tolerance, and transparent ones alike whatever their
// colours (which vary between readers and are never shown).
TPixelMatch AsReadersSee(int Tolerance = 0)
{
    return {.Tolerance = Tolerance, .AnyTransparentColour = true};
}

TestImage Decoded(const TBitmap& Bitmap)
{
    TestImage Image{Bitmap.Width(), Bitmap.Height(), {}};
    for (int Y = 0; Y < Image.Height; ++Y)
        for (int X = 0; X < Image.Width; ++X) {
            const TColor C = Bitmap.Pixel(X, Y);
            Image.Pixels.push_back(std::uint32_t(Bitmap.Alpha(X, Y)) << 24 | std::uint32_t(C & 0xFF) << 16 |
                                   std::uint32_t(C & 0xFF00) | std::uint32_t(C >> 16 & 0xFF));
        }
    return Image;
}

TestImage Decoded(const TIcon& Icon, int Index)
{
    TestImage Image{Icon.ImageWidth(Index), Icon.ImageHeight(Index), {}};
    for (int Y = 0; Y < Image.Height; ++Y)
        for (int X = 0; X < Image.Width; ++X) {
            const TColor C = Icon.Pixel(Index, X, Y);
            Image.Pixels.push_back(std::uint32_t(Icon.Alpha(Index, X, Y)) << 24 |
                                   std::uint32_t(C & 0xFF) << 16 | std::uint32_t(C & 0xFF00) |
                                   std::uint32_t(C >> 16 & 0xFF));
        }
    return Image;
}

// Alpha 0 or 255 only, as palette icons hold it in their mask.
TestImage BinaryAlpha(TestImage Image)
{
    for (std::uint32_t& P : Image.Pixels)
        P = (P >> 24) >= 128 ? P | 0xFF000000 : 0;
    return Image;
}

// The source files of one case: each image as PAM (with alpha), PPM (without), raw RGBA and PNG
// (Qt's writer), named src-N.*; the PAM of all images together is src-all.pam.
struct Sources
{
    std::vector<TestImage> Images;
    std::string File(std::size_t Index, const char* Extension) const
    {
        return "src-" + std::to_string(Index) + Extension;
    }
};

// Pillow's side: writes a bitmap or an icon from raw RGBA sources, or reads a file back as PAM.
const char* const PillowScript = R"(
import sys
from PIL import Image

def source(path, width, height):
    return Image.frombytes('RGBA', (int(width), int(height)), open(path, 'rb').read())

def write_pam(out, images):
    with open(out, 'wb') as f:
        for im in images:
            im = im.convert('RGBA')
            f.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % im.size)
            f.write(im.tobytes())

command = sys.argv[1]
if command == 'bmp':
    mode, path, width, height, out = sys.argv[2:]
    source(path, width, height).convert(mode).save(out)
elif command == 'ico':
    fmt, path, width, height, out = sys.argv[2:7]
    sizes = [(int(s), int(s)) for s in sys.argv[7:]]
    source(path, width, height).save(out, sizes=sizes, bitmap_format=fmt)
elif command == 'read':
    path, out = sys.argv[2:]
    im = Image.open(path)
    if im.format == 'ICO':
        write_pam(out, [im.ico.getimage(size) for size in sorted(im.ico.sizes())])
    else:
        write_pam(out, [im])
)";

// How a case's file is written and read back. Write returns the shell command that writes the
// file Out from the sources in the case's folder; ReadBack reads the file as the writing program
// does and returns its images.
using TWrite = std::function<std::string(const Sources& Source, const std::string& Out)>;
using TReadBack = std::function<std::vector<TestImage>(const TempDir& Dir, const std::string& File)>;

struct ForeignCase
{
    std::string Name;
    // The programs the case runs (checked first).
    std::vector<std::string> Programs;
    std::vector<TestImage> Images;
    TWrite Write;
    TReadBack ReadBack;
    // Bitmaps: the bits per pixel and compression (0 none, 1 RLE8, 3 bit fields) the file must
    // have, so that the case covers the variant it names.
    int Bits = 0;
    int Compression = 0;
    // How far a channel may differ from the writer's reading (see the case).
    int Tolerance = 0;
};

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

void PrintTo(const ForeignCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Runs a read-back command that writes back.pam and parses it; a failure throws with its message.
std::vector<TestImage> PamReadBack(const TempDir& Dir, const std::string& Command)
{
    const std::string Failure = RunShell(Dir, Command);
    if (!Failure.empty())
        throw std::runtime_error(Failure);
    return ReadPams(Dir.File("back.pam"));
}

std::vector<TestImage> MagickReads(const TempDir& Dir, const std::string& File)
{
    return PamReadBack(Dir, "convert " + Quote(File) +
                                " -type TrueColorAlpha -depth 8 pam:" + Quote(Dir.File("back.pam")));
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

std::vector<TestImage> NetpbmReadsIcon(const TempDir& Dir, const std::string& File)
{
    return PamReadBack(Dir, "winicontopam -allimages " + Quote(File) + " >" + Quote(Dir.File("back.pam")));
}

std::vector<TestImage> PillowReads(const TempDir& Dir, const std::string& File)
{
    return PamReadBack(Dir, Python + " " + Quote(Dir.File("pillow.py")) + " read " + Quote(File) + " " +
                                Quote(Dir.File("back.pam")));
}

// icotool extracts each image as a PNG, which Qt reads.
std::vector<TestImage> IcotoolReads(const TempDir& Dir, const std::string& File)
{
    const std::string Folder = Dir.MakeDir("extracted");
    const std::string Failure = RunShell(Dir, "icotool -x -o " + Quote(Folder) + " " + Quote(File));
    if (!Failure.empty())
        throw std::runtime_error(Failure);
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        Names.push_back(Entry.path().string());
    std::sort(Names.begin(), Names.end());
    std::vector<TestImage> Images;
    for (const std::string& Name : Names) {
        QImage Image;
        if (!Image.load(QString::fromStdString(Name), "PNG"))
            throw std::runtime_error("cannot read " + Name);
        Images.push_back(FromQImage(Image));
    }
    return Images;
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

ForeignCase Case(std::string Name, std::vector<std::string> Programs, std::vector<TestImage> Images,
                 TWrite Write, TReadBack ReadBack, int Bits = 0, int Compression = 0, int Tolerance = 0)
{
    return {std::move(Name),     std::move(Programs),
            std::move(Images),   std::move(Write),
            std::move(ReadBack), Bits,
            Compression,         Tolerance};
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

// Icon sources: 16, 32 and 48 pixels, with alpha or with alpha 0 and 255 only (and Colours
// colours) for the writers that keep transparency in the mask.
std::vector<TestImage> IconSources(int Colours, bool BinaryTransparency)
{
    std::vector<TestImage> Images;
    for (int Size : {16, 32, 48}) {
        TestImage Image = PatternImage(Size, Size, Colours, 1, true, std::uint32_t(Size));
        Images.push_back(BinaryTransparency ? BinaryAlpha(Image) : Image);
    }
    return Images;
}

TWrite MagickIcon()
{
    return [](const Sources& S, const std::string& Out) {
        return "convert " + S.File(0, ".png") + " " + S.File(1, ".png") + " " + S.File(2, ".png") + " " +
               Quote(Out);
    };
}

// Pillow writes an icon from its largest source, scaling it to each size.
TWrite PillowIcon(const std::string& Format)
{
    return [=](const Sources& S, const std::string& Out) {
        return Python + " pillow.py ico " + Format + " " + S.File(2, ".rgba") + " 48 48 " + Quote(Out) +
               " 16 32 48";
    };
}

// icotool -c with Options; Raw: the 48-pixel image is stored as its PNG.
TWrite Icotool(const std::string& Options, bool Raw = false)
{
    return [=](const Sources& S, const std::string& Out) {
        return "icotool -c " + Options + " -o " + Quote(Out) + " " + S.File(0, ".png") + " " +
               S.File(1, ".png") + " " + (Raw ? "-r " : "") + S.File(2, ".png");
    };
}

TWrite Pamtowinicon()
{
    return [](const Sources&, const std::string& Out) { return "pamtowinicon src-all.pam >" + Quote(Out); };
}

std::vector<ForeignCase> IconCases()
{
    const std::vector<std::string> Icotool_ = {"icotool"};
    return {
        Case("ImageMagickIcon", {"convert"}, IconSources(0, false), MagickIcon(), MagickReads),
        Case("PillowIconPng", {Python}, IconSources(0, false), PillowIcon("png"), PillowReads),
        Case("PillowIconBmp", {Python}, IconSources(0, false), PillowIcon("bmp"), PillowReads),
        Case("Icotool32", Icotool_, IconSources(0, false), Icotool(""), IcotoolReads),
        Case("Icotool24", Icotool_, IconSources(0, true), Icotool("-b 24"), IcotoolReads),
        Case("Icotool8", Icotool_, IconSources(16, true), Icotool("-b 8"), IcotoolReads),
        Case("Icotool4", Icotool_, IconSources(16, true), Icotool("-b 4"), IcotoolReads),
        Case("Icotool1", Icotool_, IconSources(2, true), Icotool("-b 1"), IcotoolReads),
        Case("IcotoolRawPng", Icotool_, IconSources(0, false), Icotool("", true), IcotoolReads),
        Case("Netpbm", {"pamtowinicon", "winicontopam"}, IconSources(0, false), Pamtowinicon(),
             NetpbmReadsIcon),
    };
}

class ForeignFile : public testing::TestWithParam<ForeignCase>
{
protected:
    // Writes the sources and runs the case's writer in the folder; the path of the file written.
    std::string WriteFile(const std::string& Extension)
    {
        const ForeignCase& Case = GetParam();
        for (const std::string& Program : Case.Programs) {
            const std::string Missing = Installed(Dir, Program);
            if (!Missing.empty())
                throw std::runtime_error(Missing);
        }
        const Sources Files{Case.Images};
        for (std::size_t I = 0; I < Case.Images.size(); ++I) {
            WritePam(Dir.File(Files.File(I, ".pam")), {Case.Images[I]});
            WritePpm(Dir.File(Files.File(I, ".ppm")), Case.Images[I]);
            WriteRgba(Dir.File(Files.File(I, ".rgba")), Case.Images[I]);
            if (!ToQImage(Case.Images[I])
                     .save(QString::fromStdString(Dir.File(Files.File(I, ".png"))), "PNG"))
                throw std::runtime_error("cannot write the PNG source");
        }
        WritePam(Dir.File("src-all.pam"), Case.Images);
        Dir.Write("pillow.py", PillowScript);
        const std::string Out = Dir.File(Case.Name + Extension);
        const std::string Failure =
            RunShell(Dir, "cd " + Quote(Dir.Path().string()) + " && " + Case.Write(Files, Out));
        if (!Failure.empty())
            throw std::runtime_error(Failure);
        return Out;
    }

    TempDir Dir;
};

class ForeignBitmap : public ForeignFile
{
};

TEST_P(ForeignBitmap, DecodesAsTheWriterReadsIt)
{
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
    EXPECT_EQ(Difference(BitmapFileThumbnail(File, QSize(32, 32), clNone),
                         ImageThumbnail(Pixels, QSize(32, 32), clNone), AsReadersSee()),
              "");
    const TColor Mask = Bitmap.Pixel(0, Bitmap.Height() - 1);
    EXPECT_EQ(Difference(BitmapFileThumbnail(File, QSize(16, 16), Mask),
                         ImageThumbnail(Pixels, QSize(16, 16), Mask), AsReadersSee()),
              "");
}

INSTANTIATE_TEST_SUITE_P(Tools, ForeignBitmap, testing::ValuesIn(BitmapCases()),
                         [](const testing::TestParamInfo<ForeignCase>& Info) { return Info.param.Name; });

class ForeignIcon : public ForeignFile
{
};

TEST_P(ForeignIcon, DecodesAsTheWriterReadsIt)
{
    const std::string File = WriteFile(".ico");
    const std::vector<TestImage> Expected = GetParam().ReadBack(Dir, File);

    TIcon Icon;
    Icon.LoadFromFile(File);
    ASSERT_EQ(static_cast<std::size_t>(Icon.ImageCount()), Expected.size());
    // The readers may list the images in another order; each size is there once.
    for (int I = 0; I < Icon.ImageCount(); ++I) {
        const TestImage Actual = Decoded(Icon, I);
        const auto Match = std::find_if(Expected.begin(), Expected.end(), [&](const TestImage& E) {
            return E.Width == Actual.Width && E.Height == Actual.Height;
        });
        ASSERT_NE(Match, Expected.end()) << "no image of " << Actual.Width << " x " << Actual.Height;
        EXPECT_EQ(Difference(Actual, *Match, AsReadersSee()), "") << "image " << I;
    }

    // The thumbnail read from the file shows the 32-pixel image, which the icon's size reports too.
    ASSERT_EQ(Icon.Width(), 32);
    ASSERT_EQ(Icon.Height(), 32);
    for (int I = 0; I < Icon.ImageCount(); ++I) {
        if (Icon.ImageWidth(I) == 32) {
            EXPECT_EQ(Difference(IconFileThumbnail(File, QSize(32, 32)),
                                 ImageThumbnail(ToQImage(Decoded(Icon, I)), QSize(32, 32), clNone),
                                 AsReadersSee()),
                      "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ForeignIcon, testing::ValuesIn(IconCases()),
                         [](const testing::TestParamInfo<ForeignCase>& Info) { return Info.param.Name; });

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

class ClippedRle : public testing::TestWithParam<ClippedRleCase>
{
};

TEST_P(ClippedRle, ClipsAtTheRowsEndAndReadsOn)
{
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
    EXPECT_EQ(Difference(BitmapFileThumbnail(File, QSize(32, 32), clNone),
                         ImageThumbnail(ToQImage(Decoded(Bitmap)), QSize(32, 32), clNone), AsReadersSee()),
              "");
}

INSTANTIATE_TEST_SUITE_P(Files, ClippedRle, testing::ValuesIn(ClippedRleCases()),
                         [](const testing::TestParamInfo<ClippedRleCase>& Info) { return Info.param.Name; });

// Once the data has moved past the image's last row the image is complete: what follows is not read.
// Data that ends before the image does stays an error.
TEST(ClippedRle, DataPastTheLastRowIsNotReadAndTruncatedDataIsAnError)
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
