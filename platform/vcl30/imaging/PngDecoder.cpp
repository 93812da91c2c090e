#include "PngDecoder.hpp"

#include "ByteFields.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

enum TColourType
{
    ctGrey = 0,
    ctRgb = 2,
    ctPalette = 3,
    ctGreyAlpha = 4,
    ctRgba = 6
};

std::uint32_t ChunkType(const char* Name)
{
    return Be32(reinterpret_cast<const std::uint8_t*>(Name));
}

// What the chunks before the image data say.
struct TPngHeader
{
    int Width = 0;
    int Height = 0;
    int ColourType = 0;
    int Channels = 0;
    // Palette colours as 0xAARRGGBB (alpha from tRNS) and how many the PLTE chunk gave.
    std::array<std::uint32_t, 256> Palette{};
    int PaletteCount = 0;
    // The tRNS key of a grey or RGB image (as 0x00RRGGBB; grey in every channel), when there is one.
    bool HasKey = false;
    std::uint32_t Key = 0;
    // What a pixel of the key's colour becomes: transparent, in its colour for RGB and black for grey,
    // as Qt's reader makes it.
    std::uint32_t KeyPixel = 0;
    bool HasTransparency = false;
};

struct TFree
{
    void operator()(std::uint8_t* Block) const { std::free(Block); }
};
using TBlock = std::unique_ptr<std::uint8_t, TFree>;

void FreeImageBlock(void* Block)
{
    std::free(Block);
}

struct TFreeDecompressor
{
    void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
};

// The chunk whose header starts at Pos, checked to lie within Data with its CRC.
struct TChunk
{
    std::uint32_t Type = 0;
    const std::uint8_t* Body = nullptr;
    std::size_t Length = 0;
};

bool NextChunk(TByteSpan Data, std::size_t& Pos, TChunk& Chunk)
{
    if (Data.size() - Pos < 12)
        return false;
    const std::uint8_t* P = Data.data() + Pos;
    const std::uint32_t Length = Be32(P);
    if (Length > 0x7FFFFFFFu || Length > Data.size() - Pos - 12)
        return false;
    // A chunk's name is four ASCII letters.
    for (int I = 4; I < 8; ++I)
        if (!((P[I] >= 'A' && P[I] <= 'Z') || (P[I] >= 'a' && P[I] <= 'z')))
            return false;
    Chunk.Type = Be32(P + 4);
    Chunk.Body = P + 8;
    Chunk.Length = Length;
    Pos += 12 + std::size_t(Length);
    return true;
}

bool CrcMatches(const TChunk& Chunk)
{
    // The CRC covers the chunk's type and body.
    const std::uint32_t Crc = libdeflate_crc32(0, Chunk.Body - 4, Chunk.Length + 4);
    return Crc == Be32(Chunk.Body + Chunk.Length);
}

bool ReadHeader(const TChunk& Chunk, int MaxSide, TPngHeader& Header)
{
    if (Chunk.Type != ChunkType("IHDR") || Chunk.Length != 13 || !CrcMatches(Chunk))
        return false;
    const std::uint8_t* P = Chunk.Body;
    const std::uint32_t Width = Be32(P);
    const std::uint32_t Height = Be32(P + 4);
    if (Width == 0 || Height == 0 || Width > std::uint32_t(MaxSide) || Height > std::uint32_t(MaxSide))
        return false;
    // Bit depth 8; deflate, the adaptive filters and no interlacing.
    if (P[8] != 8 || P[10] != 0 || P[11] != 0 || P[12] != 0)
        return false;
    Header.Width = static_cast<int>(Width);
    Header.Height = static_cast<int>(Height);
    Header.ColourType = P[9];
    switch (Header.ColourType) {
    case ctGrey:
    case ctPalette:
        Header.Channels = 1;
        return true;
    case ctGreyAlpha:
        Header.Channels = 2;
        return true;
    case ctRgb:
        Header.Channels = 3;
        return true;
    case ctRgba:
        Header.Channels = 4;
        return true;
    default:
        return false;
    }
}

