// The thumbnail reduction's kernels against their plain twins, on random input of every width that
// takes a vector loop, its tail, or both. CTest runs the suite once per level of the kernels
// (TOLVANE_VECTOR=plain, avx2); a level the processor lacks is skipped.

#include "VectorKernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Widths around the 8-, 16- and 32-element steps of vector loops.
const int Widths[] = {1, 2, 3, 7, 15, 16, 17, 31, 32, 33, 47, 64, 95, 100, 257};

std::vector<std::uint8_t> RandomBytes(std::mt19937& Random, std::size_t Count, int Distinct = 256)
{
    std::uniform_int_distribution<int> Byte(0, Distinct - 1);
    std::vector<std::uint8_t> Bytes(Count);
    for (std::uint8_t& B : Bytes)
        B = static_cast<std::uint8_t>(Byte(Random));
    return Bytes;
}

// Column starts of Width source pixels reduced to Columns thumbnail pixels.
std::vector<int> ColumnStarts(int Width, int Columns)
{
    std::vector<int> Starts(static_cast<std::size_t>(Columns) + 1);
    for (int I = 0; I <= Columns; ++I)
        Starts[static_cast<std::size_t>(I)] = static_cast<int>(std::int64_t(I) * Width / Columns);
    return Starts;
}

// Every test runs at the level that TOLVANE_VECTOR asks for; one the processor lacks is skipped.
class VectorKernelsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (VectorLevel() != RequestedVectorLevel())
            GTEST_SKIP() << "the processor lacks " << VectorLevelName(RequestedVectorLevel());
    }
};

bool operator==(const TSum& A, const TSum& B)
{
    return A.Count == B.Count && A.A == B.A && A.R == B.R && A.G == B.G && A.B == B.B;
}

// The kernels run at the level asked for: the twins below compare what they meant to compare.
TEST_F(VectorKernelsTest, RunAtTheLevelAskedFor)
{
    const char* Asked = std::getenv("TOLVANE_VECTOR");
    const std::string Name = Asked != nullptr ? Asked : "";
    if (Name == "plain" || Name == "avx2")
        EXPECT_EQ(VectorLevelName(VectorLevel()), Name);
    else
        EXPECT_EQ(VectorLevel(), RequestedVectorLevel());
}

// Rows of random pixels from four byte values, every third pixel the key: runs of three bytes equal
// to the key's are common, whole or cut by a vector's end.
class TKeyedRows
{
public:
    TKeyedRows(std::mt19937& Random, int Width, int Rows)
        : Stride(3 * static_cast<std::size_t>(Width) + 5),
          Bytes(RandomBytes(Random, Stride * static_cast<std::size_t>(Rows), 4))
    {
        for (int R = 0; R < Rows; ++R)
            for (int X = R % 3; X < Width; X += 3)
                std::copy(KeyPixel, KeyPixel + 3,
                          Bytes.begin() + static_cast<std::ptrdiff_t>(R * Stride + 3 * X));
    }

    const std::uint8_t KeyPixel[3] = {1, 2, 3};
    std::size_t Stride;
    std::vector<std::uint8_t> Bytes;
};

// AddBgrRows with the key's bytes along a row of Width pixels, and its room for the bytes equal to
// them; Key null for none.
void AddKeyedRows(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                  const std::uint8_t* Key, std::uint32_t* Counts, int Columns)
{
    std::vector<std::uint8_t> KeyRow(3 * static_cast<std::size_t>(Width)), Equal(KeyRow.size(), 0xAA);
    for (std::size_t J = 0; Key != nullptr && J < KeyRow.size(); ++J)
        KeyRow[J] = Key[J % 3];
    AddBgrRows(Sums, Width, First, Stride, Rows, Key != nullptr ? KeyRow.data() : nullptr, Equal.data(),
               Counts, Columns);
}

