// Bitmap buttons: their kinds, their glyphs and the modal result of a click.

#include "ControlsFixture.hpp"

#include "Buttons.hpp"
#include "ExtCtrls.hpp"
#include "Imaging.hpp"

#include <QImage>
#include <QPushButton>

#include <memory>

namespace {

class ButtonsTest : public ControlsFixture
{
};

struct KindCase
{
    TBitBtnKind Kind;
    TModalResult Result;
    bool Default;
    bool Cancel;
    const char* Caption;
    bool Glyph;
};

TEST_F(ButtonsTest, KindsGiveResultRoleCaptionAndGlyph)
{
    const KindCase Cases[] = {
        {bkOK, mrOk, true, false, "OK", true},
        {bkCancel, mrCancel, false, true, "Cancel", true},
        {bkYes, mrYes, true, false, "&Yes", true},
        {bkNo, mrNo, false, true, "&No", true},
        {bkRetry, mrRetry, false, false, "&Retry", false},
        {bkCustom, mrNone, false, false, "", false},
    };
    for (const KindCase& Case : Cases) {
        auto* Button = Make<TBitBtn>(Form.get());
        Button->SetKind(Case.Kind);
        EXPECT_EQ(Button->Kind(), Case.Kind);
        EXPECT_EQ(Button->ModalResult(), Case.Result) << Case.Caption;
        EXPECT_EQ(Button->Default(), Case.Default) << Case.Caption;
        EXPECT_EQ(Button->Cancel(), Case.Cancel) << Case.Caption;
        EXPECT_EQ(Button->Caption(), Case.Caption);
        EXPECT_EQ(!Button->Glyph()->Empty(), Case.Glyph) << Case.Caption;
        EXPECT_EQ(!WidgetOf<QPushButton>(Button)->icon().isNull(), Case.Glyph) << Case.Caption;
    }
    // A caption set first stays.
    auto* Ok = Make<TBitBtn>(Form.get());
    Ok->SetCaption("&OK");
    Ok->SetKind(bkOK);
    EXPECT_EQ(Ok->Caption(), "&OK");
    EXPECT_EQ(WidgetOf<QPushButton>(Ok)->text(), "&OK");
}

TEST_F(ButtonsTest, GlyphIsTheButtonsOwnCopy)
{
    auto* Button = Make<TBitBtn>(Form.get());
    Button->SetKind(bkOK);
    TBitmap Source;
    Source.SetSize(10, 10);
    Source.SetPixel(3, 3, clRed);
    Button->SetGlyph(&Source);
    EXPECT_EQ(Button->Kind(), bkCustom);
    EXPECT_EQ(Button->ModalResult(), mrOk);
    Source.SetPixel(3, 3, clBlue);
    Source.SetSize(4, 4);
    EXPECT_EQ(Button->Glyph()->Width(), 10);
    EXPECT_EQ(Button->Glyph()->Pixel(3, 3), clRed);
    Button->SetGlyph(nullptr);
    EXPECT_TRUE(Button->Glyph()->Empty());
    EXPECT_TRUE(WidgetOf<QPushButton>(Button)->icon().isNull());
}

int CountPixels(const QImage& Image, QRgb Colour)
{
    int Count = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Count += (Image.pixel(X, Y) & RGB_MASK) == (Colour & RGB_MASK);
    return Count;
}

TEST_F(ButtonsTest, GlyphIsDrawnTransparentAndGreyedWhenDisabled)
{
    auto* Button = Make<TBitBtn>(Form.get());
    Button->SetBounds(0, 0, 60, 40);
    // The left half carries the bottom-left colour, which is drawn transparent.
    TBitmap Glyph;
    Glyph.SetSize(10, 10);
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 10; ++X)
            Glyph.SetPixel(X, Y, X < 5 ? clBlue : clRed);
    Button->SetGlyph(&Glyph);
    const QRgb Red = qRgb(255, 0, 0), Blue = qRgb(0, 0, 255), Shadow = qRgb(128, 128, 128);

    const QImage Enabled = WidgetOf(Button)->grab().toImage();
    EXPECT_EQ(CountPixels(Enabled, Red), 50);
    EXPECT_EQ(CountPixels(Enabled, Blue), 0);

    Button->SetEnabled(false);
    const QImage Disabled = WidgetOf(Button)->grab().toImage();
    EXPECT_EQ(CountPixels(Disabled, Red), 0);
    EXPECT_EQ(CountPixels(Disabled, Blue), 0);
    EXPECT_GE(CountPixels(Disabled, Shadow), 50);

    // Changing the glyph in place redraws the button.
    Button->SetEnabled(true);
    Button->Glyph()->SetPixel(0, 0, clRed);
    EXPECT_EQ(CountPixels(WidgetOf(Button)->grab().toImage(), Red), 51);

    // The standard glyph of the OK kind: its background is its bottom-left colour.
    Button->SetKind(bkOK);
    const QRgb Background = BitmapImage(*Button->Glyph()).pixel(0, Button->Glyph()->Height() - 1);
    const QImage Standard = WidgetOf(Button)->grab().toImage();
    EXPECT_EQ(CountPixels(Standard, Background), 0);
    EXPECT_GT(CountPixels(Standard, qRgb(0, 128, 0)), 10);
}

