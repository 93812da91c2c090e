// The image control.

#include "ControlsFixture.hpp"

#include "ExtCtrls.hpp"
#include "GraphicData.hpp"
#include "GraphicsFixture.hpp"
#include "ImageFiles.hpp"
#include "MetafileFiles.hpp"
#include "TempDir.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

namespace {

class ExtCtrlsTest : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        Back = Make<TPanel>(Form.get());
        Back->SetBevelOuter(bvNone);
        Back->SetColor(clWhite);
        Back->SetBounds(0, 0, 100, 100);
        Image = Make<TImage>(Back);
        Image->SetBounds(10, 10, 40, 40);
    }

    // The colour shown at X, Y of the image control, as the screen would show it.
    QRgb At(int X, int Y) const { return WidgetOf(Back)->grab().toImage().pixel(10 + X, 10 + Y) & RGB_MASK; }

    TPanel* Back = nullptr;
    TImage* Image = nullptr;
};

const QRgb White = qRgb(255, 255, 255) & RGB_MASK;
const QRgb Red = qRgb(255, 0, 0) & RGB_MASK;
const QRgb Blue = qRgb(0, 0, 255) & RGB_MASK;

TEST_F(ExtCtrlsTest, ImageDrawsAtOwnSizeOrStretched)
{
    const auto Small = Solid(4, 4, clRed);
    Image->Picture()->SetBitmap(Small.get());
    EXPECT_EQ(At(0, 0), Red);
    EXPECT_EQ(At(3, 3), Red);
    EXPECT_EQ(At(4, 4), White);
    EXPECT_EQ(At(20, 20), White);

    Image->SetStretch(true);
    EXPECT_EQ(At(20, 20), Red);
    EXPECT_EQ(At(39, 39), Red);
    EXPECT_EQ(WidgetOf(Back)->grab().toImage().pixel(50, 50) & RGB_MASK, White);

    // A new picture shows at once, stretched as the control is.
    const auto Other = Solid(2, 2, clBlue);
    Image->Picture()->Assign(Other.get());
    EXPECT_EQ(At(39, 0), Blue);
    Image->SetStretch(false);
    EXPECT_EQ(At(1, 1), Blue);
    EXPECT_EQ(At(2, 2), White);

    Image->SetPicture(nullptr);
    EXPECT_EQ(Image->Picture()->Graphic(), nullptr);
    EXPECT_EQ(At(1, 1), White);
}

TEST_F(ExtCtrlsTest, ImageLargeBitmapsPaintWhatShowsWithoutDecodingTheWhole)
{
    TempDir Dir;
    const TestImage Pattern = PatternImage(300, 200, 0);
    Image->Picture()->LoadFromFile(Dir.Write("large.bmp", BmpFile(Pattern)));
    const TBitmap& Bitmap = *Image->Picture()->Bitmap();
    // At its own size the control shows the image's top-left corner.
    for (const QPoint P : {QPoint(0, 0), QPoint(39, 0), QPoint(17, 23), QPoint(39, 39)})
        EXPECT_EQ(At(P.x(), P.y()), Pattern.At(P.x(), P.y()) & RGB_MASK) << P.x() << ", " << P.y();
    // Stretched, it shows the whole image reduced to its size.
    Image->SetStretch(true);
    const QImage Reduced = BitmapScaledDown(Bitmap, QSize(40, 40));
    for (const QPoint P : {QPoint(0, 0), QPoint(39, 0), QPoint(17, 23), QPoint(39, 39)})
        EXPECT_EQ(At(P.x(), P.y()), Reduced.pixel(P) & RGB_MASK) << P.x() << ", " << P.y();
    EXPECT_TRUE(Bitmap.Data().BitmapFile->Decoded.isNull());
    // Asking for its pixels decodes it.
    EXPECT_EQ(Bitmap.Pixel(299, 199), Bitmap.Pixel(299, 199));
    EXPECT_FALSE(Bitmap.Data().BitmapFile->Decoded.isNull());
}

