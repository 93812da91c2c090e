#include "VectorKernels.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Each kernel's loop is written once, as a body that is always inlined, and built twice from it: for
// the baseline (SSE2 on x86-64) and, on x86-64, for AVX2 (whose SSE instructions are VEX-encoded as
// well: legacy-encoded ones run several times slower while another part of the process has left the
// upper vector registers in use). The kernel takes the build of the level the library runs at.

namespace {

TVectorLevel ProcessorLevel()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return vlAvx2;
#endif
    return vlPlain;
}

TVectorLevel AskedLevel()
{
    const char* Value = std::getenv("TOLVANE_VECTOR");
    const std::string_view Asked = Value != nullptr ? Value : "";
    if (Asked == "plain")
        return vlPlain;
    if (Asked == "avx2")
        return vlAvx2;
    return ProcessorLevel();
}

const TVectorLevel Level = std::min(AskedLevel(), ProcessorLevel());

double AsDouble(std::uint64_t Value)
{
    return static_cast<double>(static_cast<std::int64_t>(Value));
}

// The reciprocals of the denominators that small blocks of pixels give, below SmallDenominators,
// looked up: a division costs more than the rest of a pixel's average.
constexpr std::uint64_t SmallDenominators = 1024;

const auto SmallReciprocals = [] {
    std::array<double, SmallDenominators> R{};
    for (std::uint64_t D = 1; D < SmallDenominators; ++D)
        R[D] = 1.0 / AsDouble(D);
    return R;
}();

double Reciprocal(std::uint64_t Denominator)
{
    return Denominator < SmallDenominators ? SmallReciprocals[Denominator] : 1.0 / AsDouble(Denominator);
}

// 1 / (255 Count), the same value: 24-bit pictures many times the thumbnail's size have sums of
// alpha of 255 times a count of a few hundred pixels.
const auto SmallReciprocals255 = [] {
    std::array<double, SmallDenominators> R{};
    for (std::uint64_t D = 1; D < SmallDenominators; ++D)
        R[D] = 1.0 / AsDouble(255 * D);
    return R;
}();

double Reciprocal255(std::uint64_t Count)
{
    return Count < SmallDenominators ? SmallReciprocals255[Count] : 1.0 / AsDouble(255 * Count);
}

// Rounds the quotients of an average, (Numerator + Half) / Denominator, Half being about half the
// denominator, with the quotient below 256 and the denominator below 2^35. A true fraction lies at
// least 2^-35 from the next integer, while the double's error stays below 2^-43, so adding 2^-40
// before truncating gives the exact result. One reciprocal serves the three colours of a pixel.
class TDivider
{
public:
    explicit TDivider(std::uint64_t Denominator)
        : FReciprocal(Reciprocal(Denominator)), FHalf(AsDouble(Denominator / 2))
    {
    }
    TDivider(double Reciprocal, std::uint64_t Half) : FReciprocal(Reciprocal), FHalf(AsDouble(Half)) {}