bool ReadPalette(const TChunk& Chunk, TPngHeader& Header)
{
    // A palette given twice, or one of a grey image, is left to Qt's reader.
    if (Header.PaletteCount != 0 || Chunk.Length == 0 || Chunk.Length % 3 != 0 || Chunk.Length > 3 * 256 ||
        Header.ColourType == ctGrey || Header.ColourType == ctGreyAlpha || !CrcMatches(Chunk))
        return false;
    Header.PaletteCount = static_cast<int>(Chunk.Length / 3);
    for (int I = 0; I < Header.PaletteCount; ++I) {
        const std::uint8_t* C = Chunk.Body + 3 * I;
        Header.Palette[std::size_t(I)] = Argb(255, C[0], C[1], C[2]);
    }
    return true;
}

bool ReadTransparency(const TChunk& Chunk, TPngHeader& Header)
{
    if (Header.HasTransparency || !CrcMatches(Chunk))
        return false;
    Header.HasTransparency = true;
    const std::uint8_t* P = Chunk.Body;
    switch (Header.ColourType) {
    case ctPalette:
        if (Header.PaletteCount == 0 || Chunk.Length == 0 || Chunk.Length > std::size_t(Header.PaletteCount))
            return false;
        for (std::size_t I = 0; I < Chunk.Length; ++I)
            Header.Palette[I] = (Header.Palette[I] & 0xFFFFFF) | std::uint32_t(P[I]) << 24;
        return true;
    case ctGrey:
        // A 16-bit sample; an 8-bit image's key beyond 255 is left to Qt's reader.
        if (Chunk.Length != 2 || P[0] != 0)
            return false;
        Header.HasKey = true;
        Header.Key = Argb(0, P[1], P[1], P[1]);
        Header.KeyPixel = 0;
        return true;
    case ctRgb:
        if (Chunk.Length != 6 || P[0] != 0 || P[2] != 0 || P[4] != 0)
            return false;
        Header.HasKey = true;
        Header.Key = Argb(0, P[1], P[3], P[5]);
        Header.KeyPixel = Header.Key;
        return true;
    default:
        return false;
    }
}

std::uint8_t Paeth(int A, int B, int C)
{
    const int P = A + B - C;
    const int Pa = std::abs(P - A);
    const int Pb = std::abs(P - B);
    const int Pc = std::abs(P - C);
    return static_cast<std::uint8_t>(Pa <= Pb && Pa <= Pc ? A : Pb <= Pc ? B : C);
}

// Undoes the filter of one row of Count bytes in place; Prior is the row above, unfiltered (zeros
// above the first). Bpp is the bytes of one pixel.
template <int Bpp> bool Unfilter(int Filter, std::uint8_t* Row, const std::uint8_t* Prior, std::size_t Count)
{
    switch (Filter) {
    case 0:
        return true;
    case 1:
        for (std::size_t I = Bpp; I < Count; ++I)
            Row[I] = static_cast<std::uint8_t>(Row[I] + Row[I - Bpp]);
        return true;
    case 2:
        for (std::size_t I = 0; I < Count; ++I)
            Row[I] = static_cast<std::uint8_t>(Row[I] + Prior[I]);
        return true;
    case 3:
        for (std::size_t I = 0; I < Bpp; ++I)
            Row[I] = static_cast<std::uint8_t>(Row[I] + (Prior[I] >> 1));
        for (std::size_t I = Bpp; I < Count; ++I)
            Row[I] = static_cast<std::uint8_t>(Row[I] + ((Row[I - Bpp] + Prior[I]) >> 1));
        return true;
    case 4:
        for (std::size_t I = 0; I < Bpp; ++I)
            Row[I] = static_cast<std::uint8_t>(Row[I] + Prior[I]);
        for (std::size_t I = Bpp; I < Count; ++I)
            Row[I] = static_cast<std::uint8_t>(Row[I] + Paeth(Row[I - Bpp], Prior[I], Prior[I - Bpp]));
        return true;
    default:
        return false;
    }
}

