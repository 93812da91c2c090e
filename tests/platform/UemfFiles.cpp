/*
 * Draws up to seven simple figures, chosen by bit flags, in three ways: with QPainter, as a WMF
 * file and as an EMF file, the last two through libUEMF. Each figure has a fixed position and a
 * TFigure that gives its pen and brush. Use applies a TFigure to the painter. Each writer has a
 * Select lambda that creates, selects and then deletes a pen and brush record. Each writer returns
 * an empty string on success, or a message naming the libUEMF call that failed and its status. The
 * bitmap flag is honoured by ForeignDrawing and the EMF writer only.
 */
#include "UemfFiles.hpp"

extern "C" {
#include <uemf.h>
#include <uwmf.h>
}

#include <QImage>

#include <vector>

namespace {

struct TFigure
{
    // PenWidth is in picture pixels; the writers multiply it by their scale.
    std::uint32_t Pen; // 0xRRGGBB, or NoColour for none
    int PenWidth;
    std::uint32_t Brush; // likewise
};

// All 32 bits set, so it can never equal a 0xRRGGBB value, whose top byte is zero.
constexpr std::uint32_t NoColour = 0xFFFFFFFF;

// The picture stretched onto the EMF: red, green / blue, white.
QImage Squares()
{
    QImage Image(2, 2, QImage::Format_RGB32);
    Image.setPixel(0, 0, qRgb(255, 0, 0));
    Image.setPixel(1, 0, qRgb(0, 255, 0));
    Image.setPixel(0, 1, qRgb(0, 0, 255));
    Image.setPixel(1, 1, qRgb(255, 255, 255));
    return Image;
}

const QRect SquaresAt(150, 20, 30, 30);

// A NoColour pen or brush becomes Qt's NoPen or NoBrush, so that part is not drawn.
void Use(QPainter& P, const TFigure& F)
{
    P.setPen(F.Pen == NoColour ? QPen(Qt::NoPen) : QPen(QColor::fromRgb(F.Pen), F.PenWidth));
    P.setBrush(F.Brush == NoColour ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgb(F.Brush)));
}

// Outlined has a blue pen 3 wide and a red fill. The four fills that follow have no outline, and
// Line is a black pen 1 wide with no fill.
const TFigure Outlined{0x0000FF, 3, 0xFF0000};
const TFigure Green{NoColour, 0, 0x00A000};
const TFigure Yellow{NoColour, 0, 0xFFFF00};
const TFigure Blue{NoColour, 0, 0x0000FF};
const TFigure Magenta{NoColour, 0, 0xFF00FF};
const TFigure Line{0x000000, 1, NoColour};

// Splits 0xRRGGBB into its bytes; for example 0x00A000 gives red 0, green 0xA0 and blue 0.
U_COLORREF Colour(std::uint32_t Rgb)
{
    return colorref3_set(Rgb >> 16 & 0xFF, Rgb >> 8 & 0xFF, Rgb & 0xFF);
}

// Gives, for example, "libUEMF: wmf_start failed (5)" when the status is 5.
std::string Failed(const char* What, int Status)
{
    return std::string("libUEMF: ") + What + " failed (" + std::to_string(Status) + ")";
}

