#pragma once
// Inside the image room: the headers of a BMP file (file header, info header, colour masks and
// colour table), and of the BMP-encoded images of an icon, which have no file header.
//
// Every field and region is checked against the source's size before it is read; anything invalid
// raises EInvalidGraphic naming the source and what is wrong. An image over the pixel budget is
// refused before anything is allocated for it.

#include "ByteSources.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Compression values of a BMP info header.
enum TBmpCompression : std::uint32_t
{
    bcRgb = 0,
    bcRle8 = 1,
    bcRle4 = 2,
    bcBitFields = 3,
    bcAlphaBitFields = 6,
};

// A BMP image as its headers describe it. Offsets are from the start of its source.
struct TBmpInfo
{
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
    std::uint32_t Compression = bcRgb;
    // Rows stored top row first (a negative height in the header).
    bool TopDown = false;
    // 12 for the old core header, else the info header's size (40, 108, 124, ...).
    std::uint32_t HeaderSize = 0;
    // The colour table as 0xAARRGGBB, for 1, 4 and 8 bits per pixel; may be shorter than 2^bpp.
    std::vector<std::uint32_t> Palette;
    // Red, green, blue and alpha masks of 16 and 32 bit pixels (alpha 0: none).
    std::array<std::uint32_t, 4> Masks{};
    std::size_t PixelOffset = 0;
    // Bytes from PixelOffset to the end of the source.
    std::size_t PixelSize = 0;
    // Bytes per stored row of uncompressed pixels, padding included.
    std::size_t Stride = 0;
    // An icon's image: the colour rows are followed by a 1-bit transparency mask (MaskOffset 0: none).
    bool Icon = false;
    std::size_t MaskOffset = 0;
    std::size_t MaskStride = 0;

    bool Compressed() const { return Compression == bcRle8 || Compression == bcRle4; }
    // Bytes of a stored row without its padding.
    std::size_t RowBytes() const
    {
        return (static_cast<std::size_t>(Width) * static_cast<std::size_t>(BitsPerPixel) + 7) / 8;
    }
    // The stored row that holds image row Y (counted from the top), and back.
    int StoredRow(int Y) const { return TopDown ? Y : Height - 1 - Y; }
};

// Reads and checks the file header, info header and colour table of a BMP file.
TBmpInfo ReadBmpHeader(TByteSource& Source);
TBmpInfo ReadBmpHeader(TByteSpan Data, const std::string& SourceName);

// Where an info header's pixels start when the image has no file header: right after its colour
// table (an icon's images).
constexpr std::size_t NoOffset = std::numeric_limits<std::size_t>::max();

// Reads an info header at DibOffset and the masks and colour table after it. PixelOffset is where the
// file header puts the pixels, or NoOffset when they follow the colour table (icon images). An icon
// image's header states the height of the colour image and the mask together.
// Head holds the first bytes of a source of Extent bytes named Source.
TBmpInfo ReadDib(TByteSpan Head, std::size_t Extent, const std::string& Source, std::size_t DibOffset,
                 std::size_t PixelOffset, bool Icon);

// The most bytes that ReadDib reads of an image whose info header states HeaderSize bytes: the header,
// colour masks after a 40-byte one, and a full colour table.
std::size_t DibHeadSize(std::uint32_t HeaderSize);
