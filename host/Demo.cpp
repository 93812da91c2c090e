/*
 * Produces the demo's inputs. WriteDemoImages paints eight sample pictures with QPainter and
 * writes them as BMP and ICO files. DemoScript builds the automation script that walks the picker
 * dialog over those pictures. Each picture comes from Draw, which prepares an image of the given
 * size and background and hands the painter to one of the shape functions below. The script names
 * files and sizes that WriteDemoImages writes, such as check-24.bmp at 24 by 24 and app.ico at 32
 * by 32, so the two must change together.
 */
#include "Demo.hpp"

#include "FileOutput.hpp"
#include "QtImages.hpp"
#include "Script.hpp"
#include "SysUtils.hpp"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <filesystem>
#include <functional>

namespace {

// Maroon, red 128: the colour that image lists and glyphs treat as transparent.
const QColor Maroon(128, 0, 0);

using TDrawing = std::function<void(QPainter& Painter, int Width, int Height)>;

// Fills the whole image with Background first, then lets Drawing paint over it. Antialiasing
// starts off, so a shape that does not turn it on leaves pure background pixels around its edges,
// such as the maroon that marks transparency.
QImage Draw(int Width, int Height, const QColor& Background, const TDrawing& Drawing)
{
    QImage Image(Width, Height, QImage::Format_ARGB32);
    Image.fill(Background);
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Drawing(Painter, Width, Height);
    return Image;
}

void WriteFile(const std::string& Path, const std::string& Bytes)
{
    WriteFileWhole(Path, QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())), "the sample image");
}

void WriteBitmap(const std::string& Path, const QImage& Image)
{
    // Converting to RGB32 drops the alpha channel before encoding, so a bitmap's transparency
    // rests only on its background colour.
    WriteFileWhole(Path, EncodeImage(Image.convertToFormat(QImage::Format_RGB32), "BMP"), "the sample image");
}

// Coordinates are fractions of the size, so the arrow fits any bitmap. At 16 by 16 the shaft runs
// from x 2.4 to 8.8 between y 6.4 and 9.6, and the tip lies at (14.08, 8).
void Arrow(QPainter& P, int W, int H)
{
    QPainterPath Path;
    Path.moveTo(W * 0.15, H * 0.40);
    Path.lineTo(W * 0.55, H * 0.40);
    Path.lineTo(W * 0.55, H * 0.18);
    Path.lineTo(W * 0.88, H * 0.50);
    Path.lineTo(W * 0.55, H * 0.82);
    Path.lineTo(W * 0.55, H * 0.60);
    Path.lineTo(W * 0.15, H * 0.60);
    Path.closeSubpath();
    P.fillPath(Path, QColor(255, 220, 0));
    P.setPen(QColor(0, 0, 0));
    P.drawPath(Path);
}