// A 24-bit bitmap's part is converted four pixels at a time: every width's remainder, and parts that
// start at any column, give the file's pixels.
TEST_F(ExtCtrlsTest, PartsOf24BitBitmapsHoldTheirPixels)
{
    TempDir Dir;
    struct TCase
    {
        int Width;
        int Left;
        int PartWidth;
    };
    for (const TCase Case : {TCase{1, 0, 1}, TCase{2, 0, 2}, TCase{3, 0, 3}, TCase{4, 0, 4}, TCase{7, 0, 7},
                             TCase{13, 1, 11}, TCase{13, 3, 9}, TCase{13, 5, 8}}) {
        const TestImage Pattern = PatternImage(Case.Width, 3, 0);
        TPicture Picture;
        Picture.LoadFromFile(Dir.Write("w" + std::to_string(Case.Width) + ".bmp", BmpFile(Pattern)));
        const QImage Part = BitmapRegion(*Picture.Bitmap(), QRect(Case.Left, 1, Case.PartWidth, 2));
        ASSERT_EQ(Part.size(), QSize(Case.PartWidth, 2)) << Case.Width;
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < Case.PartWidth; ++X)
                EXPECT_EQ(Part.pixel(X, Y), Pattern.At(Case.Left + X, 1 + Y) | 0xFF000000u)
                    << "width " << Case.Width << " at " << Case.Left + X << ", " << 1 + Y;
    }
}

TEST_F(ExtCtrlsTest, ImageShowsIconsAndDrawsMetafiles)
{
    TempDir Dir;
    Image->Picture()->LoadFromFile(Dir.Write("app.ico", Ico({SolidImage(16, 16, 0xFF0000FF)})));
    EXPECT_EQ(At(15, 15), Blue);
    EXPECT_EQ(At(16, 16), White);

    // A 20 x 20 metafile: a red square on its left half, nothing elsewhere.
    EmfWriter Emf(0, 0, 19, 19);
    Emf.Add(etCreateBrush, {1, 0, ColorRef(0xFF0000), 0})
        .Add(etSelectObject, {1})
        .Add(etSelectObject, {EmfNullPen});
    Emf.Add(etRectangle, {0, 0, 10, 20});
    Image->Picture()->LoadFromFile(Dir.Write("shape.emf", Emf.Bytes()));
    ASSERT_NE(dynamic_cast<TMetafile*>(Image->Picture()->Graphic()), nullptr);
    EXPECT_EQ(At(0, 0), Red);
    EXPECT_EQ(At(8, 18), Red);
    EXPECT_EQ(At(12, 10), White);
    EXPECT_EQ(At(25, 25), White);
    // Stretched, it fills the control.
    Image->SetStretch(true);
    EXPECT_EQ(At(18, 38), Red);
    EXPECT_EQ(At(22, 20), White);
    EXPECT_TRUE(Errors.empty());
}

// A malformed record is skipped and reported once; the rest of the picture is drawn.
TEST_F(ExtCtrlsTest, ImageReportsAMetafileRecordItSkips)
{
    TempDir Dir;
    EmfWriter Emf(0, 0, 19, 19);
    Emf.Add(etCreateBrush, {1, 0, ColorRef(0xFF0000), 0})
        .Add(etSelectObject, {1})
        .Add(etSelectObject, {EmfNullPen});
    Emf.Add(etSelectObject, {7}).Add(etRectangle, {0, 0, 10, 20});
    Image->Picture()->LoadFromFile(Dir.Write("damaged.emf", Emf.Bytes()));
    EXPECT_EQ(At(5, 5), Red);
    EXPECT_EQ(At(5, 5), Red);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("damaged.emf: record 4 "), std::string::npos) << Errors[0];
    EXPECT_NE(Errors[0].find("object 0x7 does not exist"), std::string::npos) << Errors[0];
}

