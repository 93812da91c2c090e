// The thumbnail reduction's vector loops against their plain twins, on random input of every width
// that takes a vector path, its tail, or both.

#include "VectorKernels.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Widths around the 16- and 32-element steps of the vector loops.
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

bool operator==(const TSum& A, const TSum& B)
{
    return A.Count == B.Count && A.A == B.A && A.R == B.R && A.G == B.G && A.B == B.B;
}

TEST(VectorKernelsTest, AddRowBytesMatchesItsTwin)
{
    std::mt19937 Random(1);
    for (int Width : Widths)
        for (int Rows : {1, 3, 128}) {
            const std::size_t Size = 3 * static_cast<std::size_t>(Width);
            const std::size_t Stride = (Size + 3) / 4 * 4 + 4;
            const std::vector<std::uint8_t> Pixels =
                RandomBytes(Random, Stride * static_cast<std::size_t>(Rows));
            std::vector<std::uint16_t> Vector(Size, 7), Plain(Size, 7);
            AddRowBytes(Vector.data(), Size, Pixels.data(), Stride, Rows);
            AddRowBytesPlain(Plain.data(), Size, Pixels.data(), Stride, Rows);
            EXPECT_EQ(Vector, Plain) << Width << " pixels, " << Rows << " rows";
        }
}

TEST(VectorKernelsTest, CountKeyPixelsMatchesItsTwin)
{
    std::mt19937 Random(2);
    // Four distinct byte values make runs of three equal to the key common.
    const std::uint8_t KeyPixel[3] = {1, 2, 3};
    std::uint8_t Key[96];
    for (int I = 0; I < 96; ++I)
        Key[I] = KeyPixel[I % 3];
    for (int Width : Widths)
        for (int Columns : {1, 5, 32}) {
            std::vector<std::uint8_t> Row = RandomBytes(Random, 3 * static_cast<std::size_t>(Width) + 96, 4);
            for (int X = 0; X < Width; X += 3)
                std::copy(KeyPixel, KeyPixel + 3, Row.begin() + 3 * X);
            const int Shown = std::min(Columns, Width);
            std::vector<std::uint32_t> Vector(static_cast<std::size_t>(Shown)), Plain(Vector.size());
            CountKeyPixels(Row.data(), Width, Key, Vector.data(), Shown);
            CountKeyPixelsPlain(Row.data(), Width, Key, Plain.data(), Shown);
            EXPECT_EQ(Vector, Plain) << Width << " pixels into " << Shown;
        }
}

TEST(VectorKernelsTest, FoldByteSumsMatchesItsTwin)
{
    std::mt19937 Random(3);
    for (int Width : Widths)
        for (int Columns : {1, 3, 32}) {
            const int Shown = std::min(Columns, Width);
            const int Rows = 100;
            std::vector<std::uint16_t> Sums(3 * static_cast<std::size_t>(Width));
            std::uniform_int_distribution<int> Sum(0, 255 * Rows);
            for (std::uint16_t& S : Sums)
                S = static_cast<std::uint16_t>(Sum(Random));
            const std::vector<int> Starts = ColumnStarts(Width, Shown);
            // No pixel counted as masked: the masked counts and their key bytes are taken out alike.
            std::vector<std::uint32_t> Masked(static_cast<std::size_t>(Shown), 0);
            std::vector<TSum> Vector(Masked.size()), Plain(Masked.size());
            FoldByteSums(Sums.data(), Starts.data(), Shown, Rows, Masked.data(), 0x112233, Vector.data());
            FoldByteSumsPlain(Sums.data(), Starts.data(), Shown, Rows, Masked.data(), 0x112233, Plain.data());
            for (int X = 0; X < Shown; ++X)
                EXPECT_TRUE(Vector[static_cast<std::size_t>(X)] == Plain[static_cast<std::size_t>(X)])
                    << Width << " pixels into " << Shown << ", column " << X;
        }
}

TEST(VectorKernelsTest, AverageRowMatchesExactDivision)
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

} // namespace
