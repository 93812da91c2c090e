// Plays the records of an enhanced metafile (EMF) onto a canvas: figures, text, bitmaps, paths and
// clips, with the objects (pens, brushes, fonts) the records create into the file's handle table.

#include "MetafileCanvas.hpp"

#include "ByteFields.hpp"

#include <QPainterPath>

#include <bit>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Record type numbers as they stand in the first 32-bit field of each record. Record dispatches on
// them; any value not listed here falls to its default and draws nothing, and Play stops at erEof.
enum TEmfRecord : std::uint32_t
{
    erHeader = 1,
    erPolyBezier = 2,
    erPolygon = 3,
    erPolyline = 4,
    erPolyBezierTo = 5,
    erPolylineTo = 6,
    erPolyPolyline = 7,
    erPolyPolygon = 8,
    erSetWindowExt = 9,
    erSetWindowOrg = 10,
    erSetViewportExt = 11,
    erSetViewportOrg = 12,
    erEof = 14,
    erSetPixel = 15,
    erSetMapMode = 17,
    erSetBkMode = 18,
    erSetPolyFillMode = 19,
    erSetRop2 = 20,
    erSetTextAlign = 22,
    erSetTextColor = 24,
    erSetBkColor = 25,
    erOffsetClipRgn = 26,
    erMoveTo = 27,
    erExcludeClipRect = 29,
    erIntersectClipRect = 30,
    erScaleViewportExt = 31,
    erScaleWindowExt = 32,
    erSaveDc = 33,
    erRestoreDc = 34,
    erSetWorldTransform = 35,
    erModifyWorldTransform = 36,
    erSelectObject = 37,
    erCreatePen = 38,
    erCreateBrushIndirect = 39,
    erDeleteObject = 40,
    erEllipse = 42,
    erRectangle = 43,
    erRoundRect = 44,
    erArc = 45,
    erChord = 46,
    erPie = 47,
    erCreatePalette = 49,
    erLineTo = 54,
    erArcTo = 55,
    erSetArcDirection = 57,
    erSetMiterLimit = 58,
    erBeginPath = 59,
    erEndPath = 60,
    erCloseFigure = 61,
    erFillPath = 62,
    erStrokeAndFillPath = 63,
    erStrokePath = 64,
    erSelectClipPath = 67,
    erAbortPath = 68,
    erFillRgn = 71,
    erPaintRgn = 74,
    erExtSelectClipRgn = 75,
    erBitBlt = 76,
    erStretchBlt = 77,
    erSetDiBitsToDevice = 80,
    erStretchDiBits = 81,
    erExtCreateFontIndirectW = 82,
    erExtTextOutA = 83,
    erExtTextOutW = 84,
    erPolyBezier16 = 85,
    erPolygon16 = 86,
    erPolyline16 = 87,
    erPolyBezierTo16 = 88,
    erPolylineTo16 = 89,
    erPolyPolyline16 = 90,
    erPolyPolygon16 = 91,
    erCreateMonoBrush = 93,
    erCreateDibPatternBrushPt = 94,
    erExtCreatePen = 95,
    erAlphaBlend = 114,
    erTransparentBlt = 116,
};

// The objects every context has, selected by index with the top bit set.
std::optional<TGdiObject> StockObject(std::uint32_t Index)
{
    // Brush and Pen fill this one object in place. Index 15 returns it as default-constructed, and
    // an index not listed, such as 9, returns nullopt, so Selectable raises for it.
    TGdiObject Object;
    auto Brush = [&](int Style, QColor Color) {
        Object.Kind = hkBrush;
        Object.Brush.Style = Style;
        Object.Brush.Color = Color;
    };
    auto Pen = [&](int Style, QColor Color) {
        Object.Kind = hkPen;
        Object.Pen.Style = Style;
        Object.Pen.Color = Color;
    };
    switch (Index) {
    case 0:
        Brush(gbSolid, Qt::white);
        break;
    case 1:
        Brush(gbSolid, QColor(192, 192, 192));
        break;
    case 2:
        Brush(gbSolid, QColor(128, 128, 128));
        break;
    case 3:
        Brush(gbSolid, QColor(64, 64, 64));
        break;
    case 4:
        Brush(gbSolid, Qt::black);
        break;
    case 5:
        Brush(gbNull, Qt::black);
        break;
    case 6:
        Pen(gpSolid, Qt::white);
        break;
    case 7:
    case 19:
        Pen(gpSolid, Qt::black);
        break;
    case 8:
        Pen(gpNull, Qt::black);
        break;
    case 18:
        Brush(gbSolid, Qt::white);
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        Object.Kind = hkFont;
        // Indices 10, 11 and 16 get a monospace face and the others sans serif, all 16 units high;
        // no other font field is set.
        Object.Font.Face = Index == 10 || Index == 11 || Index == 16 ? QStringLiteral("Monospace")
                                                                     : QStringLiteral("Sans Serif");
        Object.Font.Height = 16;
        break;
    case 15:
        break;
    default:
        return std::nullopt;
    }
    return Object;
}

