// Plays the records of a Windows metafile (WMF) onto a canvas. A WMF's parameters are 16-bit words,
// most of them stored last first (y before x, bottom-right before top-left); objects take the lowest
// free place of a table whose size the header states.

#include "MetafileCanvas.hpp"

#include "BmpHeader.hpp"
#include "ByteFields.hpp"

#include <optional>
#include <vector>

namespace {

enum TWmfRecord : std::uint16_t
{
    wrEof = 0x0000,
    wrSaveDc = 0x001E,
    wrCreatePalette = 0x00F7,
    wrSetBkMode = 0x0102,
    wrSetMapMode = 0x0103,
    wrSetRop2 = 0x0104,
    wrSetPolyFillMode = 0x0106,
    wrRestoreDc = 0x0127,
    wrSetTextAlign = 0x012E,
    wrSelectObject = 0x012D,
    wrDibCreatePatternBrush = 0x0142,
    wrDeleteObject = 0x01F0,
    wrCreatePatternBrush = 0x01F9,
    wrSetBkColor = 0x0201,
    wrSetTextColor = 0x0209,
    wrSetWindowOrg = 0x020B,
    wrSetWindowExt = 0x020C,
    wrSetViewportOrg = 0x020D,
    wrSetViewportExt = 0x020E,
    wrOffsetWindowOrg = 0x020F,
    wrOffsetViewportOrg = 0x0211,
    wrLineTo = 0x0213,
    wrMoveTo = 0x0214,
    wrOffsetClipRgn = 0x0220,
    wrCreatePenIndirect = 0x02FA,
    wrCreateFontIndirect = 0x02FB,
    wrCreateBrushIndirect = 0x02FC,
    wrPolygon = 0x0324,
    wrPolyline = 0x0325,
    wrScaleWindowExt = 0x0410,
    wrScaleViewportExt = 0x0412,
    wrExcludeClipRect = 0x0415,
    wrIntersectClipRect = 0x0416,
    wrEllipse = 0x0418,
    wrRectangle = 0x041B,
    wrSetPixel = 0x041F,
    wrTextOut = 0x0521,
    wrPolyPolygon = 0x0538,
    wrRoundRect = 0x061C,
    wrPatBlt = 0x061D,
    wrCreateRegion = 0x06FF,
    wrArc = 0x0817,
    wrPie = 0x081A,
    wrChord = 0x0830,
    wrDibBitBlt = 0x0940,
    wrExtTextOut = 0x0A32,
    wrDibStretchBlt = 0x0B41,
    wrSetDibToDev = 0x0D33,
    wrStretchDib = 0x0F43,
};

class TWmfPlayer
{
public:
    // Source is kept by reference, so the string passed in must outlive the player; the canvas
    // draws through Painter.
    TWmfPlayer(TByteSpan Data, QPainter& Painter, const std::string& Source)
        : FData(Data), FSource(Source), FCanvas(Painter, Source)
    {
    }

    // Sets up the picture's frame, then plays each record in turn. Returns an empty string when
    // all records play, the first skipped record's message otherwise, or the message of a
    // TPlayStopped that ended the play.
    std::string Play(const QRectF& Target);

private:
    // Sends one record, already selected through FRecord and FRecordBytes, to the matching canvas
    // call. Its parameters are read by index through Word, DWord and the helpers below.
    void Record(std::uint16_t Function);
    // Parameter word Index (0 the first after the function).
    std::int16_t Word(std::size_t Index) const { return F().I16(6 + 2 * Index, "record"); }
    // Reads parameter words Index and Index + 1 as one 32-bit value, as used for colours and
    // raster operations.
    std::uint32_t DWord(std::size_t Index) const { return F().U32(6 + 2 * Index, "record"); }
    // A point stored y first at Index, and a rectangle stored bottom, right, top, left.
    QPointF Point(std::size_t Index) const { return QPointF(Word(Index + 1), Word(Index)); }
    QRectF Box(std::size_t Index) const
    {
        // For Box(0) the words are bottom, right, top, left, so the left is Word(3) and the top is
        // Word(2) for the first corner.
        return QRectF(QPointF(Word(Index + 3), Word(Index + 2)), QPointF(Word(Index + 1), Word(Index)));
    }
    // The width is the later word and the height the earlier, matching the y-first order of Point.
    QSizeF Extent(std::size_t Index) const { return QSizeF(Word(Index + 1), Word(Index)); }
    // Count points stored x first from parameter word Index.
    QPolygonF Points(std::size_t Index, std::size_t Count);
    // Puts a fresh object in the lowest empty slot of FObjects, reusing slots that DeleteObject
    // emptied. Fails when every slot is taken.
    TGdiObject& NewObject();
    void TextOut(bool Extended);
    void Blit(std::uint16_t Function);