    int Rounded(std::uint64_t Numerator) const
    {
        return static_cast<int>((AsDouble(Numerator) + FHalf) * FReciprocal + Margin);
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

// The bodies

// Counts the key's pixels of Rows rows into Counts, by column, among the pixels that Equal marks as
// possible: each of their three bytes equals the key's in some row.
[[gnu::always_inline]] inline void CountKeyPixels(int Width, const std::uint8_t* First, std::size_t Stride,
                                                  int Rows, const std::uint8_t* KeyRow,
                                                  const std::uint8_t* Equal, std::uint32_t* Counts,
                                                  int Columns)
{
    for (int X = 0; X < Width; ++X) {
        const std::size_t J = 3 * static_cast<std::size_t>(X);
        if ((Equal[J] & Equal[J + 1] & Equal[J + 2]) == 0)
            continue;
        std::uint32_t Found = 0;
        for (int R = 0; R < Rows; ++R) {
            const std::uint8_t* P = First + static_cast<std::size_t>(R) * Stride + J;
            Found += P[0] == KeyRow[J] && P[1] == KeyRow[J + 1] && P[2] == KeyRow[J + 2];
        }
        Counts[((std::int64_t(X) + 1) * Columns - 1) / Width] += Found;
    }
}

// Whether byte B equals K, as a byte mask.
[[gnu::always_inline]] inline std::uint8_t Same(std::uint8_t B, std::uint8_t K)
{
    return static_cast<std::uint8_t>(-static_cast<int>(B == K));
}

// The rows' bytes added, four rows at a time (the sums are read and written once for the four), then
// one; the bytes equal to the key's are marked (0xFF). The key's pixels are rare, so only where a
// whole pixel's bytes were marked are its rows compared pixel by pixel.
template <bool Keyed>
[[gnu::always_inline]] inline void
AddBgrRowsBody(std::uint16_t* __restrict Sums, int Width, const std::uint8_t* __restrict First,
               std::size_t Stride, int Rows, const std::uint8_t* __restrict KeyRow,
               std::uint8_t* __restrict Equal, std::uint32_t* Counts, int Columns)
{
    const std::size_t Bytes = 3 * static_cast<std::size_t>(Width);
    if constexpr (Keyed)
        std::memset(Equal, 0, Bytes);
    int R = 0;
    for (; R + 4 <= Rows; R += 4) {
        const std::uint8_t* __restrict A = First + static_cast<std::size_t>(R) * Stride;
        const std::uint8_t* __restrict B = A + Stride;
        const std::uint8_t* __restrict C = B + Stride;
        const std::uint8_t* __restrict D = C + Stride;
        for (std::size_t J = 0; J < Bytes; ++J) {
            Sums[J] = static_cast<std::uint16_t>(Sums[J] + A[J] + B[J] + C[J] + D[J]);
            if constexpr (Keyed)
                Equal[J] |= Same(A[J], KeyRow[J]) | Same(B[J], KeyRow[J]) | Same(C[J], KeyRow[J]) |
                            Same(D[J], KeyRow[J]);
        }
    }
    for (; R < Rows; ++R) {
        const std::uint8_t* __restrict Row = First + static_cast<std::size_t>(R) * Stride;
        for (std::size_t J = 0; J < Bytes; ++J) {
            Sums[J] = static_cast<std::uint16_t>(Sums[J] + Row[J]);
            if constexpr (Keyed)
                Equal[J] |= Same(Row[J], KeyRow[J]);
        }
    }
    if constexpr (Keyed) {
        // Three bytes in a row marked, wherever they start: a whole pixel of the key is possible.
        std::uint8_t Possible = 0;
        for (std::size_t J = 2; J < Bytes; ++J)
            Possible |= Equal[J - 2] & Equal[J - 1] & Equal[J];
        if (Possible != 0)
            CountKeyPixels(Width, First, Stride, Rows, KeyRow, Equal, Counts, Columns);
    }
}

[[gnu::always_inline]] inline void AddBgrRowsEither(std::uint16_t* Sums, int Width, const std::uint8_t* First,
                                                    std::size_t Stride, int Rows, const std::uint8_t* KeyRow,
                                                    std::uint8_t* Equal, std::uint32_t* Counts, int Columns)
{
    if (KeyRow != nullptr)
        AddBgrRowsBody<true>(Sums, Width, First, Stride, Rows, KeyRow, Equal, Counts, Columns);
    else
        AddBgrRowsBody<false>(Sums, Width, First, Stride, Rows, KeyRow, Equal, Counts, Columns);
}

[[gnu::always_inline]] inline void FoldByteSumsBody(const std::uint16_t* Sums, const int* Columns, int Width,
                                                    int Rows, const std::uint32_t* Masked, std::uint32_t Key,
                                                    TSum* Out)
{
    const std::uint64_t KeyRed = (Key >> 16) & 0xFF, KeyGreen = (Key >> 8) & 0xFF, KeyBlue = Key & 0xFF;
    for (int X = 0; X < Width; ++X) {
        std::uint32_t Blue = 0, Green = 0, Red = 0;
        const std::uint16_t* End = Sums + 3 * static_cast<std::size_t>(Columns[X + 1]);
        for (const std::uint16_t* P = Sums + 3 * static_cast<std::size_t>(Columns[X]); P < End; P += 3) {
            Blue += P[0];
            Green += P[1];
            Red += P[2];
        }
        const std::uint64_t Shown =
            std::uint64_t(Rows) * std::uint64_t(Columns[X + 1] - Columns[X]) - Masked[X];
        Add(Out[X], {Shown, 255 * Shown, 255 * (Red - Masked[X] * KeyRed),
                     255 * (Green - Masked[X] * KeyGreen), 255 * (Blue - Masked[X] * KeyBlue)});
    }
}

// The thumbnail pixel of a shown block's sums, through reciprocals: the same quotients as Average.
// The colours' averages are (Sum + Sum of alpha / 2) / Sum of alpha; with every pixel opaque the sum
// of alpha is 255 Count, and (Sum + 255 (Count / 2)) / (255 Count) gives the plain average, as
// Average's: only the half differs, chosen without a branch where the compiler can (opaque and
// translucent pixels alternate in icons).
[[gnu::always_inline]] inline std::uint32_t FastAverage(const TSum& S)
{
    const bool Opaque = S.A == 255 * S.Count;
    const TDivider Colours(Opaque ? Reciprocal255(S.Count) : Reciprocal(S.A),
                           Opaque ? 255 * (S.Count / 2) : S.A / 2);
    return Argb(Colours.Rounded(S.R), Colours.Rounded(S.G), Colours.Rounded(S.B),
                TDivider(S.Count).Rounded(S.A));
}

[[gnu::always_inline]] inline void AverageRowBody(const TSum* Sums, int Width, const int* Columns,
                                                  std::uint64_t BlockHeight, std::uint32_t* Out)
{
    for (int X = 0; X < Width; ++X)
        if (LessThanHalfTransparent(Sums[X].Count, BlockHeight * std::uint64_t(Columns[X + 1] - Columns[X])))
            Out[X] = FastAverage(Sums[X]);
}

[[gnu::always_inline]] inline void FoldAverageBgrBody(const std::uint16_t* Sums, const int* Columns,
                                                      int Width, int Rows, const std::uint32_t* Masked,
                                                      std::uint32_t Key, std::uint32_t* Out)
{
    for (int X = 0; X < Width; X += 8) {
        TSum Part[8];
        const int Count = std::min(Width - X, static_cast<int>(std::size(Part)));
        FoldByteSumsBody(Sums, Columns + X, Count, Rows, Masked + X, Key, Part);
        AverageRowBody(Part, Count, Columns + X, static_cast<std::uint64_t>(Rows), Out + X);
    }
}

// Adds pixel P when In, by its weight, to 32-bit sums without a branch.
[[gnu::always_inline]] inline void AddWeighted(std::uint32_t P, bool In, std::uint32_t Key,
                                               std::uint32_t& Count, std::uint32_t& A, std::uint32_t& R,
                                               std::uint32_t& G, std::uint32_t& B)
{
    const std::uint32_t Weight = In ? PixelWeight(P, Key) : 0;
    Count += Weight != 0;
    A += Weight;
    R += Weight * ((P >> 16) & 0xFF);
    G += Weight * ((P >> 8) & 0xFF);
    B += Weight * (P & 0xFF);
}

// A picture less than a few times the thumbnail's size has columns of one to a few pixels, a count the
// processor cannot foresee column by column: every column takes the widest's count, Span, the pixels
// past its end weighing 0. The last columns, which would read past the row, are left to the caller;
// returns where it stopped.
template <int Span>
[[gnu::always_inline]] inline int AddFewPixels(const std::uint32_t* Row, const int* Columns, int Width,
                                               std::uint32_t Key, TSum* Sums)
{
    const int SourceWidth = Columns[Width];
    int X = 0;
    for (; X < Width && Columns[X] + Span <= SourceWidth; ++X) {
        const int Begin = Columns[X];
        const int Pixels = Columns[X + 1] - Begin;
        std::uint32_t Count = 0, A = 0, R = 0, G = 0, B = 0;
        for (int K = 0; K < Span; ++K)
            AddWeighted(Row[Begin + K], K < Pixels, Key, Count, A, R, G, B);
        Add(Sums[X], {Count, A, R, G, B});
    }
    return X;
}

[[gnu::always_inline]] inline void AddPixelRowBody(const std::uint32_t* Row, const int* Columns, int Width,
                                                   std::uint32_t Key, TSum* Sums)
{
    // Columns are all as wide, or one pixel wider.
    const int Widest = (Columns[Width] - Columns[0] + Width - 1) / Width;
    int X = 0;
    switch (Widest) {
    case 1:
        X = AddFewPixels<1>(Row, Columns, Width, Key, Sums);
        break;
    case 2:
        X = AddFewPixels<2>(Row, Columns, Width, Key, Sums);
        break;
    case 3:
        X = AddFewPixels<3>(Row, Columns, Width, Key, Sums);
        break;
    case 4:
        X = AddFewPixels<4>(Row, Columns, Width, Key, Sums);
        break;
    default:
        break;
    }
    for (; X < Width; ++X) {
        std::uint32_t Count = 0, A = 0, R = 0, G = 0, B = 0;
        for (int C = Columns[X]; C < Columns[X + 1]; ++C)
            AddWeighted(Row[C], true, Key, Count, A, R, G, B);
        Add(Sums[X], {Count, A, R, G, B});
    }
}

// A small block's quotient: Numerator times Reciprocal plus 2^-12, truncated. The numerators are at
// most 2^18 + 2^9 (a colour's sum over at most four pixels, plus half the alpha) and the denominators
// at most 1020 (four pixels' alpha): in single floats the error stays below 2^-14, while a true
// fraction lies at least 1/1020 below the next integer, so truncating gives the exact quotient.
[[gnu::always_inline]] inline std::int32_t SmallQuotient(std::int32_t Numerator, float Reciprocal)
{
    return static_cast<std::int32_t>(static_cast<float>(Numerator) * Reciprocal + 1.0f / 4096);
}

// Thumbnail pixels in groups of up to 64: the block's pixels gathered first, then averaged in a loop
// of arithmetic alone, which the compiler vectorises. A pixel a block does not have (the second
// column of a narrow block, the second row of a one-row thumbnail row) is read as 0, weighing
// nothing.
[[gnu::always_inline]] inline void ReduceSmallBlocksBody(const std::uint32_t* First,
                                                         const std::uint32_t* Second, const int* Columns,
                                                         int Width, std::uint32_t Key, std::uint32_t* Out)
{
    constexpr int Group = 64;
    std::uint32_t P0[Group], P1[Group], P2[Group], P3[Group];
    std::int32_t Blocks[Group];
    for (int From = 0; From < Width; From += Group) {
        const int Count = std::min(Group, Width - From);
        for (int I = 0; I < Count; ++I) {
            const int Left = Columns[From + I];
            const bool Wide = Columns[From + I + 1] - Left == 2;
            P0[I] = First[Left];
            P1[I] = Wide ? First[Left + 1] : 0;
            P2[I] = Second != nullptr ? Second[Left] : 0;
            P3[I] = Second != nullptr && Wide ? Second[Left + 1] : 0;
            Blocks[I] = (Wide ? 2 : 1) * (Second != nullptr ? 2 : 1);
        }
        std::uint32_t* Target = Out + From;
        for (int I = 0; I < Count; ++I) {
            std::int32_t Shown = 0, A = 0, R = 0, G = 0, B = 0;
            auto AddOne = [&](std::uint32_t P) {
                const auto Weight = static_cast<std::int32_t>(PixelWeight(P, Key));
                Shown += Weight != 0;
                A += Weight;
                R += Weight * static_cast<std::int32_t>((P >> 16) & 0xFF);
                G += Weight * static_cast<std::int32_t>((P >> 8) & 0xFF);
                B += Weight * static_cast<std::int32_t>(P & 0xFF);
            };
            AddOne(P0[I]);
            AddOne(P1[I]);
            AddOne(P2[I]);
            AddOne(P3[I]);
            // Half of the sum of alpha, or 255 (Shown / 2) when every pixel is opaque (FastAverage).
            const std::int32_t HalfShown = Shown / 2;
            const std::int32_t Half = A == 255 * Shown ? 255 * HalfShown : A / 2;
            // A block with nothing shown is not stored: its reciprocals are of 1 (std::max here kept
            // g++ 12 from vectorising the loop).
            const float PerAlpha = 1.0f / static_cast<float>(A + (A == 0));
            const float PerShown = 1.0f / static_cast<float>(Shown + (Shown == 0));
            const auto Pixel = static_cast<std::uint32_t>(
                SmallQuotient(A + HalfShown, PerShown) << 24 | SmallQuotient(R + Half, PerAlpha) << 16 |
                SmallQuotient(G + Half, PerAlpha) << 8 | SmallQuotient(B + Half, PerAlpha));
            // Blended rather than stored under a condition, which would keep the compiler from
            // vectorising the loop.
            const std::uint32_t Kept = 0u - static_cast<std::uint32_t>(2 * Shown <= Blocks[I]);
            Target[I] = (Target[I] & Kept) | (Pixel & ~Kept);
        }
    }
}

// The builds

void AddBgrRowsBase(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                    const std::uint8_t* KeyRow, std::uint8_t* Equal, std::uint32_t* Counts, int Columns)
{
    AddBgrRowsEither(Sums, Width, First, Stride, Rows, KeyRow, Equal, Counts, Columns);
}

void FoldByteSumsBase(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                      const std::uint32_t* Masked, std::uint32_t Key, TSum* Out)
{
    FoldByteSumsBody(Sums, Columns, Width, Rows, Masked, Key, Out);
}

void AverageRowBase(const TSum* Sums, int Width, const int* Columns, std::uint64_t BlockHeight,
                    std::uint32_t* Out)
{
    AverageRowBody(Sums, Width, Columns, BlockHeight, Out);
}

void FoldAverageBgrBase(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                        const std::uint32_t* Masked, std::uint32_t Key, std::uint32_t* Out)
{
    FoldAverageBgrBody(Sums, Columns, Width, Rows, Masked, Key, Out);
}

void AddPixelRowBase(const std::uint32_t* Row, const int* Columns, int Width, std::uint32_t Key, TSum* Sums)
{
    AddPixelRowBody(Row, Columns, Width, Key, Sums);
}

void ReduceSmallBlocksBase(const std::uint32_t* First, const std::uint32_t* Second, const int* Columns,
                           int Width, std::uint32_t Key, std::uint32_t* Out)
{
    ReduceSmallBlocksBody(First, Second, Columns, Width, Key, Out);
}

// Four pixels are three little-endian words of input: each output word takes two shifts of whole
// words instead of three byte loads.
void BgrToRgb32Base(const std::uint8_t* In, std::uint32_t* Out, int Count)
{
    int X = 0;
    for (; X + 4 <= Count; X += 4, In += 12) {
        std::uint32_t A, B, C;
        std::memcpy(&A, In, 4);
        std::memcpy(&B, In + 4, 4);
        std::memcpy(&C, In + 8, 4);
        Out[X] = 0xFF000000u | (A & 0xFFFFFFu);
        Out[X + 1] = 0xFF000000u | A >> 24 | (B & 0xFFFFu) << 8;
        Out[X + 2] = 0xFF000000u | B >> 16 | (C & 0xFFu) << 16;
        Out[X + 3] = 0xFF000000u | C >> 8;
    }
    for (; X < Count; ++X, In += 3)
        Out[X] = 0xFF000000u | std::uint32_t(In[2]) << 16 | std::uint32_t(In[1]) << 8 | In[0];
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void AddBgrRowsAvx2(std::uint16_t* Sums, int Width, const std::uint8_t* First,
                                            std::size_t Stride, int Rows, const std::uint8_t* KeyRow,
                                            std::uint8_t* Equal, std::uint32_t* Counts, int Columns)
{
    AddBgrRowsEither(Sums, Width, First, Stride, Rows, KeyRow, Equal, Counts, Columns);
}

[[gnu::target("avx2")]] void AverageRowAvx2(const TSum* Sums, int Width, const int* Columns,
                                            std::uint64_t BlockHeight, std::uint32_t* Out)
{
    AverageRowBody(Sums, Width, Columns, BlockHeight, Out);
}

[[gnu::target("avx2")]] void AddPixelRowAvx2(const std::uint32_t* Row, const int* Columns, int Width,
                                             std::uint32_t Key, TSum* Sums)
{
    AddPixelRowBody(Row, Columns, Width, Key, Sums);
}

[[gnu::target("avx2")]] void ReduceSmallBlocksAvx2(const std::uint32_t* First, const std::uint32_t* Second,
                                                   const int* Columns, int Width, std::uint32_t Key,
                                                   std::uint32_t* Out)
{
    ReduceSmallBlocksBody(First, Second, Columns, Width, Key, Out);
}

// The AVX2 fold, written by hand: a column's byte sums, blue, green and red repeated, are added
// sixteen at a time into lanes by channel, and eight columns' totals are averaged at once.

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
    // Shown unless at least half of the block is the key's (ReductionRules.hpp): Shown > Block - Shown.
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

// The eight thumbnail pixels of a group, a vector per channel.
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
// The row conversion by hand: eight pixels are 24 bytes, loaded as the 16 from the first pixel and the
// 16 from the ninth byte, so nothing past the row is read; one byte shuffle a lane spreads four
// pixels into words, and the alpha byte is set in all eight.
[[gnu::target("avx2")]] void BgrToRgb32Avx2(const std::uint8_t* In, std::uint32_t* Out, int Count)
{
    const __m256i Spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, //
                                            4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i Alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int X = 0;
    for (; X + 8 <= Count; X += 8, In += 24) {
        const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In));
        const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 8));
        const __m256i Bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(Low), High, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + X),
                            _mm256_or_si256(_mm256_shuffle_epi8(Bytes, Spread), Alpha));
    }
    for (; X < Count; ++X, In += 3)
        Out[X] = 0xFF000000u | std::uint32_t(In[2]) << 16 | std::uint32_t(In[1]) << 8 | In[0];
}