// One player per metafile. Play walks the records, and for each one it points FRecord at that
// record's fields before calling Record; the readers below (Point, Box, Extent, Float, Points and
// the rest) read the record through F(), so they may only be called while Record runs. The handle
// table FObjects lasts for the whole play, so objects created by one record are selected or
// deleted by later ones.
class TEmfPlayer
{
public:
    // FSource keeps a reference to Source, so that string must outlive the player; PlayEmf builds
    // and uses the player within one expression.
    TEmfPlayer(TByteSpan Data, QPainter& Painter, const std::string& Source)
        : FData(Data), FSource(Source), FCanvas(Painter, Source)
    {
    }

    // Returns an empty string when every record played, the first skipped record's message when
    // some failed, or the message of a stop.
    std::string Play(const QRectF& Target);

private:
    void Record(std::uint32_t Type);
    // Two signed 32-bit values, x at Offset and y at Offset + 4, measured from the start of the
    // current record.
    QPointF Point(std::size_t Offset) const
    {
        return QPointF(F().I32(Offset, "point"), F().I32(Offset + 4, "point"));
    }
    // The second point becomes the bottom-right corner, so left 10, top 20, right 30, bottom 50
    // gives a rectangle at (10, 20) that is 20 wide and 30 high.
    QRectF Box(std::size_t Offset) const
    {
        const QPointF TopLeft = Point(Offset);
        return QRectF(TopLeft, Point(Offset + 8));
    }
    QSizeF Extent(std::size_t Offset) const
    {
        return QSizeF(F().I32(Offset, "extent"), F().I32(Offset + 4, "extent"));
    }
    // Reinterprets the 32-bit pattern as an IEEE float rather than converting the integer's value.
    float Float(std::size_t Offset) const { return std::bit_cast<float>(F().U32(Offset, "number")); }
    // Six floats in the order m11, m12, m21, m22, dx, dy, matching QTransform's six-argument
    // constructor.
    QTransform Xform(std::size_t Offset) const
    {
        return QTransform(Float(Offset), Float(Offset + 4), Float(Offset + 8), Float(Offset + 12),
                          Float(Offset + 16), Float(Offset + 20));
    }
    // Count points from Offset, 16 bits each way (Short) or 32.
    QPolygonF Points(std::size_t Offset, std::size_t Count, bool Short);
    // In single point-list records the point count is at 24 and the points begin at 28.
    QPolygonF PointList(bool Short) { return Points(28, F().U32(24, "point count"), Short); }
    std::vector<QPolygonF> PointLists(bool Short);
    TGdiObject& NewObject();
    // The object of a handle or a stock object; raises EInvalidGraphic for none.
    const TGdiObject& Selectable(std::uint32_t Index);
    void SelectObject(std::uint32_t Index);
    QImage RecordDib(std::size_t InfoOffset, std::size_t InfoSize, std::size_t BitsOffset,
                     std::size_t BitsSize);
    QPainterPath Region(std::size_t Offset, std::size_t Size);
    void TextOut(bool Wide);
    void Blit(std::uint32_t Type);

    // Dereferences FRecord, which is null outside Record.
    const TFields& F() const { return *FRecord; }

    TByteSpan FData;
    const std::string& FSource;
    TMetafileCanvas FCanvas;
    // Handle table sized from the header. Slot 0 is never filled because NewObject refuses index
    // 0, and an empty slot is a free or deleted handle.
    std::vector<std::optional<TGdiObject>> FObjects;
    // Holds the stock object most recently looked up, so Selectable can return a reference to it;
    // the next stock lookup replaces it.
    std::optional<TGdiObject> FStock;
    const TFields* FRecord = nullptr;
    // The current record's bytes, which RecordDib hands to the canvas along with offsets relative
    // to the record's start.
    TByteSpan FRecordBytes;
};