// StretchDIBits of the squares, 2 x 2 at 24 bits with their rows bottom first, onto SquaresAt.
template <class TAdd, class TPt, class TBox> void StretchSquares(TAdd& Add, TPt& Pt, TBox& Box)
{
    // The DIB rows are written bottom row first, each pixel as blue, green, red. Each row is
    // padded to a multiple of 4 bytes: 2 pixels of 3 bytes give 6 bytes, padded to 8, so Bits
    // holds 16 bytes.
    const QImage Picture = Squares();
    std::vector<char> Bits;
    for (int Y = Picture.height() - 1; Y >= 0; --Y) {
        for (int X = 0; X < Picture.width(); ++X) {
            const QRgb C = Picture.pixel(X, Y);
            Bits.insert(Bits.end(), {char(qBlue(C)), char(qGreen(C)), char(qRed(C))});
        }
        Bits.resize((Bits.size() + 3) / 4 * 4, 0);
    }
    // Describes a 2 by 2 image with one plane, 24 bits per pixel, uncompressed, with the 16-byte
    // size and no colour table.
    PU_BITMAPINFO Info = bitmapinfo_set(
        bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, static_cast<uint32_t>(Bits.size()), 3780, 3780, 0, 0),
        nullptr);
    const QRect D = SquaresAt;
    // The bounds use QRect's inclusive right and bottom, 179 and 49. Destination origin and size
    // pass through Pt, so they take the writer's unit. The source is the whole 2 by 2 image,
    // copied as is.
    Add(U_EMRSTRETCHDIBITS_set(Box(D.left(), D.top(), D.right(), D.bottom()), Pt(D.left(), D.top()),
                               Pt(D.width(), D.height()), point32_set(0, 0), point32_set(2, 2),
                               U_DIB_RGB_COLORS, U_SRCCOPY, Info, static_cast<uint32_t>(Bits.size()),
                               Bits.data()));
    // The header block from bitmapinfo_set is no longer needed once the record has been appended.
    free(Info);
}

} // namespace

// Figures are drawn in a fixed order, so a later figure covers any earlier one where they overlap.
// Each drawing call uses the pen and brush that Use set just before it.
void ForeignDrawing(QPainter& P, unsigned Figures)
{
    if (Figures & ffRectangle) {
        Use(P, Outlined);
        P.drawRect(QRect(10, 10, 80, 50));
    }
    if (Figures & ffEllipse) {
        Use(P, Green);
        P.drawEllipse(QRect(100, 10, 90, 60));
    }
    if (Figures & ffTriangle) {
        Use(P, Yellow);
        P.drawPolygon(QPolygon({QPoint(10, 140), QPoint(40, 80), QPoint(70, 140)}));
    }
    if (Figures & ffPie) {
        Use(P, Blue);
        // Qt angles are in sixteenths of a degree, so 90 * 16 is a quarter turn counterclockwise
        // from three o'clock.
        P.drawPie(QRect(80, 80, 60, 60), 0, 90 * 16);
    }
    if (Figures & ffRoundRect) {
        Use(P, Magenta);
        P.drawRoundedRect(QRect(150, 80, 40, 60), 5, 5);
    }
    if (Figures & ffBitmap)
        P.drawImage(SquaresAt, Squares());
    if (Figures & ffBorder) {
        Use(P, Line);
        P.drawPolyline(QPolygon({QPoint(5, 5), QPoint(195, 5), QPoint(195, 145)}));
    }
}