void Check(QPainter& P, int W, int H)
{
    P.setRenderHint(QPainter::Antialiasing, true);
    // The stroke widens with the image but is never thinner than 2 pixels: a width of 24 gives
    // 24/7 = 3.
    P.setPen(QPen(QColor(0, 160, 0), std::max(2, W / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF Points[] = {{W * 0.18, H * 0.52}, {W * 0.42, H * 0.76}, {W * 0.84, H * 0.24}};
    P.drawPolyline(Points, 3);
}

void FolderShape(QPainter& P, int W, int H)
{
    P.setPen(QColor(96, 64, 0));
    P.setBrush(QColor(240, 200, 64));
    // The tab's rectangle reaches down to 0.32 of the height, past the body's top edge at 0.30, so
    // the two shapes join.
    P.drawRect(QRectF(W * 0.08, H * 0.30, W * 0.84, H * 0.56));
    P.drawRect(QRectF(W * 0.08, H * 0.20, W * 0.34, H * 0.12));
}

void Landscape(QPainter& P, int W, int H)
{
    // The gradient runs top to bottom, blue at y 0 turning to orange at y H, and covers the whole
    // image before the sun and hills are drawn.
    QLinearGradient Sky(0, 0, 0, H);
    Sky.setColorAt(0, QColor(40, 90, 200));
    Sky.setColorAt(1, QColor(250, 170, 90));
    P.fillRect(0, 0, W, H, Sky);
    P.setBrush(QColor(255, 240, 120));
    P.setPen(Qt::NoPen);
    P.drawEllipse(QPointF(W * 0.7, H * 0.55), H * 0.18, H * 0.18);
    P.setBrush(QColor(30, 110, 50));
    QPainterPath Hills;
    Hills.moveTo(0, H);
    Hills.quadTo(W * 0.3, H * 0.45, W * 0.6, H * 0.8);
    Hills.quadTo(W * 0.8, H * 0.6, W, H * 0.75);
    Hills.lineTo(W, H);
    Hills.closeSubpath();
    P.drawPath(Hills);
}

void Tiles(QPainter& P, int W, int H)
{
    const QColor Colours[] = {QColor(200, 40, 40), QColor(40, 160, 60), QColor(40, 80, 200)};
    // Three equal tiles lie across the image. A width of 96 gives Tile 32, and each ellipse starts
    // 4 pixels into its tile and is Tile - 9 = 23 wide, leaving a gap before the next. A height of
    // 32 gives ellipses 23 high.
    const int Tile = W / 3;
    for (int I = 0; I < 3; ++I) {
        P.setPen(QColor(0, 0, 0));
        P.setBrush(Colours[I]);
        P.drawEllipse(QRect(I * Tile + 4, 4, Tile - 9, H - 9));
    }
}

void Letter(QPainter& P, int W, int H, const QColor& Colour, const QString& Text)
{
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setPen(Qt::NoPen);
    P.setBrush(Colour);
    P.drawRoundedRect(QRectF(1, 1, W - 2, H - 2), W / 5.0, H / 5.0);
    QFont Font = P.font();
    Font.setBold(true);
    // The text is two thirds of the height, at least 8 pixels: 16 gives 10, 32 gives 21 and 48
    // gives 32.
    Font.setPixelSize(std::max(8, H * 2 / 3));
    P.setFont(Font);
    P.setPen(Qt::white);
    P.drawText(QRect(0, 0, W, H), Qt::AlignCenter, Text);
}

void Globe(QPainter& P, int W, int H)
{
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setPen(QPen(QColor(0, 60, 120), 1.5));
    P.setBrush(QColor(70, 150, 230));
    P.drawEllipse(QRectF(2, 2, W - 4, H - 4));
    P.setBrush(Qt::NoBrush);
    // A narrower ellipse over the middle 36% of the width draws a meridian; the line below it
    // draws the equator.
    P.drawEllipse(QRectF(W * 0.32, 2, W * 0.36, H - 4));
    P.drawLine(QPointF(2, H / 2.0), QPointF(W - 2, H / 2.0));
}

void Warning(QPainter& P, int W, int H)
{
    P.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath Triangle;
    Triangle.moveTo(W / 2.0, 1);
    Triangle.lineTo(W - 1, H - 2);
    Triangle.lineTo(1, H - 2);
    Triangle.closeSubpath();
    P.fillPath(Triangle, QColor(250, 200, 0));
    // The pen is W/10 wide with a minimum of 1: 16 gives 1 and 32 gives 3. The stroke and the dot
    // below it form the exclamation mark.
    P.setPen(QPen(QColor(0, 0, 0), std::max(1, W / 10)));
    P.drawLine(QPointF(W / 2.0, H * 0.35), QPointF(W / 2.0, H * 0.65));
    P.drawPoint(QPointF(W / 2.0, H * 0.80));
}

} // namespace

std::vector<std::string> WriteDemoImages(const std::string& Folder)
{
    // Creates the folder and any missing parents. The lambdas capture Folder and Files by
    // reference and add each path after its file is written, so Files follows the order of the
    // calls below.
    std::filesystem::create_directories(Folder);
    std::vector<std::string> Files;
    auto Bitmap = [&](const char* Name, int W, int H, const QColor& Background, const TDrawing& Drawing) {
        const std::string Path = (std::filesystem::path(Folder) / Name).string();
        WriteBitmap(Path, Draw(W, H, Background, Drawing));
        Files.push_back(Path);
    };
    auto Icon = [&](const char* Name, std::vector<int> Sizes, const TDrawing& Drawing) {
        std::vector<IconEntry> Images;
        for (int Size : Sizes)
            Images.push_back({FromQImage(Draw(Size, Size, Qt::transparent, Drawing))});
        const std::string Path = (std::filesystem::path(Folder) / Name).string();
        WriteFile(Path, IcoFile(Images));
        Files.push_back(Path);
    };
    // These names and sizes are what DemoScript expects; for example, it checks check-24.bmp as a
    // 24 by 24 picture and glyph.
    Bitmap("arrow-16.bmp", 16, 16, Maroon, Arrow);
    Bitmap("check-24.bmp", 24, 24, Maroon, Check);
    Bitmap("folder-32.bmp", 32, 32, Maroon, FolderShape);
    Bitmap("landscape-64x40.bmp", 64, 40, Qt::white, Landscape);
    Bitmap("tiles-96x32.bmp", 96, 32, QColor(192, 192, 192), Tiles);
    // app.ico holds three images, 16, 32 and 48 pixels square; globe.ico holds one and warning.ico
    // holds two.
    Icon("app.ico", {16, 32, 48},
         [](QPainter& P, int W, int H) { Letter(P, W, H, QColor(0, 90, 170), "T"); });
    Icon("globe.ico", {32}, Globe);
    Icon("warning.ico", {16, 32}, Warning);
    return Files;
}

std::string DemoScript(const std::string& ImagesFolder)
{
    // Quoted so that a folder whose path holds spaces or script syntax still reads as a single
    // argument on the dir and expect lines.
    const std::string Images = QuoteScriptArgument(ImagesFolder);
    // demo.form is placed in the parent of the images folder, which is the demo folder itself when
    // the images lie in DIR/images.
    const std::string Form =
        QuoteScriptArgument((std::filesystem::path(ImagesFolder).parent_path() / "demo.form").string());
    // The steps run in order, and later ones rely on earlier ones. The icon's edit expects cbxDir
    // to show the images folder again without a new dir command. The reopened form is expected to
    // keep the glyph and icon values that were chosen before it was saved.
    return "# A button's glyph, chosen in the picker dialog.\n"
           "select BitBtn1.Glyph\n"
           "expect value (None)\n"
           "shot 01-host.png\n"
           "edit\n"
           "expect dialog caption \"Tolvane V0.93 Beta\"\n"
           "expect dialog centred\n"
           "expect btnOK disabled\n"
           "shot 02-dialog-opens.png\n"
           "dir " +
           Images +
           "\n"
           "expect cbxDir directory " +
           Images +
           "\n"
           "shot 03-images-folder.png\n"
           "click cbxFile check-24.bmp\n"
           "expect btnOK enabled\n"
           "expect imgView picture 24 24\n"
           "expect btnTest glyph 24 24\n"
           "shot 04-bitmap-chosen.png\n"
           "click chbEnableDisable\n"
           "expect btnTest disabled\n"
           "shot 05-glyph-disabled.png\n"
           "click btnView\n"
           "expect lsvImages visible\n"
           "expect lsvImages image check-24.bmp own\n"
           "shot 06-thumbnails.png\n"
           "click btnView\n"
           "click btnOK\n"
           "expect dialog closed\n"
           "expect result ok\n"
           "expect value (TBitMap)\n"
           "expect BitBtn1 glyph 24 24\n"
           "shot 07-glyph-on-button.png\n"
           "# An icon: the dialog opens where it was closed, and lists icons this time.\n"
           "select Sample1.Icon\n"
           "expect value (None)\n"
           "edit\n"
           "expect cbxDir directory " +
           Images +
           "\n"
           "click cbxFile app.ico\n"
           "expect imgView picture 32 32\n"
           "shot 08-icon-chosen.png\n"
           "click btnOK\n"
           "expect result ok\n"
           "expect value (TIcon)\n"
           "# Back on the button: the grid reads the glyph's value text.\n"
           "select BitBtn1.Glyph\n"
           "expect value (TBitMap)\n"
           "expect modified 0\n"
           "shot 09-grid-reads-tbitmap.png\n"
           "# The form saved with its pictures, and opened again from its file.\n"
           "save " +
           Form +
           "\n"
           "open " +
           Form +
           "\n"
           "expect messages 0\n"
           "expect BitBtn1 glyph 24 24\n"
           "select Sample1.Icon\n"
           "expect value (TIcon)\n"
           "shot 10-form-reopened.png\n";
}