TEST_F(VectorKernelsTest, AddBgrRowsMatchesItsTwin)
{
    std::mt19937 Random(5);
    for (int Width : Widths)
        for (int Rows : {1, 3, 128})
            for (bool Keyed : {false, true}) {
                const TKeyedRows Pixels(Random, Width, Rows);
                const int Shown = std::min(7, Width);
                const std::size_t Size = 3 * static_cast<std::size_t>(Width);
                std::vector<std::uint16_t> Vector(Size, 7), Plain(Size, 7);
                std::vector<std::uint32_t> VectorCounts(static_cast<std::size_t>(Shown), 1),
                    PlainCounts(VectorCounts);
                const std::uint8_t* Key = Keyed ? Pixels.KeyPixel : nullptr;
                AddKeyedRows(Vector.data(), Width, Pixels.Bytes.data(), Pixels.Stride, Rows, Key,
                             VectorCounts.data(), Shown);
                AddBgrRowsPlain(Plain.data(), Width, Pixels.Bytes.data(), Pixels.Stride, Rows, Key,
                                PlainCounts.data(), Shown);
                EXPECT_EQ(Vector, Plain) << Width << " pixels, " << Rows << " rows";
                EXPECT_EQ(VectorCounts, PlainCounts) << Width << " pixels, " << Rows << " rows";
            }
    // Rows whose bytes each equal the key's in some row, though no pixel does in any one row, count
    // nothing.
    const std::uint8_t Key[3] = {1, 2, 3};
    std::vector<std::uint8_t> Rows(3 * 96, 9);
    for (int X = 0; X < 32; ++X)
        for (int C = 0; C < 3; ++C)
            Rows[static_cast<std::size_t>(96 * C + 3 * X + C)] = Key[C];
    std::vector<std::uint16_t> Sums(96);
    std::vector<std::uint32_t> Counts(4);
    AddKeyedRows(Sums.data(), 32, Rows.data(), 96, 3, Key, Counts.data(), 4);
    EXPECT_EQ(Counts, std::vector<std::uint32_t>(4, 0));
    // Rows of the key alone count every pixel.
    const int Width = 130, Height = 3;
    std::vector<std::uint8_t> KeyRows(3 * static_cast<std::size_t>(Width) * Height);
    for (std::size_t J = 0; J < KeyRows.size(); ++J)
        KeyRows[J] = Key[J % 3];
    std::vector<std::uint16_t> KeySums(3 * static_cast<std::size_t>(Width));
    std::vector<std::uint32_t> KeyCounts(5, 0);
    AddKeyedRows(KeySums.data(), Width, KeyRows.data(), 3 * static_cast<std::size_t>(Width), Height, Key,
                 KeyCounts.data(), 5);
    const std::vector<int> Starts = ColumnStarts(Width, 5);
    for (std::size_t X = 0; X < KeyCounts.size(); ++X)
        EXPECT_EQ(KeyCounts[X], static_cast<std::uint32_t>(Height * (Starts[X + 1] - Starts[X])))
            << "column " << X;
    // A single key pixel at any place of a row is counted, in the column it falls into.
    for (int RowWidth : {64, 130})
        for (int X = 0; X < RowWidth; ++X) {
            std::vector<std::uint8_t> Row(3 * static_cast<std::size_t>(RowWidth), 9);
            std::copy(Key, Key + 3, Row.begin() + 3 * X);
            std::vector<std::uint16_t> RowSums(Row.size());
            std::vector<std::uint32_t> RowCounts(5, 0), Expected(5, 0);
            AddKeyedRows(RowSums.data(), RowWidth, Row.data(), Row.size(), 1, Key, RowCounts.data(), 5);
            ++Expected[static_cast<std::size_t>((X + 1) * 5 - 1) / static_cast<std::size_t>(RowWidth)];
            EXPECT_EQ(RowCounts, Expected) << "the key at pixel " << X << " of " << RowWidth;
        }
}

