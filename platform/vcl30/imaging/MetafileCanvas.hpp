#pragma once
// Inside the image room: the drawing surface that EMF and WMF records are played onto. It keeps what
// a Windows device context keeps while a metafile plays (pen, brush and font selected, colours and
// modes, the mapping from logical units to the device, the current position, a path being built, the
// clip, saved states) and draws with it on a QPainter, without antialiasing, as the system that wrote
// the records would have drawn them.
//
// Coordinates given to the drawing calls are logical units. They pass the world transform (EMF
// only), then the page transform (window and viewport under the mapping mode), then DeviceToTarget,
// which takes the recording device's pixels to the painter's.
//
// Every drawing call spends from the play's budgets (MetafilePlayer.hpp); one that would overdraw
// them raises TPlayStopped.

#include "MetafilePlayer.hpp"
#include "SysUtils.hpp"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <string>
#include <vector>

// Values of the records' fields, as the formats define them.
enum TGdiMapMode : int
{
    mmText = 1,
    mmLoMetric = 2,
    mmHiMetric = 3,
    mmLoEnglish = 4,
    mmHiEnglish = 5,
    mmTwips = 6,
    mmIsotropic = 7,
    mmAnisotropic = 8
};

enum TGdiPenStyle : int
{
    gpSolid = 0,
    gpDash = 1,
    gpDot = 2,
    gpDashDot = 3,
    gpDashDotDot = 4,
    gpNull = 5,
    gpInsideFrame = 6
};

enum TGdiBrushStyle : int
{
    gbSolid = 0,
    gbNull = 1,
    gbHatched = 2,
    gbPattern = 3,
    gbDibPattern = 5,
    gbDibPatternPt = 6
};

// Text alignment flags.
constexpr int TaUpdateCp = 1;
constexpr int TaRight = 2;
constexpr int TaCenter = 6;
constexpr int TaBottom = 8;
constexpr int TaBaseline = 24;
// Text-out options.
constexpr int EtoOpaque = 2;
constexpr int EtoClipped = 4;

// Raster operations of bitmap transfers that the canvas knows.
constexpr std::uint32_t RopSrcCopy = 0x00CC0020;
constexpr std::uint32_t RopSrcPaint = 0x00EE0086;
constexpr std::uint32_t RopSrcAnd = 0x008800C6;
constexpr std::uint32_t RopSrcInvert = 0x00660046;
constexpr std::uint32_t RopNotSrcCopy = 0x00330008;
constexpr std::uint32_t RopPatCopy = 0x00F00021;
constexpr std::uint32_t RopDstInvert = 0x00550009;
constexpr std::uint32_t RopBlackness = 0x00000042;
constexpr std::uint32_t RopWhiteness = 0x00FF0062;

// Region combination modes of a clip.
enum TGdiClipMode : int
{
    gcAnd = 1,
    gcOr = 2,
    gcXor = 3,
    gcDiff = 4,
    gcCopy = 5
};

// A colour from a COLORREF (0x00BBGGRR; the palette flags of the top byte are ignored).
QColor GdiColor(std::uint32_t ColorRef);

struct TGdiPen
{
    int Style = gpSolid;
    // In logical units; 0 is one device pixel whatever the mapping (a cosmetic pen).
    double Width = 0;
    QColor Color = Qt::black;
    Qt::PenCapStyle Cap = Qt::RoundCap;
    Qt::PenJoinStyle Join = Qt::RoundJoin;
};

struct TGdiBrush
{
    int Style = gbSolid;
    QColor Color = Qt::white;
    int Hatch = 0;
    // The pattern of a pattern brush, tiled in device pixels.
    QImage Pattern;
};

struct TGdiFont
{
    // Logical units: negative, the characters' height; positive, the cell's; 0, a default size.
    double Height = 0;
    double Escapement = 0; // tenths of a degree, counter-clockwise
    int Weight = 0;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    QString Face;
};

// What a handle of a metafile's object table holds. Palettes, regions and other objects take a
// handle but draw nothing.
enum THandleKind : std::uint8_t
{
    hkPen,
    hkBrush,
    hkFont,
    hkOther
};

struct TGdiObject
{
    THandleKind Kind = hkOther;
    TGdiPen Pen;
    TGdiBrush Brush;
    TGdiFont Font;
};

// The problem of a record skipped: "<Source>: record <Index> (type <Type>, at offset <Offset>)
// skipped: <reason>".
std::string SkippedRecord(const std::string& Source, std::uint64_t Index, std::uint32_t Type,
                          std::size_t Offset, const Exception& Error);