QPolygonF TEmfPlayer::Points(std::size_t Offset, std::size_t Count, bool Short)
{
    const std::size_t Size = Short ? 4 : 8;
    // Room after Offset divided by the point size caps Count without multiplying it, so a huge
    // count cannot wrap. For a 60-byte record with short points from 28, the room is 32 bytes, so
    // at most 8 points fit and a count of 9 fails.
    if (Count > (F().Size() - std::min(F().Size(), Offset)) / Size)
        Fail(FSource, "more points than the record holds");
    // The points are charged to the canvas before any memory is reserved for them.
    FCanvas.SpendPoints(static_cast<std::int64_t>(Count));
    QPolygonF Result;
    Result.reserve(static_cast<qsizetype>(Count));
    for (std::size_t I = 0; I < Count; ++I) {
        const std::size_t At = Offset + I * Size;
        if (Short)
            Result.append(QPointF(F().I16(At, "point"), F().I16(At + 2, "point")));
        else
            Result.append(Point(At));
    }
    return Result;
}

std::vector<QPolygonF> TEmfPlayer::PointLists(bool Short)
{
    // Layout: number of lists at 24, total points at 28, then one 32-bit count per list from 32,
    // then all the points.
    const std::uint32_t Lists = F().U32(24, "polygon count");
    const std::uint32_t Total = F().U32(28, "point count");
    // Bounding Lists by the record size first keeps 32 + Lists * 4 small and makes every per-list
    // count read below stay inside the record.
    if (Lists > F().Size() / 4)
        Fail(FSource, "more polygons than the record holds");
    std::size_t At = 32 + std::size_t(Lists) * 4;
    const QPolygonF All = Points(At, Total, Short);
    std::vector<QPolygonF> Result;
    qsizetype Used = 0;
    for (std::uint32_t I = 0; I < Lists; ++I) {
        const std::uint32_t Count = F().U32(32 + std::size_t(I) * 4, "polygon count");
        // Each list takes its points from those still left. With a total of 10 and list counts 4
        // and 7, the second list needs 7 points but only 6 remain, so it fails; counts that add up
        // to less than the total leave the last points unused.
        if (Count > All.size() - Used)
            Fail(FSource, "polygons of more points than the record holds");
        Result.push_back(All.mid(Used, Count));
        Used += Count;
    }
    return Result;
}

TGdiObject& TEmfPlayer::NewObject()
{
    // Every create record names its handle at offset 8. A valid index replaces whatever object was
    // there, even one not yet deleted.
    const std::uint32_t Index = F().U32(8, "object index");
    if (Index == 0 || Index >= FObjects.size())
        Fail(FSource,
             "object index " + Num(Index) + " outside the handle table (" + Num(FObjects.size()) + ")");
    FObjects[Index] = TGdiObject();
    return *FObjects[Index];
}

const TGdiObject& TEmfPlayer::Selectable(std::uint32_t Index)
{
    // The top bit marks a stock object; the remaining bits pick it.
    if (Index & 0x80000000) {
        FStock = StockObject(Index & 0x7FFFFFFF);
        if (FStock)
            return *FStock;
    } else if (Index < FObjects.size() && FObjects[Index]) {
        // The reference points into FObjects or FStock, and stays valid until the next lookup or
        // the next change to that slot.
        return *FObjects[Index];
    }
    Fail(FSource, "object " + Hex(Index) + " does not exist");
}

void TEmfPlayer::SelectObject(std::uint32_t Index)
{
    // Objects of any other kind, such as a palette slot or stock index 15, are looked up (so a
    // missing one still raises) but select nothing.
    const TGdiObject& Object = Selectable(Index);
    if (Object.Kind == hkPen)
        FCanvas.SelectPen(Object.Pen);
    else if (Object.Kind == hkBrush)
        FCanvas.SelectBrush(Object.Brush);
    else if (Object.Kind == hkFont)
        FCanvas.SelectFont(Object.Font);
}

QImage TEmfPlayer::RecordDib(std::size_t InfoOffset, std::size_t InfoSize, std::size_t BitsOffset,
                             std::size_t BitsSize)
{
    // InfoOffset, InfoSize, BitsOffset and BitsSize are all relative to the record. Both ranges
    // must lie inside it, and a bitmap header of size 0 is refused.
    if (InfoSize == 0 || !F().Has(InfoOffset, InfoSize) || !F().Has(BitsOffset, BitsSize))
        Fail(FSource, "bitmap outside its record");
    // The canvas is given the record only up to the end of the bits, so it decodes the header and
    // pixels by offsets within that prefix.
    return FCanvas.Dib(FRecordBytes.first(BitsOffset + BitsSize), InfoOffset, BitsOffset);
}

