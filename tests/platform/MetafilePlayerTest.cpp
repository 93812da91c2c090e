// Metafiles played: EMF and WMF files of known content, written record by record, drawn by the player
// and compared with what they should show, drawn directly with QPainter; malformed records skipped
// and reported; the budgets that stop a hostile file.

#include "MetafilePlayer.hpp"
#include "Graphics.hpp"
#include "Imaging.hpp"

#include "ImageFiles.hpp"
#include "MetafileFiles.hpp"
#include "QtImages.hpp"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>
#include <string>
#include <vector>

namespace {

// The result of playing one file: the image drawn and the player's problem text, which is empty
// when nothing went wrong.
struct TPlayed
{
    QImage Image;
    std::string Problem;
};

// Copies the text's chars into bytes, for files built up as strings.
std::vector<std::uint8_t> Bytes(const std::string& Text)
{
    return {Text.begin(), Text.end()};
}

// The metafile Data (named Name) played onto a white image of Size.
TPlayed Play(const std::string& Name, const std::string& Data, QSize Size)
{
    TMetafile Metafile;
    // The name is passed along with the bytes, and the problem texts checked later begin with it.
    Metafile.LoadFromBytes(Bytes(Data), Name);
    // The image starts white, as in Drawn, so whatever the player leaves undrawn matches the
    // expected background.
    TPlayed Played{QImage(Size, QImage::Format_ARGB32_Premultiplied), ""};
    Played.Image.fill(Qt::white);
    QPainter Painter(&Played.Image);
    // Plays the file into the whole image rectangle and keeps the returned text as the problem.
    Played.Problem = PlayMetafile(Metafile, Painter, QRectF(QPointF(0, 0), QSizeF(Size)));
    return Played;
}

// What a drawing should show: Draw on a white image of Size, without antialiasing, its coordinates
// scaled by Scale.
QImage Drawn(QSize Size, double Scale, const std::function<void(QPainter&)>& Draw)
{
    // Uses the same format and white fill as Play, so the two images differ only in what was
    // drawn. A painter with no render hints draws without antialiasing.
    QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    // The scale lets a case draw in the file's own units while the image is larger or smaller. The
    // figures cases use 2 on 200 by 160, and the placeable file uses 0.1.
    Painter.scale(Scale, Scale);
    Draw(Painter);
    return Image;
}

// Colours are written as 0xRRGGBB, and QColor::fromRgb in Rgb reads them as opaque.
constexpr std::uint32_t Red = 0xFF0000;
constexpr std::uint32_t Green = 0x00A000;
constexpr std::uint32_t Blue = 0x0000FF;

QColor Rgb(std::uint32_t Value)
{
    return QColor::fromRgb(Value);
}

// A solid pen of Width and a solid brush at handles 1 and 2, both selected.
EmfWriter& PenAndBrush(EmfWriter& Emf, int Width, std::uint32_t Pen, std::uint32_t Brush)
{
    // Each Add returns the writer, so the records follow in order. The pen is created at handle 1
    // and the brush at handle 2, then both are selected so that later figures use them.
    return Emf.Add(etCreatePen, {1, 0, Width, 0, ColorRef(Pen)})
        .Add(etCreateBrush, {2, 0, ColorRef(Brush), 0})
        .Add(etSelectObject, {1})
        .Add(etSelectObject, {2});
}

void Figure(QPainter& P, int PenWidth, std::uint32_t Pen, std::uint32_t Brush)
{
    // A width of 0 stands for no pen, matching the cases that select the null pen after
    // PenAndBrush. A brush is always set.
    P.setPen(PenWidth == 0 ? QPen(Qt::NoPen) : QPen(Rgb(Pen), PenWidth));
    P.setBrush(Rgb(Brush));
}

// One drawing case: the file bytes, the image size to play into, and the expected drawing together
// with the scale it is drawn at.
struct TDrawingCase
{
    const char* Name;
    std::string File;
    QSize Size;
    double Scale;
    std::function<void(QPainter&)> Expected;
};

std::vector<TDrawingCase> EmfCases()
{
    std::vector<TDrawingCase> Cases;
    {
        EmfWriter Emf(0, 0, 99, 79);
        PenAndBrush(Emf, 3, Blue, Red).Add(etRectangle, {10, 10, 50, 40}).Add(etEllipse, {55, 10, 95, 70});
        // The corners are ellipses 16 units across, which is why the expected drawing uses radii
        // of 8.
        Emf.Add(etRoundRect, {10, 50, 50, 75, 16, 16});
        Cases.push_back({"figures.emf", Emf.Bytes(), {200, 160}, 2, [](QPainter& P) {
                             Figure(P, 3, Blue, Red);
                             // The rectangle record gives corners 10, 10 and 50, 40, while Qt
                             // takes a width and height, hence 40 by 30.
                             P.drawRect(QRectF(10, 10, 40, 30));
                             P.drawEllipse(QRectF(55, 10, 40, 60));
                             P.drawRoundedRect(QRectF(10, 50, 40, 25), 8, 8);
                         }});
    }
    {
        EmfWriter Emf(0, 0, 99, 79);
        PenAndBrush(Emf, 1, Blue, Green)
            .Add(etPolygon16, {0, 0, 0, 0, 3}, std::string("\x0A\0\x46\0\x32\0\x0A\0\x5A\0\x46\0", 12))
            .Add(etPolyline, {0, 0, 0, 0, 3, 5, 5, 95, 5, 95, 75})
            .Add(etPie, {20, 20, 80, 80, 80, 50, 50, 20});
        Cases.push_back({"lines.emf", Emf.Bytes(), {100, 80}, 1, [](QPainter& P) {
                             Figure(P, 1, Blue, Green);
                             P.drawPolygon(QPolygonF({{10, 70}, {50, 10}, {90, 70}}));
                             P.drawPolyline(QPolygonF({{5, 5}, {95, 5}, {95, 75}}));
                             // The pie's radials run from 80, 50, the right middle of its box, to
                             // 50, 20, the top middle. Qt's pie therefore spans 0 to 90 degrees,
                             // counted in sixteenths.
                             P.drawPie(QRectF(20, 20, 60, 60), 0, 90 * 16);
                         }});
    }
    {
        // A tenth of a millimetre a unit, y up: 3.78 pixels per millimetre on the reference device.
        EmfWriter Emf(0, 0, 99, 79);
        // The null pen is selected over the pen just made, so only the brush fills.
        PenAndBrush(Emf, 0, Red, Red).Add(etSelectObject, {EmfNullPen}).Add(etSetMapMode, {2});
        // With y pointing up, the -50 and -150 lie 50 and 150 units below the top, as the expected
        // drawing places them.
        Emf.Add(etRectangle, {50, -50, 150, -150});
        Cases.push_back({"lometric.emf", Emf.Bytes(), {100, 80}, 1, [](QPainter& P) {
                             // A unit is 0.1 × 1920 / 508, about 0.378 pixels. The square
                             // therefore starts near 18.9 pixels and is about 37.8 wide.
                             const double Unit = 0.1 * 1920 / 508;
                             Figure(P, 0, Red, Red);
                             P.drawRect(QRectF(50 * Unit, 50 * Unit, 100 * Unit, 100 * Unit));
                         }});
    }
    {
        EmfWriter Emf(0, 0, 99, 79);
        PenAndBrush(Emf, 0, Red, Blue).Add(etSelectObject, {EmfNullPen}).Add(etSetMapMode, {8});
        // The window, 1000 by 1000 from origin -500, 0, maps onto a 100 by 80 viewport. For x,
        // -400 maps to (-400 + 500) × 100 / 1000 = 10 and 0 maps to 50. For y, 100 maps to 100 ×
        // 80 / 1000 = 8 and 500 maps to 40. This gives the expected 40 by 32 at 10, 8.
        Emf.Add(etSetWindowOrg, {-500, 0}).Add(etSetWindowExt, {1000, 1000}).Add(etSetViewportExt, {100, 80});
        Emf.Add(etRectangle, {-400, 100, 0, 500});
        Cases.push_back({"anisotropic.emf", Emf.Bytes(), {100, 80}, 1, [](QPainter& P) {
                             Figure(P, 0, Red, Blue);
                             P.drawRect(QRectF(10, 8, 40, 32));
                         }});
    }
    {
        // Handle 2 deleted and made again green; a state saved with a red brush comes back.
        EmfWriter Emf(0, 0, 99, 79);
        // The state is saved while handle 2 still holds the red brush, before that handle is
        // deleted and remade.
        PenAndBrush(Emf, 0, Red, Red).Add(etSelectObject, {EmfNullPen}).Add(etSaveDc, {});
        Emf.Add(etDeleteObject, {2}).Add(etCreateBrush, {2, 0, ColorRef(Green), 0}).Add(etSelectObject, {2});
        // A restore of -1 returns to the last save, so the second square is red even though the
        // green brush stayed selected until then.
        Emf.Add(etRectangle, {10, 10, 40, 40}).Add(etRestoreDc, {-1}).Add(etRectangle, {60, 10, 90, 40});
        Cases.push_back({"objects.emf", Emf.Bytes(), {100, 80}, 1, [](QPainter& P) {
                             // The pen colour passed here has no effect, because a width of 0
                             // means no pen.
                             Figure(P, 0, 0, Green);
                             P.drawRect(QRectF(10, 10, 30, 30));
                             Figure(P, 0, 0, Red);
                             P.drawRect(QRectF(60, 10, 30, 30));
                         }});
    }
    {
        // Moved 20 right and 10 down by the world transform (floats 1, 0, 0, 1, 20, 10), then clipped.
        EmfWriter Emf(0, 0, 99, 79);
        PenAndBrush(Emf, 0, Red, Blue).Add(etSelectObject, {EmfNullPen});
        Emf.Add(etSetWorldTransform, {0x3F800000, 0, 0, 0x3F800000, 0x41A00000, 0x41200000});
        // The clip rectangle moves with the figure. The square's 0..60 becomes 20..80 by 10..70,
        // and clipping cuts it to 20..60 by 10..40, which is the expected 40 by 30 at 20, 10.
        Emf.Add(etIntersectClipRect, {0, 0, 40, 30}).Add(etRectangle, {0, 0, 60, 60});
        Cases.push_back({"transform.emf", Emf.Bytes(), {100, 80}, 1, [](QPainter& P) {
                             Figure(P, 0, 0, Blue);
                             P.drawRect(QRectF(20, 10, 40, 30));
                         }});
    }
    {
        // A triangle built as a path and filled; a pattern bitmap stretched three times over.
        const TestImage Pattern = PatternImage(8, 6, 8, 1, false, 7);
        EmfWriter Emf(0, 0, 99, 79);
        PenAndBrush(Emf, 0, Red, Green);
        Emf.Add(etBeginPath, {}).Add(etMoveTo, {5, 5}).Add(etLineTo, {45, 5}).Add(etLineTo, {5, 45});
        // FillPath fills the closed triangle without stroking it, so the expected drawing uses no
        // pen.
        Emf.Add(etCloseFigure, {}).Add(etEndPath, {}).Add(etFillPath, {0, 0, -1, -1});
        // Places the 8 by 6 pattern into a 24 by 18 box at 50, 20.
        Emf.StretchDib(50, 20, 24, 18, Pattern);
        Cases.push_back({"path-and-bitmap.emf", Emf.Bytes(), {100, 80}, 1, [Pattern](QPainter& P) {
                             Figure(P, 0, 0, Green);
                             P.drawPolygon(QPolygonF({{5, 5}, {45, 5}, {5, 45}}));
                             P.drawImage(QRectF(50, 20, 24, 18), ToQImage(Pattern));
                         }});
    }
    {
        EmfWriter Emf(0, 0, 199, 59);
        // A height of -28 at weight 700 is matched in the expected drawing by a bold font of 28
        // pixels. Background mode and alignment are set before the text record.
        Emf.Font(1, -28, 700, u"DejaVu Sans").Add(etSelectObject, {1}).Add(etSetBkMode, {1});
        Emf.Add(etSetTextColor, {ColorRef(Blue)}).Add(etSetTextAlign, {24}).Text(10, 40, u"Tolvane");
        Cases.push_back({"text.emf", Emf.Bytes(), {200, 60}, 1, [](QPainter& P) {
                             QFont Font("DejaVu Sans");
                             Font.setPixelSize(28);
                             Font.setBold(true);
                             // Glyphs are drawn without antialiasing, like the rest of the
                             // expected drawing.
                             Font.setStyleStrategy(QFont::NoAntialias);
                             P.setFont(Font);
                             P.setPen(Rgb(Blue));
                             // Drawing text at a point puts its baseline there, so the record's
                             // 10, 40 is compared as a baseline position.
                             P.drawText(QPointF(10, 40), "Tolvane");
                         }});
    }
    return Cases;
}

std::vector<TDrawingCase> WmfCases()
{
    std::vector<TDrawingCase> Cases;
    // Every WMF case here except the placeable one starts this way. The window extent is given y
    // first, so 100 by 80 goes in as Height, Width.
    auto Start = [](WmfWriter& Wmf, int Width, int Height) -> WmfWriter& {
        return Wmf.Add(wfSetMapMode, {8}).Add(wfSetWindowOrg, {0, 0}).Add(wfSetWindowExt, {Height, Width});
    };
    {
        // Records store their points y first, rectangles bottom, right, top, left.
        WmfWriter Wmf;
        Start(Wmf, 100, 80).Pen(0, 3, Blue).Brush(0, Red).Add(wfSelectObject, {0}).Add(wfSelectObject, {1});
        // Read as bottom, right, top, left, the rectangle is 10, 10 to 50, 40 and the ellipse is
        // 55, 10 to 95, 70. These are the same figures as in the EMF case.
        Wmf.Add(wfRectangle, {40, 50, 10, 10})
            .Add(wfEllipse, {70, 95, 10, 55})
            .Add(wfRoundRect, {16, 16, 75, 50, 50, 10});
        Cases.push_back({"figures.wmf", Wmf.Bytes(), {200, 160}, 2, [](QPainter& P) {
                             Figure(P, 3, Blue, Red);
                             P.drawRect(QRectF(10, 10, 40, 30));
                             P.drawEllipse(QRectF(55, 10, 40, 60));
                             P.drawRoundedRect(QRectF(10, 50, 40, 25), 8, 8);
                         }});
    }
    {
        // A placeable file at 1440 units an inch: its box maps onto the image.
        WmfWriter Wmf;
        // At 1440 units an inch, the 1000 by 800 box maps onto the 100 by 80 image. That is a
        // tenth of a pixel per unit, hence the expected scale of 0.1.
        Wmf.Placeable(0, 0, 1000, 800, 1440).Pen(5, 0, 0).Brush(0, Green).Add(wfSelectObject, {0});
        Wmf.Add(wfSelectObject, {1}).Add(wfPolygon, {3, 100, 700, 500, 100, 900, 700});
        // Deleting object 1 frees its slot, so the new blue brush is selected at 1 again.
        Wmf.Add(wfDeleteObject, {1})
            .Brush(0, Blue)
            .Add(wfSelectObject, {1})
            .Add(wfPie, {200, 500, 500, 800, 800, 800, 200, 200});
        Cases.push_back({"placeable.wmf", Wmf.Bytes(), {100, 80}, 0.1, [](QPainter& P) {
                             Figure(P, 0, 0, Green);
                             P.drawPolygon(QPolygonF({{100, 700}, {500, 100}, {900, 700}}));
                             Figure(P, 0, 0, Blue);
                             P.drawPie(QRectF(200, 200, 600, 600), 0, 90 * 16);
                         }});
    }
    {
        const TestImage Pattern = PatternImage(8, 6, 8, 1, false, 11);
        WmfWriter Wmf;
        // The 8 by 6 pattern is stretched to 40 by 30 before the text is drawn.
        Start(Wmf, 100, 80).StretchDib(10, 10, 40, 30, Pattern).Add(wfSetBkMode, {1});
        // A height of -24 at weight 400 is matched by a plain font of 24 pixels.
        Wmf.Font(-24, 400, "DejaVu Sans").Add(wfSelectObject, {0}).AddColor(wfSetTextColor, Red);
        Wmf.Add(wfSetTextAlign, {24}).Text(55, 70, "Wq");
        Cases.push_back({"bitmap-and-text.wmf", Wmf.Bytes(), {100, 80}, 1, [Pattern](QPainter& P) {
                             P.drawImage(QRectF(10, 10, 40, 30), ToQImage(Pattern));
                             QFont Font("DejaVu Sans");
                             Font.setPixelSize(24);
                             Font.setStyleStrategy(QFont::NoAntialias);
                             P.setFont(Font);
                             P.setPen(Rgb(Red));
                             P.drawText(QPointF(55, 70), "Wq");
                         }});
    }
    return Cases;
}

TEST(MetafilePlayerTest, DrawsWhatTheRecordsSay)
{
    // Both sets go through one loop, and each case is played and compared with its expected
    // drawing.
    std::vector<TDrawingCase> Cases = EmfCases();
    for (TDrawingCase& Case : WmfCases())
        Cases.push_back(std::move(Case));
    for (const TDrawingCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TPlayed Played = Play(Case.Name, Case.File, Case.Size);
        EXPECT_EQ(Played.Problem, "");
        const QImage Expected = Drawn(Case.Size, Case.Scale, Case.Expected);
        // DrawingDifference gives an empty text when the images match. Otherwise its text shows in
        // the failed expectation.
        EXPECT_EQ(DrawingDifference(Played.Image, Expected), "");
    }
}

// The same drawing at another place or scale, or without one of its records, is told apart.
TEST(MetafilePlayerTest, ComparisonCatchesAWrongMappingOrAMissingRecord)
{
    // Builds the same shapes with one change at a time: LoMetric changes the mapping, and Second
    // leaves out the ellipse.
    auto Rectangles = [](bool LoMetric, bool Second) {
        EmfWriter Emf(0, 0, 99, 79);
        PenAndBrush(Emf, 1, Blue, Red);
        if (LoMetric)
            Emf.Add(etSetMapMode, {2});
        Emf.Add(etRectangle, {10, 10, 50, 40});
        if (Second)
            Emf.Add(etEllipse, {60, 10, 90, 40});
        return Play("shapes.emf", Emf.Bytes(), {100, 80}).Image;
    };
    const QImage Whole = Rectangles(false, true);
    // Equal files must compare equal, so the two differences below come from the change alone.
    EXPECT_EQ(DrawingDifference(Whole, Rectangles(false, true)), "");
    EXPECT_NE(DrawingDifference(Whole, Rectangles(true, true)), "");
    EXPECT_NE(DrawingDifference(Whole, Rectangles(false, false)), "");
}

// Each file: a red square, a malformed record, a blue square. The malformed one is skipped and named,
// both squares are drawn.
TEST(MetafilePlayerTest, SkipsAndNamesMalformedRecords)
{
    struct Case
    {
        const char* Name;
        std::string File;
        const char* Problem;
    };
    // Draws a red square at 10..40, then whatever Bad adds, then makes a blue brush at a fresh
    // handle 3 and draws a square at 60..90.
    auto Emf = [](const std::function<void(EmfWriter&)>& Bad) {
        EmfWriter Writer(0, 0, 99, 79);
        PenAndBrush(Writer, 0, Red, Red).Add(etSelectObject, {EmfNullPen}).Add(etRectangle, {10, 10, 40, 40});
        Bad(Writer);
        Writer.Add(etCreateBrush, {3, 0, ColorRef(Blue), 0})
            .Add(etSelectObject, {3})
            .Add(etRectangle, {60, 10, 90, 40});
        return Writer.Bytes();
    };
    auto Wmf = [](const std::function<void(WmfWriter&)>& Bad) {
        // The header's object table holds 3 objects, and the pen and red brush fill two of them.
        WmfWriter Writer(3);
        Writer.Add(wfSetWindowExt, {80, 100}).Pen(5, 0, 0).Brush(0, Red).Add(wfSelectObject, {0});
        Writer.Add(wfSelectObject, {1}).Add(wfRectangle, {40, 40, 10, 10});
        Bad(Writer);
        // Deleting the red brush frees slot 1 for the blue one.
        Writer.Add(wfDeleteObject, {1})
            .Brush(0, Blue)
            .Add(wfSelectObject, {1})
            .Add(wfRectangle, {40, 90, 10, 60});
        return Writer.Bytes();
    };
    const Case Cases[] = {
        {"points.emf", Emf([](EmfWriter& W) {
             // A count of 1000 points with only one point behind it.
             W.Add(etPolyline, {0, 0, 0, 0, 1000, 1, 1});
         }),
         "record 7 (type 0x4, at offset 200) skipped: more points than the record holds"},
        {"object.emf", Emf([](EmfWriter& W) { W.Add(etSelectObject, {5}); }), "object 0x5 does not exist"},
        {"stock.emf", Emf([](EmfWriter& W) { W.Add(etSelectObject, {EmfStock | 99}); }),
         "object 0x80000063 does not exist"},
        {"restore.emf", Emf([](EmfWriter& W) { W.Add(etRestoreDc, {-1}); }),
         "restore of a state never saved (-1)"},
        {"window.emf", Emf([](EmfWriter& W) {
             // An extent of 0 across cannot map any coordinate, and is reported.
             W.Add(etSetMapMode, {8}).Add(etSetWindowExt, {0, 10});
         }),
         "window extent of 0"},
        {"bitmap.emf", Emf([](EmfWriter& W) {
             // No bytes follow the fields, so the bitmap the record describes cannot lie inside
             // it.
             W.Add(etStretchDiBits, {0, 0, 9, 9, 0, 0, 0, 0, 2, 2, 80, 40, 4000, 16, 0, 0xCC0020, 10, 10});
         }),
         "bitmap outside its record"},
        {"dib.emf", Emf([](EmfWriter& W) {
             // Bitmap bytes do follow here, so the failure comes from their format rather than
             // their place.
             W.Add(etStretchDiBits, {0, 0, 9, 9, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0xCC0020, 10, 10},
                   std::string("\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x03\0", 16) + std::string(40, '\0'));
         }),
         "unsupported bits per pixel"},
        {"far.emf", Emf([](EmfWriter& W) {
             // Corners at 1 << 30 are reported as out of range rather than drawn.
             W.Add(etRectangle, {0, 0, 1 << 30, 1 << 30});
         }),
         "figure's coordinates out of range"},
        {"objects.wmf", Wmf([](WmfWriter& W) { W.Brush(0, Blue).Brush(0, Blue); }),
         "more objects than the header's table holds (3)"},
        {"points.wmf", Wmf([](WmfWriter& W) {
             // Claims 500 points but gives only two.
             W.Add(wfPolygon, {500, 1, 1, 2, 2});
         }),
         "more points than the record holds"},
        {"selected.wmf", Wmf([](WmfWriter& W) { W.Add(wfSelectObject, {2}); }),
         "selected object 2 does not exist"},
    };
    // Every case must name its file and record first, go on after the bad record, and show both
    // squares: red at 20, 20 and blue at 70, 20.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TPlayed Played = Play(C.Name, C.File, {100, 80});
        EXPECT_TRUE(Played.Problem.starts_with(std::string(C.Name) + ": record ")) << Played.Problem;
        EXPECT_NE(Played.Problem.find(C.Problem), std::string::npos) << Played.Problem;
        EXPECT_EQ(Played.Image.pixelColor(20, 20), QColor(Qt::red));
        EXPECT_EQ(Played.Image.pixelColor(70, 20), QColor(Qt::blue));
    }
}

