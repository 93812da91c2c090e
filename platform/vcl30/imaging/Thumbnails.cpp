#include "Thumbnails.hpp"

#include "GraphicData.hpp"
#include "IcoDirectory.hpp"
#include "PngEntries.hpp"
#include "QtConversions.hpp"
#include "VectorKernels.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Compared with a pixel's colour bits; greater than any of them, so it matches none.
constexpr std::uint32_t NoMaskKey = 0x1000000;

std::uint32_t MaskKey(TColor MaskColor)
{
    return MaskColor == clNone ? NoMaskKey : ColorToRgb(MaskColor) & RGB_MASK;
}

// Where each of Fitted thumbnail columns starts among Source columns, I x Source / Fitted for column
// I, and where the last one ends; stepped to without a division.
void ColumnStarts(int Source, int Fitted, std::vector<int>& Starts)
{
    Starts.resize(static_cast<std::size_t>(Fitted) + 1);
    const int Step = Source / Fitted, Rest = Source % Fitted;
    for (int I = 0, Start = 0, Over = 0; I <= Fitted; ++I) {
        Starts[static_cast<std::size_t>(I)] = Start;
        Start += Step;
        Over += Rest;
        if (Over >= Fitted) {
            ++Start;
            Over -= Fitted;
        }
    }
}

// Thumbnails given back by image lists that were cleared, for the next ones of their size: a fill
// clears the list and makes as many thumbnails again, and an image of its own for each cost the
// allocator more than reducing a small icon into it. At most SpareBytes are kept.
constexpr std::size_t SpareBytes = std::size_t(4) << 20;
thread_local std::vector<QImage> SpareThumbnails;
thread_local std::size_t SpareThumbnailBytes = 0;

// A Box-sized image, transparent, for a thumbnail to be drawn into.
QImage TransparentImage(QSize Box)
{
    if (!SpareThumbnails.empty() && SpareThumbnails.back().size() != Box) {
        SpareThumbnails.clear();
        SpareThumbnailBytes = 0;
    }
    if (!SpareThumbnails.empty()) {
        QImage Image = std::move(SpareThumbnails.back());
        SpareThumbnails.pop_back();
        SpareThumbnailBytes -= static_cast<std::size_t>(Image.sizeInBytes());
        Image.fill(Qt::transparent);
        return Image;
    }
    QImage Image(Box, QImage::Format_ARGB32);
    if (Image.isNull())
        throw EOutOfMemory("Not enough memory for a " + IntToStr(Box.width()) + " x " +
                           IntToStr(Box.height()) + " image");
    Image.fill(Qt::transparent);
    return Image;
}

// The working memory of a reduction. A thumbnail fill makes hundreds of reductions, and fresh memory
// for each cost the allocator's work and the clearing of new pages; so each thread keeps one set from
// one reduction to the next, unless it grew past what is worth keeping (or AddressSanitizer watches).
struct TReductionMemory
{
    std::vector<int> Columns;
    std::vector<TSum> Sums;
    std::vector<TSum> ZeroSums;
    std::vector<std::uint16_t> ByteSums;
    std::vector<std::uint32_t> MaskedCounts;
    std::vector<std::uint8_t> Averaged;
};

thread_local std::unique_ptr<TReductionMemory> KeptMemory;

std::unique_ptr<TReductionMemory> TakeMemory()
{
    return KeptMemory ? std::move(KeptMemory) : std::make_unique<TReductionMemory>();
}

void KeepMemory(std::unique_ptr<TReductionMemory> Memory)
{
    constexpr std::size_t Limit = 16 << 20;
    const std::size_t Bytes =
        sizeof(TSum) * (Memory->Sums.capacity() + Memory->ZeroSums.capacity()) +
        sizeof(std::uint16_t) * Memory->ByteSums.capacity() + sizeof(int) * Memory->Columns.capacity() +
        sizeof(std::uint32_t) * Memory->MaskedCounts.capacity() + Memory->Averaged.capacity();
    if (Bytes <= Limit && !AddressSanitizer)
        KeptMemory = std::move(Memory);
}