// A region's rectangles (RGNDATA: a 32-byte header, then its rectangles), in device pixels.
QPainterPath TEmfPlayer::Region(std::size_t Offset, std::size_t Size)
{
    // The rectangle count is the third 32-bit field of the region header. It is read before the
    // size checks, and the record itself bounds that read.
    const std::uint32_t Count = F().U32(Offset + 8, "region");
    // Testing Size < 32 first keeps Size - 32 from wrapping. Each rectangle takes 16 bytes, so a
    // region of 64 bytes holds at most 2.
    if (Size < 32 || Count > (Size - 32) / 16 || !F().Has(Offset, Size))
        Fail(FSource, "region of more rectangles than the record holds");
    // Each rectangle is charged as four points.
    FCanvas.SpendPoints(std::int64_t(Count) * 4);
    QPainterPath Path;
    for (std::uint32_t I = 0; I < Count; ++I) {
        const std::size_t At = Offset + 32 + std::size_t(I) * 16;
        Path.addRect(QRectF(Point(At), Point(At + 8)).normalized());
    }
    // Merging the rectangles turns overlapping or touching ones into one outline, so the clip or
    // fill does not depend on their order or winding.
    return Path.simplified();
}

void TEmfPlayer::TextOut(bool Wide)
{
    // The text record: bounds, graphics mode and scales, then the text's reference point, its
    // length, where its characters lie, options, a rectangle and where its advances lie.
    const QPointF Reference = Point(36);
    const std::uint32_t Count = F().U32(44, "text");
    const std::uint32_t StringOffset = F().U32(48, "text");
    const int Options = static_cast<int>(F().U32(52, "text"));
    const QRectF Rect = Box(56);
    const std::uint32_t AdvancesOffset = F().U32(72, "text");
    const std::size_t CharSize = Wide ? 2 : 1;
    // Bounding Count by the record size keeps Count * CharSize small before the range check; both
    // offsets are relative to the record's start.
    if (Count > F().Size() || !F().Has(StringOffset, Count * CharSize))
        Fail(FSource, "text outside its record");
    QString Text;
    if (Wide) {
        std::vector<char16_t> Units(Count);
        for (std::uint32_t I = 0; I < Count; ++I)
            Units[I] = F().U16(StringOffset + 2 * std::size_t(I), "text");
        // The W form is UTF-16 and the A form is taken as Latin-1, one byte per character.
        Text = QString::fromUtf16(Units.data(), static_cast<qsizetype>(Count));
    } else {
        Text = QString::fromLatin1(reinterpret_cast<const char*>(F().Need(StringOffset, Count, "text")),
                                   static_cast<qsizetype>(Count));
    }
    std::vector<double> Advances;
    // Advances are optional: a zero offset, or advances that do not fit in the record, leave the
    // vector empty for the canvas.
    if (AdvancesOffset != 0 && F().Has(AdvancesOffset, std::size_t(Count) * 4))
        for (std::uint32_t I = 0; I < Count; ++I)
            Advances.push_back(F().I32(AdvancesOffset + 4 * std::size_t(I), "advances"));
    FCanvas.TextOut(Reference, Text, Advances, Options, Rect);
}

