#include "VectorKernels.hpp"

#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops that touch every byte of a bitmap or every pixel of a thumbnail have AVX2 versions on
// x86-64, chosen when the processor has it: written for it (the widest), or compiled twice from one
// source, for AVX2 and for the baseline, the library's loader choosing (VECTOR_KERNEL). AVX2 code
// matters beyond its width: its SSE instructions are VEX-encoded, and legacy-encoded ones run several
// times slower while another part of the process (AVX-512 string functions of the C library, for one)
// has left the upper vector registers in use. An attribute cannot be given by a function, hence the
// macro.
// Clang's function multi-versioning does not take classes defined in the same unit, so under clang the
// baseline build stands alone.
#if defined(__x86_64__) && !defined(__clang__)
#define VECTOR_KERNEL [[gnu::target_clones("avx2", "default")]]
#else
#define VECTOR_KERNEL
#endif
namespace {

#if defined(__x86_64__)
// Whether the processor runs the AVX2 loops, asked once.
const bool Avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// AddRowBytes for as many strips of 32 bytes as Size holds; returns where it stopped.
[[gnu::target("avx2")]] std::size_t AddRowBytesAvx2(std::uint16_t* Sums, std::size_t Size,
                                                    const std::uint8_t* First, std::size_t Stride, int Rows)
{
    std::size_t J = 0;
    for (; J + 32 <= Size; J += 32) {
        auto* Low = reinterpret_cast<__m256i*>(Sums + J);
        auto* High = reinterpret_cast<__m256i*>(Sums + J + 16);
        __m256i LowSums = _mm256_loadu_si256(Low);
        __m256i HighSums = _mm256_loadu_si256(High);
        const std::uint8_t* P = First + J;
        for (int R = 0; R < Rows; ++R, P += Stride) {
            LowSums = _mm256_add_epi16(
                LowSums, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P))));
            HighSums = _mm256_add_epi16(
                HighSums, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16))));
        }
        _mm256_storeu_si256(Low, LowSums);
        _mm256_storeu_si256(High, HighSums);
    }
    return J;
}

// CountKeyPixels for as many blocks of 32 pixels as Width holds; returns where it stopped. Pixel
// starts are every third bit of the 96-bit mask of the bytes equal to the key's.
[[gnu::target("avx2")]] int CountKeyPixelsAvx2(const std::uint8_t* Row, int Width, const std::uint8_t* Key,
                                               std::uint32_t* Counts, int Columns)
{
    auto Count = [&](int X) { ++Counts[((std::int64_t(X) + 1) * Columns - 1) / Width]; };
    int X = 0;
    for (; X + 32 <= Width; X += 32) {
        const std::uint8_t* P = Row + 3 * static_cast<std::size_t>(X);
        std::uint32_t Equal[3];
        for (int V = 0; V < 3; ++V)
            Equal[V] = static_cast<std::uint32_t>(_mm256_movemask_epi8(
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + 32 * V)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Key + 32 * V)))));
        // Pixels 0 to 21 start in the low word (the last one reaching into the high word), pixels 22
        // to 31 in the high word.
        const std::uint64_t Low = Equal[0] | std::uint64_t(Equal[1]) << 32;
        const std::uint64_t High = Equal[2];
        std::uint64_t LowHits = Low & (Low >> 1 | High << 63) & (Low >> 2 | High << 62) & 0x9249249249249249;
        std::uint64_t HighHits = High & (High >> 1) & (High >> 2) & 0x24924924;
        for (; LowHits != 0; LowHits &= LowHits - 1)
            Count(X + std::countr_zero(LowHits) / 3);
        for (; HighHits != 0; HighHits &= HighHits - 1)
            Count(X + (64 + std::countr_zero(HighHits)) / 3);
    }
    return X;
}
#endif

} // namespace