TEST_F(ExtCtrlsTest, ImageShowsTransparencyOverACheckerboardWhenAsked)
{
    TempDir Dir;
    // Opaque red on the left half, transparent on the right.
    TestImage Half = SolidImage(16, 16, 0xFFFF0000);
    for (int Y = 0; Y < 16; ++Y)
        for (int X = 8; X < 16; ++X)
            Half.Set(X, Y, 0x00000000);
    Image->Picture()->LoadFromFile(Dir.Write("half.ico", Ico({Half})));
    EXPECT_EQ(At(12, 4), White);
    Image->SetCheckerboard(true);
    const QRgb Light = qRgb(255, 255, 255) & RGB_MASK;
    const QRgb Dark = qRgb(204, 204, 204) & RGB_MASK;
    EXPECT_EQ(At(4, 4), Red);
    // Squares of 8 pixels from the picture's corner: the first row of them light, dark, ...
    EXPECT_EQ(At(12, 4), Dark);
    EXPECT_EQ(At(12, 12), Light);
    // Beyond the picture the control's background shows.
    EXPECT_EQ(At(20, 4), White);
    Image->SetStretch(true);
    EXPECT_EQ(At(39, 39), Light);
    EXPECT_EQ(At(39, 30), Dark);
}

// A picture known to be opaque that covers the control paints all of it, and nothing of the panel
// under it is painted first; once a picture covers less, or may hold transparent pixels, the panel
// shows again where the picture paints nothing. What the window shows is read from its backing
// store, where a picture's pixels would linger if the panel were not painted again.
TEST_F(ExtCtrlsTest, ImageCoveringItsControlLeavesNothingBehind)
{
    ShowForm();
    auto OnScreen = [this](int X, int Y) {
        QApplication::processEvents();
        QWidget* Window = WidgetOf(Form.get());
        const QPoint At = WidgetOf(Image)->mapTo(Window, QPoint(X, Y));
        return Window->screen()->grabWindow(Window->winId()).toImage().pixel(At) & RGB_MASK;
    };
    TempDir Dir;
    const std::string RedFile = Dir.Write("red.bmp", BmpFile(SolidImage(4, 4, 0xFFFF0000)));
    const std::string LargeFile = Dir.Write("large.bmp", BmpFile(SolidImage(60, 60, 0xFFFF0000)));
    const std::string BlueFile = Dir.Write("blue.bmp", BmpFile(SolidImage(2, 2, 0xFF0000FF)));
    // Alpha 0 in a 32-bit bitmap is transparent.
    TestImage Holed = SolidImage(8, 8, 0xFFFF0000);
    ClearRect(Holed, 0, 0, 8, 4);
    BmpOptions Alpha;
    Alpha.BitsPerPixel = 32;
    const std::string AlphaFile = Dir.Write("holed-alpha.bmp", BmpFile(Holed, Alpha));

    struct TStep
    {
        std::string File;
        bool Stretch;
        QPoint Point;
        QRgb Shown;
    };
    const TStep Steps[] = {
        {RedFile, true, {39, 39}, Red},     // stretched: covers
        {BlueFile, false, {1, 1}, Blue},    // own size, smaller: the panel shows beside it
        {BlueFile, false, {39, 39}, White}, //
        {LargeFile, false, {39, 39}, Red},  // own size, larger than the control: covers
        {BlueFile, true, {39, 39}, Blue},   //
        {BlueFile, false, {20, 20}, White}, // stretch turned off
        {LargeFile, true, {20, 5}, Red},    //
        {AlphaFile, true, {20, 5}, White},  // holes of alpha
        {AlphaFile, true, {20, 35}, Red},   //
    };
    for (const TStep& Step : Steps) {
        Image->Picture()->LoadFromFile(Step.File);
        Image->SetStretch(Step.Stretch);
        EXPECT_EQ(OnScreen(Step.Point.x(), Step.Point.y()), Step.Shown)
            << Step.File << (Step.Stretch ? " stretched" : "") << " at " << Step.Point.x() << ", "
            << Step.Point.y();
    }
    // A covering picture whose control grows no longer covers it.
    Image->Picture()->LoadFromFile(LargeFile);
    Image->SetStretch(false);
    EXPECT_EQ(OnScreen(39, 39), Red);
    Image->SetBounds(10, 10, 80, 80);
    EXPECT_EQ(OnScreen(70, 70), White);
    EXPECT_EQ(OnScreen(59, 59), Red);
    EXPECT_TRUE(Errors.empty());
}