void TEmfPlayer::Blit(std::uint32_t Type)
{
    // Both DIB records share a layout: destination at 24, source origin at 32, source size at 40,
    // the bitmap fields from 48.
    if (Type == erStretchDiBits || Type == erSetDiBitsToDevice) {
        const QPointF Dest = Point(24);
        const QPointF From = Point(32);
        const QSizeF Size = Extent(40);
        const QImage Image = RecordDib(F().U32(48, "bitmap"), F().U32(52, "bitmap"), F().U32(56, "bitmap"),
                                       F().U32(60, "bitmap"));
        // The source rectangle counts its rows from the bitmap's bottom.
        const QRectF Source(From.x(), Image.height() - From.y() - Size.height(), Size.width(), Size.height());
        if (Type == erSetDiBitsToDevice) {
            // SetDIBitsToDevice has no destination size or operation of its own, so it draws at
            // the source size as a plain copy.
            FCanvas.DrawImage(QRectF(Dest, Size), Image, Source, RopSrcCopy);
            return;
        }
        // StretchDIBits adds its operation at 68 and a destination size at 72.
        const QSizeF DestSize = Extent(72);
        FCanvas.DrawImage(QRectF(Dest, DestSize), Image, Source, F().U32(68, "raster operation"));
        return;
    }
    // BitBlt, StretchBlt, AlphaBlend, TransparentBlt: the destination, an operation, the source's
    // place, its transform and colour, then its bitmap (none: the brush alone).
    const QRectF Dest(Point(24), Extent(32));
    const std::uint32_t Rop = F().U32(40, "raster operation");
    const QPointF From = Point(44);
    const std::uint32_t InfoSize = F().U32(88, "bitmap");
    // A bitmap header of size 0 means there is no source bitmap, so the operation combines the
    // destination with the brush only.
    if (InfoSize == 0) {
        FCanvas.PatBlt(Dest, Rop);
        return;
    }
    const QImage Image =
        RecordDib(F().U32(84, "bitmap"), InfoSize, F().U32(92, "bitmap"), F().U32(96, "bitmap"));
    // BitBlt carries no source size and copies as much as its destination holds; the other three
    // read theirs at 100.
    const QSizeF SourceSize = Type == erBitBlt ? Dest.size() : Extent(100);
    const QRectF Source(From, SourceSize);
    if (Type == erAlphaBlend) {
        // For AlphaBlend the operation field holds blend settings: the third byte is the constant
        // alpha, and the low bit of the fourth says the bitmap carries its own alpha.
        FCanvas.AlphaBlend(Dest, Image, Source, static_cast<int>(Rop >> 16 & 0xFF), (Rop >> 24 & 1) != 0);
        return;
    }
    if (Type == erTransparentBlt) {
        // The operation's place holds the colour that stays transparent.
        QImage Keyed = Image.convertToFormat(QImage::Format_ARGB32);
        const QRgb Key = GdiColor(Rop).rgb();
        for (int Y = 0; Y < Keyed.height(); ++Y) {
            auto* Row = reinterpret_cast<QRgb*>(Keyed.scanLine(Y));
            for (int X = 0; X < Keyed.width(); ++X)
                if ((Row[X] | 0xFF000000) == Key)
                    Row[X] = 0;
        }
        // Blending at full constant alpha with per-pixel alpha leaves unkeyed pixels as drawn and
        // hides the keyed ones.
        FCanvas.AlphaBlend(Dest, Keyed, Source, 255, true);
        return;
    }
    FCanvas.DrawImage(Dest, Image, Source, Rop);
}