#endif

} // namespace

TVectorLevel VectorLevel()
{
    return Level;
}

TVectorLevel RequestedVectorLevel()
{
    return AskedLevel();
}

const char* VectorLevelName(TVectorLevel Value)
{
    return Value == vlAvx2 ? "avx2" : "plain";
}

// Each kernel runs the build of the level.

void AddBgrRows(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                const std::uint8_t* KeyRow, std::uint8_t* Equal, std::uint32_t* Counts, int Columns)
{
#if defined(__x86_64__)
    if (Level == vlAvx2)
        return AddBgrRowsAvx2(Sums, Width, First, Stride, Rows, KeyRow, Equal, Counts, Columns);
#endif
    AddBgrRowsBase(Sums, Width, First, Stride, Rows, KeyRow, Equal, Counts, Columns);
}

void FoldByteSums(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                  const std::uint32_t* Masked, std::uint32_t Key, TSum* Out)
{
#if defined(__x86_64__)
    if (Level == vlAvx2)
        return FoldByteSumsAvx2(Sums, Columns, Width, Rows, Masked, Key, Out);
#endif
    FoldByteSumsBase(Sums, Columns, Width, Rows, Masked, Key, Out);
}

void AverageRow(const TSum* Sums, int Width, const int* Columns, std::uint64_t BlockHeight,
                std::uint32_t* Out)
{
#if defined(__x86_64__)
    if (Level == vlAvx2)
        return AverageRowAvx2(Sums, Width, Columns, BlockHeight, Out);
#endif
    AverageRowBase(Sums, Width, Columns, BlockHeight, Out);
}