// Scale multiplies every coordinate and pen width. Pt casts the result to int16_t, so with a Scale
// of 10 the far coordinate 195 becomes 1950. The header records 96 * Scale units per inch.
std::string WriteUemfWmf(const std::string& FileName, int Scale, unsigned Figures)
{
    WMFTRACK* Track = nullptr;
    WMFHANDLES* Handles = nullptr;
    // The track buffer starts at 65536 bytes and grows in steps of the same size.
    if (int S = wmf_start(FileName.c_str(), 1 << 16, 1 << 16, &Track); S != 0)
        return Failed("wmf_start", S);
    if (int S = wmf_htable_create(128, 128, &Handles); S != 0)
        return Failed("wmf_htable_create", S);
    auto Pt = [Scale](int X, int Y) {
        return point16_set(static_cast<int16_t>(X * Scale), static_cast<int16_t>(Y * Scale));
    };
    auto Box = [&](int L, int T, int R, int B) { return U_RECT16_set(Pt(L, T), Pt(R, B)); };
    // The picture size is given in inches, its pixels divided by 96.
    U_PAIRF* Size = U_PAIRF_set(ForeignWidth / 96.0F, ForeignHeight / 96.0F);
    wmf_header_append(
        reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(Size, static_cast<unsigned>(96 * Scale))), Track, 1);
    free(Size);
    auto Add = [&](char* Record) { wmf_append(reinterpret_cast<U_METARECORD*>(Record), Track, 1); };
    // Anisotropic mapping with the window running from 0 to the picture size, both through Pt,
    // maps the scaled coordinates onto the whole picture.
    Add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    Add(U_WMRSETWINDOWORG_set(Pt(0, 0)));
    Add(U_WMRSETWINDOWEXT_set(Pt(ForeignWidth, ForeignHeight)));
    auto Select = [&](const TFigure& F) {
        std::uint32_t Pen = 0;
        std::uint32_t Brush = 0;
        // For NoColour the pen style is null; the colour is masked to 24 bits, and a null pen does
        // not draw.
        Add(wcreatepenindirect_set(&Pen, Handles,
                                   U_PEN_set(F.Pen == NoColour ? U_PS_NULL : U_PS_SOLID,
                                             static_cast<uint16_t>(F.PenWidth * Scale),
                                             Colour(F.Pen & 0xFFFFFF))));
        Add(wselectobject_set(Pen, Handles));
        Add(wcreatebrushindirect_set(
            &Brush, Handles,
            U_WLOGBRUSH_set(F.Brush == NoColour ? U_BS_NULL : U_BS_SOLID, Colour(F.Brush & 0xFFFFFF), 0)));
        Add(wselectobject_set(Brush, Handles));
        // Selected objects may be deleted: the context keeps them until others are selected.
        Add(wdeleteobject_set(&Pen, Handles));
        Add(wdeleteobject_set(&Brush, Handles));
    };
    // The whole picture filled white first, so that what is drawn spans it.
    Select(TFigure{NoColour, 0, 0xFFFFFF});
    Add(U_WMRRECTANGLE_set(Box(0, 0, ForeignWidth, ForeignHeight)));
    if (Figures & ffRectangle) {
        Select(Outlined);
        Add(U_WMRRECTANGLE_set(Box(10, 10, 90, 60)));
    }
    if (Figures & ffEllipse) {
        Select(Green);
        Add(U_WMRELLIPSE_set(Box(100, 10, 190, 70)));
    }
    if (Figures & ffTriangle) {
        Select(Yellow);
        const U_POINT16 Triangle[] = {Pt(10, 140), Pt(40, 80), Pt(70, 140)};
        Add(U_WMRPOLYGON_set(3, Triangle));
    }
    if (Figures & ffPie) {
        Select(Blue);
        // The first point lies at the box's right middle and the second at its top middle. This is
        // the same quarter that ForeignDrawing draws from 0 to 90 degrees.
        Add(U_WMRPIE_set(Pt(140, 110), Pt(110, 80), Box(80, 80, 140, 140)));
    }
    if (Figures & ffRoundRect) {
        Select(Magenta);
        // The corner ellipse is 10 by 10 before scaling, that is radius 5, matching
        // drawRoundedRect's 5, 5.
        Add(U_WMRROUNDRECT_set(static_cast<int16_t>(10 * Scale), static_cast<int16_t>(10 * Scale),
                               Box(150, 80, 190, 140)));
    }
    if (Figures & ffBorder) {
        Select(Line);
        const U_POINT16 Border[] = {Pt(5, 5), Pt(195, 5), Pt(195, 145)};
        Add(U_WMRPOLYLINE_set(3, Border));
    }
    // The end-of-file record must come last. Track and handle table are freed whether or not
    // wmf_finish succeeded.
    Add(U_WMREOF_set());
    const int Status = wmf_finish(Track);
    wmf_free(&Track);
    wmf_htable_free(&Handles);
    return Status == 0 ? "" : Failed("wmf_finish", Status);
}

