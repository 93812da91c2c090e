#pragma once
// Inside the image room: the rules of the thumbnail reduction, stated once. Every route of the
// reduction (Thumbnails.cpp) and every kernel (VectorKernels.cpp) follows them; the AVX2 fold, written
// in its own instructions, is checked against its plain twin, which uses these.
//
// - A source pixel is transparent when its alpha is 0 or its colour is the mask colour; any other
//   pixel weighs its alpha. (Whether a bitmap's alpha counts at all is the bitmap's own rule: some
//   pixel of it must set it; BmpRows.hpp.)
// - A thumbnail pixel whose source pixels are at least half transparent stays transparent.
// - Any other is the rounded averages of its source pixels that are not transparent: alpha the
//   plain average, colours weighted by alpha.

#include <cstdint>

// The mask colour key of no mask colour: greater than any pixel's colour bits, so it matches none.
constexpr std::uint32_t NoMaskKey = 0x1000000;

// Sums of the source pixels of one thumbnail pixel that are not transparent: their count, their
// alpha and their alpha-weighted colours.
struct TSum
{
    std::uint64_t Count = 0, A = 0, R = 0, G = 0, B = 0;
};

inline void Add(TSum& Sum, const TSum& Part)
{
    Sum.Count += Part.Count;
    Sum.A += Part.A;
    Sum.R += Part.R;
    Sum.G += Part.G;
    Sum.B += Part.B;
}

// The weight of pixel P (0xAARRGGBB): its alpha, or 0 when its colour is Key (0xRRGGBB; NoMaskKey
// for none).
inline std::uint32_t PixelWeight(std::uint32_t P, std::uint32_t Key)
{
    return (P & 0xFFFFFF) == Key ? 0 : P >> 24;
}

// Adds pixel P to Sum by its weight; a transparent pixel adds nothing.
inline void AddPixel(TSum& Sum, std::uint32_t P, std::uint32_t Key)
{
    const std::uint64_t Weight = PixelWeight(P, Key);
    Sum.Count += Weight != 0;
    Sum.A += Weight;
    Sum.R += Weight * ((P >> 16) & 0xFF);
    Sum.G += Weight * ((P >> 8) & 0xFF);
    Sum.B += Weight * (P & 0xFF);
}

// Whether a thumbnail pixel of Block source pixels, Counted of them not transparent, is shown: it is
// when less than half of them are transparent.
inline bool LessThanHalfTransparent(std::uint64_t Counted, std::uint64_t Block)
{
    return 2 * Counted > Block;
}

// The thumbnail pixel (0xAARRGGBB) of the sums of a shown block, by integer division: alpha
// (A + Count / 2) / Count, each colour (C + A / 2) / A. When every pixel is opaque, A is 255 Count and
// C 255 times the colours' sum: the colours are then the plain rounded averages, (sum + Count / 2) /
// Count. The kernels reach the same quotients through reciprocals.
inline std::uint32_t Average(const TSum& S)
{
    auto Rounded = [](std::uint64_t N, std::uint64_t D) {
        return static_cast<std::uint32_t>((N + D / 2) / D);
    };
    if (S.A == 255 * S.Count)
        return 0xFF000000u | Rounded(S.R / 255, S.Count) << 16 | Rounded(S.G / 255, S.Count) << 8 |
               Rounded(S.B / 255, S.Count);
    return Rounded(S.A, S.Count) << 24 | Rounded(S.R, S.A) << 16 | Rounded(S.G, S.A) << 8 | Rounded(S.B, S.A);
}
