#include "Thumbnails.hpp"

#include "GraphicData.hpp"
#include "IcoDirectory.hpp"
#include "PngEntries.hpp"
#include "QtConversions.hpp"
#include "VectorKernels.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

TReductionContext::TReductionContext() : FMemory(std::make_unique<TMemory>())
{
}

TReductionContext::~TReductionContext() = default;

void TReductionContext::TMemory::Trim()
{
    // More than a fill of the usual pictures needs: one far wider than the others, say, or a large
    // icon entry read whole.
    constexpr std::size_t Limit = std::size_t(16) << 20;
    const std::size_t Bytes = Blocks.Size() + sizeof(int) * (Columns.capacity() + RowStarts.capacity()) +
                              sizeof(TSum) * Sums.capacity() + sizeof(std::uint16_t) * ByteSums.capacity() +
                              sizeof(std::uint32_t) * (Masked.capacity() + Lines.capacity()) +
                              KeyRow.capacity() + Equal.capacity() + Averaged.capacity();
    if (Bytes <= Limit)
        return;
    std::vector<QImage> KeptSpare = std::move(Spare);
    const std::size_t KeptBytes = SpareBytes;
    *this = TMemory();
    Spare = std::move(KeptSpare);
    SpareBytes = KeptBytes;
}

TReductionRoute ReductionRoute(QSize Source, QSize Fitted, bool Bgr)
{
    if (Fitted == Source)
        return rrUnscaled;
    if (Bgr)
        return rrBgrBands;
    if (Source.width() <= 2 * Fitted.width() && Source.height() <= 2 * Fitted.height())
        return rrSmallBlocks;
    return rrPixelRows;
}

