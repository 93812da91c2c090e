#include "VectorKernels.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <vector>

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

// The pixels of 32 that start where three bytes in a row are set in a mask of 96 bytes, Low (bytes 0
// to 63) and High (64 to 95): bit 3 I set for pixel I. Pixels 0 to 21 start in the low word (the last
// one reaching into the high word), pixels 22 to 31 in the high word (bits 2 to 29 of its result).
constexpr std::uint64_t LowPixelStarts(std::uint64_t Low, std::uint64_t High)
{
    return Low & (Low >> 1 | High << 63) & (Low >> 2 | High << 62) & 0x9249249249249249;
}

constexpr std::uint64_t HighPixelStarts(std::uint64_t High)
{
    return High & (High >> 1) & (High >> 2) & 0x24924924;
}

#if defined(__x86_64__)
// Whether the processor runs the AVX2 loops, asked once.
const bool Avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Whether it runs the AVX-512 loops, asked once; AllowAvx512 may turn them off.
const bool HasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vl") != 0;
}();
bool Avx512 = HasAvx512;
// Whether it has the byte permutes as well (since Ice Lake; Skylake's AVX-512 lacks them).
const bool HasVbmi = [] {
    __builtin_cpu_init();
    return HasAvx512 && __builtin_cpu_supports("avx512vbmi") != 0;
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
[[gnu::target("avx2")]] int CountKeyPixelsAvx2(const std::uint8_t* Row, int Begin, int End, int Width,
                                               const std::uint8_t* Key, std::uint32_t* Counts, int Columns)
{
    auto Count = [&](int X) { ++Counts[((std::int64_t(X) + 1) * Columns - 1) / Width]; };
    int X = Begin;
    for (; X + 32 <= End; X += 32) {
        const std::uint8_t* P = Row + 3 * static_cast<std::size_t>(X);
        std::uint32_t Equal[3];
        for (int V = 0; V < 3; ++V)
            Equal[V] = static_cast<std::uint32_t>(_mm256_movemask_epi8(
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + 32 * V)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Key + 32 * V)))));
        const std::uint64_t Low = Equal[0] | std::uint64_t(Equal[1]) << 32;
        const std::uint64_t High = Equal[2];
        for (std::uint64_t Hits = LowPixelStarts(Low, High); Hits != 0; Hits &= Hits - 1)
            Count(X + std::countr_zero(Hits) / 3);
        for (std::uint64_t Hits = HighPixelStarts(High); Hits != 0; Hits &= Hits - 1)
            Count(X + (64 + std::countr_zero(Hits)) / 3);
    }
    return X;
}

// AddBgrRows for as many strips of 32 pixels (96 bytes) as Width holds; returns where it stopped. Each
// strip is summed through all rows in registers: even and odd bytes apart, as 16-bit words (masked
// and shifted, which keeps the shuffle port free), put back in order once at the end. The key's
// pixels are rare: a strip's rows are first only compared byte by byte with the key, the comparisons
// gathered; only where they leave a whole pixel possible are its rows counted pixel by pixel.
template <bool Keyed>
[[gnu::target("avx2")]] int AddBgrRowsAvx2(std::uint16_t* Sums, int Width, const std::uint8_t* First,
                                           std::size_t Stride, int Rows, const std::uint8_t* Key,
                                           std::uint32_t* Counts, int Columns, int Begin)
{
    const __m256i EvenBytes = _mm256_set1_epi16(0x00FF);
    __m256i Keys[3] = {};
    if constexpr (Keyed)
        for (int V = 0; V < 3; ++V)
            Keys[V] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Key + 32 * V));
    int X = Begin;
    for (; X + 32 <= Width; X += 32) {
        const std::uint8_t* Strip = First + 3 * static_cast<std::size_t>(X);
        __m256i Even[3], Odd[3], Equal[3];
        for (int V = 0; V < 3; ++V)
            Even[V] = Odd[V] = Equal[V] = _mm256_setzero_si256();
        const std::uint8_t* P = Strip;
        for (int R = 0; R < Rows; ++R, P += Stride)
            for (int V = 0; V < 3; ++V) {
                const __m256i Bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + 32 * V));
                Even[V] = _mm256_add_epi16(Even[V], _mm256_and_si256(Bytes, EvenBytes));
                Odd[V] = _mm256_add_epi16(Odd[V], _mm256_srli_epi16(Bytes, 8));
                if constexpr (Keyed)
                    Equal[V] = _mm256_or_si256(Equal[V], _mm256_cmpeq_epi8(Bytes, Keys[V]));
            }
        std::uint16_t* S = Sums + 3 * static_cast<std::size_t>(X);
        for (int V = 0; V < 3; ++V) {
            // Per 128-bit lane the pairs interleave into bytes 0-7 | 16-23 and 8-15 | 24-31.
            const __m256i Low = _mm256_unpacklo_epi16(Even[V], Odd[V]);
            const __m256i High = _mm256_unpackhi_epi16(Even[V], Odd[V]);
            auto* Target = reinterpret_cast<__m256i*>(S + 32 * V);
            _mm256_storeu_si256(Target, _mm256_add_epi16(_mm256_loadu_si256(Target),
                                                         _mm256_permute2x128_si256(Low, High, 0x20)));
            _mm256_storeu_si256(Target + 1, _mm256_add_epi16(_mm256_loadu_si256(Target + 1),
                                                             _mm256_permute2x128_si256(Low, High, 0x31)));
        }
        if constexpr (Keyed) {
            const std::uint64_t Low =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(Equal[0])) |
                std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(Equal[1]))) << 32;
            const std::uint64_t High = static_cast<std::uint32_t>(_mm256_movemask_epi8(Equal[2]));
            if ((LowPixelStarts(Low, High) | HighPixelStarts(High)) != 0)
                for (int R = 0; R < Rows; ++R)
                    CountKeyPixelsAvx2(First + static_cast<std::size_t>(R) * Stride, X, X + 32, Width, Key,
                                       Counts, Columns);
        }
    }
    return X;
}

// Adds sixteen sums of a column, the first of channel Phase (0 blue, 1 green, 2 red, then round
// again), to the eight lanes of each channel's totals: multiplied by 1 in the lanes of the channel and
// by 0 elsewhere, and added in pairs.
[[gnu::target("avx2")]] inline void AddChannelLanes(__m256i Values, int Phase, __m256i* Totals)
{
    alignas(32) static constexpr auto Lanes = [] {
        std::array<std::array<std::array<std::int16_t, 16>, 3>, 3> L{};
        for (int First = 0; First < 3; ++First)
            for (int C = 0; C < 3; ++C)
                for (int I = 0; I < 16; ++I)
                    L[First][C][I] = (First + I) % 3 == C ? 1 : 0;
        return L;
    }();
    for (int C = 0; C < 3; ++C)
        Totals[C] = _mm256_add_epi32(
            Totals[C],
            _mm256_madd_epi16(Values,
                              _mm256_load_si256(reinterpret_cast<const __m256i*>(Lanes[Phase][C].data()))));
}

// Sixteen lanes kept and sixteen dropped: loaded from 16 - N, the first N lanes are kept.
alignas(32) constexpr auto KeepLanes = [] {
    std::array<std::int16_t, 32> K{};
    for (int I = 0; I < 16; ++I)
        K[I] = -1;
    return K;
}();