TEST_F(VectorKernelsTest, FoldByteSumsMatchesItsTwin)
{
    std::mt19937 Random(3);
    for (int Width : Widths)
        for (int Columns : {1, 3, 32}) {
            const int Shown = std::min(Columns, Width);
            const int Rows = 100;
            // The values past the last column's, which the fold may read, hold what it must not add.
            std::vector<std::uint16_t> Sums(3 * static_cast<std::size_t>(Width) + FoldReadsPast, 30000);
            std::uniform_int_distribution<int> Sum(0, 255 * Rows);
            for (std::size_t I = 0; I < 3 * static_cast<std::size_t>(Width); ++I)
                Sums[I] = static_cast<std::uint16_t>(Sum(Random));
            const std::vector<int> Starts = ColumnStarts(Width, Shown);
            // A few pixels of each column counted as masked (their key bytes taken out of the sums).
            std::vector<std::uint32_t> Masked(static_cast<std::size_t>(Shown));
            for (int X = 0; X < Shown; ++X)
                Masked[static_cast<std::size_t>(X)] = static_cast<std::uint32_t>(
                    Random() % (1 + static_cast<unsigned>(Starts[X + 1] - Starts[X])));
            std::vector<TSum> Vector(Masked.size()), Plain(Masked.size());
            FoldByteSums(Sums.data(), Starts.data(), Shown, Rows, Masked.data(), 0x112233, Vector.data());
            FoldByteSumsPlain(Sums.data(), Starts.data(), Shown, Rows, Masked.data(), 0x112233, Plain.data());
            for (int X = 0; X < Shown; ++X)
                EXPECT_TRUE(Vector[static_cast<std::size_t>(X)] == Plain[static_cast<std::size_t>(X)])
                    << Width << " pixels into " << Shown << ", column " << X;
        }
}

TEST_F(VectorKernelsTest, FoldAverageBgrMatchesItsTwin)
{
    std::mt19937 Random(7);
    const std::uint8_t Key[3] = {0x33, 0x22, 0x11}; // 0x112233 stored blue, green, red
    {
        for (int Width : Widths)
            for (int Columns : {1, 3, 8, 9, 32})
                for (int Rows : {1, 2, 7, 64, 65, 128})
                    for (bool Bright : {false, true}) {
                        const int Shown = std::min(Columns, Width);
                        // Pixels of a few values, whose averages often fall on a half, and the key's now and
                        // then: whole columns of it too, where one row is a column. Or bright pixels only,
                        // whose sums come near 16 bits.
                        const std::uint8_t Values[] = {0, 1, 127, 128, 254, 255};
                        std::vector<std::uint8_t> Pixels(3 * static_cast<std::size_t>(Width) *
                                                         static_cast<std::size_t>(Rows));
                        for (std::size_t P = 0; P < Pixels.size(); P += 3) {
                            const bool Keyed = !Bright && Random() % 4 == 0;
                            for (int C = 0; C < 3; ++C)
                                Pixels[P + static_cast<std::size_t>(C)] =
                                    Keyed ? Key[C] : Values[Bright ? 4 + Random() % 2 : Random() % 6];
                        }
                        std::vector<std::uint16_t> Sums(3 * static_cast<std::size_t>(Width) + FoldReadsPast,
                                                        0);
                        std::vector<std::uint32_t> Masked(static_cast<std::size_t>(Shown), 0);
                        AddBgrRowsPlain(Sums.data(), Width, Pixels.data(),
                                        3 * static_cast<std::size_t>(Width), Rows, Key, Masked.data(), Shown);
                        // What follows the sums must not count.
                        std::fill(Sums.end() - FoldReadsPast, Sums.end(), 0x7FFF);
                        const std::vector<int> Starts = ColumnStarts(Width, Shown);
                        std::vector<std::uint32_t> Plain(Masked.size(), 0x01020304);
                        FoldAverageBgrPlain(Sums.data(), Starts.data(), Shown, Rows, Masked.data(), 0x112233,
                                            Plain.data());
                        std::vector<std::uint32_t> Vector(Masked.size(), 0x01020304);
                        FoldAverageBgr(Sums.data(), Starts.data(), Shown, Rows, Masked.data(), 0x112233,
                                       Vector.data());
                        EXPECT_EQ(Vector, Plain) << Width << " pixels into " << Shown << ", " << Rows
                                                 << " rows" << (Bright ? ", bright" : "");
                    }
    }
}