void FoldAverageBgr(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                    const std::uint32_t* Masked, std::uint32_t Key, std::uint32_t* Out)
{
#if defined(__x86_64__)
    if (Level == vlAvx2)
        return FoldAverageBgrAvx2(Sums, Columns, Width, Rows, Masked, Key, Out);
#endif
    FoldAverageBgrBase(Sums, Columns, Width, Rows, Masked, Key, Out);
}

void AddPixelRow(const std::uint32_t* Row, const int* Columns, int Width, std::uint32_t Key, TSum* Sums)
{
#if defined(__x86_64__)
    if (Level == vlAvx2)
        return AddPixelRowAvx2(Row, Columns, Width, Key, Sums);
#endif
    AddPixelRowBase(Row, Columns, Width, Key, Sums);
}

void ReduceSmallBlocks(const std::uint32_t* First, const std::uint32_t* Second, const int* Columns, int Width,
                       std::uint32_t Key, std::uint32_t* Out)
{
#if defined(__x86_64__)
    if (Level == vlAvx2)
        return ReduceSmallBlocksAvx2(First, Second, Columns, Width, Key, Out);
#endif
    ReduceSmallBlocksBase(First, Second, Columns, Width, Key, Out);
}

void BgrToRgb32(const std::uint8_t* In, std::uint32_t* Out, int Count)
{
#if defined(__x86_64__)
    if (Level == vlAvx2)
        return BgrToRgb32Avx2(In, Out, Count);
#endif
    BgrToRgb32Base(In, Out, Count);
}