// The byte sums of the pixels Begin to End (a column) added into eight lanes per channel, Totals[0]
// blue, [1] green, [2] red. A column starts at a pixel, so the channel of each of its values goes
// round with the value's place: blue, green, red; sixteen values are one past a multiple of three.
// The last, partial sixteen are cut off with a mask.
[[gnu::target("avx2"), gnu::always_inline]] inline void ColumnTotals(const std::uint16_t* Sums, int Begin,
                                                                     int End, __m256i* Totals)
{
    Totals[0] = Totals[1] = Totals[2] = _mm256_setzero_si256();
    const std::size_t Last = 3 * static_cast<std::size_t>(End);
    int Phase = 0;
    std::size_t J = 3 * static_cast<std::size_t>(Begin);
    for (; J + 16 <= Last; J += 16, Phase = Phase == 2 ? 0 : Phase + 1)
        AddChannelLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Sums + J)), Phase, Totals);
    if (J < Last)
        AddChannelLanes(_mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Sums + J)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                             KeepLanes.data() + 16 - (Last - J)))),
                        Phase, Totals);
}

// FoldByteSums for every column.
[[gnu::target("avx2")]] void FoldByteSumsAvx2(const std::uint16_t* Sums, const int* Columns, int Width,
                                              int Rows, const std::uint32_t* Masked, std::uint32_t Key,
                                              TSum* Out)
{
    const std::uint64_t KeyBytes[3] = {Key & 0xFF, (Key >> 8) & 0xFF, (Key >> 16) & 0xFF};
    for (int X = 0; X < Width; ++X) {
        __m256i Totals[3];
        ColumnTotals(Sums, Columns[X], Columns[X + 1], Totals);
        // The eight lanes of each channel added: blue and green side by side, then red; the halves last.
        const __m256i BlueGreen = _mm256_hadd_epi32(Totals[0], Totals[1]);
        const __m256i Red = _mm256_hadd_epi32(Totals[2], Totals[2]);
        const __m256i All = _mm256_hadd_epi32(BlueGreen, Red);
        const __m128i Channels = _mm_add_epi32(_mm256_castsi256_si128(All), _mm256_extracti128_si256(All, 1));
        const std::uint64_t Channel[3] = {static_cast<std::uint32_t>(_mm_cvtsi128_si32(Channels)),
                                          static_cast<std::uint32_t>(_mm_extract_epi32(Channels, 1)),
                                          static_cast<std::uint32_t>(_mm_extract_epi32(Channels, 2))};
        const std::uint64_t Shown =
            std::uint64_t(Rows) * std::uint64_t(Columns[X + 1] - Columns[X]) - Masked[X];
        Add(Out[X],
            {Shown, 255 * Shown, 255 * (Channel[2] - Masked[X] * KeyBytes[2]),
             255 * (Channel[1] - Masked[X] * KeyBytes[1]), 255 * (Channel[0] - Masked[X] * KeyBytes[0])});
    }
}

// The lanes of eight vectors added, vector I's total in lane I.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LaneTotals(const __m256i* V)
{
    const __m256i Quarters = _mm256_hadd_epi32(_mm256_hadd_epi32(V[0], V[1]), _mm256_hadd_epi32(V[2], V[3]));
    const __m256i Others = _mm256_hadd_epi32(_mm256_hadd_epi32(V[4], V[5]), _mm256_hadd_epi32(V[6], V[7]));
    // Each holds four totals' low halves in its low 128 bits and their high halves above.
    return _mm256_add_epi32(_mm256_permute2x128_si256(Quarters, Others, 0x20),
                            _mm256_permute2x128_si256(Quarters, Others, 0x31));
}

// Numerator times Reciprocal (of a denominator) rounded down, both below 2^32 and the quotient below
// 256, for four lanes: the reciprocal's and the product's errors stay below 2^-44 while a true
// fraction lies at least 2^-32 below the next integer, so adding 2^-40 before truncating gives the
// exact quotient.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i QuarterQuotients(__m256d Numerator,
                                                                            __m256d Reciprocal)
{
    const __m256d Margin = _mm256_set1_pd(1.0 / static_cast<double>(std::uint64_t(1) << 40));
    return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(Numerator, Reciprocal), Margin));
}

// Eight thumbnail pixels of FoldAverageBgr from their columns' Totals (lane I of Totals[C] column I's
// sum of channel C), the columns from Starts[0] to Starts[8], the first Count of them written where
// shown. Every pixel is opaque but the key's: a column's averages are (its channel's sum less the
// key's pixels' + half the pixels shown) / the pixels shown, alpha 255 (what AverageRow gives such
// sums). The sums stay below 2^31, as FoldByteSums's lanes do.
[[gnu::target("avx2"), gnu::always_inline]] inline void AverageEight(const __m256i* Totals, const int* Starts,
                                                                     int Rows, const std::uint32_t* Masked,
                                                                     std::uint32_t Key, int Count,
                                                                     std::uint32_t* Out)
{
    const __m256i Begins = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Starts));
    const __m256i Ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Starts + 1));
    const __m256i Block = _mm256_mullo_epi32(_mm256_set1_epi32(Rows), _mm256_sub_epi32(Ends, Begins));
    const __m256i Keyed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Masked));
    const __m256i Shown = _mm256_sub_epi32(Block, Keyed);
    // Shown where more than half of the block is: 2 Shown > Block, as Shown > Block - Shown.
    const __m256i Visible = _mm256_cmpgt_epi32(Shown, Keyed);
    const __m256i Stored =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(Count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256d Halves[2] = {_mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_srli_epi32(Shown, 1))),
                               _mm256_cvtepi32_pd(_mm256_extracti128_si256(_mm256_srli_epi32(Shown, 1), 1))};
    const __m256d One = _mm256_set1_pd(1.0);
    const __m256d Reciprocals[2] = {
        _mm256_div_pd(One, _mm256_cvtepi32_pd(_mm256_castsi256_si128(Shown))),
        _mm256_div_pd(One, _mm256_cvtepi32_pd(_mm256_extracti128_si256(Shown, 1)))};
    __m256i Pixels = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (int C = 0; C < 3; ++C) {
        const __m256i Colour = _mm256_sub_epi32(
            Totals[C],
            _mm256_mullo_epi32(Keyed, _mm256_set1_epi32(static_cast<int>((Key >> (8 * C)) & 0xFF))));
        const __m128i Low = QuarterQuotients(
            _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(Colour)), Halves[0]), Reciprocals[0]);
        const __m128i High = QuarterQuotients(
            _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(Colour, 1)), Halves[1]),
            Reciprocals[1]);
        Pixels = _mm256_or_si256(Pixels, _mm256_slli_epi32(_mm256_set_m128i(High, Low), 8 * C));
    }
    _mm256_maskstore_epi32(reinterpret_cast<int*>(Out), _mm256_and_si256(Stored, Visible), Pixels);
}

// A group of eight columns of FoldAverageBgr from X on: where fewer than eight are left, the group is
// padded with empty columns (which are not stored).
struct TColumnGroup
{
    const int* Starts;
    const std::uint32_t* Masked;
    int Count;
    int PaddedStarts[9];
    std::uint32_t PaddedMasked[8];