// Sums of the source pixels that fall into each thumbnail pixel. Rows may come in any order.
//
// With undecided alpha (16 and 32 bit bitmaps read as they come, whose alpha channel counts only when
// some pixel sets it) pixels of alpha 0 are summed apart, as opaque ones; SetAlphaUsed decides which
// sums the result takes.
//
// 24-bit rows, the common case, are summed per byte into the pending sums of their thumbnail row,
// which are folded into its pixels when the next thumbnail row starts; mask-coloured pixels are only
// counted, since what they add to the sums is known.
class TReduction
{
public:
    TReduction(const TReduction&) = delete;
    TReduction& operator=(const TReduction&) = delete;
    ~TReduction() { KeepMemory(std::move(FMemory)); }

    // Source reduced to Fitted, which lies centred in Box.
    TReduction(QSize Source, QSize Fitted, QSize Box, TColor MaskColor, bool UndecidedAlpha)
        : FSource(Source), FFitted(Fitted), FBox(Box), FKey(MaskKey(MaskColor)), FUndecided(UndecidedAlpha)
    {
        ColumnStarts(FSource.width(), FFitted.width(), FColumns);
        // Columns are all as wide, or one pixel wider.
        FWidestColumn = (FSource.width() + FFitted.width() - 1) / FFitted.width();
        const std::size_t Pixels = static_cast<std::size_t>(FFitted.width()) * FFitted.height();
        FSums.clear(); // made when first summed into: 24-bit rows may need none
        FZeroSums.clear();
        if (FUndecided)
            FZeroSums.assign(Pixels, TSum{});
        FByteSums.clear();
        FMaskedCounts.clear();
        FAveraged.assign(static_cast<std::size_t>(FFitted.height()), 0);
        for (std::size_t J = 0; J < std::size(FKeyBytes); ++J)
            FKeyBytes[J] = static_cast<std::uint8_t>(FKey >> (8 * (J % 3)));
    }

    // Source row Y (from the top): FSource.width() pixels 0xAARRGGBB, alpha not premultiplied.
    void AddRow(int Y, const std::uint32_t* Row)
    {
        const std::size_t First = ThumbnailRow(Y) * static_cast<std::size_t>(FFitted.width());
        if (FUndecided)
            AddArgb<true>(First, Row);
        else
            AddArgb<false>(First, Row);
    }

    // Count source rows of opaque 24-bit pixels stored blue, green, red, Stride bytes apart from
    // First, that all fall into the thumbnail row of source row Y.
    void AddBgrRows(int Y, const std::uint8_t* First, std::size_t Stride, int Count)
    {
        const std::size_t Target = ThumbnailRow(Y);
        if (FByteSums.empty()) {
            FByteSums.assign(3 * static_cast<std::size_t>(FSource.width()) + FoldReadsPast, 0);
            FMaskedCounts.assign(static_cast<std::size_t>(FFitted.width()), 0);
        }
        while (Count > 0) {
            if (FPendingRows > 0 && (Target != FPendingRow || FPendingRows == MaxPendingRows))
                FoldBgr();
            const int Part = std::min(Count, MaxPendingRows - FPendingRows);
            FPendingRow = Target;
            FPendingRows += Part;
            ::AddBgrRows(FByteSums.data(), FSource.width(), First, Stride, Part,
                         FKey != NoMaskKey ? FKeyBytes : nullptr, FMaskedCounts.data(), FFitted.width());
            First += static_cast<std::size_t>(Part) * Stride;
            Count -= Part;
        }
    }

    // The thumbnail row that source row Y falls into: the one that starts at or before Y and whose
    // successor starts after it. Columns follow the same rule.
    std::size_t ThumbnailRow(int Y) const
    {
        return static_cast<std::size_t>(((std::uint64_t(Y) + 1) * std::uint64_t(FFitted.height()) - 1) /
                                        std::uint64_t(FSource.height()));
    }