void TEmfPlayer::Record(std::uint32_t Type)
{
    switch (Type) {
    case erPolyBezier:
    case erPolyBezier16:
        // The second argument tells the canvas the To form, which starts from the current
        // position.
        FCanvas.PolyBezier(PointList(Type == erPolyBezier16), false);
        break;
    case erPolyBezierTo:
    case erPolyBezierTo16:
        FCanvas.PolyBezier(PointList(Type == erPolyBezierTo16), true);
        break;
    case erPolygon:
    case erPolygon16:
        FCanvas.Polygon(PointList(Type == erPolygon16));
        break;
    case erPolyline:
    case erPolyline16:
        FCanvas.Polyline(PointList(Type == erPolyline16));
        break;
    case erPolylineTo:
    case erPolylineTo16:
        FCanvas.PolylineTo(PointList(Type == erPolylineTo16));
        break;
    case erPolyPolyline:
    case erPolyPolyline16:
        FCanvas.PolyPolyline(PointLists(Type == erPolyPolyline16));
        break;
    case erPolyPolygon:
    case erPolyPolygon16:
        FCanvas.PolyPolygon(PointLists(Type == erPolyPolygon16));
        break;
    case erSetWindowExt:
        FCanvas.SetWindowExt(Extent(8));
        break;
    case erSetWindowOrg:
        FCanvas.SetWindowOrg(Point(8));
        break;
    case erSetViewportExt:
        FCanvas.SetViewportExt(Extent(8));
        break;
    case erSetViewportOrg:
        FCanvas.SetViewportOrg(Point(8));
        break;
    case erSetPixel:
        FCanvas.SetPixel(Point(8), GdiColor(F().U32(16, "colour")));
        break;
    case erSetMapMode:
        FCanvas.SetMapMode(F().I32(8, "mapping mode"));
        break;
    case erSetBkMode:
        FCanvas.SetBkMode(F().I32(8, "background mode"));
        break;
    case erSetPolyFillMode:
        FCanvas.SetPolyFillMode(F().I32(8, "fill mode"));
        break;
    case erSetRop2:
        FCanvas.SetRop2(F().I32(8, "raster operation"));
        break;
    case erSetTextAlign:
        FCanvas.SetTextAlign(F().I32(8, "text alignment"));
        break;
    case erSetTextColor:
        FCanvas.SetTextColor(GdiColor(F().U32(8, "colour")));
        break;
    case erSetBkColor:
        FCanvas.SetBkColor(GdiColor(F().U32(8, "colour")));
        break;
    case erOffsetClipRgn:
        FCanvas.OffsetClip(Point(8));
        break;
    case erMoveTo:
        FCanvas.MoveTo(Point(8));
        break;
    case erExcludeClipRect:
        FCanvas.ExcludeClipRect(Box(8));
        break;
    case erIntersectClipRect:
        FCanvas.IntersectClipRect(Box(8));
        break;
    case erScaleViewportExt:
        FCanvas.ScaleViewportExt(F().I32(8, "scale"), F().I32(12, "scale"), F().I32(16, "scale"),
                                 F().I32(20, "scale"));
        break;
    case erScaleWindowExt:
        FCanvas.ScaleWindowExt(F().I32(8, "scale"), F().I32(12, "scale"), F().I32(16, "scale"),
                               F().I32(20, "scale"));
        break;
    case erSaveDc:
        FCanvas.Save();
        break;
    case erRestoreDc:
        FCanvas.Restore(F().I32(8, "saved state"));
        break;
    case erSetWorldTransform:
        FCanvas.SetWorldTransform(Xform(8));
        break;
    case erModifyWorldTransform:
        FCanvas.ModifyWorldTransform(Xform(8), F().I32(32, "transform mode"));
        break;
    case erSelectObject:
        SelectObject(F().U32(8, "object index"));
        break;
    case erDeleteObject: {
        const std::uint32_t Index = F().U32(8, "object index");
        // An index outside the table is ignored here, while SelectObject raises for it.
        if (Index < FObjects.size())
            FObjects[Index].reset();
        break;
    }
    case erCreatePen: {
        TGdiObject& Object = NewObject();
        Object.Kind = hkPen;
        // Only the low four bits of the style are kept as the pen style; the width is the x of the
        // width point at 16 and the colour is at 24.
        Object.Pen.Style = static_cast<int>(F().U32(12, "pen") & 0xF);
        Object.Pen.Width = F().I32(16, "pen");
        Object.Pen.Color = GdiColor(F().U32(24, "pen"));
        break;
    }
    case erExtCreatePen: {
        TGdiObject& Object = NewObject();
        Object.Kind = hkPen;
        const std::uint32_t Style = F().U32(28, "pen");
        // The same style word packs the pen style in bits 0 to 3, the end cap in bits 8 to 11 and
        // the join in bits 12 to 15.
        Object.Pen.Style = static_cast<int>(Style & 0xF);
        // Cosmetic pens are one pixel wide whatever their width says.
        Object.Pen.Width = Style & 0x10000 ? F().U32(32, "pen") : 0;
        Object.Pen.Color = GdiColor(F().U32(40, "pen"));
        static const Qt::PenCapStyle Caps[] = {Qt::RoundCap, Qt::SquareCap, Qt::FlatCap};
        static const Qt::PenJoinStyle Joins[] = {Qt::RoundJoin, Qt::BevelJoin, Qt::MiterJoin};
        // Cap and join values above 2 are clamped to the last entry of each table rather than read
        // past it.
        Object.Pen.Cap = Caps[std::min<std::uint32_t>(Style >> 8 & 0xF, 2)];
        Object.Pen.Join = Joins[std::min<std::uint32_t>(Style >> 12 & 0xF, 2)];
        // A pen whose brush style at 36 equals the null brush style draws nothing.
        if (F().U32(36, "pen") == gbNull)
            Object.Pen.Style = gpNull;
        break;
    }
    case erCreateBrushIndirect: {
        TGdiObject& Object = NewObject();
        Object.Kind = hkBrush;
        Object.Brush.Style = static_cast<int>(F().U32(12, "brush"));
        Object.Brush.Color = GdiColor(F().U32(16, "brush"));
        Object.Brush.Hatch = static_cast<int>(F().U32(20, "brush"));
        break;
    }
    case erCreateMonoBrush:
    case erCreateDibPatternBrushPt: {
        TGdiObject& Object = NewObject();
        Object.Kind = hkBrush;
        Object.Brush.Style = gbPattern;
        Object.Brush.Pattern =
            RecordDib(F().U32(16, "brush"), F().U32(20, "brush"), F().U32(24, "brush"), F().U32(28, "brush"));
        break;
    }
    case erExtCreateFontIndirectW: {
        TGdiObject& Object = NewObject();
        Object.Kind = hkFont;
        TGdiFont& Font = Object.Font;
        Font.Height = F().I32(12, "font");
        Font.Escapement = F().I32(20, "font");
        Font.Weight = F().I32(28, "font");
        Font.Italic = F().U8(32, "font") != 0;
        Font.Underline = F().U8(33, "font") != 0;
        Font.StrikeOut = F().U8(34, "font") != 0;
        std::vector<char16_t> Face;
        // The face is at most 32 UTF-16 units from offset 40; it ends at the first zero or at the
        // record's end, whichever comes first.
        for (std::size_t I = 0; I < 32 && F().Has(40 + 2 * I, 2); ++I) {
            const char16_t C = F().U16(40 + 2 * I, "font");
            if (C == 0)
                break;
            Face.push_back(C);
        }
        Font.Face = QString::fromUtf16(Face.data(), static_cast<qsizetype>(Face.size()));
        break;
    }
    case erCreatePalette:
        // A palette still takes its handle slot, so later records that select or delete that index
        // find it; selecting it changes nothing.
        NewObject();
        break;
    case erEllipse:
        FCanvas.Ellipse(Box(8));
        break;
    case erRectangle:
        FCanvas.Rectangle(Box(8));
        break;
    case erRoundRect:
        FCanvas.RoundRect(Box(8), Extent(24));
        break;
    case erArc:
    case erChord:
    case erPie:
        FCanvas.Arc(Box(8), Point(24), Point(32),
                    Type == erArc     ? TMetafileCanvas::akArc
                    : Type == erChord ? TMetafileCanvas::akChord
                                      : TMetafileCanvas::akPie);
        break;
    case erArcTo:
        FCanvas.ArcTo(Box(8), Point(24), Point(32));
        break;
    case erLineTo:
        FCanvas.LineTo(Point(8));
        break;
    case erSetArcDirection:
        FCanvas.SetArcDirection(F().I32(8, "arc direction"));
        break;
    case erSetMiterLimit:
        FCanvas.SetMiterLimit(F().U32(8, "miter limit"));
        break;
    case erBeginPath:
        FCanvas.BeginPath();
        break;
    case erEndPath:
        FCanvas.EndPath();
        break;
    case erCloseFigure:
        FCanvas.CloseFigure();
        break;
    case erFillPath:
        FCanvas.FillPath();
        break;
    case erStrokeAndFillPath:
        FCanvas.StrokeAndFillPath();
        break;
    case erStrokePath:
        FCanvas.StrokePath();
        break;
    case erSelectClipPath:
        FCanvas.SelectClipPath(F().I32(8, "clip mode"));
        break;
    case erAbortPath:
        FCanvas.AbortPath();
        break;
    case erExtSelectClipRgn: {
        const std::uint32_t Size = F().U32(8, "region");
        const int Mode = F().I32(12, "clip mode");
        // A region size of 0 passes an empty path, so the clip mode alone decides the result.
        FCanvas.SelectClipRegion(Size == 0 ? QPainterPath() : Region(16, Size), Mode);
        break;
    }
    case erFillRgn:
    case erPaintRgn: {
        // FillRgn names a brush of its own; PaintRgn uses the one selected.
        const std::size_t RegionAt = Type == erFillRgn ? 32 : 28;
        // Both records keep the region size at 24; FillRgn's brush handle at 28 moves its region
        // to 32.
        const QPainterPath Path = Region(RegionAt, F().U32(24, "region"));
        if (Type == erPaintRgn) {
            FCanvas.FillRegion(Path, FCanvas.Brush());
            break;
        }
        // The brush is looked up like a selection, stock objects included, but it is not selected.
        const TGdiObject& Object = Selectable(F().U32(28, "brush"));
        if (Object.Kind != hkBrush)
            Fail(FSource, "region filled with an object that is no brush");
        FCanvas.FillRegion(Path, Object.Brush);
        break;
    }
    case erBitBlt:
    case erStretchBlt:
    case erSetDiBitsToDevice:
    case erStretchDiBits:
    case erAlphaBlend:
    case erTransparentBlt:
        Blit(Type);
        break;
    case erExtTextOutA:
    case erExtTextOutW:
        TextOut(Type == erExtTextOutW);
        break;
    default:
        // Comments, palettes, colour management, printer records and the like draw nothing here.
        break;
    }
}