// Keeps a painter's state for as long as it lives: a play leaves the painter as it found it, however
// it ends.
class TPainterStateKept
{
public:
    explicit TPainterStateKept(QPainter& Painter) : FPainter(Painter) { FPainter.save(); }
    ~TPainterStateKept() { FPainter.restore(); }
    TPainterStateKept(const TPainterStateKept&) = delete;
    TPainterStateKept& operator=(const TPainterStateKept&) = delete;

private:
    QPainter& FPainter;
};

class TMetafileCanvas
{
public:
    // Painter draws on a device whose whole area may be painted; Source names the file in problems.
    TMetafileCanvas(QPainter& Painter, const std::string& Source);

    // The mapping. For WMF, Windows keeps the viewport where the player put it, so SetWmfTarget makes
    // the window map onto Target whatever the mapping mode (isotropic modes keep the aspect).
    void SetDeviceToTarget(const QTransform& Transform)
    {
        FDeviceToTarget = Transform;
        FTransformDirty = true;
    }
    void SetDevicePixelsPerMm(double X, double Y);
    void SetWmfTarget(const QRectF& Target);
    void SetMapMode(int Mode);
    void SetWindowOrg(QPointF Org);
    void SetWindowExt(QSizeF Ext);
    void SetViewportOrg(QPointF Org);
    void SetViewportExt(QSizeF Ext);
    void OffsetWindowOrg(QPointF By) { SetWindowOrg(FState.WindowOrg + By); }
    void OffsetViewportOrg(QPointF By) { SetViewportOrg(FState.ViewportOrg + By); }
    void ScaleWindowExt(double XNum, double XDenom, double YNum, double YDenom);
    void ScaleViewportExt(double XNum, double XDenom, double YNum, double YDenom);
    void SetWorldTransform(const QTransform& World);
    // ModifyWorldTransform: 1 identity, 2 Transform * World, 3 World * Transform, 4 Transform.
    void ModifyWorldTransform(const QTransform& Transform, int Mode);
    QPointF WindowOrg() const { return FState.WindowOrg; }
    QSizeF WindowExt() const { return FState.WindowExt; }

    // Objects selected into the context, and its modes.
    void SelectPen(const TGdiPen& Pen) { FState.Pen = Pen; }
    void SelectBrush(const TGdiBrush& Brush) { FState.Brush = Brush; }
    void SelectFont(const TGdiFont& Font) { FState.Font = Font; }
    const TGdiBrush& Brush() const { return FState.Brush; }
    void SetTextColor(QColor Color) { FState.TextColor = Color; }
    void SetBkColor(QColor Color) { FState.BkColor = Color; }
    void SetBkMode(int Mode) { FState.BkOpaque = Mode == 2; }
    void SetPolyFillMode(int Mode) { FState.FillRule = Mode == 2 ? Qt::WindingFill : Qt::OddEvenFill; }
    void SetTextAlign(int Align) { FState.TextAlign = Align; }
    void SetRop2(int Rop) { FState.Rop2 = Rop; }
    void SetArcDirection(int Direction) { FState.Clockwise = Direction == 2; }
    void SetMiterLimit(double Limit) { FState.MiterLimit = Limit; }
    void Save();
    // Restores the state saved Which times back (negative) or the one at depth Which (positive).
    void Restore(int Which);

    // Drawing, in logical units.
    void MoveTo(QPointF P);
    void LineTo(QPointF P);
    void Polyline(const QPolygonF& Points);
    void PolylineTo(const QPolygonF& Points);
    void Polygon(const QPolygonF& Points);
    void PolyPolyline(const std::vector<QPolygonF>& Lines);
    void PolyPolygon(const std::vector<QPolygonF>& Polygons);
    // Points: a start followed by groups of three (two controls and an end); To starts at the current
    // position and ends there.
    void PolyBezier(const QPolygonF& Points, bool To);
    void Rectangle(const QRectF& Box);
    void RoundRect(const QRectF& Box, QSizeF Corner);
    void Ellipse(const QRectF& Box);
    // The ellipse of Box from the radial through Start to the one through End: an open arc, a chord
    // closed by a line, a pie closed through the centre.
    enum TArcKind : std::uint8_t
    {
        akArc,
        akChord,
        akPie
    };
    void Arc(const QRectF& Box, QPointF Start, QPointF End, TArcKind Kind);
    // A line from the current position to the arc's start, the arc, and the position at its end.
    void ArcTo(const QRectF& Box, QPointF Start, QPointF End);
    // A region in the recording device's pixels filled with Brush.
    void FillRegion(const QPainterPath& DeviceRegion, const TGdiBrush& Brush);
    void SetPixel(QPointF P, QColor Color);
    // Text at P (the current position with TaUpdateCp); Advances are the characters' logical widths
    // (empty: the font's own). Box: the rectangle of EtoOpaque and EtoClipped.
    void TextOut(QPointF P, const QString& Text, const std::vector<double>& Advances, int Options,
                 const QRectF& Box);
    // The Source part of Image (pixels, top row first) stretched onto Dest, combined by Rop.
    void DrawImage(const QRectF& Dest, const QImage& Image, const QRectF& Source, std::uint32_t Rop);
    // Image blended onto Dest with ConstantAlpha (0 to 255); PerPixel: its own alpha too.
    void AlphaBlend(const QRectF& Dest, const QImage& Image, const QRectF& Source, int ConstantAlpha,
                    bool PerPixel);
    // A rectangle filled by Rop from the brush (PatBlt).
    void PatBlt(const QRectF& Box, std::uint32_t Rop);