// The twins: each result the simplest way.

void AddBgrRowsPlain(std::uint16_t* Sums, int Width, const std::uint8_t* First, std::size_t Stride, int Rows,
                     const std::uint8_t* Key, std::uint32_t* Counts, int Columns)
{
    for (int R = 0; R < Rows; ++R) {
        const std::uint8_t* Row = First + static_cast<std::size_t>(R) * Stride;
        for (int X = 0; X < Width; ++X) {
            const std::uint8_t* P = Row + 3 * static_cast<std::size_t>(X);
            for (int C = 0; C < 3; ++C)
                Sums[3 * X + C] = static_cast<std::uint16_t>(Sums[3 * X + C] + P[C]);
            if (Key != nullptr && P[0] == Key[0] && P[1] == Key[1] && P[2] == Key[2])
                ++Counts[((std::int64_t(X) + 1) * Columns - 1) / Width];
        }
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
    for (int X = 0; X < Width; ++X)
        if (LessThanHalfTransparent(Sums[X].Count, BlockHeight * std::uint64_t(Columns[X + 1] - Columns[X])))
            Out[X] = Average(Sums[X]);
}

void FoldAverageBgrPlain(const std::uint16_t* Sums, const int* Columns, int Width, int Rows,
                         const std::uint32_t* Masked, std::uint32_t Key, std::uint32_t* Out)
{
    std::vector<TSum> Pixels(static_cast<std::size_t>(Width));
    FoldByteSumsPlain(Sums, Columns, Width, Rows, Masked, Key, Pixels.data());
    AverageRowPlain(Pixels.data(), Width, Columns, static_cast<std::uint64_t>(Rows), Out);
}

void AddPixelRowPlain(const std::uint32_t* Row, const int* Columns, int Width, std::uint32_t Key, TSum* Sums)
{
    for (int X = 0; X < Width; ++X)
        for (int C = Columns[X]; C < Columns[X + 1]; ++C)
            AddPixel(Sums[X], Row[C], Key);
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
                AddPixel(S, Row[C], Key);
            }
        if (LessThanHalfTransparent(S.Count, Block))
            Out[X] = Average(S);
    }
}

void BgrToRgb32Plain(const std::uint8_t* In, std::uint32_t* Out, int Count)
{
    for (int X = 0; X < Count; ++X, In += 3)
        Out[X] = 0xFFu << 24 | std::uint32_t{In[2]} << 16 | std::uint32_t{In[1]} << 8 | In[0];
}