// Adds the bytes of Rows rows, Stride bytes apart from First, to Sums[0, Size): a strip of bytes
// through all rows at a time, so that the sums are read and written once per call, not once per row.
// The widest strips the processor takes first, then 16 bytes, then one.
void AddRowBytes(std::uint16_t* Sums, std::size_t Size, const std::uint8_t* First, std::size_t Stride,
                 int Rows)
{
    std::size_t J = 0;
#if defined(__x86_64__)
    if (Avx2)
        J = AddRowBytesAvx2(Sums, Size, First, Stride, Rows);
#endif
#if defined(__SSE2__)
    const __m128i Zero = _mm_setzero_si128();
    for (; J + 16 <= Size; J += 16) {
        auto* Low = reinterpret_cast<__m128i*>(Sums + J);
        auto* High = reinterpret_cast<__m128i*>(Sums + J + 8);
        __m128i LowSums = _mm_loadu_si128(Low);
        __m128i HighSums = _mm_loadu_si128(High);
        const std::uint8_t* P = First + J;
        for (int R = 0; R < Rows; ++R, P += Stride) {
            const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
            LowSums = _mm_add_epi16(LowSums, _mm_unpacklo_epi8(Bytes, Zero));
            HighSums = _mm_add_epi16(HighSums, _mm_unpackhi_epi8(Bytes, Zero));
        }
        _mm_storeu_si128(Low, LowSums);
        _mm_storeu_si128(High, HighSums);
    }
#endif
    for (; J < Size; ++J) {
        std::uint32_t Sum = Sums[J];
        for (int R = 0; R < Rows; ++R)
            Sum += First[static_cast<std::size_t>(R) * Stride + J];
        Sums[J] = static_cast<std::uint16_t>(Sum);
    }
}

// Counts the pixels of Row, Width 24-bit pixels, whose three bytes are those of Key (96 bytes: the
// key's blue, green and red repeated) into Counts, by the column of Columns that each falls into.
// The widest blocks of pixels the processor takes first, then 16 pixels, then one.
void CountKeyPixels(const std::uint8_t* Row, int Width, const std::uint8_t* Key, std::uint32_t* Counts,
                    int Columns)
{
    auto Count = [&](int X) { ++Counts[((std::int64_t(X) + 1) * Columns - 1) / Width]; };
    int X = 0;
#if defined(__x86_64__)
    if (Avx2)
        X = CountKeyPixelsAvx2(Row, Width, Key, Counts, Columns);
#endif
#if defined(__SSE2__)
    for (; X + 16 <= Width; X += 16) {
        const std::uint8_t* P = Row + 3 * static_cast<std::size_t>(X);
        std::uint64_t Equal = 0;
        for (int V = 0; V < 3; ++V) {
            const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16 * V));
            const __m128i Keys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Key + 16 * V));
            Equal |= std::uint64_t(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Keys))))
                     << (16 * V);
        }
        for (std::uint64_t Hits = Equal & (Equal >> 1) & (Equal >> 2) & 0x249249249249; Hits != 0;
             Hits &= Hits - 1)
            Count(X + std::countr_zero(Hits) / 3);
    }
#endif
    for (; X < Width; ++X) {
        const std::uint8_t* P = Row + 3 * static_cast<std::size_t>(X);
        if (P[0] == Key[0] && P[1] == Key[1] && P[2] == Key[2])
            Count(X);
    }
}