    // Paths.
    void BeginPath();
    void EndPath() { FState.InPath = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(int Mode);

    // The clip: rectangles in logical units, regions in device pixels.
    void IntersectClipRect(const QRectF& Box);
    void ExcludeClipRect(const QRectF& Box);
    void SelectClipRegion(const QPainterPath& DeviceRegion, int Mode);
    void ResetClip();
    void OffsetClip(QPointF By);

    // The device-independent bitmap whose info header lies at InfoOffset of Record and whose pixels
    // lie at BitsOffset (NoOffset: right after its colour table), read by the BMP reader. Raises
    // EInvalidGraphic when it is invalid and TPlayStopped past the bitmap budget.
    QImage Dib(TByteSpan Record, std::size_t InfoOffset, std::size_t BitsOffset);

    // One more record played: raises TPlayStopped past the record budget.
    void CountRecord();
    // Spends Count points (vertices, characters) from the budget.
    void SpendPoints(std::int64_t Count);

private:
    struct TState
    {
        TGdiPen Pen;
        TGdiBrush Brush;
        TGdiFont Font;
        QColor TextColor = Qt::black;
        QColor BkColor = Qt::white;
        bool BkOpaque = true;
        Qt::FillRule FillRule = Qt::OddEvenFill;
        int TextAlign = 0;
        int Rop2 = 13;
        bool Clockwise = false;
        double MiterLimit = 10;
        int MapMode = mmText;
        QPointF WindowOrg;
        QSizeF WindowExt{1, 1};
        QPointF ViewportOrg;
        QSizeF ViewportExt{1, 1};
        QTransform World;
        QPointF Position;
        bool InPath = false;
        QPainterPath Path;
        bool HasClip = false;
        QPainterPath Clip; // in the painter's pixels
    };

    const QTransform& Transform();
    QTransform PageTransform() const;
    // Makes the painter ready for a figure whose bounds in the painter's pixels are Bounds, stroked
    // with a pen PenWidth pixels wide: spends its area and sets the raster operation. False when
    // nothing of it would show; raises EInvalidGraphic for coordinates out of range.
    bool Prepare(const QRectF& Bounds, double PenWidth);
    QPen CurrentPen();
    QBrush CurrentBrush() const;
    // Draws a figure in logical units, or in the painter's pixels, with the pen and (Filled) the
    // brush of the context; within a path bracket, adds it to the path.
    void DrawFigure(const QPainterPath& Logical, bool Filled);
    void DrawPixels(QPainterPath Path, bool Filled);
    // Box in the painter's pixels when the transform keeps the axes (else false).
    bool PixelBox(const QRectF& Box, QRectF& Pixels);
    // Flipped: the transform mirrors, so that the sweep as shown turns the other way.
    void AddArc(QPainterPath& Path, const QRectF& Box, QPointF Start, QPointF End, TArcKind Kind,
                bool Flipped) const;
    void CombineClip(const QPainterPath& Region, int Mode);
    void ApplyClip();
    void SpendArea(const QRectF& Bounds);
    QPainterPath LogicalRect(const QRectF& Box);
    // The font of the context at the painter's scale; Stretch: its width over its height.
    QFont TextFont(double& Stretch);

    QPainter& FPainter;
    const std::string& FSource;
    // The painter's own transform: the canvas's pixels are those of the painter's coordinates.
    QTransform FBase;
    QRectF FDeviceRect;
    QTransform FDeviceToTarget;
    double FPixelsPerMmX = 96 / 25.4;
    double FPixelsPerMmY = 96 / 25.4;
    bool FWmf = false;
    QRectF FWmfTarget;
    TState FState;
    std::vector<TState> FSaved;
    QTransform FTransform;
    bool FTransformDirty = true;
    std::int64_t FRecords = 0;
    std::int64_t FPixels = 0;
    std::int64_t FPoints = 0;
    std::int64_t FBitmapPixels = 0;
};