    TColumnGroup(const int* Columns, const std::uint32_t* AMasked, int Width, int X)
        : Starts(Columns + X), Masked(AMasked + X), Count(std::min(8, Width - X))
    {
        if (Count == 8)
            return;
        for (int I = 0; I <= 8; ++I)
            PaddedStarts[I] = Columns[X + std::min(I, Count)];
        std::fill(std::copy(Masked, Masked + Count, PaddedMasked), std::end(PaddedMasked), 0);
        Starts = PaddedStarts;
        Masked = PaddedMasked;
    }
};

// FoldAverageBgr, eight columns at a time.
// The eight thumbnail pixels of a group from X, a vector per channel.
[[gnu::target("avx2"), gnu::always_inline]] inline void FoldAverageGroupAvx2(const std::uint16_t* Sums,
                                                                             const TColumnGroup& Group,
                                                                             int Rows, std::uint32_t Key,
                                                                             std::uint32_t* Out)
{
    __m256i Lanes[3][8];
    for (int I = 0; I < 8; ++I) {
        __m256i Column[3];
        ColumnTotals(Sums, Group.Starts[I], Group.Starts[I + 1], Column);
        for (int C = 0; C < 3; ++C)
            Lanes[C][I] = Column[C];
    }
    const __m256i Totals[3] = {LaneTotals(Lanes[0]), LaneTotals(Lanes[1]), LaneTotals(Lanes[2])};
    AverageEight(Totals, Group.Starts, Rows, Group.Masked, Key, Group.Count, Out);
}

[[gnu::target("avx2")]] void FoldAverageBgrAvx2(const std::uint16_t* Sums, const int* Columns, int Width,
                                                int Rows, const std::uint32_t* Masked, std::uint32_t Key,
                                                std::uint32_t* Out)
{
    for (int X = 0; X < Width; X += 8)
        FoldAverageGroupAvx2(Sums, TColumnGroup(Columns, Masked, Width, X), Rows, Key, Out + X);
}

// The sums of eight blocks of pixels, lane by lane: the pixels counted, their alpha, and their
// colours weighted by alpha.
struct TBlockSums
{
    __m256i Count, Alpha, Red, Green, Blue;
};

// Adds the pixels of Pixels (0 where a block has none) to Sums: weight alpha, or 0 for the key colour;
// weighted colours multiplied in 16 bits (at most 255 x 255). Inlined, so that the sums stay in
// registers.
[[gnu::target("avx2"), gnu::always_inline]] inline void AddBlockPixels(__m256i Pixels, __m256i Key,
                                                                       TBlockSums& Sums)
{
    const __m256i Bytes = _mm256_set1_epi32(0xFF);
    const __m256i IsKey = _mm256_cmpeq_epi32(_mm256_and_si256(Pixels, _mm256_set1_epi32(0xFFFFFF)), Key);
    const __m256i Weight = _mm256_andnot_si256(IsKey, _mm256_srli_epi32(Pixels, 24));
    Sums.Count = _mm256_sub_epi32(Sums.Count, _mm256_cmpgt_epi32(Weight, _mm256_setzero_si256()));
    Sums.Alpha = _mm256_add_epi32(Sums.Alpha, Weight);
    Sums.Red = _mm256_add_epi32(
        Sums.Red, _mm256_mullo_epi16(Weight, _mm256_and_si256(_mm256_srli_epi32(Pixels, 16), Bytes)));
    Sums.Green = _mm256_add_epi32(
        Sums.Green, _mm256_mullo_epi16(Weight, _mm256_and_si256(_mm256_srli_epi32(Pixels, 8), Bytes)));
    Sums.Blue = _mm256_add_epi32(Sums.Blue, _mm256_mullo_epi16(Weight, _mm256_and_si256(Pixels, Bytes)));
}

// Numerator times Reciprocal plus Margin, truncated, lane by lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Quotient(__m256i Numerator, __m256 Reciprocal,
                                                                    __m256 Margin)
{
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(Numerator), Reciprocal), Margin));
}

// ReduceSmallBlocks for a row of at least 8 thumbnail pixels, 8 at a time; returns where it stopped.
// The sums are small enough for single floats: a colour's quotient (at most 2^18 + 2^9 over a sum of
// alpha of at most 1020) is taken as the numerator times the reciprocal plus 2^-12; its error stays
// below 2^-14, while a true fraction lies at least 1/1020 below the next integer, so truncating gives
// the exact quotient.
[[gnu::target("avx2")]] int ReduceSmallBlocksAvx2(const std::uint32_t* First, const std::uint32_t* Second,
                                                  const int* Columns, int Width, std::uint32_t Key,
                                                  std::uint32_t* Out)
{
    if (Width < 8)
        return 0;
    const __m256i Keys = _mm256_set1_epi32(static_cast<int>(Key));
    const __m256i One = _mm256_set1_epi32(1);
    const __m256i Zero = _mm256_setzero_si256();
    const __m256 Margin = _mm256_set1_ps(1.0f / 4096);
    // The reciprocals of the counts of pixels, 1 to 4, looked up.
    const __m256 PerCount = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_setr_ps(1, 1, 2, 3, 4, 1, 1, 1));
    // Groups of eight; the last one ends with the row, and may work out some pixels of the one before
    // again (with the same result).
    for (int X = 0;; X = std::min(X + 8, Width - 8)) {
        const __m256i Left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Columns + X));
        const __m256i Right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Columns + X + 1));
        const __m256i Wide = _mm256_cmpgt_epi32(_mm256_sub_epi32(Right, Left), One);
        const __m256i Next = _mm256_add_epi32(Left, One);
        TBlockSums Sums = {Zero, Zero, Zero, Zero, Zero};
        const auto* Base = reinterpret_cast<const int*>(First);
        AddBlockPixels(_mm256_i32gather_epi32(Base, Left, 4), Keys, Sums);
        AddBlockPixels(_mm256_mask_i32gather_epi32(Zero, Base, Next, Wide, 4), Keys, Sums);
        if (Second != nullptr) {
            Base = reinterpret_cast<const int*>(Second);
            AddBlockPixels(_mm256_i32gather_epi32(Base, Left, 4), Keys, Sums);
            AddBlockPixels(_mm256_mask_i32gather_epi32(Zero, Base, Next, Wide, 4), Keys, Sums);
        }
        const __m256i Count = Sums.Count, Alpha = Sums.Alpha;
        // One or two columns, one or two rows; shown when less than half of the block is transparent.
        __m256i Block = _mm256_sub_epi32(One, Wide);
        if (Second != nullptr)
            Block = _mm256_add_epi32(Block, Block);
        const __m256i Shown = _mm256_cmpgt_epi32(_mm256_add_epi32(Count, Count), Block);
        // Half of the sum of alpha, or 255 (Count / 2) when every pixel is opaque (see AverageRow).
        const __m256i HalfCount = _mm256_srli_epi32(Count, 1);
        const __m256i Opaque =
            _mm256_cmpeq_epi32(Alpha, _mm256_sub_epi32(_mm256_slli_epi32(Count, 8), Count));
        const __m256i Half =
            _mm256_blendv_epi8(_mm256_srli_epi32(Alpha, 1),
                               _mm256_sub_epi32(_mm256_slli_epi32(HalfCount, 8), HalfCount), Opaque);
        const __m256 PerAlpha = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(Alpha));
        __m256i Pixel = _mm256_slli_epi32(
            Quotient(_mm256_add_epi32(Alpha, HalfCount), _mm256_permutevar8x32_ps(PerCount, Count), Margin),
            24);
        const __m256i Red = Quotient(_mm256_add_epi32(Sums.Red, Half), PerAlpha, Margin);
        const __m256i Green = Quotient(_mm256_add_epi32(Sums.Green, Half), PerAlpha, Margin);
        const __m256i Blue = Quotient(_mm256_add_epi32(Sums.Blue, Half), PerAlpha, Margin);
        Pixel = _mm256_or_si256(_mm256_or_si256(Pixel, _mm256_slli_epi32(Red, 16)),
                                _mm256_or_si256(_mm256_slli_epi32(Green, 8), Blue));
        auto* Target = reinterpret_cast<__m256i*>(Out + X);
        _mm256_storeu_si256(Target, _mm256_blendv_epi8(_mm256_loadu_si256(Target), Pixel, Shown));
        if (X == Width - 8)
            return Width;
    }
}