// Adds to each of Width thumbnail pixels the byte sums of Rows source rows, blue, green and red
// repeated, of the source columns from Columns[X] to Columns[X + 1], without those of the Masked[X]
// pixels of the Key colour among them (as 0xRRGGBB). The sums are at most 32767 (see MaxPendingRows).
VECTOR_KERNEL void FoldByteSums(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                                const std::uint32_t* Masked, std::uint32_t Key, TSum* Out)
{
#if defined(__SSE2__)
    // Eight sums at a time, multiplied by 1 in the lanes of a channel and by 0 elsewhere and added in
    // pairs. The channel of the first lane goes round: 8 sums are 2 past a multiple of 3.
    alignas(16) static constexpr std::int16_t Lanes[3][3][8] = {
        {{1, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1, 0, 0}},
        {{0, 0, 1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 0, 0, 1}},
        {{0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 0}},
    };
#endif
    const std::uint64_t KeyBytes[3] = {Key & 0xFF, (Key >> 8) & 0xFF, (Key >> 16) & 0xFF};
    constexpr std::size_t NarrowColumnBytes = 3 * 16;
    for (int X = 0; X < Width; ++X) {
        const std::size_t Begin = 3 * static_cast<std::size_t>(Columns[X]);
        const std::size_t End = 3 * static_cast<std::size_t>(Columns[X + 1]);
        std::uint64_t Channel[3] = {0, 0, 0};
        std::size_t J = Begin;
        // Narrow columns, as a picture a few times the thumbnail's size has, pixel by pixel: setting
        // up the lanes would cost more than it saves.
        if (End - Begin < NarrowColumnBytes) {
            // At most 15 sums of at most 32767 each: 32 bits hold them.
            std::uint32_t Blue = 0, Green = 0, Red = 0;
            for (; J < End; J += 3) {
                Blue += Sums[J];
                Green += Sums[J + 1];
                Red += Sums[J + 2];
            }
            Channel[0] = Blue;
            Channel[1] = Green;
            Channel[2] = Red;
        }
#if defined(__SSE2__)
        __m128i Totals[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
        for (std::size_t Phase = 0; J + 8 <= End; J += 8, Phase = Phase == 0 ? 2 : Phase - 1) {
            const __m128i Values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Sums + J));
            for (std::size_t C = 0; C < 3; ++C)
                Totals[C] = _mm_add_epi32(
                    Totals[C],
                    _mm_madd_epi16(Values,
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(Lanes[Phase][C]))));
        }
        for (std::size_t C = 0; C < 3; ++C) {
            // The four lanes added: high half onto low half, then the second lane onto the first.
            const __m128i Half = _mm_add_epi32(Totals[C], _mm_shuffle_epi32(Totals[C], 0x4E));
            Channel[C] += static_cast<std::uint32_t>(
                _mm_cvtsi128_si32(_mm_add_epi32(Half, _mm_shuffle_epi32(Half, 0xB1))));
        }
#endif
        for (; J < End; ++J)
            Channel[(J - Begin) % 3] += Sums[J];
        const std::uint64_t Shown =
            std::uint64_t(Rows) * std::uint64_t(Columns[X + 1] - Columns[X]) - Masked[X];
        Add(Out[X],
            {Shown, 255 * Shown, 255 * (Channel[2] - Masked[X] * KeyBytes[2]),
             255 * (Channel[1] - Masked[X] * KeyBytes[1]), 255 * (Channel[0] - Masked[X] * KeyBytes[0])});
    }
}

namespace {

// Rounds the quotients of an average, Numerator / Denominator + 1/2, with the quotient below 256 and
// the denominator below 2^35. It keeps the reciprocal while the denominator stays the same, as it does
// for most pixels of a thumbnail (those of one block size): a division for each part of each pixel
// would cost more than the rest of making the thumbnail. A true fraction lies at least 2^-35 from the
// next integer, while the double's error stays below 2^-43, so adding 2^-40 before truncating gives
// the exact result.
class TDivider
{
public:
    TDivider() = default;
    // A divider for Denominator alone, for a denominator that changes with every pixel: no test of
    // whether it changed, which the processor would mispredict.
    explicit TDivider(std::uint64_t Denominator)
        : FDenominator(Denominator), FReciprocal(1.0 / Real(Denominator)), FHalf(Real(Denominator / 2))
    {
    }

    int Rounded(std::uint64_t Numerator, std::uint64_t Denominator)
    {
        if (Denominator != FDenominator)
            *this = TDivider(Denominator);
        return Rounded(Numerator);
    }

    int Rounded(std::uint64_t Numerator) const
    {
        return static_cast<int>((Real(Numerator) + FHalf) * FReciprocal + Margin);
    }

private:
    static constexpr double Margin = 1.0 / static_cast<double>(std::uint64_t(1) << 40);
    static double Real(std::uint64_t Value) { return static_cast<double>(static_cast<std::int64_t>(Value)); }
    std::uint64_t FDenominator = 0;
    double FReciprocal = 0;
    double FHalf = 0;
};

constexpr std::uint32_t Argb(int R, int G, int B, int A)
{
    return std::uint32_t(A) << 24 | std::uint32_t(R) << 16 | std::uint32_t(G) << 8 | std::uint32_t(B);
}

} // namespace

