// The check box driven by real mouse and keyboard input.

#include "ControlsFixture.hpp"

#include "Buttons.hpp"
#include "StdCtrls.hpp"

#include <QCheckBox>
#include <QStyleOptionButton>

#include <cstdlib>

namespace {

class CheckBoxTest : public ControlsFixture
{
};

// Setting Checked in code raises no OnClick; the handler records Checked after each toggle, so a
// click, Space and Alt+E give true, false, true.
TEST_F(CheckBoxTest, RaisesClickOnTheUsersToggleOnly)
{
    auto* Box = Make<TCheckBox>(Form.get(), "Box");
    Box->SetCaption("&Enable/Disable");
    Box->SetBounds(10, 10, 125, 17);
    std::vector<bool> Clicks;
    Box->OnClick = [&](TObject*) { Clicks.push_back(Box->Checked()); };
    Box->SetChecked(true);
    EXPECT_TRUE(Box->Checked());
    Box->SetChecked(false);
    EXPECT_TRUE(Clicks.empty());

    ShowForm();
    Click(Box);
    PressKey(Box, {Qt::Key_Space, {}});
    // Alt+E is sent to the form: the & before E in the caption makes E the box's mnemonic.
    PressKey(WidgetOf(Form.get()), {Qt::Key_E, Qt::AltModifier});
    EXPECT_EQ(Clicks, (std::vector<bool>{true, false, true}));

    // A disabled box takes no click: the user's click cannot reach it.
    Box->SetEnabled(false);
    EXPECT_THROW(Click(Box), EInputError);
    EXPECT_EQ(Clicks.size(), 3u);
}

// The rectangle of the caption's ink within Widget's window: the pixels darker than the face.
QRect InkOf(QWidget* Widget, QRect Within)
{
    const QImage Image = Widget->window()->grab().toImage();
    QRect Ink;
    // Both bounds are inclusive, and each dark pixel is united into Ink as a 1x1 rectangle, giving
    // their bounding box; with no dark pixel Ink stays empty.
    for (int Y = Within.top(); Y <= Within.bottom(); ++Y)
        for (int X = Within.left(); X <= Within.right(); ++X)
            if (qGray(Image.pixel(X, Y)) < 80)
                Ink |= QRect(X, Y, 1, 1);
    return Ink;
}

TEST_F(CheckBoxTest, InARowOfButtonsTheCaptionStandsOnTheirCaptionLine)
{
    auto* Button = Make<TBitBtn>(Form.get(), "Button");
    Button->SetCaption("Test");
    Button->SetBounds(10, 8, 75, 25);
    auto* Box = Make<TCheckBox>(Form.get(), "Box");
    Box->SetCaption("Test");
    Box->SetBounds(90, 8, 125, 17);
    // Alone, a box keeps to its bounds.
    auto* Alone = Make<TCheckBox>(Form.get(), "Alone");
    Alone->SetBounds(90, 60, 125, 17);
    ShowForm();
    // The box keeps its set height of 17 while its widget is stretched to the button's 25 at the
    // same top.
    EXPECT_EQ(Box->Height(), 17);
    EXPECT_EQ(WidgetOf(Box)->geometry(), QRect(90, 8, 125, 25));
    EXPECT_EQ(WidgetOf(Alone)->geometry(), QRect(90, 60, 125, 17));
    const QRect ButtonInk = InkOf(WidgetOf(Button), QRect(14, 10, 67, 21));
    // The search starts 20 pixels into the box so that the indicator is left out.
    const QRect BoxText = InkOf(WidgetOf(Box), QRect(90 + 20, 8, 100, 25));
    ASSERT_FALSE(ButtonInk.isEmpty());
    ASSERT_FALSE(BoxText.isEmpty());
    EXPECT_LE(std::abs(ButtonInk.bottom() - BoxText.bottom()), 1);
    EXPECT_LE(std::abs(ButtonInk.top() - BoxText.top()), 1);
}

TEST_F(CheckBoxTest, TheIndicatorGrowsWithTheBoxAndNeverShrinks)
{
    // Asks the widget's style where it puts the indicator, with an option built from the widget's
    // current state.
    auto IndicatorOf = [](TCheckBox* Box) {
        QCheckBox* W = WidgetOf<QCheckBox>(Box);
        QStyleOptionButton Option;
        Option.initFrom(W);
        return W->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &Option, W).size();
    };
    auto* Box = Make<TCheckBox>(Form.get());
    const QSize Own = IndicatorOf(Box);
    // 96/120 shrinks by a fifth, yet the indicator stays at its own size; 120/96 undoes that, 2/1
    // doubles it and 1/2 brings it back.
    Box->ScaleBy(96, 120);
    EXPECT_EQ(IndicatorOf(Box), Own);
    Box->ScaleBy(120, 96);
    Box->ScaleBy(2, 1);
    EXPECT_EQ(IndicatorOf(Box), Own * 2);
    Box->ScaleBy(1, 2);
    EXPECT_EQ(IndicatorOf(Box), Own);
}

} // namespace