std::string TEmfPlayer::Play(const QRectF& Target)
{
    const TFields Header(FData, FSource);
    // The header bounds are inclusive device units, hence the + 1: bounds 0, 0, 99, 49 span 100 by
    // 50.
    const QRectF Bounds(QPointF(Header.I32(8, "EMF header"), Header.I32(12, "EMF header")),
                        QPointF(Header.I32(16, "EMF header") + 1.0, Header.I32(20, "EMF header") + 1.0));
    if (Bounds.width() <= 0 || Bounds.height() <= 0 || Target.isEmpty())
        return "";
    // The handle count is the 16-bit field at 56; the table has at least one slot even when it is
    // 0.
    FObjects.resize(std::max<std::size_t>(1, Header.U16(56, "EMF header")));
    const double DeviceWidth = Header.I32(72, "EMF header");
    const double DeviceHeight = Header.I32(76, "EMF header");
    const double MmWidth = Header.I32(80, "EMF header");
    const double MmHeight = Header.I32(84, "EMF header");
    // Device size in pixels over size in millimetres gives pixels per millimetre, for example 1920
    // pixels over 508 mm is about 3.78; it is set only when all four values are positive.
    if (DeviceWidth > 0 && DeviceHeight > 0 && MmWidth > 0 && MmHeight > 0)
        FCanvas.SetDevicePixelsPerMm(DeviceWidth / MmWidth, DeviceHeight / MmHeight);
    // Maps the bounds onto Target: 100 by 50 bounds drawn into 200 by 100 give a scale of 2 each
    // way, and the offsets put the bounds' top-left corner on Target's top-left corner.
    const double X = Target.width() / Bounds.width();
    const double Y = Target.height() / Bounds.height();
    FCanvas.SetDeviceToTarget(
        QTransform(X, 0, 0, Y, Target.left() - Bounds.left() * X, Target.top() - Bounds.top() * Y));

    std::string Problem;
    std::size_t Pos = 0;
    try {
        // Index counts every record from the header on and only names a record in a problem
        // message.
        for (std::uint64_t Index = 0; Header.Has(Pos, 8); ++Index) {
            const std::uint32_t Type = Header.U32(Pos, "EMF record");
            const std::uint32_t Size = Header.U32(Pos + 4, "EMF record");
            // A record shorter than 8 bytes or running past the data ends play, since the next
            // record's position could not be trusted.
            if (Type == erEof || Size < 8 || !Header.Has(Pos, Size))
                break;
            // Every record from the header on is counted.
            FCanvas.CountRecord();
            // The header was read above, so it is counted but not played.
            if (Type != erHeader) {
                FRecordBytes = FData.subspan(Pos, Size);
                const TFields Fields(FRecordBytes, FSource);
                // Fields lives only in this block; FRecord is set back to null after Record so
                // nothing reads a dead record.
                FRecord = &Fields;
                try {
                    Record(Type);
                } catch (const Exception& Error) {
                    // A failing record is skipped and play goes on with the next one; only the
                    // first failure is reported.
                    if (Problem.empty())
                        Problem = SkippedRecord(FSource, Index, Type, Pos, Error);
                }
                FRecord = nullptr;
            }
            Pos += Size;
        }
    } catch (const TPlayStopped& Stopped) {
        // A stop ends the whole play, and its message replaces any earlier problem.
        return Stopped.what();
    }
    return Problem;
}

} // namespace

std::string PlayEmf(TByteSpan Data, QPainter& Painter, const QRectF& Target, const std::string& Source)
{
    // Kept spans the whole play, so whatever it keeps of the painter's state holds until the
    // player is done with the painter.
    const TPainterStateKept Kept(Painter);
    return TEmfPlayer(Data, Painter, Source).Play(Target);
}