// A stretched picture is scaled once to the control's size, pixel for pixel as the painter would have
// scaled it at every paint: for pictures enlarged, more one way than the other, from one pixel, at
// their own size, with alpha and an icon's, the control shows exactly what drawing the picture into
// its rectangle gives.
TEST_F(ExtCtrlsTest, AStretchedPictureShowsAsThePainterScalesIt)
{
    TempDir Dir;
    Image->SetStretch(true);
    const qreal Ratio = WidgetOf(Image)->devicePixelRatioF();
    struct TCase
    {
        const char* Name;
        std::string File;
        QSize Control;
    };
    BmpOptions Alpha;
    Alpha.BitsPerPixel = 32;
    const TCase Cases[] = {
        {"enlarged", Dir.Write("p17x9.bmp", BmpFile(PatternImage(17, 9, 0))), {40, 40}},
        {"enlarged a little", Dir.Write("p37x38.bmp", BmpFile(PatternImage(37, 38, 0))), {40, 40}},
        {"wider more than higher", Dir.Write("p5x9.bmp", BmpFile(PatternImage(5, 9, 0))), {61, 33}},
        {"one pixel", Dir.Write("p1x1.bmp", BmpFile(PatternImage(1, 1, 0))), {40, 40}},
        {"own size", Dir.Write("p40x40.bmp", BmpFile(PatternImage(40, 40, 0))), {40, 40}},
        {"alpha", Dir.Write("a13x11.bmp", BmpFile(PatternImage(13, 11, 0, 1, true), Alpha)), {40, 40}},
        {"icon", Dir.Write("i16.ico", Ico({PatternImage(16, 16, 0, 1, true)})), {45, 39}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Image->SetBounds(10, 10, Case.Control.width(), Case.Control.height());
        Image->Picture()->LoadFromFile(Case.File);
        const TGraphic* Graphic = Image->Picture()->Graphic();
        const QImage Picture =
            dynamic_cast<const TIcon*>(Graphic) != nullptr
                ? IconImage(*Image->Picture()->Icon(), 32)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                : BitmapRegion(*Image->Picture()->Bitmap(), QRect(0, 0, Graphic->Width(), Graphic->Height()));
        QImage Expected(Case.Control * Ratio, QImage::Format_RGB32);
        Expected.setDevicePixelRatio(Ratio);
        Expected.fill(Qt::white);
        QPainter(&Expected).drawImage(QRect(QPoint(0, 0), Case.Control), Picture);
        const QImage Shown =
            WidgetOf(Back)->grab().toImage().copy(QRect(QPoint(10, 10) * Ratio, Case.Control * Ratio));
        int Differ = 0;
        for (int Y = 0; Y < Shown.height(); ++Y)
            for (int X = 0; X < Shown.width(); ++X)
                Differ += (Shown.pixel(X, Y) & RGB_MASK) != (Expected.pixel(X, Y) & RGB_MASK);
        EXPECT_EQ(Differ, 0);
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ExtCtrlsTest, ImageClicksAndDoubleClicks)
{
    std::vector<std::string> Log;
    Image->OnClick = [&Log](TObject*) { Log.push_back("click"); };
    Image->OnDblClick = [&Log](TObject*) { Log.push_back("double"); };
    ShowForm();
    Click(Image);
    DoubleClick(Image);
    EXPECT_EQ(Log, (std::vector<std::string>{"click", "click", "double"}));
    // A press that is released outside the control is no click.
    MouseDrag(WidgetOf(Image), QPoint(5, 5), QPoint(60, 60));
    EXPECT_EQ(Log.size(), 3u);
}

} // namespace