    // Valid only while Play has a record selected; FRecord is null between records.
    const TFields& F() const { return *FRecord; }

    // The whole file, header included; FRecordBytes is the current record's part of it.
    TByteSpan FData;
    const std::string& FSource;
    TMetafileCanvas FCanvas;
    // One slot per handle, sized once from the header. An empty slot is a free handle, and
    // placeholder objects keep later handle numbers aligned.
    std::vector<std::optional<TGdiObject>> FObjects;
    const TFields* FRecord = nullptr;
    TByteSpan FRecordBytes;
};

QPolygonF TWmfPlayer::Points(std::size_t Index, std::size_t Count)
{
    // Both limits are in bytes. For example, 3 points at Index 1 need 12 bytes from byte 8, and
    // any count above a quarter of the record's size is rejected outright.
    if (Count > F().Size() / 4 || !F().Has(6 + 2 * Index, Count * 4))
        Fail(FSource, "more points than the record holds");
    FCanvas.SpendPoints(static_cast<std::int64_t>(Count));
    QPolygonF Result;
    Result.reserve(static_cast<qsizetype>(Count));
    for (std::size_t I = 0; I < Count; ++I)
        Result.append(QPointF(Word(Index + 2 * I), Word(Index + 2 * I + 1)));
    return Result;
}

TGdiObject& TWmfPlayer::NewObject()
{
    // Scans from slot 0, so the object takes the lowest free handle.
    for (std::optional<TGdiObject>& Slot : FObjects)
        if (!Slot) {
            Slot = TGdiObject();
            return *Slot;
        }
    // Fail must not return here, since nothing follows to return an object.
    Fail(FSource, "more objects than the header's table holds (" + Num(FObjects.size()) + ")");
}

// Reads one of two layouts: TextOut, with the length first and the position after the string, and
// ExtTextOut, with the position first and an optional rectangle and advances.
void TWmfPlayer::TextOut(bool Extended)
{
    QPointF At;
    std::size_t Length = 0;
    std::size_t StringAt = 0;
    int Options = 0;
    QRectF Rect;
    if (Extended) {
        // ExtTextOut's layout is y and x in words 0 to 1, the length in word 2, options in word 3,
        // an optional rectangle in words 4 to 7, then the string at byte 14, or at byte 22 when
        // the rectangle is present.
        At = Point(0);
        Length = static_cast<std::uint16_t>(Word(2));
        Options = static_cast<std::uint16_t>(Word(3));
        StringAt = 6 + 8;
        if (Options & (EtoOpaque | EtoClipped)) {
            // This rectangle is stored x first (left, top, right, bottom), unlike the records read
            // by Box.
            Rect = QRectF(QPointF(Word(4), Word(5)), QPointF(Word(6), Word(7)));
            StringAt += 8;
        }
    } else {
        Length = static_cast<std::uint16_t>(Word(0));
        StringAt = 6 + 2;
        // The string is padded to an even length before the position. For example, Length 5 starts
        // at byte 8 and After = (8 + 5 + 1) / 2 * 2 = 14, so y is at byte 14 and x at byte 16.
        const std::size_t After = (StringAt + Length + 1) / 2 * 2;
        At = QPointF(F().I16(After + 2, "text"), F().I16(After, "text"));
    }
    // One byte per character, read as Latin-1.
    const QString Text = QString::fromLatin1(
        reinterpret_cast<const char*>(F().Need(StringAt, Length, "text")), static_cast<qsizetype>(Length));
    std::vector<double> Advances;
    const std::size_t AdvancesAt = (StringAt + Length + 1) / 2 * 2;
    // Advances are used only when the record holds all Length of them; otherwise the vector stays
    // empty.
    if (Extended && F().Has(AdvancesAt, Length * 2))
        for (std::size_t I = 0; I < Length; ++I)
            Advances.push_back(F().I16(AdvancesAt + 2 * I, "advances"));
    FCanvas.TextOut(At, Text, Advances, Options, Rect);
}

void TWmfPlayer::Blit(std::uint16_t Function)
{
    // The record's size in 16-bit words, counting its 3-word size and function.
    const std::uint32_t Words = F().U32(0, "record");
    // The forms without a bitmap are one word longer than their fixed part and fill from the brush.
    const bool NoBitmap = Words == std::uint32_t(Function >> 8) + 3u;
    std::size_t DibAt = 0;
    QRectF Dest;
    QRectF Source;
    std::uint32_t Rop = RopSrcCopy;
    bool FromBottom = false;
    switch (Function) {
    // Rop is in words 0 to 1; source x, y, width and height are in words 6 to 3, and dest in words
    // 10 to 7. The bitmap follows 11 parameter words.
    case wrStretchDib:
        Rop = DWord(0);
        Source = QRectF(Word(6), Word(5), Word(4), Word(3));
        Dest = QRectF(Word(10), Word(9), Word(8), Word(7));
        DibAt = 6 + 22;
        FromBottom = true;
        break;
    case wrSetDibToDev:
        // Only the source's position (words 4 and 3) is its own; it takes the destination's width
        // and height from words 6 and 5.
        Source = QRectF(Word(4), Word(3), Word(6), Word(5));
        Dest = QRectF(Word(8), Word(7), Word(6), Word(5));
        DibAt = 6 + 18;
        FromBottom = true;
        break;
    case wrDibStretchBlt:
        Rop = DWord(0);
        if (NoBitmap) {
            Dest = QRectF(Word(10), Word(9), Word(8), Word(7));
            break;
        }
        Source = QRectF(Word(5), Word(4), Word(3), Word(2));
        Dest = QRectF(Word(9), Word(8), Word(7), Word(6));
        DibAt = 6 + 20;
        break;
    case wrDibBitBlt:
        Rop = DWord(0);
        if (NoBitmap) {
            Dest = QRectF(Word(8), Word(7), Word(6), Word(5));
            break;
        }
        Dest = QRectF(Word(7), Word(6), Word(5), Word(4));
        // As with SetDibToDev, the source takes the destination's width and height from words 5
        // and 4.
        Source = QRectF(Word(3), Word(2), Word(5), Word(4));
        DibAt = 6 + 16;
        break;
    default:
        return;
    }
    // DibAt stays 0 only in the bitmapless branches, which fill Dest from the brush.
    if (DibAt == 0) {
        FCanvas.PatBlt(Dest, Rop);
        return;
    }
    const QImage Image = FCanvas.Dib(FRecordBytes, DibAt, NoOffset);
    // These forms count the source's y from the bitmap's bottom. For example, a 100-row image with
    // top 10 and height 20 moves to top 70.
    if (FromBottom)
        Source.moveTop(Image.height() - Source.top() - Source.height());
    FCanvas.DrawImage(Dest, Image, Source, Rop);
}

void TWmfPlayer::Record(std::uint16_t Function)
{
    switch (Function) {
    case wrSaveDc:
        FCanvas.Save();
        break;
    case wrRestoreDc:
        // The word is read signed and passed as it is, negative values included.
        FCanvas.Restore(Word(0));
        break;
    case wrSetBkMode:
        FCanvas.SetBkMode(Word(0));
        break;
    case wrSetMapMode:
        FCanvas.SetMapMode(Word(0));
        break;
    case wrSetRop2:
        FCanvas.SetRop2(Word(0));
        break;
    case wrSetPolyFillMode:
        FCanvas.SetPolyFillMode(Word(0));
        break;
    case wrSetTextAlign:
        FCanvas.SetTextAlign(static_cast<std::uint16_t>(Word(0)));
        break;
    case wrSetBkColor:
        FCanvas.SetBkColor(GdiColor(DWord(0)));
        break;
    case wrSetTextColor:
        FCanvas.SetTextColor(GdiColor(DWord(0)));
        break;
    case wrSetWindowOrg:
        FCanvas.SetWindowOrg(Point(0));
        break;
    case wrSetWindowExt:
        FCanvas.SetWindowExt(Extent(0));
        break;
    case wrOffsetWindowOrg:
        FCanvas.OffsetWindowOrg(Point(0));
        break;
    case wrScaleWindowExt:
        // The four words are passed from the last stored to the first.
        FCanvas.ScaleWindowExt(Word(3), Word(2), Word(1), Word(0));
        break;
    case wrSetViewportOrg:
    case wrSetViewportExt:
    case wrOffsetViewportOrg:
    // Nothing is recorded, so these records change nothing in the mapping that Play sets up.
    case wrScaleViewportExt:
        // The viewport is the player's: the picture is mapped onto its target whatever the records
        // say of the device they were made for.
        break;
    case wrSelectObject: {
        const auto Index = static_cast<std::uint16_t>(Word(0));
        // Fails both for a handle past the table and for a free slot.
        if (Index >= FObjects.size() || !FObjects[Index])
            Fail(FSource, "selected object " + Num(Index) + " does not exist");
        const TGdiObject& Object = *FObjects[Index];
        // Placeholder objects, such as palettes and regions, have none of these kinds and select
        // nothing.
        if (Object.Kind == hkPen)
            FCanvas.SelectPen(Object.Pen);
        else if (Object.Kind == hkBrush)
            FCanvas.SelectBrush(Object.Brush);
        else if (Object.Kind == hkFont)
            FCanvas.SelectFont(Object.Font);
        break;
    }
    case wrDeleteObject: {
        const auto Index = static_cast<std::uint16_t>(Word(0));
        // A handle past the table is ignored, and deleting a free slot leaves it free.
        if (Index < FObjects.size())
            FObjects[Index].reset();
        break;
    }
    case wrCreatePenIndirect: {
        TGdiObject& Object = NewObject();
        Object.Kind = hkPen;
        const auto Style = static_cast<std::uint16_t>(Word(0));
        // The low four bits give the line style, bits 8 to 11 the cap and bits 12 to 15 the join.
        // For example, 0x0100 gives SquareCap, and any index above 2 falls to the last entry.
        Object.Pen.Style = Style & 0xF;
        Object.Pen.Width = Word(1);
        Object.Pen.Color = GdiColor(DWord(3));
        static const Qt::PenCapStyle Caps[] = {Qt::RoundCap, Qt::SquareCap, Qt::FlatCap};
        static const Qt::PenJoinStyle Joins[] = {Qt::RoundJoin, Qt::BevelJoin, Qt::MiterJoin};
        Object.Pen.Cap = Caps[std::min(Style >> 8 & 0xF, 2)];
        Object.Pen.Join = Joins[std::min(Style >> 12 & 0xF, 2)];
        break;
    }
    case wrCreateBrushIndirect: {
        TGdiObject& Object = NewObject();
        Object.Kind = hkBrush;
        Object.Brush.Style = static_cast<std::uint16_t>(Word(0));
        // The colour is in words 1 to 2 and the hatch in word 3.
        Object.Brush.Color = GdiColor(DWord(1));
        Object.Brush.Hatch = static_cast<std::uint16_t>(Word(3));
        break;
    }
    case wrCreateFontIndirect: {
        TGdiObject& Object = NewObject();
        Object.Kind = hkFont;
        TGdiFont& Font = Object.Font;
        // Height is word 0, escapement word 2 and weight word 4. Italic, underline and strike-out
        // are bytes 16 to 18, just past the five words from byte 6.
        Font.Height = Word(0);
        Font.Escapement = Word(2);
        Font.Weight = Word(4);
        Font.Italic = F().U8(16, "font") != 0;
        Font.Underline = F().U8(17, "font") != 0;
        Font.StrikeOut = F().U8(18, "font") != 0;
        std::string Face;
        // Reads at most 32 face bytes from byte 24, stopping at a zero byte or the record's end.
        for (std::size_t I = 24; I < 24 + 32 && F().Has(I, 1) && F().U8(I, "font") != 0; ++I)
            Face += static_cast<char>(F().U8(I, "font"));
        Font.Face = QString::fromLatin1(Face);
        break;
    }
    case wrDibCreatePatternBrush: {
        // Take the handle first: a bitmap that does not decode still holds its place in the table.
        TGdiObject& Object = NewObject();
        Object.Kind = hkBrush;
        Object.Brush.Style = gbPattern;
        Object.Brush.Color = Qt::black;
        // The bitmap follows the record's first two parameter words.
        Object.Brush.Pattern = FCanvas.Dib(FRecordBytes, 6 + 4, NoOffset);
        break;
    }
    case wrCreatePatternBrush:
    case wrCreatePalette:
    case wrCreateRegion:
        // Only takes a handle, so the numbers of later objects still match those the records use.
        NewObject();
        break;
    case wrMoveTo:
        FCanvas.MoveTo(Point(0));
        break;
    case wrLineTo:
        FCanvas.LineTo(Point(0));
        break;
    case wrPolygon:
        FCanvas.Polygon(Points(1, static_cast<std::uint16_t>(Word(0))));
        break;
    case wrPolyline:
        FCanvas.Polyline(Points(1, static_cast<std::uint16_t>(Word(0))));
        break;
    case wrPolyPolygon: {
        const auto Count = static_cast<std::uint16_t>(Word(0));
        // Word 0 is the polygon count, words 1 to Count the point counts, then the points. For
        // example, counts 3 and 4 put the first polygon at word 3 and the second at word 9.
        std::size_t Index = 1 + Count;
        std::vector<QPolygonF> Polygons;
        for (std::size_t I = 0; I < Count; ++I) {
            const auto Points16 = static_cast<std::uint16_t>(Word(1 + I));
            Polygons.push_back(Points(Index, Points16));
            Index += 2 * std::size_t(Points16);
        }
        FCanvas.PolyPolygon(Polygons);
        break;
    }
    case wrRectangle:
        FCanvas.Rectangle(Box(0));
        break;
    case wrEllipse:
        FCanvas.Ellipse(Box(0));
        break;
    case wrRoundRect:
        // The corner's width is word 1 and its height word 0; the box starts at word 2.
        FCanvas.RoundRect(Box(2), QSizeF(Word(1), Word(0)));
        break;
    case wrArc:
    case wrPie:
    case wrChord:
        // The box is in words 4 to 7, and the points are passed in the order Point(2) (words 2 to
        // 3) then Point(0) (words 0 to 1).
        FCanvas.Arc(Box(4), Point(2), Point(0),
                    Function == wrArc   ? TMetafileCanvas::akArc
                    : Function == wrPie ? TMetafileCanvas::akPie
                                        : TMetafileCanvas::akChord);
        break;
    case wrSetPixel:
        // The colour is in words 0 to 1 and the point in words 2 to 3.
        FCanvas.SetPixel(Point(2), GdiColor(DWord(0)));
        break;
    case wrTextOut:
        TextOut(false);
        break;
    case wrExtTextOut:
        TextOut(true);
        break;
    case wrIntersectClipRect:
        FCanvas.IntersectClipRect(Box(0));
        break;
    case wrExcludeClipRect:
        FCanvas.ExcludeClipRect(Box(0));
        break;
    case wrOffsetClipRgn:
        FCanvas.OffsetClip(Point(0));
        break;
    case wrPatBlt:
        // Rop is in words 0 to 1, then the rectangle's x, y, width and height in words 5, 4, 3 and
        // 2.
        FCanvas.PatBlt(QRectF(Word(5), Word(4), Word(3), Word(2)), DWord(0));
        break;
    case wrStretchDib:
    case wrSetDibToDev:
    case wrDibStretchBlt:
    case wrDibBitBlt:
        Blit(Function);
        break;
    default:
        // Palettes, regions, escapes and the like draw nothing here.
        break;
    }
}

std::string TWmfPlayer::Play(const QRectF& Target)
{
    const TFields Header(FData, FSource);
    constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
    // A placeable file starts with the 32-bit key, and its 22-byte header comes before the
    // standard one.
    const bool Placeable = Header.Has(0, 4) && Header.U32(0, "header") == PlaceableKey;
    const std::size_t Start = Placeable ? 22 : 0;
    // The object table's size is the 16-bit field at byte 10 of the standard header.
    FObjects.resize(Header.U16(Start + 10, "WMF header"));
    // Records begin after the standard header's 18 bytes.
    const std::size_t First = Start + 18;

    // The picture's frame: the placeable header's box, else the window the records set first.
    std::optional<QPointF> Org;
    std::optional<QSizeF> Ext;
    if (Placeable) {
        // The placeable box is stored x first: left, top, right, bottom in bytes 6 to 13.
        const QPointF TopLeft(Header.I16(6, "placeable header"), Header.I16(8, "placeable header"));
        const QPointF BottomRight(Header.I16(10, "placeable header"), Header.I16(12, "placeable header"));
        Org = TopLeft;
        Ext = QSizeF(BottomRight.x() - TopLeft.x(), BottomRight.y() - TopLeft.y());
    } else {
        // Looks ahead only for the first SetWindowOrg and SetWindowExt. It stops at the end
        // record, at a record shorter than its own 3 words (which could not move Pos forward), or
        // once both are found.
        for (std::size_t Pos = First; Header.Has(Pos, 10) && (!Org || !Ext);) {
            const std::uint32_t Words = Header.U32(Pos, "WMF record");
            const std::uint16_t Function = Header.U16(Pos + 4, "WMF record");
            if (Function == wrEof || Words < 3)
                break;
            if (Function == wrSetWindowOrg && !Org)
                Org = QPointF(Header.I16(Pos + 8, "WMF record"), Header.I16(Pos + 6, "WMF record"));
            if (Function == wrSetWindowExt && !Ext)
                Ext = QSizeF(Header.I16(Pos + 8, "WMF record"), Header.I16(Pos + 6, "WMF record"));
            Pos += std::size_t(Words) * 2;
        }
    }
    // With no extent, a zero width or height, or an empty target, nothing is drawn and the empty
    // string of a full play is returned.
    if (!Ext || Ext->width() == 0 || Ext->height() == 0 || Target.isEmpty())
        return "";
    // The target is set before the window, and anisotropic mapping lets x and y scale apart. A
    // missing origin falls back to (0, 0).
    FCanvas.SetWmfTarget(Target);
    FCanvas.SetMapMode(mmAnisotropic);
    FCanvas.SetWindowOrg(Org.value_or(QPointF()));
    FCanvas.SetWindowExt(*Ext);

    std::string Problem;
    try {
        std::size_t Pos = First;
        // Index numbers the records only for the message of a skipped one.
        for (std::uint64_t Index = 0; Header.Has(Pos, 6); ++Index) {
            const std::uint32_t Words = Header.U32(Pos, "WMF record");
            const std::uint16_t Function = Header.U16(Pos + 4, "WMF record");
            const std::size_t Size = std::size_t(Words) * 2;
            // A record that runs past the data, or claims fewer than 3 words, ends the play
            // silently, like the end record.
            if (Function == wrEof || Words < 3 || !Header.Has(Pos, Size))
                break;
            FCanvas.CountRecord();
            // Kept for Dib, which decodes bitmaps from the raw record at a byte offset.
            FRecordBytes = FData.subspan(Pos, Size);
            const TFields Fields(FRecordBytes, FSource);
            // FRecord points at this loop's local Fields and is cleared below, after Record, so
            // F() is never used once Fields has gone.
            FRecord = &Fields;
            try {
                Record(Function);
            } catch (const Exception& Error) {
                // Keeps only the first failure; later failing records are skipped without a
                // message, and the play goes on.
                if (Problem.empty())
                    Problem = SkippedRecord(FSource, Index, Function, Pos, Error);
            }
            FRecord = nullptr;
            Pos += Size;
        }
    } catch (const TPlayStopped& Stopped) {
        // A stop ends the whole play, and its message replaces any earlier one.
        return Stopped.what();
    }
    return Problem;
}

} // namespace

std::string PlayWmf(TByteSpan Data, QPainter& Painter, const QRectF& Target, const std::string& Source)
{
    // Kept lives for the whole call, around both the player's construction and its play.
    const TPainterStateKept Kept(Painter);
    return TWmfPlayer(Data, Painter, Source).Play(Target);
}