TEST_F(VectorKernelsTest, AverageRowMatchesExactDivision)
{
    std::mt19937 Random(4);
    for (int Width : Widths) {
        const std::uint64_t BlockHeight = 1 + Random() % 200;
        const std::vector<int> Starts = ColumnStarts(Width * 7, Width);
        std::vector<TSum> Sums(static_cast<std::size_t>(Width));
        for (int X = 0; X < Width; ++X) {
            const std::uint64_t Pixels = BlockHeight * std::uint64_t(Starts[X + 1] - Starts[X]);
            TSum& S = Sums[static_cast<std::size_t>(X)];
            S.Count = Random() % (Pixels + 1);
            const bool Opaque = Random() % 2 == 0;
            for (std::uint64_t I = 0; I < S.Count; ++I) {
                const std::uint64_t A = Opaque ? 255 : 1 + Random() % 255;
                S.A += A;
                S.R += A * (Random() % 256);
                S.G += A * (Random() % 256);
                S.B += A * (Random() % 256);
            }
        }
        std::vector<std::uint32_t> Vector(Sums.size(), 0x01020304), Plain(Sums.size(), 0x01020304);
        AverageRow(Sums.data(), Width, Starts.data(), BlockHeight, Vector.data());
        AverageRowPlain(Sums.data(), Width, Starts.data(), BlockHeight, Plain.data());
        EXPECT_EQ(Vector, Plain) << Width << " pixels";
    }
}

// Pixels of alpha 0, 255 or between, and a colour of four values per channel: opaque, translucent,
// transparent and key-coloured pixels mix in every block.
std::vector<std::uint32_t> RandomPixels(std::mt19937& Random, int Width)
{
    std::vector<std::uint32_t> Row(static_cast<std::size_t>(Width));
    for (std::uint32_t& P : Row) {
        const std::uint32_t Alpha[] = {0, 255, 255, 1 + static_cast<std::uint32_t>(Random() % 254)};
        P = Alpha[Random() % 4] << 24 | (Random() % 4) * 0x404040u;
    }
    return Row;
}

TEST_F(VectorKernelsTest, AddPixelRowMatchesItsTwin)
{
    std::mt19937 Random(8);
    // Columns of one to four pixels (each of its own width), and wider.
    for (int Width : Widths)
        for (int Columns : {Width, (Width + 1) / 2, (Width + 2) / 3, (Width + 3) / 4, (Width + 6) / 7})
            for (std::uint32_t Key : {0x404040u, NoMaskKey}) {
                const std::vector<std::uint32_t> Row = RandomPixels(Random, Width);
                const std::vector<int> Starts = ColumnStarts(Width, Columns);
                std::vector<TSum> Vector(static_cast<std::size_t>(Columns), TSum{1, 2, 3, 4, 5}),
                    Plain(Vector);
                AddPixelRow(Row.data(), Starts.data(), Columns, Key, Vector.data());
                AddPixelRowPlain(Row.data(), Starts.data(), Columns, Key, Plain.data());
                for (int X = 0; X < Columns; ++X)
                    EXPECT_TRUE(Vector[static_cast<std::size_t>(X)] == Plain[static_cast<std::size_t>(X)])
                        << Width << " pixels into " << Columns << ", column " << X << ", key " << Key;
            }
}

