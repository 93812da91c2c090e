#pragma once
// What the fuzz targets share: a check that stops the run, a file holding the input for the readers
// that take a file name, and decoded pixels as a QImage for comparing thumbnails.

#include "Graphics.hpp"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Comparisons of whole images stop at this many pixels: reading them one by one through the
// graphics' API costs too much beyond it for a fuzzer's rate of inputs.
constexpr std::int64_t MaxComparedPixels = std::int64_t(1) << 20;

// A fault the sanitizers cannot see (two readers disagreeing): reported, then an abort, which
// libFuzzer keeps as a crash and the replay reports as a failed test.
[[noreturn]] inline void FuzzFailure(const std::string& What)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", What.c_str());
    std::abort();
}

// A file of this process in the temporary folder, rewritten with every input and removed at exit.
class TFuzzFile
{
public:
    explicit TFuzzFile(const char* Extension)
    {
        const char* Dir = std::getenv("TMPDIR");
        FName = std::string(Dir != nullptr && *Dir != '\0' ? Dir : "/tmp") + "/tolvane-fuzz-" +
                std::to_string(::getpid()) + Extension;
    }
    ~TFuzzFile() { std::remove(FName.c_str()); }
    TFuzzFile(const TFuzzFile&) = delete;
    TFuzzFile& operator=(const TFuzzFile&) = delete;

    const std::string& Write(const std::uint8_t* Data, std::size_t Size)
    {
        std::FILE* File = std::fopen(FName.c_str(), "wb");
        if (File == nullptr || std::fwrite(Data, 1, Size, File) != Size || std::fclose(File) != 0)
            FuzzFailure("cannot write " + FName);
        return FName;
    }

private:
    std::string FName;
};

inline QRgb ArgbOf(TColor Color, int Alpha)
{
    return qRgba(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF, Alpha);
}

// The decoded pixels as the graphic's public API gives them.
inline QImage BitmapPixels(const TBitmap& Bitmap)
{
    QImage Image(Bitmap.Width(), Bitmap.Height(), QImage::Format_ARGB32);
    for (int Y = 0; Y < Bitmap.Height(); ++Y)
        for (int X = 0; X < Bitmap.Width(); ++X)
            Image.setPixel(X, Y, ArgbOf(Bitmap.Pixel(X, Y), Bitmap.Alpha(X, Y)));
    return Image;
}

inline QImage IconPixels(const TIcon& Icon, int Index)
{
    QImage Image(Icon.ImageWidth(Index), Icon.ImageHeight(Index), QImage::Format_ARGB32);
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Image.setPixel(X, Y, ArgbOf(Icon.Pixel(Index, X, Y), Icon.Alpha(Index, X, Y)));
    return Image;
}

inline std::int64_t PixelCount(int Width, int Height)
{
    return std::int64_t(Width) * std::int64_t(Height);
}

inline std::vector<std::uint8_t> InputBytes(const std::uint8_t* Data, std::size_t Size)
{
    return std::vector<std::uint8_t>(Data, Data + Size);
}