// Mode selects the mapping. Anisotropic mode draws in logical units ten times finer than pixels,
// with window extent ten times the viewport extent. Any other mode writes pixel coordinates
// directly.
std::string WriteUemfEmf(const std::string& FileName, int Mode, unsigned Figures)
{
    EMFTRACK* Track = nullptr;
    EMFHANDLES* Handles = nullptr;
    if (int S = emf_start(FileName.c_str(), 1 << 16, 1 << 16, &Track); S != 0)
        return Failed("emf_start", S);
    if (int S = emf_htable_create(128, 128, &Handles); S != 0)
        return Failed("emf_htable_create", S);
    // In anisotropic mode Pt(10, 140) becomes (100, 1400); in other modes it stays (10, 140).
    const int Unit = Mode == U_MM_ANISOTROPIC ? 10 : 1;
    auto Pt = [Unit](int X, int Y) { return point32_set(X * Unit, Y * Unit); };
    auto Box = [&](int L, int T, int R, int B) { return rectl_set(Pt(L, T), Pt(R, B)); };
    // Bounds are inclusive device pixels, hence the minus one. Frame is in hundredths of a
    // millimetre, pixels * 2540 / 96, so 96 pixels give 2540.
    const U_RECTL Bounds = rectl_set(point32_set(0, 0), point32_set(ForeignWidth - 1, ForeignHeight - 1));
    const U_RECTL Frame =
        rectl_set(point32_set(0, 0), point32_set(ForeignWidth * 2540 / 96, ForeignHeight * 2540 / 96));
    auto Add = [&](char* Record) { emf_append(reinterpret_cast<U_ENHMETARECORD*>(Record), Track, 1); };
    // No pixel format and no description are given. The two size pairs are the reference device in
    // pixels and in millimetres.
    Add(U_EMRHEADER_set(Bounds, Frame, nullptr, 0, nullptr, sizel_set(1920, 1080), sizel_set(508, 286), 0));
    if (Mode == U_MM_ANISOTROPIC) {
        Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
        Add(U_EMRSETWINDOWEXTEX_set(sizel_set(ForeignWidth * Unit, ForeignHeight * Unit)));
        Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(ForeignWidth, ForeignHeight)));
    }
    auto Select = [&](const TFigure& F) {
        std::uint32_t Pen = 0;
        std::uint32_t Brush = 0;
        // The EMF pen width is carried in the x field of the point, scaled by Unit like the
        // coordinates.
        Add(createpen_set(&Pen, Handles,
                          logpen_set(F.Pen == NoColour ? U_PS_NULL : U_PS_SOLID,
                                     point32_set(F.PenWidth * Unit, 0), Colour(F.Pen & 0xFFFFFF))));
        Add(selectobject_set(Pen, Handles));
        Add(createbrushindirect_set(
            &Brush, Handles,
            logbrush_set(F.Brush == NoColour ? U_BS_NULL : U_BS_SOLID, Colour(F.Brush & 0xFFFFFF), 0)));
        Add(selectobject_set(Brush, Handles));
        Add(deleteobject_set(&Pen, Handles));
        Add(deleteobject_set(&Brush, Handles));
    };
    if (Figures & ffRectangle) {
        Select(Outlined);
        Add(U_EMRRECTANGLE_set(Box(10, 10, 90, 60)));
    }
    if (Figures & ffEllipse) {
        Select(Green);
        Add(U_EMRELLIPSE_set(Box(100, 10, 190, 70)));
    }
    if (Figures & ffTriangle) {
        Select(Yellow);
        const U_POINTL Triangle[] = {Pt(10, 140), Pt(40, 80), Pt(70, 140)};
        // EMF polygon and polyline records also carry a bounding box, given in the same logical
        // units as their points.
        Add(U_EMRPOLYGON_set(Box(10, 80, 70, 140), 3, Triangle));
    }
    if (Figures & ffPie) {
        Select(Blue);
        Add(U_EMRPIE_set(Box(80, 80, 140, 140), Pt(140, 110), Pt(110, 80)));
    }
    if (Figures & ffRoundRect) {
        Select(Magenta);
        Add(U_EMRROUNDRECT_set(Box(150, 80, 190, 140), sizel_set(10 * Unit, 10 * Unit)));
    }
    // The bitmap is added after the filled figures and before the border, as ForeignDrawing does.
    if (Figures & ffBitmap)
        StretchSquares(Add, Pt, Box);
    if (Figures & ffBorder) {
        Select(Line);
        const U_POINTL Border[] = {Pt(5, 5), Pt(195, 5), Pt(195, 145)};
        Add(U_EMRPOLYLINE_set(Box(5, 5, 195, 145), 3, Border));
    }
    // The end-of-file record carries no palette. emf_finish gets the handle table as well as the
    // track.
    Add(U_EMREOF_set(0, nullptr, Track));
    const int Status = emf_finish(Track, Handles);
    emf_free(&Track);
    emf_htable_free(&Handles);
    return Status == 0 ? "" : Failed("emf_finish", Status);
}