    // The first source row of thumbnail row Y: ThumbnailRow gives Y for the rows from RowStart(Y) to
    // RowStart(Y + 1).
    std::uint64_t RowStart(int Y) const
    {
        return std::uint64_t(Y) * std::uint64_t(FSource.height()) / std::uint64_t(FFitted.height());
    }

    // Undecided alpha: whether any source pixel sets its alpha channel; if none does, all are opaque.
    void SetAlphaUsed(bool Used) { FAlphaUsed = Used; }

    QImage Result()
    {
        FoldBgr();
        if (std::find(FAveraged.begin(), FAveraged.end(), 0) == FAveraged.end())
            return std::move(Image());
        const TSum* Sums = FUndecided && !FAlphaUsed ? FZeroSums.data() : SumsFrom(0);
        for (int Y = 0; Y < FFitted.height(); ++Y)
            if (!FAveraged[static_cast<std::size_t>(Y)])
                AverageRow(Sums + static_cast<std::size_t>(Y) * static_cast<std::size_t>(FFitted.width()),
                           FFitted.width(), FColumns.data(), RowStart(Y + 1) - RowStart(Y), Pixels(Y));
        return std::move(Image());
    }

private:
    // The thumbnail, made when its first pixels are known.
    QImage& Image()
    {
        if (FImage.isNull())
            FImage = TransparentImage(FBox);
        return FImage;
    }

    // The sums from thumbnail pixel First on, all made (cleared) when first asked for.
    TSum* SumsFrom(std::size_t First)
    {
        if (FSums.empty())
            FSums.assign(static_cast<std::size_t>(FFitted.width()) *
                             static_cast<std::size_t>(FFitted.height()),
                         TSum{});
        return FSums.data() + First;
    }

    // Where thumbnail row Y lies in the image.
    std::uint32_t* Pixels(int Y)
    {
        QImage& Thumbnail = Image();
        const int Left = (FBox.width() - FFitted.width()) / 2;
        const int Top = (FBox.height() - FFitted.height()) / 2;
        return reinterpret_cast<std::uint32_t*>(Thumbnail.scanLine(Top + Y)) + Left;
    }

    // Pixels of alpha 0 go to the zero sums (undecided alpha only), as opaque ones.
    template <bool Undecided> void AddArgb(std::size_t First, const std::uint32_t* Row)
    {
        if constexpr (!Undecided) {
            AddKnownAlpha(First, Row);
            return;
        }
        TSum* Sums = SumsFrom(First);
        for (std::size_t D = 0; D + 1 < FColumns.size(); ++D) {
            TSum Block;
            TSum Zero;
            for (int X = FColumns[D]; X < FColumns[D + 1]; ++X) {
                const std::uint32_t P = Row[X];
                if ((P & RGB_MASK) == FKey)
                    continue;
                const std::uint32_t A = P >> 24;
                const std::uint32_t R = (P >> 16) & 0xFF, G = (P >> 8) & 0xFF, B = P & 0xFF;
                if (A == 0) {
                    if constexpr (Undecided) {
                        ++Zero.Count;
                        Zero.A += 255;
                        Zero.R += 255 * R;
                        Zero.G += 255 * G;
                        Zero.B += 255 * B;
                    }
                    continue;
                }
                ++Block.Count;
                Block.A += A;
                Block.R += A * R;
                Block.G += A * G;
                Block.B += A * B;
            }
            Add(Sums[D], Block);
            if constexpr (Undecided)
                Add(FZeroSums[First + D], Zero);
        }
    }