// g++ 12 warns that its own AVX-512 intrinsics read an undefined vector they start from on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The sums of sixteen blocks of pixels, lane by lane, as TBlockSums.
struct TBlockSums16
{
    __m512i Count, Alpha, Red, Green, Blue;
};

#define AVX512_KERNEL gnu::target("avx512f,avx512bw,avx512vl")
#define AVX512_VBMI_KERNEL gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")

// AddBlockPixels for sixteen blocks.
[[AVX512_KERNEL, gnu::always_inline]] inline void AddBlockPixels16(__m512i Pixels, __m512i Key,
                                                                   TBlockSums16& Sums)
{
    const __m512i Bytes = _mm512_set1_epi32(0xFF);
    const __mmask16 Shown =
        _mm512_cmpneq_epi32_mask(_mm512_and_si512(Pixels, _mm512_set1_epi32(0xFFFFFF)), Key);
    const __m512i Weight = _mm512_maskz_srli_epi32(Shown, Pixels, 24);
    Sums.Count = _mm512_mask_add_epi32(Sums.Count, _mm512_test_epi32_mask(Weight, Weight), Sums.Count,
                                       _mm512_set1_epi32(1));
    Sums.Alpha = _mm512_add_epi32(Sums.Alpha, Weight);
    Sums.Red = _mm512_add_epi32(
        Sums.Red, _mm512_mullo_epi16(Weight, _mm512_and_si512(_mm512_srli_epi32(Pixels, 16), Bytes)));
    Sums.Green = _mm512_add_epi32(
        Sums.Green, _mm512_mullo_epi16(Weight, _mm512_and_si512(_mm512_srli_epi32(Pixels, 8), Bytes)));
    Sums.Blue = _mm512_add_epi32(Sums.Blue, _mm512_mullo_epi16(Weight, _mm512_and_si512(Pixels, Bytes)));
}

// Quotient for sixteen lanes.
[[AVX512_KERNEL, gnu::always_inline]] inline __m512i Quotient16(__m512i Numerator, __m512 Reciprocal,
                                                                __m512 Margin)
{
    return _mm512_cvttps_epi32(
        _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(Numerator), Reciprocal), Margin));
}

// ReduceSmallBlocksAvx2 sixteen thumbnail pixels at a time, for a row of at least 16. The source
// pixels of sixteen thumbnail pixels lie within 32 from the first one's: two loads (none past the
// row's end) and a permute take the place of gathers.
[[AVX512_KERNEL]] int ReduceSmallBlocksAvx512(const std::uint32_t* First, const std::uint32_t* Second,
                                              const int* Columns, int Width, std::uint32_t Key,
                                              std::uint32_t* Out)
{
    if (Width < 16)
        return 0;
    const int SourceWidth = Columns[Width];
    const __m512i Keys = _mm512_set1_epi32(static_cast<int>(Key));
    const __m512i One = _mm512_set1_epi32(1);
    const __m512i Zero = _mm512_setzero_si512();
    const __m512 Margin = _mm512_set1_ps(1.0f / 4096);
    const __m512 PerCount =
        _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_setr_ps(1, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1));
    for (int X = 0;; X = std::min(X + 16, Width - 16)) {
        const int From = Columns[X];
        const __m512i Origin = _mm512_set1_epi32(From);
        const __m512i Left = _mm512_sub_epi32(_mm512_loadu_si512(Columns + X), Origin);
        const __m512i Right = _mm512_sub_epi32(_mm512_loadu_si512(Columns + X + 1), Origin);
        const __mmask16 Wide = _mm512_cmpgt_epi32_mask(_mm512_sub_epi32(Right, Left), One);
        const __m512i Next = _mm512_add_epi32(Left, One);
        const int Available = SourceWidth - From;
        const auto Lanes = [](int Count) {
            return static_cast<__mmask16>(Count >= 16 ? 0xFFFF : Count <= 0 ? 0 : (1u << Count) - 1);
        };
        const __mmask16 Low = Lanes(Available), High = Lanes(Available - 16);
        TBlockSums16 Sums = {Zero, Zero, Zero, Zero, Zero};
        for (const std::uint32_t* Row : {First, Second}) {
            if (Row == nullptr)
                continue;
            const __m512i Lower = _mm512_maskz_loadu_epi32(Low, Row + From);
            const __m512i Upper = _mm512_maskz_loadu_epi32(High, Row + From + 16);
            AddBlockPixels16(_mm512_permutex2var_epi32(Lower, Left, Upper), Keys, Sums);
            AddBlockPixels16(_mm512_maskz_permutex2var_epi32(Wide, Lower, Next, Upper), Keys, Sums);
        }
        const __m512i Count = Sums.Count, Alpha = Sums.Alpha;
        __m512i Block = _mm512_mask_add_epi32(One, Wide, One, One);
        if (Second != nullptr)
            Block = _mm512_add_epi32(Block, Block);
        const __mmask16 Shown = _mm512_cmpgt_epi32_mask(_mm512_add_epi32(Count, Count), Block);
        const __m512i HalfCount = _mm512_srli_epi32(Count, 1);
        const __mmask16 Opaque =
            _mm512_cmpeq_epi32_mask(Alpha, _mm512_sub_epi32(_mm512_slli_epi32(Count, 8), Count));
        const __m512i Half =
            _mm512_mask_blend_epi32(Opaque, _mm512_srli_epi32(Alpha, 1),
                                    _mm512_sub_epi32(_mm512_slli_epi32(HalfCount, 8), HalfCount));
        const __m512 PerAlpha = _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_cvtepi32_ps(Alpha));
        __m512i Pixel = _mm512_slli_epi32(
            Quotient16(_mm512_add_epi32(Alpha, HalfCount), _mm512_permutexvar_ps(Count, PerCount), Margin),
            24);
        const __m512i Red = Quotient16(_mm512_add_epi32(Sums.Red, Half), PerAlpha, Margin);
        const __m512i Green = Quotient16(_mm512_add_epi32(Sums.Green, Half), PerAlpha, Margin);
        const __m512i Blue = Quotient16(_mm512_add_epi32(Sums.Blue, Half), PerAlpha, Margin);
        Pixel = _mm512_or_si512(_mm512_or_si512(Pixel, _mm512_slli_epi32(Red, 16)),
                                _mm512_or_si512(_mm512_slli_epi32(Green, 8), Blue));
        _mm512_mask_storeu_epi32(Out + X, Shown, Pixel);
        if (X == Width - 16)
            return Width;
    }
}