// A thumbnail row from the sums of its Width pixels, pixel X from source columns Columns[X] to
// Columns[X + 1] of BlockHeight rows: transparent where at least half of its source pixels are, else
// the averages, colours weighted by alpha. When every pixel counted is opaque the weights are all 255
// and the plain averages are the same.
VECTOR_KERNEL void AverageRow(const TSum* Sums, int Width, const int* Columns, std::uint64_t BlockHeight,
                              std::uint32_t* Out)
{
    TDivider Colours;
    for (int X = 0; X < Width; ++X) {
        const TSum& S = Sums[X];
        if (2 * S.Count <= BlockHeight * std::uint64_t(Columns[X + 1] - Columns[X]))
            continue;
        if (S.A == 255 * S.Count)
            Out[X] = Argb(Colours.Rounded(S.R / 255, S.Count), Colours.Rounded(S.G / 255, S.Count),
                          Colours.Rounded(S.B / 255, S.Count), 255);
        else {
            const TDivider Weights(S.A);
            Out[X] = Argb(Weights.Rounded(S.R), Weights.Rounded(S.G), Weights.Rounded(S.B),
                          TDivider(S.Count).Rounded(S.A));
        }
    }
}

// The plain twins

void AddRowBytesPlain(std::uint16_t* Sums, std::size_t Size, const std::uint8_t* First, std::size_t Stride,
                      int Rows)
{
    for (std::size_t J = 0; J < Size; ++J)
        for (int R = 0; R < Rows; ++R)
            Sums[J] = static_cast<std::uint16_t>(Sums[J] + First[static_cast<std::size_t>(R) * Stride + J]);
}

void CountKeyPixelsPlain(const std::uint8_t* Row, int Width, const std::uint8_t* Key, std::uint32_t* Counts,
                         int Columns)
{
    for (int X = 0; X < Width; ++X) {
        const std::uint8_t* P = Row + 3 * static_cast<std::size_t>(X);
        if (P[0] == Key[0] && P[1] == Key[1] && P[2] == Key[2])
            ++Counts[((std::int64_t(X) + 1) * Columns - 1) / Width];
    }
}

void FoldByteSumsPlain(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                       const std::uint32_t* Masked, std::uint32_t Key, TSum* Out)
{
    for (int X = 0; X < Width; ++X) {
        std::uint64_t Channel[3] = {0, 0, 0};
        for (int C = Columns[X]; C < Columns[X + 1]; ++C)
            for (int Byte = 0; Byte < 3; ++Byte)
                Channel[Byte] += Sums[3 * static_cast<std::size_t>(C) + static_cast<std::size_t>(Byte)];
        const std::uint64_t Shown =
            std::uint64_t(Rows) * std::uint64_t(Columns[X + 1] - Columns[X]) - Masked[X];
        const std::uint64_t KeyRed = (Key >> 16) & 0xFF, KeyGreen = (Key >> 8) & 0xFF, KeyBlue = Key & 0xFF;
        Add(Out[X], {Shown, 255 * Shown, 255 * (Channel[2] - Masked[X] * KeyRed),
                     255 * (Channel[1] - Masked[X] * KeyGreen), 255 * (Channel[0] - Masked[X] * KeyBlue)});
    }
}

void AverageRowPlain(const TSum* Sums, int Width, const int* Columns, std::uint64_t BlockHeight,
                     std::uint32_t* Out)
{
    auto Rounded = [](std::uint64_t N, std::uint64_t D) { return static_cast<int>((N + D / 2) / D); };
    for (int X = 0; X < Width; ++X) {
        const TSum& S = Sums[X];
        if (2 * S.Count <= BlockHeight * std::uint64_t(Columns[X + 1] - Columns[X]))
            continue;
        if (S.A == 255 * S.Count)
            Out[X] = Argb(Rounded(S.R / 255, S.Count), Rounded(S.G / 255, S.Count),
                          Rounded(S.B / 255, S.Count), 255);
        else
            Out[X] = Argb(Rounded(S.R, S.A), Rounded(S.G, S.A), Rounded(S.B, S.A), Rounded(S.A, S.Count));
    }
}