    // Pixels whose alpha counts as it is: a transparent or mask-coloured pixel adds nothing but its
    // place, so every pixel is summed without a branch, its weight 0 where it is left out. A block's
    // sums fit in 32 bits: at most 65535 pixels a row, each adding at most 255 x 255.
    void AddKnownAlpha(std::size_t First, const std::uint32_t* Row)
    {
        TSum* Sums = SumsFrom(First);
        std::size_t D = 0;
        using TFew = std::size_t (TReduction::*)(TSum*, const std::uint32_t*) const;
        static constexpr TFew Few[] = {&TReduction::AddFewPixels<1>, &TReduction::AddFewPixels<2>,
                                       &TReduction::AddFewPixels<3>, &TReduction::AddFewPixels<4>};
        if (FWidestColumn <= static_cast<int>(std::size(Few)))
            D = (this->*Few[FWidestColumn - 1])(Sums, Row);
        for (; D + 1 < FColumns.size(); ++D) {
            std::uint32_t Count = 0, A = 0, R = 0, G = 0, B = 0;
            for (int X = FColumns[D]; X < FColumns[D + 1]; ++X)
                AddPixel(Row[X], true, Count, A, R, G, B);
            Add(Sums[D], {Count, A, R, G, B});
        }
    }

    // A picture less than a few times the thumbnail's size has columns of one to a few pixels, a
    // count the processor cannot foresee column by column: here every column takes the widest's
    // count, Span, the pixels past its end weighing 0. The last columns, which would read past the
    // row, are left to the caller; returns where it stopped.
    template <int Span> std::size_t AddFewPixels(TSum* Sums, const std::uint32_t* Row) const
    {
        const int* Columns = FColumns.data();
        const std::size_t Count = FColumns.size() - 1;
        std::size_t D = 0;
        for (; D < Count && Columns[D] + Span <= FSource.width(); ++D) {
            const int Begin = Columns[D];
            const int Width = Columns[D + 1] - Begin;
            std::uint32_t Shown = 0, A = 0, R = 0, G = 0, B = 0;
            for (int K = 0; K < Span; ++K)
                AddPixel(Row[Begin + K], K < Width, Shown, A, R, G, B);
            TSum& S = Sums[D];
            S.Count += Shown;
            S.A += A;
            S.R += R;
            S.G += G;
            S.B += B;
        }
        return D;
    }

    // Adds pixel P, when In, weighted by its alpha (0 for the mask colour), without a branch.
    void AddPixel(std::uint32_t P, bool In, std::uint32_t& Count, std::uint32_t& A, std::uint32_t& R,
                  std::uint32_t& G, std::uint32_t& B) const
    {
        const std::uint32_t Weight = In && (P & RGB_MASK) != FKey ? P >> 24 : 0;
        Count += Weight != 0;
        A += Weight;
        R += Weight * ((P >> 16) & 0xFF);
        G += Weight * ((P >> 8) & 0xFF);
        B += Weight * (P & 0xFF);
    }

    // Adds the pending byte sums to the thumbnail row they belong to, the mask-coloured pixels taken
    // out (without a mask colour none are counted), and clears them.
    void FoldBgr()
    {
        if (FPendingRows == 0)
            return;
        // Each source row comes once, so sums of as many rows as their thumbnail row has are its only
        // ones: its pixels are averaged from them at once.
        const int Row = static_cast<int>(FPendingRow);
        if (RowStart(Row + 1) - RowStart(Row) == static_cast<std::uint64_t>(FPendingRows)) {
            FoldAverageBgr(FByteSums.data(), FColumns.data(), FFitted.width(), FPendingRows,
                           FMaskedCounts.data(), FKey, Pixels(Row));
            FAveraged[FPendingRow] = 1;
        } else {
            FoldByteSums(FByteSums.data(), FColumns.data(), FFitted.width(), FPendingRows,
                         FMaskedCounts.data(), FKey,
                         SumsFrom(FPendingRow * static_cast<std::size_t>(FFitted.width())));
        }
        std::fill(FByteSums.begin(), FByteSums.end(), 0);
        std::fill(FMaskedCounts.begin(), FMaskedCounts.end(), 0);
        FPendingRows = 0;
    }

