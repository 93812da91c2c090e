#pragma once
// What the foreign-file tests share: other programs write bitmaps and icons at test time from small
// patterns, and read back what they wrote (converted by them to PAM, or extracted to PNG), for the
// platform's readers to be compared with pixel by pixel. Every program must be installed (make deps
// installs them): a missing one fails its cases, it does not skip them.

#include "Graphics.hpp"
#include "ImageFiles.hpp"
#include "QtImages.hpp"
#include "TempDir.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

// Debian's interpreter, which python3-pil belongs to; another python3 may come first on the path.
inline const std::string Python = "/usr/bin/python3";

// A path as one word of a shell command; the temporary folder's paths hold no quote.
inline std::string Quote(const std::string& Text)
{
    return "'" + Text + "'";
}

inline std::string ReadText(const std::string& FileName)
{
    std::ifstream In(FileName, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// Runs Command with the shell; "" when it succeeds, else what failed and its error output.
inline std::string RunShell(const TempDir& Dir, const std::string& Command)
{
    const std::string Errors = Dir.File("errors.txt");
    const int Status = std::system((Command + " 2>" + Quote(Errors)).c_str());
    if (Status == 0)
        return "";
    return "`" + Command + "` failed (status " + std::to_string(Status) + "): " + ReadText(Errors);
}

// "" when Program is installed, else a failure that says how to install it.
inline std::string Installed(const TempDir& Dir, const std::string& Program)
{
    if (RunShell(Dir, "command -v " + Quote(Program) + " >/dev/null").empty())
        return "";
    return Program + " is not installed (make deps installs it)";
}

inline void WritePam(const std::string& FileName, const std::vector<TestImage>& Images)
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
inline void WritePpm(const std::string& FileName, const TestImage& Image)
{
    std::ofstream Out(FileName, std::ios::binary);
    Out << "P6\n" << Image.Width << " " << Image.Height << "\n255\n";
    for (std::uint32_t P : Image.Pixels)
        Out << char(P >> 16) << char(P >> 8) << char(P);
}

inline void WriteRgba(const std::string& FileName, const TestImage& Image)
{
    std::ofstream Out(FileName, std::ios::binary);
    for (std::uint32_t P : Image.Pixels)
        Out << char(P >> 16) << char(P >> 8) << char(P) << char(P >> 24);
}

// Every image of a PAM stream (P7; 1 to 4 channels: grey, grey and alpha, RGB, RGB and alpha).
inline std::vector<TestImage> ReadPams(const std::string& FileName)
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
inline TPixelMatch AsReadersSee(int Tolerance = 0)
{
    return {.Tolerance = Tolerance, .AnyTransparentColour = true};
}

inline TestImage Decoded(const TBitmap& Bitmap)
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

inline TestImage Decoded(const TIcon& Icon, int Index)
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
inline const char* const PillowScript = R"(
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

inline void PrintTo(const ForeignCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Runs a read-back command that writes back.pam and parses it; a failure throws with its message.
inline std::vector<TestImage> PamReadBack(const TempDir& Dir, const std::string& Command)
{
    const std::string Failure = RunShell(Dir, Command);
    if (!Failure.empty())
        throw std::runtime_error(Failure);
    return ReadPams(Dir.File("back.pam"));
}

inline std::vector<TestImage> MagickReads(const TempDir& Dir, const std::string& File)
{
    return PamReadBack(Dir, "convert " + Quote(File) +
                                " -type TrueColorAlpha -depth 8 pam:" + Quote(Dir.File("back.pam")));
}

inline std::vector<TestImage> PillowReads(const TempDir& Dir, const std::string& File)
{
    return PamReadBack(Dir, Python + " " + Quote(Dir.File("pillow.py")) + " read " + Quote(File) + " " +
                                Quote(Dir.File("back.pam")));
}

inline ForeignCase Case(std::string Name, std::vector<std::string> Programs, std::vector<TestImage> Images,
                        TWrite Write, TReadBack ReadBack, int Bits = 0, int Compression = 0,
                        int Tolerance = 0)
{
    return {std::move(Name),     std::move(Programs),
            std::move(Images),   std::move(Write),
            std::move(ReadBack), Bits,
            Compression,         Tolerance};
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