TEST_F(VectorKernelsTest, ReduceSmallBlocksMatchesItsTwin)
{
    std::mt19937 Random(6);
    auto RandomRow = [&Random](int Width) { return RandomPixels(Random, Width); };
    {
        for (int Width : Widths)
            for (int Columns : {Width, (Width + 1) / 2, (2 * Width + 2) / 3})
                for (bool TwoRows : {false, true})
                    for (std::uint32_t Key : {0x404040u, 0x1000000u}) {
                        const std::vector<std::uint32_t> First = RandomRow(Width), Second = RandomRow(Width);
                        const std::vector<int> Starts = ColumnStarts(Width, Columns);
                        std::vector<std::uint32_t> Vector(static_cast<std::size_t>(Columns), 0x01020304),
                            Plain(Vector);
                        const std::uint32_t* Next = TwoRows ? Second.data() : nullptr;
                        ReduceSmallBlocks(First.data(), Next, Starts.data(), Columns, Key, Vector.data());
                        ReduceSmallBlocksPlain(First.data(), Next, Starts.data(), Columns, Key, Plain.data());
                        EXPECT_EQ(Vector, Plain) << Width << " pixels into " << Columns
                                                 << (TwoRows ? ", two rows" : "") << ", key " << Key;
                    }
    }
}

// The small blocks give what their sums give to the averages.
TEST_F(VectorKernelsTest, ReduceSmallBlocksAveragesAsAverageRowDoes)
{
    std::mt19937 Random(7);
    const int Width = 40, Columns = 23;
    std::vector<std::uint32_t> Rows[2];
    for (auto& Row : Rows)
        for (int X = 0; X < Width; ++X)
            Row.push_back(static_cast<std::uint32_t>(Random() % 3 == 0 ? 255 : Random() % 256) << 24 |
                          static_cast<std::uint32_t>(Random() & 0xFFFFFF));
    const std::vector<int> Starts = ColumnStarts(Width, Columns);
    std::vector<TSum> Sums(Columns);
    for (int X = 0; X < Columns; ++X)
        for (const auto& Row : Rows)
            for (int C = Starts[X]; C < Starts[X + 1]; ++C) {
                const std::uint64_t A = Row[static_cast<std::size_t>(C)] >> 24;
                if (A == 0)
                    continue;
                TSum& S = Sums[static_cast<std::size_t>(X)];
                ++S.Count;
                S.A += A;
                S.R += A * ((Row[static_cast<std::size_t>(C)] >> 16) & 0xFF);
                S.G += A * ((Row[static_cast<std::size_t>(C)] >> 8) & 0xFF);
                S.B += A * (Row[static_cast<std::size_t>(C)] & 0xFF);
            }
    std::vector<std::uint32_t> Small(Columns, 0), Averaged(Columns, 0);
    ReduceSmallBlocks(Rows[0].data(), Rows[1].data(), Starts.data(), Columns, 0x1000000, Small.data());
    AverageRow(Sums.data(), Columns, Starts.data(), 2, Averaged.data());
    EXPECT_EQ(Small, Averaged);
}

} // namespace

// Rows of random bytes at every width, each at the end of a block of its own and from offsets that
// vary the vector loads' alignment: the conversion matches its twin, reads nothing past the row's
// 3 Count bytes (AddressSanitizer would say so) and writes nothing past its Count words.
TEST_F(VectorKernelsTest, BgrToRgb32MatchesItsTwin)
{
    std::mt19937 Random(11);
    for (int Width : Widths)
        for (std::size_t Offset : {0, 1, 5}) {
            const std::size_t Size = 3 * static_cast<std::size_t>(Width);
            const std::vector<std::uint8_t> Source = RandomBytes(Random, Size + Offset);
            const auto Block = std::make_unique<std::uint8_t[]>(Source.size());
            std::copy(Source.begin(), Source.end(), Block.get());
            const std::uint8_t* Row = Block.get() + Offset;
            std::vector<std::uint32_t> Vector(static_cast<std::size_t>(Width) + 1, 0x12345678u),
                Plain(Vector);
            BgrToRgb32(Row, Vector.data(), Width);
            BgrToRgb32Plain(Row, Plain.data(), Width);
            EXPECT_EQ(Vector, Plain) << Width << " pixels from offset " << Offset;
            EXPECT_EQ(Vector.back(), 0x12345678u) << Width << " pixels from offset " << Offset;
        }
    const std::uint8_t Pixel[3] = {0x01, 0x02, 0x03};
    std::uint32_t Word = 0;
    BgrToRgb32(Pixel, &Word, 1);
    EXPECT_EQ(Word, 0xFF030201u);
}