namespace {

std::uint32_t MaskKey(TColor MaskColor)
{
    return MaskColor == clNone ? NoMaskKey : ColorToRgb(MaskColor) & RGB_MASK;
}

// Where each of Fitted thumbnail columns (or rows) starts among Source ones, I x Source / Fitted for
// column I, and where the last one ends; stepped to without a division.
void Starts(int Source, int Fitted, std::vector<int>& Out)
{
    Out.resize(static_cast<std::size_t>(Fitted) + 1);
    const int Step = Source / Fitted, Rest = Source % Fitted;
    for (int I = 0, Start = 0, Over = 0; I <= Fitted; ++I) {
        Out[static_cast<std::size_t>(I)] = Start;
        Start += Step;
        Over += Rest;
        if (Over >= Fitted) {
            ++Start;
            Over -= Fitted;
        }
    }
}

// A Box-sized image, transparent, for a thumbnail to be drawn into: one given back to the context if
// there is one of that size.
QImage TransparentImage(TReductionContext::TMemory& Memory, QSize Box)
{
    if (!Memory.Spare.empty() && Memory.Spare.back().size() != Box) {
        Memory.Spare.clear();
        Memory.SpareBytes = 0;
    }
    if (!Memory.Spare.empty()) {
        QImage Image = std::move(Memory.Spare.back());
        Memory.Spare.pop_back();
        Memory.SpareBytes -= static_cast<std::size_t>(Image.sizeInBytes());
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

// A thumbnail being made: the source's size, the fitted one and where thumbnail columns and rows
// start among the source's, the mask colour's key, and the image, made when its first pixels are
// known.
class TThumbnail
{
public:
    TThumbnail(TReductionContext::TMemory& Memory, QSize Source, QSize Fitted, QSize Box, TColor MaskColor)
        : Memory(Memory), Source(Source), Fitted(Fitted), Key(MaskKey(MaskColor)), FBox(Box)
    {
        Starts(Source.width(), Fitted.width(), Memory.Columns);
        Starts(Source.height(), Fitted.height(), Memory.RowStarts);
    }

    TReductionContext::TMemory& Memory;
    const QSize Source;
    const QSize Fitted;
    const std::uint32_t Key;

    const int* Columns() const { return Memory.Columns.data(); }
    // The source rows of thumbnail row Y: from RowStart(Y) to RowStart(Y + 1).
    int RowStart(int Y) const { return Memory.RowStarts[static_cast<std::size_t>(Y)]; }
    // Where thumbnail row Y lies in the image.
    std::uint32_t* Line(int Y)
    {
        if (FImage.isNull())
            FImage = TransparentImage(Memory, FBox);
        const int Left = (FBox.width() - Fitted.width()) / 2;
        const int Top = (FBox.height() - Fitted.height()) / 2;
        return reinterpret_cast<std::uint32_t*>(FImage.scanLine(Top + Y)) + Left;
    }
    QImage Result()
    {
        if (FImage.isNull())
            FImage = TransparentImage(Memory, FBox);
        return std::move(FImage);
    }

private:
    QSize FBox;
    QImage FImage;
};

// Rows of 0xAARRGGBB pixels, alpha not premultiplied, by row from the top.
class TPixelRows
{
public:
    virtual ~TPixelRows() = default;
    // Row Y, valid until a row two rows away is asked for; null for a row that holds no pixel.
    virtual const std::uint32_t* Row(int Y) = 0;
    // Whether the rows come cheapest from the bottom up (a bitmap's stored order).
    virtual bool BottomUp() const { return false; }
};

// The rows of a bitmap, decoded in turn into two lines (BmpRows.hpp's rules, its alpha rule with
// them).
class TDecodedRows final : public TPixelRows
{
public:
    TDecodedRows(TBmpRows& Rows, std::vector<std::uint32_t>& Lines) : FRows(Rows), FLines(Lines)
    {
        FLines.resize(2 * static_cast<std::size_t>(Rows.Info().Width));
    }
    const std::uint32_t* Row(int Y) override
    {
        if (!FRows.RowPainted(Y))
            return nullptr;
        std::uint32_t* Line = FLines.data() + static_cast<std::size_t>(Y % 2) * FLines.size() / 2;
        FRows.Row(Y, Line);
        return Line;
    }
    bool BottomUp() const override { return !FRows.Info().TopDown; }

private:
    TBmpRows& FRows;
    std::vector<std::uint32_t>& FLines;
};

// The rows of an image, QImage::Format_ARGB32.
class TImageRows final : public TPixelRows
{
public:
    explicit TImageRows(const QImage& Image) : FImage(Image) {}
    const std::uint32_t* Row(int Y) override
    {
        return reinterpret_cast<const std::uint32_t*>(FImage.constScanLine(Y));
    }

private:
    const QImage& FImage;
};

// Calls Visit for 0 to Count - 1, or back from Count - 1 when BottomUp.
template <typename TVisit> void ForEach(int Count, bool BottomUp, TVisit Visit)
{
    for (int I = 0; I < Count; ++I)
        Visit(BottomUp ? Count - 1 - I : I);
}

QImage RouteUnscaled(TThumbnail& Thumbnail, TPixelRows& Rows)
{
    const int Width = Thumbnail.Source.width();
    ForEach(Thumbnail.Source.height(), Rows.BottomUp(), [&](int Y) {
        std::uint32_t* Line = Thumbnail.Line(Y);
        if (const std::uint32_t* Row = Rows.Row(Y))
            for (int X = 0; X < Width; ++X)
                Line[X] = PixelWeight(Row[X], Thumbnail.Key) == 0 ? 0 : Row[X];
    });
    return Thumbnail.Result();
}

QImage RouteSmallBlocks(TThumbnail& Thumbnail, TPixelRows& Rows)
{
    // A row that holds no pixel is a row of transparent ones.
    std::vector<std::uint32_t> Clear;
    auto Pixels = [&](int Y) {
        if (const std::uint32_t* Row = Rows.Row(Y))
            return Row;
        Clear.resize(static_cast<std::size_t>(Thumbnail.Source.width()), 0);
        return static_cast<const std::uint32_t*>(Clear.data());
    };
    ForEach(Thumbnail.Fitted.height(), Rows.BottomUp(), [&](int Y) {
        const int From = Thumbnail.RowStart(Y);
        const std::uint32_t* First = Pixels(From);
        const std::uint32_t* Second = Thumbnail.RowStart(Y + 1) - From == 2 ? Pixels(From + 1) : nullptr;
        ReduceSmallBlocks(First, Second, Thumbnail.Columns(), Thumbnail.Fitted.width(), Thumbnail.Key,
                          Thumbnail.Line(Y));
    });
    return Thumbnail.Result();
}

QImage RoutePixelRows(TThumbnail& Thumbnail, TPixelRows& Rows)
{
    const int Width = Thumbnail.Fitted.width();
    std::vector<TSum>& Sums = Thumbnail.Memory.Sums;
    // A thumbnail row's source rows come one after another: its sums are averaged when they are done.
    ForEach(Thumbnail.Fitted.height(), Rows.BottomUp(), [&](int Y) {
        Sums.assign(static_cast<std::size_t>(Width), TSum{});
        TSum* Row = Sums.data();
        const int Begin = Thumbnail.RowStart(Y);
        ForEach(Thumbnail.RowStart(Y + 1) - Begin, Rows.BottomUp(), [&](int I) {
            // Rows the data leaves out add nothing.
            if (const std::uint32_t* Pixels = Rows.Row(Begin + I))
                AddPixelRow(Pixels, Thumbnail.Columns(), Width, Thumbnail.Key, Row);
        });
        AverageRow(Row, Width, Thumbnail.Columns(),
                   static_cast<std::uint64_t>(Thumbnail.RowStart(Y + 1) - Begin), Thumbnail.Line(Y));
    });
    return Thumbnail.Result();
}

// The route of a picture whose rows are pixels (every route but rrBgrBands).
QImage Reduce(TReductionRoute Route, TThumbnail& Thumbnail, TPixelRows& Rows)
{
    switch (Route) {
    case rrUnscaled:
        return RouteUnscaled(Thumbnail, Rows);
    case rrSmallBlocks:
        return RouteSmallBlocks(Thumbnail, Rows);
    default:
        return RoutePixelRows(Thumbnail, Rows);
    }
}

// rrBgrBands: the rows of a thumbnail row come in bands, as many as a read of the file holds; a
// band's bytes are summed into the pending byte sums, which are folded into the thumbnail row's pixels
// when a band of another thumbnail row comes. A thumbnail row whose rows all came in one band (the
// common case) is averaged from its byte sums at once; the others collect their bands' sums, and are
// averaged at the end.
class TBgrBands
{
public:
    explicit TBgrBands(TThumbnail& Thumbnail) : FThumbnail(Thumbnail), FMemory(Thumbnail.Memory)
    {
        const std::size_t Bytes = 3 * static_cast<std::size_t>(Thumbnail.Source.width());
        FMemory.ByteSums.assign(Bytes + FoldReadsPast, 0);
        FMemory.Masked.assign(static_cast<std::size_t>(Thumbnail.Fitted.width()), 0);
        FMemory.Averaged.assign(static_cast<std::size_t>(Thumbnail.Fitted.height()), 0);
        FMemory.Sums.clear(); // made when a thumbnail row comes in more than one band
        if (Thumbnail.Key != NoMaskKey) {
            FMemory.KeyRow.resize(Bytes);
            for (std::size_t J = 0; J < Bytes; ++J)
                FMemory.KeyRow[J] = static_cast<std::uint8_t>(Thumbnail.Key >> (8 * (J % 3)));
            FMemory.Equal.resize(Bytes);
        }
    }

    // Count rows stored blue, green, red, Stride bytes apart from First, all of thumbnail row Row.
    void Add(int Row, const std::uint8_t* First, std::size_t Stride, int Count)
    {
        while (Count > 0) {
            if (FPendingRows > 0 && (Row != FPendingRow || FPendingRows == MaxPendingRows))
                Fold();
            const int Part = std::min(Count, MaxPendingRows - FPendingRows);
            FPendingRow = Row;
            FPendingRows += Part;
            const bool Keyed = FThumbnail.Key != NoMaskKey;
            AddBgrRows(FMemory.ByteSums.data(), FThumbnail.Source.width(), First, Stride, Part,
                       Keyed ? FMemory.KeyRow.data() : nullptr, Keyed ? FMemory.Equal.data() : nullptr,
                       FMemory.Masked.data(), FThumbnail.Fitted.width());
            First += static_cast<std::size_t>(Part) * Stride;
            Count -= Part;
        }
    }

    QImage Result()
    {
        Fold();
        const int Width = FThumbnail.Fitted.width();
        for (int Y = 0; Y < FThumbnail.Fitted.height(); ++Y)
            if (!FMemory.Averaged[static_cast<std::size_t>(Y)])
                AverageRow(SumsOf(Y), Width, FThumbnail.Columns(),
                           static_cast<std::uint64_t>(FThumbnail.RowStart(Y + 1) - FThumbnail.RowStart(Y)),
                           FThumbnail.Line(Y));
        return FThumbnail.Result();
    }

private:
    // The sums of thumbnail row Y, all made (cleared) when first asked for.
    TSum* SumsOf(int Y)
    {
        const std::size_t Width = static_cast<std::size_t>(FThumbnail.Fitted.width());
        if (FMemory.Sums.empty())
            FMemory.Sums.assign(Width * static_cast<std::size_t>(FThumbnail.Fitted.height()), TSum{});
        return FMemory.Sums.data() + static_cast<std::size_t>(Y) * Width;
    }

    // Adds the pending byte sums to their thumbnail row, the mask-coloured pixels taken out, and clears
    // them.
    void Fold()
    {
        if (FPendingRows == 0)
            return;
        const int Row = FPendingRow;
        if (FThumbnail.RowStart(Row + 1) - FThumbnail.RowStart(Row) == FPendingRows) {
            FoldAverageBgr(FMemory.ByteSums.data(), FThumbnail.Columns(), FThumbnail.Fitted.width(),
                           FPendingRows, FMemory.Masked.data(), FThumbnail.Key, FThumbnail.Line(Row));
            FMemory.Averaged[static_cast<std::size_t>(Row)] = 1;
        } else {
            FoldByteSums(FMemory.ByteSums.data(), FThumbnail.Columns(), FThumbnail.Fitted.width(),
                         FPendingRows, FMemory.Masked.data(), FThumbnail.Key, SumsOf(Row));
        }
        std::fill(FMemory.ByteSums.begin(), FMemory.ByteSums.end(), 0);
        std::fill(FMemory.Masked.begin(), FMemory.Masked.end(), 0);
        FPendingRows = 0;
    }

    TThumbnail& FThumbnail;
    TReductionContext::TMemory& FMemory;
    // 128 rows of bytes keep the sums within a signed 16-bit value, as FoldByteSums takes them.
    static constexpr int MaxPendingRows = 128;
    int FPendingRow = 0;
    int FPendingRows = 0;
};

// Uncompressed 24-bit rows, taken from the source as they are stored: the rows of a thumbnail row
// that one read of the source holds come together.
QImage RouteBgrBands(TThumbnail& Thumbnail, TBmpRows& Rows)
{
    const TBmpInfo& Info = Rows.Info();
    TByteSource& Source = Rows.Source();
    TBgrBands Bands(Thumbnail);
    const std::size_t RowBytes = Info.RowBytes();
    // The thumbnail row of the stored row being read, stepped along as the rows go by.
    int Row = Info.TopDown ? 0 : Thumbnail.Fitted.height() - 1;
    for (int Stored = 0; Stored < Info.Height;) {
        const int Y = Info.StoredRow(Stored);
        while (Y < Thumbnail.RowStart(Row))
            --Row;
        while (Y >= Thumbnail.RowStart(Row + 1))
            ++Row;
        const std::size_t Pos = Info.PixelOffset + static_cast<std::size_t>(Stored) * Info.Stride;
        // Rows already read come together; otherwise as many as one read of the source takes.
        const std::size_t Ready = Source.Available(Pos);
        const std::size_t Limit = Ready >= RowBytes
                                      ? 1 + (Ready - RowBytes) / Info.Stride
                                      : std::max<std::size_t>(1, Source.BlockSize() / Info.Stride);
        // The rows from here on of the same thumbnail row, in stored order: downwards from Y to its
        // last row, or upwards to its first.
        const int Band = Info.TopDown ? Thumbnail.RowStart(Row + 1) - Y : Y + 1 - Thumbnail.RowStart(Row);
        const int Run = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(Band), Limit));
        Bands.Add(Row, Rows.StoredRows(Stored, Run), Info.Stride, Run);
        Stored += Run;
    }
    return Bands.Result();
}

// A bitmap's own pixels, or an image decoded before, reduced.
QImage ReducedImage(TReductionContext& Context, const QImage& Image, QSize Fitted, QSize Box,
                    TColor MaskColor)
{
    const QImage Source = Image.convertToFormat(QImage::Format_ARGB32);
    TThumbnail Thumbnail(Context.Memory(), Source.size(), Fitted, Box, MaskColor);
    TImageRows Rows(Source);
    return Reduce(ReductionRoute(Source.size(), Fitted, false), Thumbnail, Rows);
}

// The bitmap's own rows reduced, or its pixels when it has no file behind it.
QImage ReducedBitmap(TReductionContext& Context, const TBitmap& Bitmap, QSize Fitted, QSize Box,
                     TColor MaskColor)
{
    const std::shared_ptr<const TBmpFile>& File = Bitmap.Data().BitmapFile;
    if (!File)
        return ReducedImage(Context, BitmapImage(Bitmap), Fitted, Box, MaskColor);
    return GuardMemory(File->Name, [&] {
        TMemorySource Source(File->Bytes.Span(), File->Name);
        TBmpRows Rows(Source, File->Info);
        if (File->AlphaUsed >= 0)
            Rows.SetAlphaUsed(File->AlphaUsed == 1);
        return ReducedRows(Context, Rows, Fitted, Box, MaskColor);
    });
}

} // namespace