    QSize FSource;
    QSize FFitted;
    QSize FBox;
    std::uint32_t FKey;
    bool FUndecided;
    bool FAlphaUsed = true;
    int FWidestColumn = 0;
    std::unique_ptr<TReductionMemory> FMemory = TakeMemory();
    // Where each thumbnail column starts in a source row, and where the last one ends.
    std::vector<int>& FColumns = FMemory->Columns;
    std::vector<TSum>& FSums = FMemory->Sums;
    std::vector<TSum>& FZeroSums = FMemory->ZeroSums;
    // 24-bit rows: the pending byte sums, their thumbnail row, how many source rows they hold, and
    // the mask-coloured pixels among them per thumbnail column.
    std::vector<std::uint16_t>& FByteSums = FMemory->ByteSums;
    // 128 rows of bytes keep the sums within a signed 16-bit value, as FoldByteSums takes them.
    static constexpr int MaxPendingRows = 128;
    std::size_t FPendingRow = 0;
    int FPendingRows = 0;
    std::vector<std::uint32_t>& FMaskedCounts = FMemory->MaskedCounts;
    // Thumbnail rows whose pixels FoldBgr has made.
    std::vector<std::uint8_t>& FAveraged = FMemory->Averaged;
    QImage FImage;
    // The mask colour's bytes as 32 stored pixels hold them: blue, green, red, blue, ...
    std::uint8_t FKeyBytes[96];
};

// Uncompressed rows, taken from the source as they are stored. 24-bit rows that fall into the same
// result row are summed together, as many as the source holds read at once.
QImage ReducedStoredRows(TBmpRows& Rows, TReduction& Reduction)
{
    const TBmpInfo& Info = Rows.Info();
    const TPixelFormat& Format = Rows.Format();
    TByteSource& Source = Rows.Source();
    const bool Undecided = Format.HasAlphaChannel();
    bool AlphaUsed = false;
    std::vector<std::uint32_t> Pixels(Info.BitsPerPixel == 24 ? 0 : static_cast<std::size_t>(Info.Width));
    const std::size_t RowBytes = Info.RowBytes();
    for (int Stored = 0; Stored < Info.Height;) {
        const int Y = Info.StoredRow(Stored);
        if (Info.BitsPerPixel == 24) {
            const std::size_t Pos = Info.PixelOffset + static_cast<std::size_t>(Stored) * Info.Stride;
            // Rows already read come together; otherwise as many as one read of the source takes.
            const std::size_t Ready = Source.Available(Pos);
            const std::size_t Limit = Ready >= RowBytes
                                          ? 1 + (Ready - RowBytes) / Info.Stride
                                          : std::max<std::size_t>(1, Source.BlockSize() / Info.Stride);
            // The rows from here on of the same thumbnail row, in stored order: downwards from Y to
            // its first row, or upwards to its last.
            const int Row = static_cast<int>(Reduction.ThumbnailRow(Y));
            const std::uint64_t Band = Info.TopDown ? Reduction.RowStart(Row + 1) - std::uint64_t(Y)
                                                    : std::uint64_t(Y) + 1 - Reduction.RowStart(Row);
            const int Run = static_cast<int>(std::min<std::uint64_t>(Band, Limit));
            Reduction.AddBgrRows(Y, Rows.StoredRows(Stored, Run), Info.Stride, Run);
            Stored += Run;
            continue;
        }
        const std::uint8_t* Row = Rows.StoredRows(Stored, 1);
        if (Undecided && !AlphaUsed)
            AlphaUsed = Format.RowSetsAlpha(Row);
        Format.Decode(Row, Pixels.data(), true);
        Reduction.AddRow(Y, Pixels.data());
        ++Stored;
    }
    Reduction.SetAlphaUsed(AlphaUsed);
    return Reduction.Result();
}

// Whether a picture of size Source reduced to Fitted is less than twice its size each way: every
// thumbnail pixel then comes from one to four source pixels (an icon's image a size above the
// thumbnail's, for one).
bool SmallBlocks(QSize Source, QSize Fitted)
{
    return Source.width() <= 2 * Fitted.width() && Source.height() <= 2 * Fitted.height();
}