// A hostile file stops at a budget: what was drawn before stays, nothing after is drawn.
TEST(MetafilePlayerTest, StopsAtItsBudgets)
{
    {
        // A table of 2 objects, filled by the pen and the red brush.
        WmfWriter Wmf(2);
        Wmf.Add(wfSetWindowExt, {80, 100})
            .Pen(5, 0, 0)
            .Brush(0, Red)
            .Add(wfSelectObject, {0})
            .Add(wfSelectObject, {1});
        Wmf.Add(wfRectangle, {40, 40, 10, 10});
        // MaxPlayedRecords filler records after the first square use up the budget. The second
        // square at 60..90 is never reached, so 70, 20 stays white.
        for (std::int64_t I = 0; I < MaxPlayedRecords; ++I)
            Wmf.Add(wfSetBkMode, {1});
        Wmf.Add(wfRectangle, {40, 90, 10, 60});
        const TPlayed Played = Play("records.wmf", Wmf.Bytes(), {100, 80});
        EXPECT_EQ(Played.Problem, "records.wmf: drawing stopped after 1048576 records");
        EXPECT_EQ(Played.Image.pixelColor(20, 20), QColor(Qt::red));
        EXPECT_EQ(Played.Image.pixelColor(70, 20), QColor(Qt::white));
    }
    {
        // Each square covers the whole image: the budget holds 2^28 / 2^22 of them.
        const int Side = 2048;
        EmfWriter Emf(0, 0, Side - 1, Side - 1);
        PenAndBrush(Emf, 0, Red, Red).Add(etSelectObject, {EmfNullPen});
        for (int I = 0; I < 64; ++I)
            Emf.Add(etRectangle, {-10, -10, Side + 10, Side + 10});
        Emf.Add(etCreateBrush, {3, 0, ColorRef(Blue), 0}).Add(etSelectObject, {3});
        Emf.Add(etRectangle, {-10, -10, Side + 10, Side + 10});
        const TPlayed Played = Play("area.emf", Emf.Bytes(), {Side, Side});
        EXPECT_EQ(Played.Problem, "area.emf: drawing stopped after painting 268435456 pixels");
        EXPECT_EQ(Played.Image.pixelColor(Side / 2, Side / 2), QColor(Qt::red));
    }
    {
        EmfWriter Emf(0, 0, 99, 79);
        // MaxSavedStates + 1 saves, one more than allowed.
        for (int I = 0; I <= MaxSavedStates; ++I)
            Emf.Add(etSaveDc, {});
        EXPECT_NE(Play("saves.emf", Emf.Bytes(), {100, 80}).Problem.find("more than 1024 saved states"),
                  std::string::npos);
    }
}

} // namespace