bool UnfilterRow(int Channels, int Filter, std::uint8_t* Row, const std::uint8_t* Prior, std::size_t Count)
{
    switch (Channels) {
    case 1:
        return Unfilter<1>(Filter, Row, Prior, Count);
    case 2:
        return Unfilter<2>(Filter, Row, Prior, Count);
    case 3:
        return Unfilter<3>(Filter, Row, Prior, Count);
    default:
        return Unfilter<4>(Filter, Row, Prior, Count);
    }
}

// Converts one unfiltered row to 0xAARRGGBB pixels; false when a palette index lies past the palette.
bool ConvertRow(const TPngHeader& H, const std::uint8_t* Row, std::uint32_t* Out)
{
    const int W = H.Width;
    switch (H.ColourType) {
    case ctRgba:
        if constexpr (std::endian::native == std::endian::little) {
            // R, G, B, A read as one word: red and blue trade places.
            for (int X = 0; X < W; ++X) {
                std::uint32_t P;
                std::memcpy(&P, Row + 4 * X, 4);
                Out[X] = (P & 0xFF00FF00u) | (P >> 16 & 0xFFu) | (P & 0xFFu) << 16;
            }
        } else {
            for (int X = 0; X < W; ++X, Row += 4)
                Out[X] = Argb(Row[3], Row[0], Row[1], Row[2]);
        }
        return true;
    case ctRgb:
        for (int X = 0; X < W; ++X, Row += 3)
            Out[X] = Argb(255, Row[0], Row[1], Row[2]);
        break;
    case ctGreyAlpha:
        for (int X = 0; X < W; ++X, Row += 2)
            Out[X] = Argb(Row[1], Row[0], Row[0], Row[0]);
        return true;
    case ctGrey:
        for (int X = 0; X < W; ++X)
            Out[X] = Argb(255, Row[X], Row[X], Row[X]);
        break;
    default: {
        std::uint8_t Largest = 0;
        for (int X = 0; X < W; ++X) {
            Largest = std::max(Largest, Row[X]);
            Out[X] = H.Palette[Row[X]];
        }
        return Largest < H.PaletteCount;
    }
    }
    // A pixel of the tRNS colour is transparent.
    if (H.HasKey)
        for (int X = 0; X < W; ++X)
            if ((Out[X] & 0xFFFFFF) == H.Key)
                Out[X] = H.KeyPixel;
    return true;
}

} // namespace