// Source reduced to Fitted, centred in Box, when SmallBlocks holds: a thumbnail row at a time from its
// one or two source rows, which Row gives (row Y from the top, valid until Row is asked for the row
// after the next); nullptr for a row that holds no pixel.
template <typename TRowOf>
QImage ReducedSmall(QSize Source, QSize Fitted, QSize Box, TColor MaskColor, TRowOf Row)
{
    QImage Image = TransparentImage(Box);
    const int Left = (Box.width() - Fitted.width()) / 2;
    const int Top = (Box.height() - Fitted.height()) / 2;
    // Kept from one thumbnail to the next (a fill makes hundreds): their size is the thumbnail's.
    thread_local std::vector<int> Columns, Rows;
    ColumnStarts(Source.width(), Fitted.width(), Columns);
    ColumnStarts(Source.height(), Fitted.height(), Rows);
    // A row that holds no pixel is a row of transparent ones.
    std::vector<std::uint32_t> Clear;
    auto Pixels = [&](int Y) {
        const std::uint32_t* Line = Row(Y);
        if (Line != nullptr)
            return Line;
        Clear.resize(static_cast<std::size_t>(Source.width()), 0);
        return static_cast<const std::uint32_t*>(Clear.data());
    };
    for (int Y = 0; Y < Fitted.height(); ++Y) {
        const int From = Rows[static_cast<std::size_t>(Y)];
        const std::uint32_t* First = Pixels(From);
        const std::uint32_t* Second =
            Rows[static_cast<std::size_t>(Y) + 1] - From == 2 ? Pixels(From + 1) : nullptr;
        ReduceSmallBlocks(First, Second, Columns.data(), Fitted.width(), MaskKey(MaskColor),
                          reinterpret_cast<std::uint32_t*>(Image.scanLine(Top + Y)) + Left);
    }
    return Image;
}

// An image that fits the box at its own size: each result pixel is its one source pixel, or
// transparent black where that is transparent (alpha 0, or the mask colour). Rows fill the image's
// part from Left, Top.
QImage UnscaledImage(QSize Size, QSize Box, TColor MaskColor,
                     const std::function<void(int, std::uint32_t*)>& Row)
{
    QImage Image = TransparentImage(Box);
    const int Left = (Box.width() - Size.width()) / 2;
    const int Top = (Box.height() - Size.height()) / 2;
    const std::uint32_t Key = MaskKey(MaskColor);
    for (int Y = 0; Y < Size.height(); ++Y) {
        auto* Line = reinterpret_cast<std::uint32_t*>(Image.scanLine(Top + Y)) + Left;
        Row(Y, Line);
        for (int X = 0; X < Size.width(); ++X)
            if ((Line[X] >> 24) == 0 || (Line[X] & RGB_MASK) == Key)
                Line[X] = 0;
    }
    return Image;
}

} // namespace

void RecycleThumbnails(std::vector<QImage>& Images)
{
    for (QImage& Image : Images) {
        const auto Bytes = static_cast<std::size_t>(Image.sizeInBytes());
        // An image that something else still shows would be copied when drawn into: it saves nothing.
        if (Image.isNull() || !Image.isDetached() || Image.format() != QImage::Format_ARGB32 ||
            SpareThumbnailBytes + Bytes > SpareBytes)
            continue;
        if (!SpareThumbnails.empty() && SpareThumbnails.back().size() != Image.size())
            continue;
        SpareThumbnailBytes += Bytes;
        SpareThumbnails.push_back(std::move(Image));
    }
    Images.clear();
}

QSize FittedSize(QSize Image, QSize Box)
{
    if (Image.width() <= Box.width() && Image.height() <= Box.height())
        return Image;
    const std::int64_t W = Image.width(), H = Image.height();
    // Width-bound when W / H >= Box width / Box height; the other side rounded, at least 1.
    if (W * Box.height() >= H * Box.width())
        return QSize(Box.width(), static_cast<int>(std::max<std::int64_t>(1, (H * Box.width() + W / 2) / W)));
    return QSize(static_cast<int>(std::max<std::int64_t>(1, (W * Box.height() + H / 2) / H)), Box.height());
}

