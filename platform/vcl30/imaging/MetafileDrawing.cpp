// The canvas's figures, text and bitmaps: each mapped to the painter's pixels and drawn with the
// context's pen, brush, font and raster operation (MetafileCanvas.hpp).

#include "MetafileCanvas.hpp"

#include "ByteFields.hpp"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Returns the geometric mean of the two axis scales, so a pen width or inset can be given one
// pixel factor. For example, x scaled by 2 and y by 8 gives a determinant of 16 and a factor of 4;
// the absolute value keeps mirrored transforms positive.
double Scale(const QTransform& T)
{
    return std::sqrt(std::abs(T.determinant()));
}

// With no shear or rotation terms, an axis-aligned rectangle maps to another axis-aligned
// rectangle, even when an axis is mirrored.
bool KeepsAxes(const QTransform& T)
{
    return T.m12() == 0 && T.m21() == 0;
}

// The raster operation of a pen (R2_*) as a composition mode; Draws false for R2_NOP.
QPainter::CompositionMode PenMode(int Rop2, bool& Draws)
{
    // Only R2_NOP clears Draws; every other code, including unknown ones, draws.
    Draws = true;
    // Codes 1 (black), 13 (copy pen) and 16 (white) fall to SourceOver here; DrawPixels swaps in
    // the fixed colour for 1 and 16.
    switch (Rop2) {
    case 2:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3:
        return QPainter::RasterOp_NotSourceAndDestination;
    case 4:
        return QPainter::RasterOp_NotSource;
    case 5:
        return QPainter::RasterOp_SourceAndNotDestination;
    case 6:
        return QPainter::RasterOp_NotDestination;
    case 7:
        return QPainter::RasterOp_SourceXorDestination;
    case 8:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9:
        return QPainter::RasterOp_SourceAndDestination;
    case 10:
        return QPainter::RasterOp_NotSourceXorDestination;
    case 11:
        Draws = false;
        return QPainter::CompositionMode_SourceOver;
    case 12:
        return QPainter::RasterOp_NotSourceOrDestination;
    case 14:
        return QPainter::RasterOp_SourceOrNotDestination;
    case 15:
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// SrcCopy and every unlisted operation blend with SourceOver; PatBlt handles the pattern,
// blackness, whiteness and invert operations itself.
QPainter::CompositionMode BlitMode(std::uint32_t Rop)
{
    switch (Rop) {
    case RopSrcPaint:
        return QPainter::RasterOp_SourceOrDestination;
    case RopSrcAnd:
        return QPainter::RasterOp_SourceAndDestination;
    case RopSrcInvert:
        return QPainter::RasterOp_SourceXorDestination;
    case RopNotSrcCopy:
        return QPainter::RasterOp_NotSource;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

Qt::BrushStyle HatchStyle(int Hatch)
{
    static const Qt::BrushStyle Styles[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                            Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // A hatch index outside 0 to 5 falls back to a solid brush of the same colour.
    return Hatch >= 0 && Hatch < 6 ? Styles[Hatch] : Qt::SolidPattern;
}

} // namespace

// Figures

QPen TMetafileCanvas::CurrentPen()
{
    const TGdiPen& P = FState.Pen;
    // A null pen returns at once, so a width is never computed for it.
    if (P.Style == gpNull)
        return Qt::NoPen;
    // The logical width is scaled to pixels; anything under 1.5 pixels becomes Qt's cosmetic width
    // 0. For example, width 1 at scale 1.2 gives 1.2 pixels, which is drawn one pixel wide.
    const double Width = P.Width * Scale(Transform());
    QPen Pen(P.Color, Width < 1.5 ? 0.0 : Width);
    Pen.setCapStyle(P.Cap);
    Pen.setJoinStyle(P.Join);
    Pen.setMiterLimit(FState.MiterLimit);
    static const Qt::PenStyle Styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                          Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    // Only the four dash styles index the table; solid and inside-frame pens keep QPen's default
    // solid line.
    if (P.Style >= gpDash && P.Style <= gpDashDotDot)
        Pen.setStyle(Styles[P.Style]);
    return Pen;
}

QBrush TMetafileCanvas::CurrentBrush() const
{
    const TGdiBrush& B = FState.Brush;
    switch (B.Style) {
    case gbNull:
        return Qt::NoBrush;
    case gbHatched:
        return QBrush(B.Color, HatchStyle(B.Hatch));
    case gbPattern:
    case gbDibPattern:
    case gbDibPatternPt:
        // A pattern brush whose image failed to load or was empty falls back to its solid colour.
        if (!B.Pattern.isNull())
            return QBrush(B.Pattern);
        return QBrush(B.Color);
    default:
        return QBrush(B.Color);
    }
}

bool TMetafileCanvas::Prepare(const QRectF& Bounds, double PenWidth)
{
    // The reach adds half the pen plus one pixel to the figure's bounds. A pen 4 pixels wide, for
    // example, widens each side by 3.
    const double Margin = PenWidth / 2 + 1;
    const QRectF Reach = Bounds.adjusted(-Margin, -Margin, Margin, Margin);
    const QRectF Limit = FDeviceRect.adjusted(-MaxDeviceCoordinate, -MaxDeviceCoordinate, MaxDeviceCoordinate,
                                              MaxDeviceCoordinate);
    // Infinite or NaN sizes, and reaches beyond MaxDeviceCoordinate around the device, raise
    // through Fail before anything is spent or drawn.
    if (!std::isfinite(Reach.width()) || !std::isfinite(Reach.height()) || !Limit.contains(Reach))
        Fail(FSource, "figure's coordinates out of range");
    // A figure wholly off the device is dropped without spending from the area budget.
    if (!Reach.intersects(FDeviceRect))
        return false;
    SpendArea(Reach);
    bool Draws = true;
    FPainter.setCompositionMode(PenMode(FState.Rop2, Draws));
    // The painter goes back to its own transform because callers hand in pixel coordinates.
    // Callers that draw in other units set their own transform after this.
    FPainter.setTransform(FBase);
    return Draws;
}

void TMetafileCanvas::DrawFigure(const QPainterPath& Logical, bool Filled)
{
    // Points are spent before mapping, so a figure inside a path bracket still counts against the
    // point budget.
    SpendPoints(Logical.elementCount());
    DrawPixels(Transform().map(Logical), Filled);
}

void TMetafileCanvas::DrawPixels(QPainterPath Path, bool Filled)
{
    // Inside a path bracket the pixel path is only collected; the pen, brush and area budget are
    // not used until the path is filled or stroked.
    if (FState.InPath) {
        FState.Path.addPath(Path);
        return;
    }
    Path.setFillRule(FState.FillRule);
    QPen Pen = CurrentPen();
    QBrush Brush = Filled ? CurrentBrush() : QBrush(Qt::NoBrush);
    // R2_BLACK and R2_WHITE draw in a fixed colour whatever the pen and brush hold, but a null pen
    // or brush still draws nothing.
    if (FState.Rop2 == 1 || FState.Rop2 == 16) {
        const QColor Fixed = FState.Rop2 == 1 ? Qt::black : Qt::white;
        if (Pen.style() != Qt::NoPen)
            Pen.setColor(Fixed);
        if (Brush.style() != Qt::NoBrush)
            Brush = QBrush(Fixed);
    }
    // With neither an outline nor a fill there is nothing to show, so no area is spent.
    if (Pen.style() == Qt::NoPen && Brush.style() == Qt::NoBrush)
        return;
    if (!Prepare(Path.boundingRect(), Pen.widthF()))
        return;
    // Hatched brushes paint the background colour first in opaque mode, so the gaps between hatch
    // lines show BkColor. Solid and texture brushes cover the whole figure and skip this step.
    if (Brush.style() != Qt::NoBrush && Brush.style() != Qt::SolidPattern &&
        Brush.style() != Qt::TexturePattern && FState.BkOpaque)
        FPainter.fillPath(Path, FState.BkColor);
    FPainter.setPen(Pen);
    // The gaps of a dashed line take the background colour in opaque mode.
    FPainter.setBackgroundMode(FState.BkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    FPainter.setBackground(FState.BkColor);
    FPainter.setBrush(Brush);
    FPainter.drawPath(Path);
}

void TMetafileCanvas::MoveTo(QPointF P)
{
    FState.Position = P;
    // In a path bracket this starts a new subpath, so the next LineTo continues from here.
    if (FState.InPath)
        FState.Path.moveTo(Transform().map(P));
}

void TMetafileCanvas::LineTo(QPointF P)
{
    QPainterPath Line;
    // The segment is built from the old position before the position moves to P.
    Line.moveTo(FState.Position);
    Line.lineTo(P);
    FState.Position = P;
    if (FState.InPath) {
        // In a path the segment extends the current figure directly and draws nothing.
        FState.Path.lineTo(Transform().map(P));
        return;
    }
    DrawFigure(Line, false);
}

void TMetafileCanvas::Polyline(const QPolygonF& Points)
{
    // A single point draws nothing and leaves the position unchanged.
    if (Points.size() < 2)
        return;
    QPainterPath Path;
    Path.addPolygon(Points);
    DrawFigure(Path, false);
}

void TMetafileCanvas::PolylineTo(const QPolygonF& Points)
{
    if (Points.empty())
        return;
    if (FState.InPath) {
        // In a path the points continue the current figure from its last point rather than from
        // Position.
        SpendPoints(Points.size());
        for (QPointF P : Points)
            FState.Path.lineTo(Transform().map(P));
        FState.Position = Points.back();
        return;
    }
    // The current position is put in front, so N points give N segments. The position is updated
    // before drawing, so it holds even if drawing raises.
    QPolygonF Line{FState.Position};
    Line += Points;
    FState.Position = Points.back();
    Polyline(Line);
}

void TMetafileCanvas::Polygon(const QPolygonF& Points)
{
    PolyPolygon({Points});
}

void TMetafileCanvas::PolyPolyline(const std::vector<QPolygonF>& Lines)
{
    QPainterPath Path;
    // Lines of fewer than two points are skipped; if none is left, nothing is drawn or spent.
    for (const QPolygonF& Line : Lines)
        if (Line.size() >= 2)
            Path.addPolygon(Line);
    if (!Path.isEmpty())
        DrawFigure(Path, false);
}

void TMetafileCanvas::PolyPolygon(const std::vector<QPolygonF>& Polygons)
{
    QPainterPath Path;
    // All polygons share one path, so the fill rule decides holes where they overlap, such as a
    // ring under odd-even fill.
    for (const QPolygonF& Points : Polygons)
        if (Points.size() >= 2) {
            Path.addPolygon(Points);
            Path.closeSubpath();
        }
    if (!Path.isEmpty())
        DrawFigure(Path, true);
}

void TMetafileCanvas::PolyBezier(const QPolygonF& Points, bool To)
{
    QPainterPath Path;
    qsizetype I = 0;
    if (To) {
        // Inside a path the curve starts at the path's last point, mapped back to logical units so
        // the whole path is transformed once below.
        if (FState.InPath && FState.Path.elementCount() > 0)
            Path.moveTo(Transform().inverted().map(FState.Path.currentPosition()));
        else
            Path.moveTo(FState.Position);
    } else {
        if (Points.empty())
            return;
        Path.moveTo(Points[0]);
        I = 1;
    }
    // Only whole groups of three are used, and one or two trailing points are ignored. For
    // example, 7 points without To give two curves, from points 1 to 3 and 4 to 6.
    for (; I + 2 < Points.size(); I += 3)
        Path.cubicTo(Points[I], Points[I + 1], Points[I + 2]);
    // No complete curve means only the start was added, so nothing is drawn and the position
    // stays.
    if (Path.elementCount() < 2)
        return;
    if (To)
        FState.Position = Path.currentPosition();
    if (FState.InPath) {
        SpendPoints(Path.elementCount());
        const QPainterPath Mapped = Transform().map(Path);
        // PolyBezierTo, or a first figure, continues the current figure; otherwise the curves
        // start a new subpath.
        if (To || FState.Path.elementCount() == 0)
            FState.Path.connectPath(Mapped);
        else
            FState.Path.addPath(Mapped);
        return;
    }
    DrawFigure(Path, false);
}

bool TMetafileCanvas::PixelBox(const QRectF& Box, QRectF& Pixels)
{
    const QTransform& T = Transform();
    if (!KeepsAxes(T))
        return false;
    // The box is normalized first, so a box given right-to-left or bottom-to-top maps the same
    // way.
    Pixels = T.mapRect(Box.normalized());
    // The right and bottom edges are outside the figure, as with Windows' rectangles and ellipses.
    if (Pixels.width() > 1 && Pixels.height() > 1 && !FState.InPath)
        Pixels.adjust(0, 0, -1, -1);
    // An inside-frame pen is inset by half its pixel width so its stroke stays within the box. The
    // inset is skipped when the box is too small for it.
    if (FState.Pen.Style == gpInsideFrame) {
        const double Inset = FState.Pen.Width * Scale(T) / 2;
        if (Pixels.width() > 2 * Inset && Pixels.height() > 2 * Inset)
            Pixels.adjust(Inset, Inset, -Inset, -Inset);
    }
    return true;
}

void TMetafileCanvas::Rectangle(const QRectF& Box)
{
    QPainterPath Path;
    QRectF Pixels;
    // Under rotation or shear the logical rectangle is transformed as a whole, without the
    // one-pixel edge adjustment.
    if (!PixelBox(Box, Pixels)) {
        Path.addRect(Box.normalized());
        DrawFigure(Path, true);
        return;
    }
    Path.addRect(Pixels);
    // Four points are spent for the four corners, as the polygon path would have.
    SpendPoints(4);
    DrawPixels(Path, true);
}

void TMetafileCanvas::RoundRect(const QRectF& Box, QSizeF Corner)
{
    QPainterPath Path;
    QRectF Pixels;
    const QTransform& T = Transform();
    if (!PixelBox(Box, Pixels)) {
        // Corner gives the corner ellipse's full width and height, so the radii are half of it.
        Path.addRoundedRect(Box.normalized(), std::abs(Corner.width()) / 2, std::abs(Corner.height()) / 2);
        DrawFigure(Path, true);
        return;
    }
    // Corner radii are scaled by each axis. For example, a 20 by 10 corner at scale 2 gives radii
    // of 20 and 10 pixels.
    Path.addRoundedRect(Pixels, std::abs(Corner.width() * T.m11()) / 2,
                        std::abs(Corner.height() * T.m22()) / 2);
    SpendPoints(Path.elementCount());
    DrawPixels(Path, true);
}

void TMetafileCanvas::Ellipse(const QRectF& Box)
{
    QPainterPath Path;
    QRectF Pixels;
    // As in Rectangle, rotated or sheared transforms draw the ellipse in logical units and let the
    // transform map it.
    if (!PixelBox(Box, Pixels)) {
        Path.addEllipse(Box.normalized());
        DrawFigure(Path, true);
        return;
    }
    Path.addEllipse(Pixels);
    SpendPoints(Path.elementCount());
    DrawPixels(Path, true);
}

void TMetafileCanvas::AddArc(QPainterPath& Path, const QRectF& Box, QPointF Start, QPointF End, TArcKind Kind,
                             bool Flipped) const
{
    // Angles of the radials through Start and End on the ellipse as Qt measures them (degrees,
    // counter-clockwise as shown, the ellipse's own parameter).
    const QPointF Centre = Box.center();
    // The tiny floor keeps a flat or zero-sized box from dividing by zero.
    const double Rx = std::max(Box.width() / 2, 1e-9);
    const double Ry = std::max(Box.height() / 2, 1e-9);
    auto Angle = [&](QPointF P) {
        // Y is negated because it grows downward, and offsets are divided by the radii so the
        // angle is the ellipse's parameter that arcTo uses. For example, a box of 100 by 50 at the
        // origin and Start (100, 0) give atan2(1, 1), which is 45 degrees.
        return std::atan2(-(P.y() - Centre.y()) / Ry, (P.x() - Centre.x()) / Rx) * 180 / std::numbers::pi;
    };
    const double From = Angle(Start);
    double Sweep = Angle(End) - From;
    // Windows draws counter-clockwise as shown unless told otherwise; equal radials make a whole
    // ellipse.
    const bool Clockwise = FState.Clockwise != Flipped;
    // The loops force the sweep into (-360, 0) or (0, 360]. Equal radials give a sweep of 0, which
    // becomes a full 360.
    if (Clockwise) {
        while (Sweep >= 0)
            Sweep -= 360;
    } else {
        while (Sweep <= 0)
            Sweep += 360;
    }
    // A pie starts at the centre, so arcTo draws the radial to the arc's start. The other kinds
    // move straight to the start without a line.
    if (Kind == akPie)
        Path.moveTo(Centre);
    else
        Path.arcMoveTo(Box, From);
    Path.arcTo(Box, From, Sweep);
    // Closing joins the arc's end to its start for a chord, or back to the centre for a pie.
    if (Kind != akArc)
        Path.closeSubpath();
}

void TMetafileCanvas::Arc(const QRectF& Box, QPointF Start, QPointF End, TArcKind Kind)
{
    QPainterPath Path;
    QRectF Pixels;
    const QTransform& T = Transform();
    if (PixelBox(Box, Pixels)) {
        // The mapped points and box already carry any mirroring, so the direction is worked out as
        // shown and Flipped is false.
        AddArc(Path, Pixels, T.map(Start), T.map(End), Kind, false);
        SpendPoints(Path.elementCount());
        // Inside a path an open arc continues the current figure; chords and pies go through
        // DrawPixels and are added as separate figures.
        if (FState.InPath && Kind == akArc)
            FState.Path.connectPath(Path);
        else
            DrawPixels(Path, Kind != akArc);
        return;
    }
    // Here the arc is built in logical units; a negative determinant means the transform mirrors,
    // which reverses the sweep as shown.
    AddArc(Path, Box.normalized(), Start, End, Kind, T.determinant() < 0);
    DrawFigure(Path, Kind != akArc);
}

void TMetafileCanvas::ArcTo(const QRectF& Box, QPointF Start, QPointF End)
{
    const QTransform& T = Transform();
    QPainterPath Arc;
    // The arc is always built in pixels, using the mapped box's bounding rectangle.
    AddArc(Arc, T.mapRect(Box.normalized()), T.map(Start), T.map(End), akArc, false);
    QPainterPath Path;
    Path.moveTo(T.map(FState.Position));
    // connectPath draws a line from the current position to the arc's start.
    Path.connectPath(Arc);
    // The new position is the arc's end, mapped back to logical units.
    FState.Position = T.inverted().map(Path.currentPosition());
    SpendPoints(Path.elementCount());
    if (FState.InPath)
        FState.Path.connectPath(Path);
    else
        DrawPixels(Path, false);
}

void TMetafileCanvas::FillRegion(const QPainterPath& DeviceRegion, const TGdiBrush& Brush)
{
    // Pen, brush and path bracket are swapped only for this fill and restored on both normal and
    // raised exits, so a stopped play leaves the context as it was.
    const TState Kept = FState;
    FState.Pen.Style = gpNull;
    FState.Brush = Brush;
    FState.InPath = false;
    try {
        // Regions are already in device pixels, so only DeviceToTarget applies, not the world or
        // page transform.
        DrawPixels(FDeviceToTarget.map(DeviceRegion), true);
    } catch (...) {
        FState = Kept;
        throw;
    }
    FState = Kept;
}

void TMetafileCanvas::SetPixel(QPointF P, QColor Color)
{
    const QPointF At = Transform().map(P);
    // The point is floored to the pixel cell containing it.
    const QRectF Pixel(std::floor(At.x()), std::floor(At.y()), 1, 1);
    // Prepare applies the pen's raster operation, so R2_NOP draws no pixel.
    if (!Prepare(Pixel, 0))
        return;
    FPainter.fillRect(Pixel, Color);
}

// Text

QFont TMetafileCanvas::TextFont(double& Stretch)
{
    const TGdiFont& F = FState.Font;
    const QTransform& T = Transform();
    // Vertical and Horizontal are the pixel lengths of one logical unit along the mapped y and x
    // axes.
    const double Vertical = std::hypot(T.m21(), T.m22());
    const double Horizontal = std::hypot(T.m11(), T.m12());
    // An empty face name falls back to a generic sans-serif family.
    QFont Font(F.Face.isEmpty() ? QStringLiteral("Sans Serif") : F.Face);
    Font.setStyleStrategy(QFont::NoAntialias);
    Font.setItalic(F.Italic);
    Font.setUnderline(F.Underline);
    Font.setStrikeOut(F.StrikeOut);
    // A weight of 0 keeps the font's default; others are held to the 100 to 900 range.
    if (F.Weight > 0)
        Font.setWeight(static_cast<QFont::Weight>(std::clamp(F.Weight, 100, 900)));
    // A positive height is the character cell's (ascent and descent): the font's size is smaller
    // by the ratio the font itself gives.
    double Pixels = (F.Height == 0 ? 12 : std::abs(F.Height)) * Vertical;
    // For example, height 20 with a font whose 1000-pixel metrics height is 1150 gives 20 × 1000 /
    // 1150, about 17.4 pixels.
    if (F.Height > 0) {
        QFont Unit(Font);
        Unit.setPixelSize(1000);
        const QFontMetricsF Metrics(Unit);
        if (Metrics.height() > 0)
            Pixels = Pixels * 1000 / Metrics.height();
    }
    Font.setPixelSize(std::clamp(static_cast<int>(std::lround(Pixels)), 1, 1 << 14));
    // When the axes scale unequally, the font is stretched. For example, Horizontal 2 and Vertical
    // 1 give a stretch of 200 percent; differences of one percent or less are ignored.
    Stretch = Vertical > 0 ? Horizontal / Vertical : 1;
    if (std::abs(Stretch - 1) > 0.01)
        Font.setStretch(std::clamp(static_cast<int>(std::lround(Stretch * 100)), 1, 4000));
    return Font;
}

void TMetafileCanvas::TextOut(QPointF P, const QString& Text, const std::vector<double>& Advances,
                              int Options, const QRectF& Box)
{
    // The extra point keeps empty strings from being free.
    SpendPoints(Text.size() + 1);
    const QTransform& T = Transform();
    const int Align = FState.TextAlign;
    const QPointF Reference = Align & TaUpdateCp ? FState.Position : P;
    const double XScale = std::hypot(T.m11(), T.m12());
    double Stretch = 1;
    const QFont Font = TextFont(Stretch);
    const QFontMetricsF Metrics(Font);

    // Positions of the characters along the baseline, in pixels.
    std::vector<double> Positions;
    double Width = 0;
    // Advances are used only when there is one for every character; otherwise the font's own width
    // is measured.
    if (!Advances.empty() && Advances.size() >= static_cast<std::size_t>(Text.size())) {
        for (qsizetype I = 0; I < Text.size(); ++I) {
            Positions.push_back(Width);
            Width += Advances[static_cast<std::size_t>(I)] * XScale;
        }
    } else {
        Width = Metrics.horizontalAdvance(Text);
    }
    double X = 0;
    // TaCenter (6) contains the TaRight bit, so it must be tested first. Likewise TaBaseline (24)
    // contains TaBottom, and is tested first below.
    if ((Align & TaCenter) == TaCenter)
        X = -Width / 2;
    else if (Align & TaRight)
        X = -Width;
    // With top alignment the baseline lies one ascent below the reference.
    double Baseline = Metrics.ascent();
    if ((Align & TaBaseline) == TaBaseline)
        Baseline = 0;
    else if (Align & TaBottom)
        Baseline = -Metrics.descent();
    if (Align & TaUpdateCp) {
        // The pixel width is turned back into logical units. Left alignment moves the position
        // right by it, right alignment moves it left, and centred text leaves it. For example, 60
        // pixels at XScale 2 moves it 30 units.
        const double Logical = XScale > 0 ? Width / XScale : 0;
        FState.Position = Reference + QPointF((Align & TaCenter) == TaCenter ? 0
                                              : (Align & TaRight)            ? -Logical
                                                                             : Logical,
                                              0);
    }

    const QPointF Origin = T.map(Reference);
    QTransform Place;
    Place.translate(Origin.x(), Origin.y());
    // Escapement is counter-clockwise in tenths of a degree and y grows downward, so it is
    // negated. For example, 900 turns the text to run upward.
    Place.rotate(-FState.Font.Escapement / 10);
    // The cell is at least one pixel wide, so empty text still has bounds to test.
    const QRectF Cell(X, Baseline - Metrics.ascent(), std::max(Width, 1.0), Metrics.height());

    QPainterPath Glyphs;
    if (Positions.empty()) {
        Glyphs.addText(QPointF(X, Baseline), Font, Text);
    } else {
        for (qsizetype I = 0; I < Text.size(); ++I)
            Glyphs.addText(QPointF(X + Positions[static_cast<std::size_t>(I)], Baseline), Font,
                           Text.mid(I, 1));
    }
    if (FState.InPath) {
        // Inside a path only the glyph outlines are collected, with no background and no box fill.
        FState.Path.addPath(Place.map(Glyphs));
        return;
    }
    const QRectF Bounds = Place.mapRect(Cell);
    const QRectF Opaque = Options & (EtoOpaque | EtoClipped) ? T.mapRect(Box.normalized()) : QRectF();
    // An empty rectangle adds nothing to the union, so without EtoOpaque or EtoClipped only the
    // text cell is tested.
    if (!Prepare(Bounds | Opaque, 0))
        return;
    // Saving keeps the clip and placement transform from lasting past this call.
    FPainter.save();
    if (Options & EtoClipped)
        FPainter.setClipRect(Opaque, Qt::IntersectClip);
    if (Options & EtoOpaque)
        FPainter.fillRect(Opaque, FState.BkColor);
    FPainter.setTransform(Place * FBase);
    if (FState.BkOpaque)
        FPainter.fillRect(Cell, FState.BkColor);
    FPainter.setPen(FState.TextColor);
    FPainter.setFont(Font);
    if (Positions.empty()) {
        FPainter.drawText(QPointF(X, Baseline), Text);
    } else {
        for (qsizetype I = 0; I < Text.size(); ++I)
            FPainter.drawText(QPointF(X + Positions[static_cast<std::size_t>(I)], Baseline), Text.mid(I, 1));
    }
    FPainter.restore();
}

// Bitmaps

void TMetafileCanvas::DrawImage(const QRectF& Dest, const QImage& Image, const QRectF& Source,
                                std::uint32_t Rop)
{
    // A zero-sized source would divide by zero in the scale below.
    if (Source.width() == 0 || Source.height() == 0 || Image.isNull())
        return;
    const QTransform& T = Transform();
    if (!Prepare(T.mapRect(Dest.normalized()), 0))
        return;
    // The blit's raster operation replaces the pen's, which Prepare set.
    FPainter.setCompositionMode(BlitMode(Rop));
    QTransform Place;
    Place.translate(Dest.x(), Dest.y());
    // Place maps the source rectangle's pixels onto Dest in logical units. For example, a 200 by
    // 100 source on a 100 by 50 Dest is scaled by 0.5.
    Place.scale(Dest.width() / Source.width(), Dest.height() / Source.height());
    FPainter.setTransform(Place * T * FBase);
    // A copy shows the colours whatever the alpha bytes hold, as on a screen.
    QImage Opaque = Image;
    if (Opaque.hasAlphaChannel())
        Opaque.reinterpretAsFormat(QImage::Format_RGB32);
    FPainter.drawImage(QRectF(0, 0, Source.width(), Source.height()), Opaque, Source);
}

void TMetafileCanvas::AlphaBlend(const QRectF& Dest, const QImage& Image, const QRectF& Source,
                                 int ConstantAlpha, bool PerPixel)
{
    if (Source.width() == 0 || Source.height() == 0 || Image.isNull())
        return;
    const QTransform& T = Transform();
    if (!Prepare(T.mapRect(Dest.normalized()), 0))
        return;
    FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QImage Blended = Image.convertToFormat(QImage::Format_ARGB32);
    if (PerPixel) {
        // The records hold premultiplied pixels; a colour above its alpha is cut down to it.
        for (int Y = 0; Y < Blended.height(); ++Y) {
            auto* Row = reinterpret_cast<QRgb*>(Blended.scanLine(Y));
            for (int X = 0; X < Blended.width(); ++X) {
                const int A = qAlpha(Row[X]);
                // A pixel with alpha 128 and red 200 becomes red 128, which keeps it valid as
                // premultiplied.
                Row[X] = qRgba(std::min(qRed(Row[X]), A), std::min(qGreen(Row[X]), A),
                               std::min(qBlue(Row[X]), A), A);
            }
        }
        Blended.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        // Without per-pixel alpha the alpha bytes are ignored and only ConstantAlpha applies.
        Blended.reinterpretAsFormat(QImage::Format_RGB32);
    }
    QTransform Place;
    Place.translate(Dest.x(), Dest.y());
    Place.scale(Dest.width() / Source.width(), Dest.height() / Source.height());
    FPainter.setTransform(Place * T * FBase);
    // For example, ConstantAlpha 128 gives an opacity of about 0.502. Opacity is set back to 1
    // afterward so later figures are not faded.
    FPainter.setOpacity(std::clamp(ConstantAlpha, 0, 255) / 255.0);
    FPainter.drawImage(QRectF(0, 0, Source.width(), Source.height()), Blended, Source);
    FPainter.setOpacity(1);
}

void TMetafileCanvas::PatBlt(const QRectF& Box, std::uint32_t Rop)
{
    const QRectF Pixels = Transform().mapRect(Box.normalized());
    if (!Prepare(Pixels, 0))
        return;
    switch (Rop) {
    case RopBlackness:
        FPainter.fillRect(Pixels, Qt::black);
        break;
    case RopWhiteness:
        FPainter.fillRect(Pixels, Qt::white);
        break;
    case RopDstInvert:
        FPainter.setCompositionMode(QPainter::RasterOp_NotDestination);
        // Inverting ignores the source colour, so any fill colour gives the same result.
        FPainter.fillRect(Pixels, Qt::black);
        break;
    default:
        // PatCopy and unlisted operations fill with the brush under the pen's raster operation,
        // which Prepare set. A null brush still spends the area.
        if (FState.Brush.Style != gbNull)
            FPainter.fillRect(Pixels, CurrentBrush());
    }
}