// AddBgrRowsAvx2 for strips of 64 pixels (192 bytes); returns where it stopped. The bytes are summed
// as words, 32 at a time, zero-extended as they are loaded (split into even and odd bytes and put
// back in order after the rows, they cost more), and compared with the key's 64 at a time, each
// compare under the mask of the bytes that differed in every row before. Vector V of a strip starts
// at channel V (64 bytes are one past a multiple of three), as the key's bytes from V on do. A pixel
// starts at every third bit of the 192-bit mask of the bytes equal to the key's: bits 0, 3, ... of
// its first word, 2, 5, ... of the second, 1, 4, ... of the third.
template <bool Keyed>
[[AVX512_KERNEL]] int AddBgrRowsAvx512(std::uint16_t* Sums, int Width, const std::uint8_t* First,
                                       std::size_t Stride, int Rows, const std::uint8_t* Key,
                                       std::uint32_t* Counts, int Columns)
{
    __m512i Keys[3] = {};
    if constexpr (Keyed)
        for (int V = 0; V < 3; ++V)
            Keys[V] = _mm512_loadu_si512(Key + V);
    int X = 0;
    for (; X + 64 <= Width; X += 64) {
        const std::uint8_t* Strip = First + 3 * static_cast<std::size_t>(X);
        // The strip's 192 bytes as words, 32 to a vector, in their order.
        __m512i Words[6];
        // Per byte, whether it differs from the key's in every row: compared under the mask of the
        // rows before, one instruction a row.
        __mmask64 Differ[3] = {~__mmask64(0), ~__mmask64(0), ~__mmask64(0)};
        for (__m512i& W : Words)
            W = _mm512_setzero_si512();
        const std::uint8_t* P = Strip;
        for (int R = 0; R < Rows; ++R, P += Stride) {
            for (int V = 0; V < 6; ++V)
                Words[V] = _mm512_add_epi16(Words[V], _mm512_cvtepu8_epi16(_mm256_loadu_si256(
                                                          reinterpret_cast<const __m256i*>(P + 32 * V))));
            if constexpr (Keyed)
                for (int V = 0; V < 3; ++V)
                    Differ[V] =
                        _mm512_mask_cmpneq_epi8_mask(Differ[V], _mm512_loadu_si512(P + 64 * V), Keys[V]);
        }
        std::uint16_t* S = Sums + 3 * static_cast<std::size_t>(X);
        for (int V = 0; V < 6; ++V)
            _mm512_storeu_si512(S + 32 * V, _mm512_add_epi16(_mm512_loadu_si512(S + 32 * V), Words[V]));
        if constexpr (Keyed) {
            const std::uint64_t Equal[3] = {~std::uint64_t(Differ[0]), ~std::uint64_t(Differ[1]),
                                            ~std::uint64_t(Differ[2])};
            const std::uint64_t Starts = (Equal[0] & (Equal[0] >> 1 | Equal[1] << 63) &
                                          (Equal[0] >> 2 | Equal[1] << 62) & 0x9249249249249249) |
                                         (Equal[1] & (Equal[1] >> 1 | Equal[2] << 63) &
                                          (Equal[1] >> 2 | Equal[2] << 62) & 0x4924924924924924) |
                                         (Equal[2] & (Equal[2] >> 1) & (Equal[2] >> 2) & 0x2492492492492492);
            if (Starts != 0)
                for (int R = 0; R < Rows; ++R)
                    CountKeyPixelsAvx2(First + static_cast<std::size_t>(R) * Stride, X, X + 64, Width, Key,
                                       Counts, Columns);
        }
    }
    return X;
}

// A column's words (blue, green, red repeated) to lanes by channel, from a window of 64 words in two
// vectors: pixels First to First + 7 in lanes 0 to 7 (blue), 8 to 15 (green) and 16 to 23 (red);
// pixels First + 8 and First + 9 in lanes 24 and 25 (blue), 26 and 27 (green), 28 and 29 (red).
// The words are moved as pairs of bytes: a byte permute is one instruction, a word permute several.
template <int First> constexpr std::array<std::uint8_t, 64> ChannelLanes()
{
    std::array<std::uint8_t, 64> L{};
    for (int I = 0; I < 32; ++I) {
        const int Pixel = First + (I < 24 ? I % 8 : 8 + (I - 24) % 2);
        const int Channel = I < 24 ? I / 8 : std::min(2, (I - 24) / 2);
        const int Word = std::min(63, 3 * Pixel + Channel);
        L[2 * I] = static_cast<std::uint8_t>(2 * Word);
        L[2 * I + 1] = static_cast<std::uint8_t>(2 * Word + 1);
    }
    return L;
}
alignas(64) constexpr auto LowPixelLanes = ChannelLanes<0>();
alignas(64) constexpr auto HighPixelLanes = ChannelLanes<8>();

// The byte lanes of ChannelLanes<First> to keep for a column of Pixels pixels, by Pixels (0 to 16),
// those of pixels First + 8 and First + 9 only with Ten: the others are zeroed, so that the words
// loaded past a column's end, or taken by the other permute, add nothing.
template <int First, bool Ten> constexpr std::array<std::uint64_t, 17> PixelsKept()
{
    std::array<std::uint64_t, 17> K{};
    for (int Pixels = 0; Pixels <= 16; ++Pixels)
        for (int I = 0; I < 30; ++I)
            if ((I < 24 || Ten) && First + (I < 24 ? I % 8 : 8 + (I - 24) % 2) < Pixels)
                K[static_cast<std::size_t>(Pixels)] |= std::uint64_t(3) << (2 * I);
    return K;
}
constexpr auto TenPixelsKept = PixelsKept<0, true>();
constexpr auto LowPixelsKept = PixelsKept<0, false>();
constexpr auto HighPixelsKept = PixelsKept<8, false>();

