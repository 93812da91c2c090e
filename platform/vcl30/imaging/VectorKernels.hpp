#pragma once
// Inside the image room: the loops of the thumbnail reduction that touch every byte of a bitmap or
// every pixel of a thumbnail, and the conversion of a 24-bit bitmap's rows for the preview. Each is
// plain C++ that the compiler vectorises, built twice, for the processor family's baseline and for
// AVX2; the fold of 24-bit byte sums and the row conversion are also written for AVX2 by hand, where
// a profile shows that it pays. Each has a twin beside it that computes the same result
// the simplest way (ReductionRules.hpp); the tests compare the two at every level.

#include "ReductionRules.hpp"

#include <cstddef>
#include <cstdint>

// The levels the kernels run at: the baseline build alone, or the AVX2 build and the hand-written
// AVX2 loops.
enum TVectorLevel : std::uint8_t
{
    vlPlain,
    vlAvx2
};

// The level the kernels run at: the highest the processor has, or the one that TOLVANE_VECTOR names
// ("plain" or "avx2") when the processor has it. Decided once, when the library is loaded.
TVectorLevel VectorLevel();
// The level that TOLVANE_VECTOR names, whether or not the processor has it (the processor's own when
// it is unset or names none).
TVectorLevel RequestedVectorLevel();
const char* VectorLevelName(TVectorLevel Level);

// Adds the bytes of Rows rows of Width 24-bit pixels, Stride bytes apart from First, to Sums[0,
// 3 Width), and counts the pixels whose three bytes are those of the key into Counts, by the column of
// Columns that each falls into. KeyRow holds the key's bytes (blue, green, red) repeated for 3 Width
// bytes, or is null for no key; Equal is room for 3 Width bytes. The sums must stay within 16 bits.
void AddBgrRows(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                const std::uint8_t* KeyRow, std::uint8_t* Equal, std::uint32_t* Counts, int Columns);
// The same, the key's three bytes in Key (null for none).
void AddBgrRowsPlain(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                     const std::uint8_t* Key, std::uint32_t* Counts, int Columns);

// The values that FoldByteSums and FoldAverageBgr may read past the last column's sums (their values
// do not matter): up to 16 words from where the last column ends.
constexpr std::size_t FoldReadsPast = 16;

// Adds to each of Width thumbnail pixels the byte sums of Rows source rows, blue, green and red
// repeated, of the source columns from Columns[X] to Columns[X + 1], without those of the Masked[X]
// pixels of the Key colour among them (as 0xRRGGBB). The sums are at most 32767, and FoldReadsPast
// more values follow the last column's.
void FoldByteSums(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                  const std::uint32_t* Masked, std::uint32_t Key, TSum* Out);
void FoldByteSumsPlain(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                       const std::uint32_t* Masked, std::uint32_t Key, TSum* Out);

// A thumbnail row (0xAARRGGBB) from the sums of its Width pixels, pixel X from source columns
// Columns[X] to Columns[X + 1] of BlockHeight rows: left as it is where it is not shown, else the
// averages.
void AverageRow(const TSum* Sums, int Width, const int* Columns, std::uint64_t BlockHeight,
                std::uint32_t* Out);
void AverageRowPlain(const TSum* Sums, int Width, const int* Columns, std::uint64_t BlockHeight,
                     std::uint32_t* Out);

// FoldByteSums into pixels that start from nothing, then AverageRow over them, in one: the thumbnail
// row of Width pixels whose every source row the byte sums of Rows rows hold.
void FoldAverageBgr(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                    const std::uint32_t* Masked, std::uint32_t Key, std::uint32_t* Out);
void FoldAverageBgrPlain(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                         const std::uint32_t* Masked, std::uint32_t Key, std::uint32_t* Out);

// Adds a source row of pixels (0xAARRGGBB) to the sums of Width thumbnail pixels, pixel X taking
// source columns Columns[X] to Columns[X + 1], each pixel by its weight (Key as in PixelWeight).
// A block's sums of one row fit in 32 bits.
void AddPixelRow(const std::uint32_t* Row, const int* Columns, int Width, std::uint32_t Key, TSum* Sums);
void AddPixelRowPlain(const std::uint32_t* Row, const int* Columns, int Width, std::uint32_t Key, TSum* Sums);

// A thumbnail row from blocks of at most two by two source pixels: thumbnail pixel X from source
// columns Columns[X] to Columns[X + 1] (one or two) of the rows First and Second (null: First alone),
// Key as in PixelWeight. Left as it is where not shown, else the averages.
void ReduceSmallBlocks(const std::uint32_t* First, const std::uint32_t* Second, const int* Columns, int Width,
                       std::uint32_t Key, std::uint32_t* Out);
void ReduceSmallBlocksPlain(const std::uint32_t* First, const std::uint32_t* Second, const int* Columns,
                            int Width, std::uint32_t Key, std::uint32_t* Out);

// Count pixels of a 24-bit row, blue, green and red bytes, as opaque 0xFFRRGGBB words. Reads the
// 3 Count bytes from In and nothing past them.
void BgrToRgb32(const std::uint8_t* In, std::uint32_t* Out, int Count);
void BgrToRgb32Plain(const std::uint8_t* In, std::uint32_t* Out, int Count);