QImage ReducedRows(TBmpRows& Rows, QSize Fitted, QSize Box, TColor MaskColor)
{
    const TBmpInfo& Info = Rows.Info();
    const QSize Source(Info.Width, Info.Height);
    if (Fitted == Source) {
        Rows.DataEnd();
        return UnscaledImage(Source, Box, MaskColor,
                             [&Rows](int Y, std::uint32_t* Line) { Rows.Row(Y, Line); });
    }
    if (!Info.Compressed() && Info.MaskOffset == 0) {
        TReduction Reduction(Source, Fitted, Box, MaskColor, Rows.Format().HasAlphaChannel());
        return ReducedStoredRows(Rows, Reduction);
    }
    // Compressed data and icon images are decoded row by row (the RLE data checked first, so that
    // an invalid file yields no image).
    Rows.DataEnd();
    if (SmallBlocks(Source, Fitted)) {
        if (Rows.StoredAsPixels()) {
            // The stored words are the pixels: copied once (aligned), in stored order, with no
            // decoding per row. The copy of an icon-sized image is kept for the next one.
            const std::size_t Count =
                static_cast<std::size_t>(Info.Width) * static_cast<std::size_t>(Info.Height);
            constexpr std::size_t KeptPixels = 128 * 128;
            thread_local std::vector<std::uint32_t> Kept;
            std::unique_ptr<std::uint32_t[]> Own;
            if (Count <= KeptPixels && Kept.size() < Count)
                Kept.resize(Count);
            if (Count > KeptPixels)
                Own = std::make_unique_for_overwrite<std::uint32_t[]>(Count);
            std::uint32_t* Pixels = Own ? Own.get() : Kept.data();
            std::memcpy(Pixels, Rows.StoredRows(0, Info.Height), 4 * Count);
            return ReducedSmall(Source, Fitted, Box, MaskColor, [&](int Y) -> const std::uint32_t* {
                return Pixels +
                       static_cast<std::size_t>(Info.StoredRow(Y)) * static_cast<std::size_t>(Info.Width);
            });
        }
        // Two rows decoded in turn: the pair of a thumbnail row, each row once.
        std::vector<std::uint32_t> Lines(2 * static_cast<std::size_t>(Info.Width));
        return ReducedSmall(Source, Fitted, Box, MaskColor, [&](int Y) -> const std::uint32_t* {
            if (!Rows.RowPainted(Y))
                return nullptr;
            std::uint32_t* Line =
                Lines.data() + static_cast<std::size_t>(Y % 2) * static_cast<std::size_t>(Info.Width);
            Rows.Row(Y, Line);
            return Line;
        });
    }
    TReduction Reduction(Source, Fitted, Box, MaskColor, false);
    std::vector<std::uint32_t> Row(static_cast<std::size_t>(Info.Width));
    for (int Y = 0; Y < Info.Height; ++Y)
        // Rows the data leaves out are transparent: they add nothing.
        if (Rows.RowPainted(Y)) {
            Rows.Row(Y, Row.data());
            Reduction.AddRow(Y, Row.data());
        }
    return Reduction.Result();
}

QImage BitmapFileThumbnail(const std::string& FileName, QSize Box, TColor MaskColor, std::size_t ReadSize)
{
    return GuardMemory(FileName, [&] {
        // Reused from one thumbnail to the next: a fresh buffer costs a page fault for every 4 kB the
        // file's bytes are read into.
        thread_local TReadBuffer Buffer;
        TFileSource Source(FileName, ReadSize, &Buffer);
        const TBmpInfo Info = ReadBmpHeader(Source);
        TBmpRows Rows(Source, Info);
        return ReducedRows(Rows, FittedSize(QSize(Info.Width, Info.Height), Box), Box, MaskColor);
    });
}

