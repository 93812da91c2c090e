// The check box driven by real mouse and keyboard input.

#include "ControlsFixture.hpp"

#include "StdCtrls.hpp"

namespace {

class CheckBoxTest : public ControlsFixture
{
};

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
    PressKey(WidgetOf(Form.get()), {Qt::Key_E, Qt::AltModifier});
    EXPECT_EQ(Clicks, (std::vector<bool>{true, false, true}));

    // A disabled box takes no click: the user's click cannot reach it.
    Box->SetEnabled(false);
    EXPECT_THROW(Click(Box), EInputError);
    EXPECT_EQ(Clicks.size(), 3u);
}

} // namespace
