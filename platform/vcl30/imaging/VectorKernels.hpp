#pragma once
// Inside the platform only: the loops of the thumbnail reduction that touch every byte of a bitmap or
// every pixel of a thumbnail, in their vector versions, each beside a plain twin that computes the
// same result one element at a time (the tests compare the two on random input).

#include <cstddef>
#include <cstdint>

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

// Adds the bytes of Rows rows, Stride bytes apart from First, to Sums[0, Size). The sums must stay
// within 16 bits.
void AddRowBytes(std::uint16_t* Sums, std::size_t Size, const std::uint8_t* First, std::size_t Stride,
                 int Rows);
void AddRowBytesPlain(std::uint16_t* Sums, std::size_t Size, const std::uint8_t* First, std::size_t Stride,
                      int Rows);

// Counts the pixels Begin to End of Row, a row of Width 24-bit pixels, whose three bytes are those of
// Key (96 bytes: the key's blue, green and red repeated) into Counts, by the column of Columns that
// each falls into.
void CountKeyPixels(const std::uint8_t* Row, int Begin, int End, int Width, const std::uint8_t* Key,
                    std::uint32_t* Counts, int Columns);
void CountKeyPixelsPlain(const std::uint8_t* Row, int Begin, int End, int Width, const std::uint8_t* Key,
                         std::uint32_t* Counts, int Columns);

// Both of the above for Rows rows of Width 24-bit pixels, Stride bytes apart from First: their bytes
// added to Sums[0, 3 Width), and the key's pixels counted unless Key is null. One pass over the rows.
void AddBgrRows(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                const std::uint8_t* Key, std::uint32_t* Counts, int Columns);
void AddBgrRowsPlain(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                     const std::uint8_t* Key, std::uint32_t* Counts, int Columns);

// The values that FoldByteSums and FoldAverageBgr may read past the last column's sums (their values
// do not matter): up to 64 words from where the last column ends.
constexpr std::size_t FoldReadsPast = 64;

// Adds to each of Width thumbnail pixels the byte sums of Rows source rows, blue, green and red
// repeated, of the source columns from Columns[X] to Columns[X + 1], without those of the Masked[X]
// pixels of the Key colour among them (as 0xRRGGBB). The sums are at most 32767, and FoldReadsPast
// more values follow the last column's.
void FoldByteSums(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                  const std::uint32_t* Masked, std::uint32_t Key, TSum* Out);
void FoldByteSumsPlain(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                       const std::uint32_t* Masked, std::uint32_t Key, TSum* Out);

// A thumbnail row (0xAARRGGBB) from the sums of its Width pixels, pixel X from source columns
// Columns[X] to Columns[X + 1] of BlockHeight rows: left as it is where at least half of its source
// pixels are transparent, else the rounded averages, colours weighted by alpha.
void AverageRow(const TSum* Sums, int Width, const int* Columns, std::uint64_t BlockHeight,
                std::uint32_t* Out);
void AverageRowPlain(const TSum* Sums, int Width, const int* Columns, std::uint64_t BlockHeight,
                     std::uint32_t* Out);

// FoldByteSums into pixels that start from nothing, then AverageRow over them, in one: the thumbnail
// row of Width pixels (0xAARRGGBB) whose every source row the byte sums of Rows rows hold. Where more
// than half of a block is shown, its pixel is the rounded averages of its opaque pixels; elsewhere
// Out is left as it is.
void FoldAverageBgr(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                    const std::uint32_t* Masked, std::uint32_t Key, std::uint32_t* Out);
void FoldAverageBgrPlain(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                         const std::uint32_t* Masked, std::uint32_t Key, std::uint32_t* Out);

// A thumbnail row from blocks of at most two by two source pixels: thumbnail pixel X from source
// columns Columns[X] to Columns[X + 1] (one or two) of the rows First and Second (null: First alone),
// pixels 0xAARRGGBB weighing their alpha, or 0 when their colour is Key (0xRRGGBB; above 0xFFFFFF:
// none). The same result as their sums given to AverageRow: left as it is where at least half of the
// block is transparent, else the rounded averages.
void ReduceSmallBlocks(const std::uint32_t* First, const std::uint32_t* Second, const int* Columns, int Width,
                       std::uint32_t Key, std::uint32_t* Out);
void ReduceSmallBlocksPlain(const std::uint32_t* First, const std::uint32_t* Second, const int* Columns,
                            int Width, std::uint32_t Key, std::uint32_t* Out);

// Whether ReduceSmallBlocks and AddBgrRows take their AVX-512 loops where the processor has
// AVX-512 (by default they do): the tests turn them off to run the AVX2 loops on such a processor as
// well. Returns whether the AVX-512 loops are taken now.
bool AllowAvx512(bool Allow);
