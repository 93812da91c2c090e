/*
 * Replays metafile drawing state onto a QPainter. Records set a GDI-style mapping (mapping mode,
 * window and viewport origins and extents, world transform), saved states, paths and the clip, and
 * the canvas combines them into one cached QTransform from logical units to painter coordinates.
 * Every setter marks that transform dirty, and Transform rebuilds it when next asked. Budgets on
 * records, points, painted pixels and decoded bitmap pixels stop the play by throwing
 * TPlayStopped, while bad values raise through Fail and SkippedRecord words the report.
 */
#include "MetafileCanvas.hpp"

#include "BmpHeader.hpp"
#include "BmpRows.hpp"
#include "ByteFields.hpp"
#include "GraphicData.hpp"

#include <QFontMetricsF>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <numbers>

QColor GdiColor(std::uint32_t ColorRef)
{
    // COLORREF keeps red in the low byte: 0x00302010 gives red 0x10, green 0x20 and blue 0x30, and
    // the top byte is ignored.
    return QColor(ColorRef & 0xFF, ColorRef >> 8 & 0xFF, ColorRef >> 16 & 0xFF);
}

namespace {

// Logical units of the fixed mapping modes in millimetres.
double MillimetresPerUnit(int Mode)
{
    // A twip is 1/1440 inch, so 25.4/1440, about 0.0176 mm. Every other mode gives 0, which
    // PageTransform reads as "not a fixed mode".
    switch (Mode) {
    case mmLoMetric:
        return 0.1;
    case mmHiMetric:
        return 0.01;
    case mmLoEnglish:
        return 0.254;
    case mmHiEnglish:
        return 0.0254;
    case mmTwips:
        return 25.4 / 1440;
    default:
        return 0;
    }
}

// A ratio of extents, an extent of 0 counting as 1 (Windows refuses to set it).
double Ratio(double Viewport, double Window)
{
    return Viewport / (Window != 0 ? Window : 1);
}

} // namespace

std::string SkippedRecord(const std::string& Source, std::uint64_t Index, std::uint32_t Type,
                          std::size_t Offset, const Exception& Error)
{
    std::string Reason = Error.Message();
    // Messages raised through Fail already begin with "Source: "; that prefix is cut so the report
    // names the source only once.
    if (Reason.starts_with(Source + ": "))
        Reason.erase(0, Source.size() + 2);
    return Source + ": record " + Num(Index) + " (type " + Hex(Type) + ", at offset " + Num(Offset) +
           ") skipped: " + Reason;
}