QImage DecodeOwnPng(TByteSpan Data, int MaxSide, const std::string& Source)
{
    if (Data.size() < 8 || !std::equal(std::begin(Signature), std::end(Signature), Data.begin()))
        return {};
    std::size_t Pos = 8;
    TChunk Chunk;
    TPngHeader Header;
    if (!NextChunk(Data, Pos, Chunk) || !ReadHeader(Chunk, MaxSide, Header))
        return {};

    // The chunks up to the image data, then the image data's chunks, which follow each other.
    std::vector<TChunk> ImageData;
    std::size_t DataSize = 0;
    bool Ended = false;
    while (!Ended && NextChunk(Data, Pos, Chunk)) {
        if (Chunk.Type == ChunkType("IDAT")) {
            if (!ImageData.empty() && ImageData.back().Body + ImageData.back().Length + 4 != Chunk.Body - 8)
                return {};
            ImageData.push_back(Chunk);
            DataSize += Chunk.Length;
        } else if (Chunk.Type == ChunkType("IEND")) {
            Ended = Chunk.Length == 0 && CrcMatches(Chunk);
            if (!Ended)
                return {};
        } else if (Chunk.Type == ChunkType("PLTE")) {
            if (!ImageData.empty() || !ReadPalette(Chunk, Header))
                return {};
        } else if (Chunk.Type == ChunkType("tRNS")) {
            if (!ImageData.empty() || !ReadTransparency(Chunk, Header))
                return {};
        } else if (!(Chunk.Body[-4] & 0x20)) {
            // Another critical chunk (its name's first letter in capitals): not one this decoder knows.
            return {};
        }
    }
    if (!Ended || ImageData.empty() || (Header.ColourType == ctPalette && Header.PaletteCount == 0))
        return {};

    // Every row is its filter's byte and its samples; the image is at most MaxSide squared pixels.
    const std::size_t RowBytes = std::size_t(Header.Width) * std::size_t(Header.Channels);
    const std::size_t Inflated = std::size_t(Header.Height) * (RowBytes + 1);
    const std::size_t Stride = std::size_t(Header.Width) * 4;
    // An RGBA image's pixels take less room than its inflated rows: they are written over the rows
    // already read, and the block becomes the image's memory. The other kinds grow and get an image of
    // their own.
    const bool InPlace = Header.ColourType == ctRgba;
    QImage Image;
    if (!InPlace) {
        Image = QImage(Header.Width, Header.Height, QImage::Format_ARGB32);
        if (Image.isNull())
            throw EOutOfMemory(Source + ": not enough memory for a " + IntToStr(Header.Width) + " x " +
                               IntToStr(Header.Height) + " image");
    }
    // The inflated rows; the image data's chunks joined when there are several (libdeflate inflates a
    // whole stream from one buffer).
    TBlock Block(static_cast<std::uint8_t*>(std::malloc(Inflated)));
    TBlock Joined(ImageData.size() > 1 ? static_cast<std::uint8_t*>(std::malloc(DataSize)) : nullptr);
    std::vector<std::uint8_t> Above(RowBytes, 0);
    std::unique_ptr<libdeflate_decompressor, TFreeDecompressor> Inflater(libdeflate_alloc_decompressor());
    if (!Block || (ImageData.size() > 1 && !Joined) || !Inflater)
        throw EOutOfMemory(Source + ": not enough memory to read the image");
    std::uint8_t* const Rows = Block.get();
    TByteSpan Stream(ImageData.front().Body, ImageData.front().Length);
    if (Joined) {
        std::uint8_t* To = Joined.get();
        for (const TChunk& C : ImageData)
            To = std::copy_n(C.Body, C.Length, To);
        Stream = TByteSpan(Joined.get(), DataSize);
    }
    // The stream must fill the rows exactly and end where the image data ends.
    std::size_t Consumed = 0;
    if (libdeflate_zlib_decompress_ex(Inflater.get(), Stream.data(), Stream.size(), Rows, Inflated, &Consumed,
                                      nullptr) != LIBDEFLATE_SUCCESS ||
        Consumed != Stream.size())
        return {};

    const std::uint8_t* Prior = Above.data();
    for (int Y = 0; Y < Header.Height; ++Y) {
        std::uint8_t* Row = Rows + std::size_t(Y) * (RowBytes + 1);
        if (!UnfilterRow(Header.Channels, Row[0], Row + 1, Prior, RowBytes))
            return {};
        std::uint32_t* Out;
        if (InPlace) {
            // The row's pixels go to its start less Y + 1 bytes: the row is kept as the next one's row
            // above before they overwrite it. The rows below start past its pixels' end.
            std::memcpy(Above.data(), Row + 1, RowBytes);
            Prior = Above.data();
            Out = reinterpret_cast<std::uint32_t*>(Rows + std::size_t(Y) * Stride);
        } else {
            Prior = Row + 1;
            Out = reinterpret_cast<std::uint32_t*>(Image.scanLine(Y));
        }
        if (!ConvertRow(Header, Prior, Out))
            return {};
    }
    if (!InPlace)
        return Image;
    QImage Own(Block.get(), Header.Width, Header.Height, static_cast<qsizetype>(Stride),
               QImage::Format_ARGB32, &FreeImageBlock, Block.get());
    if (Own.isNull())
        throw EOutOfMemory(Source + ": not enough memory for a " + IntToStr(Header.Width) + " x " +
                           IntToStr(Header.Height) + " image");
    (void)Block.release();
    return Own;
}