QImage IconFileThumbnail(const std::string& FileName, QSize Box, std::size_t ReadSize)
{
    return GuardMemory(FileName, [&] {
        thread_local TReadBuffer Buffer;
        TFileSource Source(FileName, ReadSize, &Buffer);
        const std::vector<TIcoEntry> Entries = ReadIcoDirectory(Source);
        const int Best = BestIconEntry(Entries, Box.width(), Box.height());
        const TIcoEntry& Entry = Entries[static_cast<std::size_t>(Best)];
        const std::string Name = FileName + ": image " + IntToStr(Best + 1);
        const TByteSpan Bytes = Source.Read(Entry.Offset, Entry.Size, "icon image");
        if (Entry.Png)
            return ImageThumbnail(DecodePngImage(Bytes, Name), Box, clNone);
        TMemorySource Image(Bytes, Name);
        TBmpRows Rows(Image, Entry.Bitmap);
        return ReducedRows(Rows, FittedSize(QSize(Entry.Width, Entry.Height), Box), Box, clNone);
    });
}

namespace {

// The bitmap's own rows reduced, or its pixels when it has no file behind it.
QImage ReducedBitmap(const TBitmap& Bitmap, QSize Fitted, QSize Box, TColor MaskColor)
{
    const std::shared_ptr<const TBmpFile>& File = Bitmap.Data().BitmapFile;
    if (!File) {
        const QImage Source = BitmapImage(Bitmap).convertToFormat(QImage::Format_ARGB32);
        if (SmallBlocks(Source.size(), Fitted))
            return ReducedSmall(Source.size(), Fitted, Box, MaskColor, [&Source](int Y) {
                return reinterpret_cast<const std::uint32_t*>(Source.constScanLine(Y));
            });
        TReduction Reduction(Source.size(), Fitted, Box, MaskColor, false);
        for (int Y = 0; Y < Source.height(); ++Y)
            Reduction.AddRow(Y, reinterpret_cast<const std::uint32_t*>(Source.constScanLine(Y)));
        return Reduction.Result();
    }
    return GuardMemory(File->Name, [&] {
        TMemorySource Source(File->Bytes, File->Name);
        TBmpRows Rows(Source, File->Info);
        return ReducedRows(Rows, Fitted, Box, MaskColor);
    });
}

} // namespace

QImage BitmapThumbnail(const TBitmap& Bitmap, QSize Box, TColor MaskColor)
{
    if (Bitmap.Empty())
        throw EInvalidGraphic("No image to make a thumbnail of");
    return ReducedBitmap(Bitmap, FittedSize(QSize(Bitmap.Width(), Bitmap.Height()), Box), Box, MaskColor);
}

QImage BitmapScaledDown(const TBitmap& Bitmap, QSize Size)
{
    if (Bitmap.Empty())
        throw EInvalidGraphic("No image to scale");
    const QSize Fitted = Size.boundedTo(QSize(Bitmap.Width(), Bitmap.Height())).expandedTo(QSize(1, 1));
    return ReducedBitmap(Bitmap, Fitted, Fitted, clNone);
}

QImage ImageThumbnail(const QImage& Image, QSize Box, TColor MaskColor)
{
    if (Image.isNull())
        throw EInvalidGraphic("No image to make a thumbnail of");
    const QImage Source = Image.convertToFormat(QImage::Format_ARGB32);
    const QSize Fitted = FittedSize(Source.size(), Box);
    if (Fitted == Source.size())
        return UnscaledImage(Fitted, Box, MaskColor, [&Source](int Y, std::uint32_t* Line) {
            std::memcpy(Line, Source.constScanLine(Y), static_cast<std::size_t>(Source.width()) * 4);
        });
    const auto Line = [&Source](int Y) {
        return reinterpret_cast<const std::uint32_t*>(Source.constScanLine(Y));
    };
    if (SmallBlocks(Source.size(), Fitted))
        return ReducedSmall(Source.size(), Fitted, Box, MaskColor, Line);
    TReduction Reduction(Source.size(), Fitted, Box, MaskColor, false);
    for (int Y = 0; Y < Source.height(); ++Y)
        Reduction.AddRow(Y, Line(Y));
    return Reduction.Result();
}
