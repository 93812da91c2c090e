/*
 * Builds a BMP file in memory: a 14-byte file header, a 40-byte info header, then the pixel rows,
 * bottom row first. Each scan line is read as QRgb words, and each word is split into channels
 * with qRed, qGreen, qBlue and qAlpha.
 */
#include "BmpWriter.hpp"

namespace {

void PutLe16(std::vector<std::uint8_t>& Out, std::uint32_t Value)
{
    Out.push_back(static_cast<std::uint8_t>(Value));
    Out.push_back(static_cast<std::uint8_t>(Value >> 8));
}

void PutLe32(std::vector<std::uint8_t>& Out, std::uint32_t Value)
{
    // Low half first gives little-endian byte order.
    PutLe16(Out, Value & 0xFFFF);
    PutLe16(Out, Value >> 16);
}

bool EveryPixelOpaque(const QImage& Image)
{
    for (int Y = 0; Y < Image.height(); ++Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            if (qAlpha(Row[X]) != 255)
                return false;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> EncodeBmp(const QImage& Image)
{
    // Opaque images drop the alpha byte.
    const int BitsPerPixel = EveryPixelOpaque(Image) ? 24 : 32;
    // Rows round up to whole 32-bit words: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    const std::uint32_t Stride = (static_cast<std::uint32_t>(Image.width()) * BitsPerPixel + 31) / 32 * 4;
    const std::uint32_t PixelBytes = Stride * static_cast<std::uint32_t>(Image.height());
    constexpr std::uint32_t HeadersSize = 14 + 40;
    std::vector<std::uint8_t> Out;
    Out.reserve(HeadersSize + PixelBytes);
    Out.push_back('B');
    Out.push_back('M');
    // The file size.
    PutLe32(Out, HeadersSize + PixelBytes);
    PutLe32(Out, 0);
    // The pixel data follows the headers directly.
    PutLe32(Out, HeadersSize);
    PutLe32(Out, 40);
    PutLe32(Out, static_cast<std::uint32_t>(Image.width()));
    // A positive height means bottom-up rows, hence the loop from the last row.
    PutLe32(Out, static_cast<std::uint32_t>(Image.height()));
    PutLe16(Out, 1);
    PutLe16(Out, static_cast<std::uint32_t>(BitsPerPixel));
    for (int I = 0; I < 6; ++I) // no compression, image size, resolutions, colours
        PutLe32(Out, 0);
    for (int Y = Image.height() - 1; Y >= 0; --Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        const std::size_t RowStart = Out.size();
        for (int X = 0; X < Image.width(); ++X) {
            Out.push_back(static_cast<std::uint8_t>(qBlue(Row[X])));
            Out.push_back(static_cast<std::uint8_t>(qGreen(Row[X])));
            Out.push_back(static_cast<std::uint8_t>(qRed(Row[X])));
            if (BitsPerPixel == 32)
                Out.push_back(static_cast<std::uint8_t>(qAlpha(Row[X])));
        }
        // Zero-pads each row to Stride: width 5 at 24 bits writes 15 bytes and adds one.
        Out.resize(RowStart + Stride, 0);
    }
    return Out;
}