TMetafileCanvas::TMetafileCanvas(QPainter& Painter, const std::string& Source)
    : FPainter(Painter), FSource(Source), FBase(Painter.transform())
{
    const QPaintDevice* Device = Painter.device();
    const QRectF Whole(0, 0, Device != nullptr ? Device->width() : 0,
                       Device != nullptr ? Device->height() : 0);
    // The device's whole area, mapped back through the painter's starting transform, is the
    // paintable area in painter coordinates; the budgets and the clip use it. A painter with no
    // device gives an empty rect.
    FDeviceRect = FBase.inverted().mapRect(Whole);
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// The mapping

void TMetafileCanvas::SetDevicePixelsPerMm(double X, double Y)
{
    FPixelsPerMmX = X;
    FPixelsPerMmY = Y;
    // These scales are used only by the fixed millimetre modes in PageTransform.
    FTransformDirty = true;
}

void TMetafileCanvas::SetWmfTarget(const QRectF& Target)
{
    // From here on, PageTransform maps the window extent onto Target and ignores the viewport and
    // the fixed-mode scales.
    FWmf = true;
    FWmfTarget = Target;
    FTransformDirty = true;
}

void TMetafileCanvas::SetMapMode(int Mode)
{
    // A mode outside mmText..mmAnisotropic fails and leaves the state unchanged.
    if (Mode < mmText || Mode > mmAnisotropic)
        Fail(FSource, "unknown mapping mode " + Num(static_cast<std::uint32_t>(Mode)));
    FState.MapMode = Mode;
    FTransformDirty = true;
}

void TMetafileCanvas::SetWindowOrg(QPointF Org)
{
    FState.WindowOrg = Org;
    FTransformDirty = true;
}

void TMetafileCanvas::SetWindowExt(QSizeF Ext)
{
    if (Ext.width() == 0 || Ext.height() == 0)
        Fail(FSource, "window extent of 0");
    FState.WindowExt = Ext;
    FTransformDirty = true;
}

void TMetafileCanvas::SetViewportOrg(QPointF Org)
{
    FState.ViewportOrg = Org;
    FTransformDirty = true;
}

void TMetafileCanvas::SetViewportExt(QSizeF Ext)
{
    // A viewport extent of 0 would give a page scale of 0 and flatten the drawing along that axis.
    if (Ext.width() == 0 || Ext.height() == 0)
        Fail(FSource, "viewport extent of 0");
    FState.ViewportExt = Ext;
    FTransformDirty = true;
}

void TMetafileCanvas::ScaleWindowExt(double XNum, double XDenom, double YNum, double YDenom)
{
    if (XDenom == 0 || YDenom == 0)
        Fail(FSource, "window extent scaled by a fraction over 0");
    // Scaling goes through SetWindowExt, so a numerator of 0 fails as a zero extent: 1000 x 800
    // scaled by 1/2 and 3/4 becomes 500 x 600.
    SetWindowExt(QSizeF(FState.WindowExt.width() * XNum / XDenom, FState.WindowExt.height() * YNum / YDenom));
}

void TMetafileCanvas::ScaleViewportExt(double XNum, double XDenom, double YNum, double YDenom)
{
    if (XDenom == 0 || YDenom == 0)
        Fail(FSource, "viewport extent scaled by a fraction over 0");
    SetViewportExt(
        QSizeF(FState.ViewportExt.width() * XNum / XDenom, FState.ViewportExt.height() * YNum / YDenom));
}

void TMetafileCanvas::SetWorldTransform(const QTransform& World)
{
    // Each coefficient must be finite and no larger than MaxDeviceCoordinate, and a zero
    // determinant is refused because such a transform has no inverse.
    const double Values[] = {World.m11(), World.m12(), World.m21(), World.m22(), World.dx(), World.dy()};
    for (double V : Values)
        if (!std::isfinite(V) || std::abs(V) > MaxDeviceCoordinate)
            Fail(FSource, "world transform out of range");
    if (World.determinant() == 0)
        Fail(FSource, "world transform that flattens the drawing");
    FState.World = World;
    FTransformDirty = true;
}

void TMetafileCanvas::ModifyWorldTransform(const QTransform& Transform, int Mode)
{
    // In Qt's row-vector order, Transform * World applies the record's transform before the
    // current one, and World * Transform applies it after. Each result still passes
    // SetWorldTransform's checks.
    switch (Mode) {
    case 1:
        SetWorldTransform(QTransform());
        break;
    case 2:
        SetWorldTransform(Transform * FState.World);
        break;
    case 3:
        SetWorldTransform(FState.World * Transform);
        break;
    case 4:
        SetWorldTransform(Transform);
        break;
    default:
        Fail(FSource, "unknown world transform mode " + Num(static_cast<std::uint32_t>(Mode)));
    }
}

QTransform TMetafileCanvas::PageTransform() const
{
    const TState& S = FState;
    QPointF ViewportOrg = S.ViewportOrg;
    double X = 1;
    double Y = 1;
    // A WMF maps its window extent onto the target. A fixed mode scales millimetres by the device
    // resolution, with y negated so that those modes count upward. Other modes except mmText take
    // viewport over window extent, and mmText stays 1:1.
    if (FWmf) {
        ViewportOrg = FWmfTarget.topLeft();
        X = Ratio(FWmfTarget.width(), S.WindowExt.width());
        Y = Ratio(FWmfTarget.height(), S.WindowExt.height());
    } else if (const double Mm = MillimetresPerUnit(S.MapMode); Mm != 0) {
        X = Mm * FPixelsPerMmX;
        Y = -Mm * FPixelsPerMmY;
    } else if (S.MapMode != mmText) {
        X = Ratio(S.ViewportExt.width(), S.WindowExt.width());
        Y = Ratio(S.ViewportExt.height(), S.WindowExt.height());
    }
    if (S.MapMode == mmIsotropic) {
        // One unit is as long either way: the smaller scale serves both.
        const double Both = std::min(std::abs(X), std::abs(Y));
        // For example, X = 2 and Y = -3 become 2 and -2, each keeping its sign.
        X = std::copysign(Both, X);
        Y = std::copysign(Both, Y);
    }
    // The window origin lands on the viewport origin: with WindowOrg (100, 0), X = 2 and
    // ViewportOrg (10, 0), logical x 100 maps to 10 and x 105 maps to 20.
    return QTransform(X, 0, 0, Y, ViewportOrg.x() - S.WindowOrg.x() * X,
                      ViewportOrg.y() - S.WindowOrg.y() * Y);
}

const QTransform& TMetafileCanvas::Transform()
{
    if (FTransformDirty) {
        // A point goes through the world transform, then the page mapping, then FDeviceToTarget.
        FTransform = FState.World * PageTransform() * FDeviceToTarget;
        FTransformDirty = false;
    }
    return FTransform;
}

// State

void TMetafileCanvas::Save()
{
    // The cap keeps a stream of records from growing the saved-state stack without bound.
    if (static_cast<int>(FSaved.size()) >= MaxSavedStates)
        Fail(FSource, "more than " + Num(MaxSavedStates) + " saved states");
    FSaved.push_back(FState);
}

void TMetafileCanvas::Restore(int Which)
{
    const std::int64_t Depth = static_cast<std::int64_t>(FSaved.size());
    // A positive Which counts from the bottom (1 is the first save) and a negative one from the
    // top (-1 is the latest). With three saves, Restore(-1) and Restore(3) both take index 2 and
    // leave two saved states.
    const std::int64_t Index = Which < 0 ? Depth + Which : std::int64_t(Which) - 1;
    if (Which == 0 || Index < 0 || Index >= Depth)
        Fail(FSource, "restore of a state never saved (" + IntToStr(Which) + ")");
    FState = FSaved[static_cast<std::size_t>(Index)];
    FSaved.resize(static_cast<std::size_t>(Index));
    FTransformDirty = true;
    // The restored state may hold a different clip, so the painter's clip is set again.
    ApplyClip();
}

// Budgets

void TMetafileCanvas::CountRecord()
{
    // Each budget throws TPlayStopped once it is exceeded; the play reports that as its problem
    // and keeps what was already drawn.
    if (++FRecords > MaxPlayedRecords)
        throw TPlayStopped(FSource + ": drawing stopped after " + Num(MaxPlayedRecords) + " records");
}

void TMetafileCanvas::SpendPoints(std::int64_t Count)
{
    FPoints += Count;
    if (FPoints > MaxPlayedPoints)
        throw TPlayStopped(FSource + ": drawing stopped after " + Num(MaxPlayedPoints) + " points");
}

void TMetafileCanvas::SpendArea(const QRectF& Bounds)
{
    // Only the visible part counts, rounded up each way and at least one pixel: a 0.5 by 3.2
    // rectangle costs 1 x 4 = 4, and an off-screen one costs 1.
    QRectF Shown = Bounds & FDeviceRect;
    if (FState.HasClip)
        Shown &= FState.Clip.boundingRect();
    const double Area = std::max(1.0, std::ceil(Shown.width()) * std::ceil(Shown.height()));
    FPixels += static_cast<std::int64_t>(Area);
    if (FPixels > MaxPaintedPixels)
        throw TPlayStopped(FSource + ": drawing stopped after painting " + Num(MaxPaintedPixels) + " pixels");
}

QImage TMetafileCanvas::Dib(TByteSpan Record, std::size_t InfoOffset, std::size_t BitsOffset)
{
    TMemorySource Bytes(Record, FSource);
    const TBmpInfo Info = ReadDib(Record, Record.size(), FSource, InfoOffset, BitsOffset, false);
    // The size is charged once the header is read and before any pixel is decoded.
    FBitmapPixels += std::int64_t(Info.Width) * Info.Height;
    if (FBitmapPixels > MaxPlayedBitmapPixels)
        throw TPlayStopped(FSource + ": drawing stopped after decoding " + Num(MaxPlayedBitmapPixels) +
                           " bitmap pixels");
    TBmpRows Rows(Bytes, Info);
    return DecodeRows(Rows, FSource);
}

// Paths

void TMetafileCanvas::BeginPath()
{
    FState.InPath = true;
    FState.Path = QPainterPath();
    // Path points are stored already mapped to painter coordinates, starting from the current
    // position.
    FState.Path.moveTo(Transform().map(FState.Position));
}

void TMetafileCanvas::AbortPath()
{
    FState.InPath = false;
    FState.Path = QPainterPath();
}

void TMetafileCanvas::CloseFigure()
{
    if (FState.InPath)
        FState.Path.closeSubpath();
}

void TMetafileCanvas::FillPath()
{
    const TGdiPen Pen = FState.Pen;
    // Fill alone is stroke-and-fill with a null pen, and the pen is put back afterwards.
    FState.Pen.Style = gpNull;
    StrokeAndFillPath();
    FState.Pen = Pen;
}

void TMetafileCanvas::StrokePath()
{
    // The path is taken and the state cleared before drawing, so a budget that stops DrawPixels
    // still leaves no open path.
    QPainterPath Path = std::move(FState.Path);
    FState.Path = QPainterPath();
    FState.InPath = false;
    DrawPixels(Path, false);
}

void TMetafileCanvas::StrokeAndFillPath()
{
    QPainterPath Path = std::move(FState.Path);
    FState.Path = QPainterPath();
    FState.InPath = false;
    DrawPixels(Path, true);
}

void TMetafileCanvas::SelectClipPath(int Mode)
{
    QPainterPath Path = std::move(FState.Path);
    FState.Path = QPainterPath();
    FState.InPath = false;
    // The path takes the current fill rule, so the clip covers exactly what a fill of it would.
    Path.setFillRule(FState.FillRule);
    CombineClip(Path, Mode);
}

// The clip

QPainterPath TMetafileCanvas::LogicalRect(const QRectF& Box)
{
    QPainterPath Path;
    Path.addRect(Box.normalized());
    return Transform().map(Path);
}

void TMetafileCanvas::CombineClip(const QPainterPath& Region, int Mode)
{
    QPainterPath Whole;
    Whole.addRect(FDeviceRect);
    // With no clip yet, the whole device stands for the current clip, so gcDiff cuts a hole in the
    // full paintable area.
    const QPainterPath Current = FState.HasClip ? FState.Clip : Whole;
    switch (Mode) {
    case gcAnd:
        FState.Clip = Current.intersected(Region);
        break;
    case gcOr:
        FState.Clip = Current.united(Region);
        break;
    case gcXor:
        // Xor is the union less the overlap.
        FState.Clip = Current.united(Region).subtracted(Current.intersected(Region));
        break;
    case gcDiff:
        FState.Clip = Current.subtracted(Region);
        break;
    case gcCopy:
        FState.Clip = Region;
        break;
    default:
        Fail(FSource, "unknown clip mode " + Num(static_cast<std::uint32_t>(Mode)));
    }
    FState.HasClip = true;
    ApplyClip();
}

void TMetafileCanvas::IntersectClipRect(const QRectF& Box)
{
    CombineClip(LogicalRect(Box), gcAnd);
}

void TMetafileCanvas::ExcludeClipRect(const QRectF& Box)
{
    CombineClip(LogicalRect(Box), gcDiff);
}

void TMetafileCanvas::SelectClipRegion(const QPainterPath& DeviceRegion, int Mode)
{
    // Copying an empty region removes the clip, instead of setting a clip that hides everything.
    if (Mode == gcCopy && DeviceRegion.isEmpty()) {
        ResetClip();
        return;
    }
    // Regions come in device units and reach painter coordinates through FDeviceToTarget alone,
    // without the world or page mapping.
    CombineClip(FDeviceToTarget.map(DeviceRegion), Mode);
}

void TMetafileCanvas::ResetClip()
{
    FState.HasClip = false;
    FState.Clip = QPainterPath();
    ApplyClip();
}

void TMetafileCanvas::OffsetClip(QPointF By)
{
    if (!FState.HasClip)
        return;
    const QTransform& T = Transform();
    // By is a logical offset, so it is mapped as a vector: the difference of two mapped points
    // drops the translation.
    FState.Clip.translate(T.map(By) - T.map(QPointF(0, 0)));
    ApplyClip();
}

void TMetafileCanvas::ApplyClip()
{
    // The clip is kept in the base transform's coordinates, so the painter's transform is reset to
    // FBase before the clip is set.
    FPainter.setTransform(FBase);
    if (FState.HasClip)
        FPainter.setClipPath(FState.Clip);
    else
        FPainter.setClipping(false);
}
