// The image control.

#include "ControlsFixture.hpp"

#include "ExtCtrls.hpp"
#include "GraphicData.hpp"
#include "GraphicsFixture.hpp"
#include "ImageFiles.hpp"
#include "TempDir.hpp"

#include <QImage>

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

TEST_F(ExtCtrlsTest, ImageShowsIconsAndOutlinesMetafiles)
{
    TempDir Dir;
    Image->Picture()->LoadFromFile(Dir.Write("app.ico", Ico({SolidImage(16, 16, 0xFF0000FF)})));
    EXPECT_EQ(At(15, 15), Blue);
    EXPECT_EQ(At(16, 16), White);
    Image->Picture()->LoadFromFile(Dir.Write("shape.emf", EmfFile(0, 0, 20, 20)));
    ASSERT_NE(dynamic_cast<TMetafile*>(Image->Picture()->Graphic()), nullptr);
    const int Width = Image->Picture()->Width();
    const int Height = Image->Picture()->Height();
    ASSERT_GT(Width, 4);
    EXPECT_NE(At(0, 0), White);
    EXPECT_NE(At(Width - 1, Height - 1), White);
    EXPECT_EQ(At(Width / 2, Height / 2), White);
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