// Lanes of two vectors A (0 to 15) and B (16 to 31) of a column's lanes of ChannelLanes added in
// pairs (blue 0 to 3, green 4 to 7, red 8 to 11, the ninth and tenth pixels' blue, green and red in
// 12 to 14, 0 in 15), to be added up: the first lane of each pair, the next lane, and a third.
// (1) Blue, green and red in two halves each, A's column in lanes 0 to 5 and B's in 8 to 13, the
//     ninth and tenth pixels with the first halves; lanes 6, 7, 14 and 15 are 0.
alignas(64) constexpr auto HalvesFirst = [] {
    std::array<std::int32_t, 16> L{};
    for (int I = 0; I < 16; ++I)
        L[I] = (I < 8 ? 0 : 16) + (I % 8 < 6 ? 2 * (I % 8) : 15);
    return L;
}();
alignas(64) constexpr auto HalvesSecond = [] {
    std::array<std::int32_t, 16> L{};
    for (int I = 0; I < 16; ++I)
        L[I] = (I < 8 ? 0 : 16) + (I % 8 < 6 ? 2 * (I % 8) + 1 : 15);
    return L;
}();
alignas(64) constexpr auto HalvesThird = [] {
    std::array<std::int32_t, 16> L{};
    for (int I = 0; I < 16; ++I)
        L[I] = (I < 8 ? 0 : 16) + (I % 8 < 6 && I % 2 == 0 ? 12 + I % 8 / 2 : 15);
    return L;
}();
// (2) Of two results of (1), A with columns 0 and 1 and B with 2 and 3: column I's blue, green, red
//     and 0 in lanes 4 I to 4 I + 3 (the first lane of a pair; the second is the next).
alignas(64) constexpr auto TotalsFirst = [] {
    std::array<std::int32_t, 16> L{};
    for (int I = 0; I < 16; ++I)
        L[I] = (I / 4 < 2 ? 0 : 16) + 8 * (I / 4 % 2) + 2 * (I % 4 < 3 ? I % 4 : 3);
    return L;
}();

// The channels' totals of four columns from X (column I's blue, green, red and 0 in lanes 4 I to
// 4 I + 3): each column's words loaded (with those that follow: 32 words, 64 with Wide, from its
// start, which for a group's padding columns is where the last column ends) and permuted to lanes by
// channel, the lanes past the column zeroed, then lanes added in pairs, in threes and in pairs.
// Columns of up to ten pixels; with Wide, of up to sixteen, pixels K and K + 8 added into one lane
// (the sums of at most 64 rows, below 2^14, keep such a pair a signed 16-bit value).
template <bool Wide>
[[AVX512_VBMI_KERNEL, gnu::always_inline]] inline __m512i FourColumnTotals(const std::uint16_t* Sums,
                                                                           const int* Columns, int X)
{
    const __m512i Low = _mm512_load_si512(LowPixelLanes.data());
    const __m512i High = _mm512_load_si512(HighPixelLanes.data());
    const __m512i Ones = _mm512_set1_epi16(1);
    __m512i Pairs[4];
    for (int I = 0; I < 4; ++I) {
        const int Begin = Columns[X + I], Pixels = Columns[X + I + 1] - Begin;
        const std::uint16_t* Column = Sums + 3 * static_cast<std::size_t>(Begin);
        const __m512i Head = _mm512_loadu_si512(Column);
        __m512i Lanes;
        if constexpr (Wide) {
            const __m512i Tail = _mm512_loadu_si512(Column + 32);
            Lanes = _mm512_add_epi16(_mm512_maskz_permutex2var_epi8(
                                         LowPixelsKept[static_cast<std::size_t>(Pixels)], Head, Low, Tail),
                                     _mm512_maskz_permutex2var_epi8(
                                         HighPixelsKept[static_cast<std::size_t>(Pixels)], Head, High, Tail));
        } else
            Lanes = _mm512_maskz_permutexvar_epi8(TenPixelsKept[static_cast<std::size_t>(Pixels)], Low, Head);
        Pairs[I] = _mm512_madd_epi16(Lanes, Ones);
    }
    const __m512i First = _mm512_load_si512(HalvesFirst.data());
    const __m512i Second = _mm512_load_si512(HalvesSecond.data());
    const __m512i Third = _mm512_load_si512(HalvesThird.data());
    __m512i Halves[2];
    for (int H = 0; H < 2; ++H)
        Halves[H] = _mm512_add_epi32(
            _mm512_add_epi32(_mm512_permutex2var_epi32(Pairs[2 * H], First, Pairs[2 * H + 1]),
                             _mm512_permutex2var_epi32(Pairs[2 * H], Second, Pairs[2 * H + 1])),
            _mm512_permutex2var_epi32(Pairs[2 * H], Third, Pairs[2 * H + 1]));
    const __m512i TotalFirst = _mm512_load_si512(TotalsFirst.data());
    return _mm512_add_epi32(
        _mm512_permutex2var_epi32(Halves[0], TotalFirst, Halves[1]),
        _mm512_permutex2var_epi32(Halves[0], _mm512_add_epi32(TotalFirst, _mm512_set1_epi32(1)), Halves[1]));
}

// FoldAverageBgr eight columns at a time: where none of them is wider than ten pixels (or sixteen,
// of at most 64 rows), their totals four columns to a vector, each channel in a lane of its own,
// divided sixteen lanes at a time and stored as they are laid out; other groups as
// FoldAverageBgrAvx2 does. The same averages as AverageEight: (a channel's total less the key's
// pixels' + half the pixels shown) / the pixels shown, through the reciprocal (the same bounds hold),
// alpha 255, stored where more than half of the block is shown.
[[AVX512_VBMI_KERNEL]] void FoldAverageBgrAvx512(const std::uint16_t* Sums, const int* Columns, int Width,
                                                 int Rows, const std::uint32_t* Masked, std::uint32_t Key,
                                                 std::uint32_t* Out)
{
    const __m512i KeyLanes =
        _mm512_setr_epi32(static_cast<int>(Key & 0xFF), static_cast<int>((Key >> 8) & 0xFF),
                          static_cast<int>((Key >> 16) & 0xFF), 0, static_cast<int>(Key & 0xFF),
                          static_cast<int>((Key >> 8) & 0xFF), static_cast<int>((Key >> 16) & 0xFF), 0,
                          static_cast<int>(Key & 0xFF), static_cast<int>((Key >> 8) & 0xFF),
                          static_cast<int>((Key >> 16) & 0xFF), 0, static_cast<int>(Key & 0xFF),
                          static_cast<int>((Key >> 8) & 0xFF), static_cast<int>((Key >> 16) & 0xFF), 0);
    const __m512i Alpha = _mm512_setr_epi32(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
    const __m512d Margin = _mm512_set1_pd(1.0 / static_cast<double>(std::uint64_t(1) << 40));
    // Lane I of a vector of four columns takes column I / 4's value, of the first or the last four.
    const __m512i FourLanes[2] = {_mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3),
                                  _mm512_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7)};
    for (int X = 0; X < Width; X += 8) {
        const TColumnGroup Group(Columns, Masked, Width, X);
        const __m256i Begins = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Group.Starts));
        const __m256i Ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Group.Starts + 1));
        const __m256i Widths = _mm256_sub_epi32(Ends, Begins);
        const bool Narrow = _mm256_cmpgt_epi32_mask(Widths, _mm256_set1_epi32(10)) == 0;
        if (!Narrow && (Rows > 64 || _mm256_cmpgt_epi32_mask(Widths, _mm256_set1_epi32(16)) != 0)) {
            FoldAverageGroupAvx2(Sums, Group, Rows, Key, Out + X);
            continue;
        }
        const __m256i Keyed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Group.Masked));
        const __m256i Shown = _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(Rows), Widths), Keyed);
        // Where more than half of the block is shown: Shown > Block - Shown.
        // The group's padding columns have no pixels: none is shown.
        const __mmask8 Visible = _mm256_cmpgt_epi32_mask(Shown, Keyed);
        // A column with nothing shown is not stored: its reciprocal is of 1.
        const __m512d Reciprocals = _mm512_div_pd(
            _mm512_set1_pd(1.0), _mm512_cvtepi32_pd(_mm256_max_epi32(Shown, _mm256_set1_epi32(1))));
        const __m512i ShownHalf = _mm512_castsi256_si512(_mm256_srli_epi32(Shown, 1));
        const __m512i KeyedWide = _mm512_castsi256_si512(Keyed);
        for (int Half = 0; Half < 2; ++Half) {
            if (4 * Half >= Group.Count)
                break;
            const __m512i Totals = Narrow ? FourColumnTotals<false>(Sums, Group.Starts, 4 * Half)
                                          : FourColumnTotals<true>(Sums, Group.Starts, 4 * Half);
            const __m512i Numerators = _mm512_add_epi32(
                _mm512_sub_epi32(Totals, _mm512_mullo_epi32(
                                             _mm512_permutexvar_epi32(FourLanes[Half], KeyedWide), KeyLanes)),
                _mm512_permutexvar_epi32(FourLanes[Half], ShownHalf));
            __m256i Quotients[2];
            for (int Part = 0; Part < 2; ++Part) {
                const __m512d PartReciprocals = _mm512_permutexvar_pd(
                    _mm512_setr_epi64(4 * Half + 2 * Part, 4 * Half + 2 * Part, 4 * Half + 2 * Part,
                                      4 * Half + 2 * Part, 4 * Half + 2 * Part + 1, 4 * Half + 2 * Part + 1,
                                      4 * Half + 2 * Part + 1, 4 * Half + 2 * Part + 1),
                    Reciprocals);
                const __m256i PartNumerators =
                    Part == 0 ? _mm512_castsi512_si256(Numerators) : _mm512_extracti64x4_epi64(Numerators, 1);
                Quotients[Part] = _mm512_cvttpd_epi32(
                    _mm512_fmadd_pd(_mm512_cvtepi32_pd(PartNumerators), PartReciprocals, Margin));
            }
            const __m512i Channels =
                _mm512_inserti64x4(_mm512_castsi256_si512(Quotients[0]), Quotients[1], 1);
            const __m128i Pixels = _mm512_cvtepi32_epi8(_mm512_or_si512(Channels, Alpha));
            _mm_mask_storeu_epi32(Out + X + 4 * Half, static_cast<__mmask8>((Visible >> (4 * Half)) & 0xF),
                                  Pixels);
        }
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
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