// However the button comes to be disabled, before its glyph is set or after, by its own Enabled or
// its parent's, the glyph is greyed; enabled again, it is drawn as it was.
TEST_F(ButtonsTest, GlyphIsGreyedHoweverTheButtonIsDisabled)
{
    const QRgb Red = qRgb(255, 0, 0), Shadow = qRgb(128, 128, 128);
    const auto Glyph = std::make_unique<TBitmap>();
    Glyph->SetSize(10, 10);
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 10; ++X)
            Glyph->SetPixel(X, Y, X < 5 ? clBlue : clRed);
    struct TCase
    {
        const char* Name;
        bool DisableFirst;
        bool ByParent;
    };
    for (const TCase Case :
         {TCase{"glyph, then disabled", false, false}, TCase{"disabled, then glyph", true, false},
          TCase{"glyph, then parent disabled", false, true},
          TCase{"parent disabled, then glyph", true, true}}) {
        auto* Parent = Make<TPanel>(Form.get());
        auto* Button = Make<TBitBtn>(Parent);
        Button->SetBounds(0, 0, 60, 40);
        TWinControl* Disabled = Case.ByParent ? static_cast<TWinControl*>(Parent) : Button;
        if (Case.DisableFirst)
            Disabled->SetEnabled(false);
        Button->SetGlyph(Glyph.get());
        if (!Case.DisableFirst)
            Disabled->SetEnabled(false);
        const QImage Greyed = WidgetOf(Button)->grab().toImage();
        EXPECT_EQ(CountPixels(Greyed, Red), 0) << Case.Name;
        EXPECT_GE(CountPixels(Greyed, Shadow), 50) << Case.Name;
        Disabled->SetEnabled(true);
        EXPECT_EQ(CountPixels(WidgetOf(Button)->grab().toImage(), Red), 50) << Case.Name;
        delete Parent;
    }
}

// The glyph a button shows, as its widget draws it.
QImage ShownGlyph(const TBitBtn* Button)
{
    auto* Widget = WidgetOf<QPushButton>(Button);
    return Widget->icon().pixmap(Widget->iconSize()).toImage();
}

TEST_F(ButtonsTest, StandardGlyphsAreDrawnAtTheButtonsScaleAndStoredAtTheirOwn)
{
    struct Case
    {
        int M;
        int D;
        int Size;
    };
    for (const Case& C : {Case{1, 1, 18}, Case{96, 120, 18}, Case{192, 120, 29}, Case{240, 120, 36}}) {
        SCOPED_TRACE(C.M);
        auto* Button = Make<TBitBtn>(Form.get());
        Button->SetBounds(0, 0, 75, 29);
        Button->SetKind(bkCancel);
        Button->ScaleBy(C.M, C.D);
        EXPECT_EQ(WidgetOf<QPushButton>(Button)->iconSize(), QSize(C.Size, C.Size));
        // The property keeps the designed glyph, so what a form stores does not depend on the screen.
        EXPECT_EQ(Button->Glyph()->Width(), 18);
        EXPECT_EQ(Button->Kind(), bkCancel);
        // The kind set after the scaling is drawn at the scale too; a glyph of one's own is not scaled.
        Button->SetKind(bkOK);
        EXPECT_EQ(WidgetOf<QPushButton>(Button)->iconSize(), QSize(C.Size, C.Size));
        TBitmap Own;
        Own.SetSize(10, 10);
        Button->SetGlyph(&Own);
        Button->ScaleBy(2, 1);
        EXPECT_EQ(Button->Glyph()->Width(), 10);
        EXPECT_EQ(WidgetOf<QPushButton>(Button)->iconSize(), QSize(10, 10));
    }
    // The cross drawn larger is the same cross: red in the same places, scaled.
    auto* Small = Make<TBitBtn>(Form.get());
    Small->SetKind(bkCancel);
    auto* Large = Make<TBitBtn>(Form.get());
    Large->SetKind(bkCancel);
    Large->ScaleBy(2, 1);
    const QImage A = ShownGlyph(Small);
    const QImage B = ShownGlyph(Large);
    ASSERT_EQ(A.width(), 18);
    ASSERT_EQ(B.width(), 2 * A.width());
    int Same = 0;
    int Red = 0;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X) {
            const bool RedA = qRed(A.pixel(X, Y)) > 150 && qGreen(A.pixel(X, Y)) < 60;
            const bool RedB =
                qRed(B.pixel(2 * X + 1, 2 * Y + 1)) > 150 && qGreen(B.pixel(2 * X + 1, 2 * Y + 1)) < 60;
            Red += RedA;
            Same += RedA == RedB;
        }
    EXPECT_GT(Red, 20);
    EXPECT_GT(Same, A.width() * A.height() * 9 / 10);
    // Its background is transparent at every size.
    EXPECT_EQ(qAlpha(B.pixel(0, B.height() - 1)), 0);
}

TEST_F(ButtonsTest, ClickSetsTheFormsModalResultAfterTheHandler)
{
    auto* Button = Make<TBitBtn>(Form.get());
    Button->SetModalResult(mrAbort);
    TModalResult During = -1;
    Button->OnClick = [&](TObject*) { During = Form->ModalResult(); };
    Button->Click();
    EXPECT_EQ(During, mrNone);
    EXPECT_EQ(Form->ModalResult(), mrAbort);
}

} // namespace