QImage ReducedRows(TReductionContext& Context, TBmpRows& Rows, QSize Fitted, QSize Box, TColor MaskColor)
{
    const TBmpInfo& Info = Rows.Info();
    const QSize Source(Info.Width, Info.Height);
    TThumbnail Thumbnail(Context.Memory(), Source, Fitted, Box, MaskColor);
    const bool Bgr = Info.BitsPerPixel == 24 && !Info.Compressed() && Info.MaskOffset == 0;
    const TReductionRoute Route = ReductionRoute(Source, Fitted, Bgr);
    if (Route == rrBgrBands)
        return RouteBgrBands(Thumbnail, Rows);
    // Compressed data is checked whole first, so that an invalid file yields no image.
    Rows.DataEnd();
    TDecodedRows Pixels(Rows, Context.Memory().Lines);
    return Reduce(Route, Thumbnail, Pixels);
}

void RecycleThumbnails(TReductionContext& Context, std::vector<QImage>& Images)
{
    TReductionContext::TMemory& Memory = Context.Memory();
    constexpr std::size_t SpareLimit = std::size_t(4) << 20;
    for (QImage& Image : Images) {
        const auto Bytes = static_cast<std::size_t>(Image.sizeInBytes());
        // An image that something else still shows would be copied when drawn into: it saves nothing.
        if (Image.isNull() || !Image.isDetached() || Image.format() != QImage::Format_ARGB32 ||
            Memory.SpareBytes + Bytes > SpareLimit)
            continue;
        if (!Memory.Spare.empty() && Memory.Spare.back().size() != Image.size())
            continue;
        Memory.SpareBytes += Bytes;
        Memory.Spare.push_back(std::move(Image));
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

QImage BitmapFileThumbnail(TReductionContext& Context, const std::string& FileName, QSize Box,
                           TColor MaskColor, std::size_t ReadSize)
{
    Context.Memory().Trim();
    return GuardMemory(FileName, [&] {
        TFileSource Source(FileName, ReadSize, &Context.Memory().Blocks);
        const TBmpInfo Info = ReadBmpHeader(Source);
        TBmpRows Rows(Source, Info);
        return ReducedRows(Context, Rows, FittedSize(QSize(Info.Width, Info.Height), Box), Box, MaskColor);
    });
}

QImage IconFileThumbnail(TReductionContext& Context, const std::string& FileName, QSize Box,
                         std::size_t ReadSize)
{
    Context.Memory().Trim();
    return GuardMemory(FileName, [&] {
        TFileSource Source(FileName, ReadSize, &Context.Memory().Blocks);
        const std::vector<TIcoEntry> Entries = ReadIcoDirectory(Source);
        const int Best = BestIconEntry(Entries, Box.width(), Box.height());
        const TIcoEntry& Entry = Entries[static_cast<std::size_t>(Best)];
        const std::string Name = FileName + ": image " + IntToStr(Best + 1);
        const TByteSpan Bytes = Source.Read(Entry.Offset, Entry.Size, "icon image");
        if (Entry.Png)
            return ImageThumbnail(Context, DecodePngImage(Bytes, Name), Box, clNone);
        TMemorySource Image(Bytes, Name);
        TBmpRows Rows(Image, Entry.Bitmap);
        return ReducedRows(Context, Rows, FittedSize(QSize(Entry.Width, Entry.Height), Box), Box, clNone);
    });
}

QImage BitmapThumbnail(TReductionContext& Context, const TBitmap& Bitmap, QSize Box, TColor MaskColor)
{
    if (Bitmap.Empty())
        throw EInvalidGraphic("No image to make a thumbnail of");
    return ReducedBitmap(Context, Bitmap, FittedSize(QSize(Bitmap.Width(), Bitmap.Height()), Box), Box,
                         MaskColor);
}

QImage BitmapScaledDown(const TBitmap& Bitmap, QSize Size)
{
    if (Bitmap.Empty())
        throw EInvalidGraphic("No image to scale");
    const QSize Fitted = Size.boundedTo(QSize(Bitmap.Width(), Bitmap.Height())).expandedTo(QSize(1, 1));
    TReductionContext Context;
    return ReducedBitmap(Context, Bitmap, Fitted, Fitted, clNone);
}

QImage ImageThumbnail(TReductionContext& Context, const QImage& Image, QSize Box, TColor MaskColor)
{
    if (Image.isNull())
        throw EInvalidGraphic("No image to make a thumbnail of");
    return ReducedImage(Context, Image, FittedSize(Image.size(), Box), Box, MaskColor);
}