// Counts the pixels Begin to End of Row, Width 24-bit pixels, whose three bytes are those of Key into
// Counts, by the column of Columns that each falls into. The widest blocks of pixels the processor
// takes first, then 16 pixels, then one.
void CountKeyPixels(const std::uint8_t* Row, int Begin, int End, int Width, const std::uint8_t* Key,
                    std::uint32_t* Counts, int Columns)
{
    auto Count = [&](int X) { ++Counts[((std::int64_t(X) + 1) * Columns - 1) / Width]; };
    int X = Begin;
#if defined(__x86_64__)
    if (Avx2)
        X = CountKeyPixelsAvx2(Row, Begin, End, Width, Key, Counts, Columns);
#endif
#if defined(__SSE2__)
    for (; X + 16 <= End; X += 16) {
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
    for (; X < End; ++X) {
        const std::uint8_t* P = Row + 3 * static_cast<std::size_t>(X);
        if (P[0] == Key[0] && P[1] == Key[1] && P[2] == Key[2])
            Count(X);
    }
}

// Strips of 32 pixels through all rows where the processor has AVX2; the pixels past them, or all of
// them without it, row by row.
void AddBgrRows(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                const std::uint8_t* Key, std::uint32_t* Counts, int Columns)
{
    int X = 0;
#if defined(__x86_64__)
    if (Avx512)
        X = Key != nullptr ? AddBgrRowsAvx512<true>(Sums, Width, First, Stride, Rows, Key, Counts, Columns)
                           : AddBgrRowsAvx512<false>(Sums, Width, First, Stride, Rows, Key, Counts, Columns);
    if (Avx2)
        X = Key != nullptr ? AddBgrRowsAvx2<true>(Sums, Width, First, Stride, Rows, Key, Counts, Columns, X)
                           : AddBgrRowsAvx2<false>(Sums, Width, First, Stride, Rows, Key, Counts, Columns, X);
#endif
    if (X == Width)
        return;
    const std::size_t Done = 3 * static_cast<std::size_t>(X);
    AddRowBytes(Sums + Done, 3 * static_cast<std::size_t>(Width) - Done, First + Done, Stride, Rows);
    if (Key != nullptr)
        for (int R = 0; R < Rows; ++R)
            CountKeyPixels(First + static_cast<std::size_t>(R) * Stride, X, Width, Width, Key, Counts,
                           Columns);
}

// Written for AVX2; without it, the plain loop.
void FoldByteSums(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                  const std::uint32_t* Masked, std::uint32_t Key, TSum* Out)
{
#if defined(__x86_64__)
    if (Avx2) {
        FoldByteSumsAvx2(Sums, Columns, Width, Rows, Masked, Key, Out);
        return;
    }
#endif
    FoldByteSumsPlain(Sums, Columns, Width, Rows, Masked, Key, Out);
}

// Eight columns at a time: with AVX-512 and its byte permutes, columns of up to ten (or sixteen)
// pixels four to a vector (a column's sums added along a vector, as the AVX2 loop does, were slower
// there); with AVX2, a vector per channel; without it, through FoldByteSums and AverageRow.
void FoldAverageBgr(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                    const std::uint32_t* Masked, std::uint32_t Key, std::uint32_t* Out)
{
#if defined(__x86_64__)
    if (Avx512 && HasVbmi) {
        FoldAverageBgrAvx512(Sums, Columns, Width, Rows, Masked, Key, Out);
        return;
    }
    if (Avx2) {
        FoldAverageBgrAvx2(Sums, Columns, Width, Rows, Masked, Key, Out);
        return;
    }
#endif
    for (int X = 0; X < Width; X += 8) {
        TSum Part[8];
        const int Count = std::min(Width - X, static_cast<int>(std::size(Part)));
        std::fill(Part, Part + Count, TSum{});
        FoldByteSums(Sums, Columns + X, Count, Rows, Masked + X, Key, Part);
        AverageRow(Part, Count, Columns + X, static_cast<std::uint64_t>(Rows), Out + X);
    }
}

namespace {

double Real(std::uint64_t Value)
{
    return static_cast<double>(static_cast<std::int64_t>(Value));
}

// The reciprocals of the denominators that small blocks of pixels give, below SmallDenominators,
// looked up: a division costs more than the rest of a pixel's average.
constexpr std::uint64_t SmallDenominators = 1024;

const auto SmallReciprocals = [] {
    std::array<double, SmallDenominators> R{};
    for (std::uint64_t D = 1; D < SmallDenominators; ++D)
        R[D] = 1.0 / Real(D);
    return R;
}();

double Reciprocal(std::uint64_t Denominator)
{
    return Denominator < SmallDenominators ? SmallReciprocals[Denominator] : 1.0 / Real(Denominator);
}

// 1 / (255 Count), the same value: 24-bit pictures many times the thumbnail's size have sums of
// alpha of 255 times a count of a few hundred pixels.
const auto SmallReciprocals255 = [] {
    std::array<double, SmallDenominators> R{};
    for (std::uint64_t D = 1; D < SmallDenominators; ++D)
        R[D] = 1.0 / Real(255 * D);
    return R;
}();

double Reciprocal255(std::uint64_t Count)
{
    return Count < SmallDenominators ? SmallReciprocals255[Count] : 1.0 / Real(255 * Count);
}

// Rounds the quotients of an average, (Numerator + Half) / Denominator, Half being about half the
// denominator, with the quotient below 256 and the denominator below 2^35. A true fraction lies at
// least 2^-35 from the next integer, while the double's error stays below 2^-43, so adding 2^-40
// before truncating gives the exact result. One reciprocal serves the three colours of a pixel.
class TDivider
{
public:
    explicit TDivider(std::uint64_t Denominator)
        : FReciprocal(Reciprocal(Denominator)), FHalf(Real(Denominator / 2))
    {
    }
    TDivider(double Reciprocal, std::uint64_t Half) : FReciprocal(Reciprocal), FHalf(Real(Half)) {}

    int Rounded(std::uint64_t Numerator) const
    {
        return static_cast<int>((Real(Numerator) + FHalf) * FReciprocal + Margin);
    }

private:
    static constexpr double Margin = 1.0 / static_cast<double>(std::uint64_t(1) << 40);
    double FReciprocal;
    double FHalf;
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
    for (int X = 0; X < Width; ++X) {
        const TSum& S = Sums[X];
        if (2 * S.Count <= BlockHeight * std::uint64_t(Columns[X + 1] - Columns[X]))
            continue;
        // The colours' averages are (Sum + Sum of alpha / 2) / Sum of alpha. With every pixel opaque
        // the sum of alpha is 255 Count, and the plain average, (Sum / 255 + Count / 2) / Count, is
        // the same quotient as (Sum + 255 (Count / 2)) / (255 Count): only the half differs, chosen
        // without a branch where the compiler can (opaque and translucent pixels alternate in icons).
        // Alpha's average is 255 for opaque pixels either way.
        const bool Opaque = S.A == 255 * S.Count;
        const TDivider Colours(Opaque ? Reciprocal255(S.Count) : Reciprocal(S.A),
                               Opaque ? 255 * (S.Count / 2) : S.A / 2);
        Out[X] = Argb(Colours.Rounded(S.R), Colours.Rounded(S.G), Colours.Rounded(S.B),
                      TDivider(S.Count).Rounded(S.A));
    }
}

bool AllowAvx512(bool Allow)
{
#if defined(__x86_64__)
    Avx512 = Allow && HasAvx512;
    return Avx512;
#else
    static_cast<void>(Allow);
    return false;
#endif
}

// Sixteen thumbnail pixels at a time where the processor has AVX-512, eight where it has AVX2; the
// rest, or all without either, one by one.
void ReduceSmallBlocks(const std::uint32_t* First, const std::uint32_t* Second, const int* Columns, int Width,
                       std::uint32_t Key, std::uint32_t* Out)
{
    int X = 0;
#if defined(__x86_64__)
    if (Avx512)
        X = ReduceSmallBlocksAvx512(First, Second, Columns, Width, Key, Out);
    if (Avx2 && X == 0)
        X = ReduceSmallBlocksAvx2(First, Second, Columns, Width, Key, Out);
#endif
    ReduceSmallBlocksPlain(First, Second, Columns + X, Width - X, Key, Out + X);
}

// The plain twins

void AddRowBytesPlain(std::uint16_t* Sums, std::size_t Size, const std::uint8_t* First, std::size_t Stride,
                      int Rows)
{
    for (std::size_t J = 0; J < Size; ++J)
        for (int R = 0; R < Rows; ++R)
            Sums[J] = static_cast<std::uint16_t>(Sums[J] + First[static_cast<std::size_t>(R) * Stride + J]);
}

void CountKeyPixelsPlain(const std::uint8_t* Row, int Begin, int End, int Width, const std::uint8_t* Key,
                         std::uint32_t* Counts, int Columns)
{
    for (int X = Begin; X < End; ++X) {
        const std::uint8_t* P = Row + 3 * static_cast<std::size_t>(X);
        if (P[0] == Key[0] && P[1] == Key[1] && P[2] == Key[2])
            ++Counts[((std::int64_t(X) + 1) * Columns - 1) / Width];
    }
}

void AddBgrRowsPlain(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                     const std::uint8_t* Key, std::uint32_t* Counts, int Columns)
{
    AddRowBytesPlain(Sums, 3 * static_cast<std::size_t>(Width), First, Stride, Rows);
    if (Key != nullptr)
        for (int R = 0; R < Rows; ++R)
            CountKeyPixelsPlain(First + static_cast<std::size_t>(R) * Stride, 0, Width, Width, Key, Counts,
                                Columns);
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

void FoldAverageBgrPlain(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                         const std::uint32_t* Masked, std::uint32_t Key, std::uint32_t* Out)
{
    std::vector<TSum> Pixels(static_cast<std::size_t>(Width));
    FoldByteSumsPlain(Sums, Columns, Width, Rows, Masked, Key, Pixels.data());
    AverageRowPlain(Pixels.data(), Width, Columns, static_cast<std::uint64_t>(Rows), Out);
}

namespace {

// The averages of the sums of a shown pixel, divided as integers.
std::uint32_t PlainAverage(const TSum& S)
{
    auto Rounded = [](std::uint64_t N, std::uint64_t D) { return static_cast<int>((N + D / 2) / D); };
    if (S.A == 255 * S.Count)
        return Argb(Rounded(S.R / 255, S.Count), Rounded(S.G / 255, S.Count), Rounded(S.B / 255, S.Count),
                    255);
    return Argb(Rounded(S.R, S.A), Rounded(S.G, S.A), Rounded(S.B, S.A), Rounded(S.A, S.Count));
}

} // namespace

void AverageRowPlain(const TSum* Sums, int Width, const int* Columns, std::uint64_t BlockHeight,
                     std::uint32_t* Out)
{
    for (int X = 0; X < Width; ++X)
        if (2 * Sums[X].Count > BlockHeight * std::uint64_t(Columns[X + 1] - Columns[X]))
            Out[X] = PlainAverage(Sums[X]);
}

void ReduceSmallBlocksPlain(const std::uint32_t* First, const std::uint32_t* Second, const int* Columns,
                            int Width, std::uint32_t Key, std::uint32_t* Out)
{
    for (int X = 0; X < Width; ++X) {
        TSum S;
        std::uint64_t Block = 0;
        for (const std::uint32_t* Row : {First, Second})
            for (int C = Columns[X]; Row != nullptr && C < Columns[X + 1]; ++C) {
                ++Block;
                const std::uint32_t P = Row[C];
                const std::uint64_t Weight = (P & 0xFFFFFF) == Key ? 0 : P >> 24;
                if (Weight == 0)
                    continue;
                ++S.Count;
                S.A += Weight;
                S.R += Weight * ((P >> 16) & 0xFF);
                S.G += Weight * ((P >> 8) & 0xFF);
                S.B += Weight * (P & 0xFF);
            }
        if (2 * S.Count > Block)
            Out[X] = PlainAverage(S);
    }
}
