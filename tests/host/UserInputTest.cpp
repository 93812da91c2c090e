// Input as a user gives it: a click reaches only what a user's click could reach, and one aimed at a
// hidden, disabled or covered control is an error that names the control and what is in the way.

#include "UserInput.hpp"
#include "Buttons.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "Hosting.hpp"
#include "StdCtrls.hpp"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

// Declared ahead because the fixture's base names BlockedCase as its parameter type; the full
// definition below is in place before GetParam is used in the TEST_P body.
struct BlockedCase;

// Serves both the parameterised blocked-click cases and the plain TEST_F tests below, which use
// the same form without a parameter.
class UserInputTest : public ::testing::Test, public ::testing::WithParamInterface<BlockedCase>
{
protected:
    void SetUp() override
    {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetName("TestForm");
        Form->SetClientWidth(300);
        Form->SetClientHeight(200);
        Button = Make<TBitBtn>(Form.get(), "btnGo");
        Button->SetBounds(10, 10, 80, 26);
        Button->OnClick = [this](TObject*) { ++Clicks; };
        // The panel starts clear of the button (x 200 against the button's 10 to 90); cases move
        // it over the button.
        Cover = Make<TPanel>(Form.get(), "pnlCover");
        Cover->SetBounds(200, 10, 80, 26);
        List = Make<TListBox>(Form.get(), "lstNames");
        List->SetBounds(10, 60, 120, 120);
        for (const char* Name : {"a", "b", "c"})
            List->Items()->Add(Name);
        // Clicks are checked against what is on screen, so the form is shown and the test waits
        // until its window is exposed; the ASSERT ends the test if it never is.
        Form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ControlWidget(Form.get())));
    }

    template <class C> C* Make(TWinControl* Parent, const std::string& Name)
    {
        // Every control is owned by the form whatever its parent, so the form's unique_ptr frees
        // them all; Parent only decides where it is shown.
        auto* Control = new C(Form.get());
        Control->SetName(Name);
        Control->SetParent(Parent);
        return Control;
    }

    // The message of the EInputError that Input raises; "" when it raises none.
    static std::string ErrorOf(const std::function<void()>& Input)
    {
        // Only EInputError is caught; any other exception leaves the test as a failure.
        try {
            Input();
        } catch (const EInputError& E) {
            return E.Message();
        }
        return "";
    }

    std::unique_ptr<TForm> Form;
    TBitBtn* Button = nullptr;
    TPanel* Cover = nullptr;
    TListBox* List = nullptr;
    int Clicks = 0;
};

struct BlockedCase
{
    const char* Name;
    std::function<void(UserInputTest&, TBitBtn*, TPanel*)> Arrange;
    const char* Error; // "": the click reaches the button
};

void PrintTo(const BlockedCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

TEST_P(UserInputTest, IsAnErrorThatSaysWhy)
{
    GetParam().Arrange(*this, Button, Cover);
    EXPECT_EQ(ErrorOf([this] { Click(Button); }), GetParam().Error);
    // A click that raises an error must also not run the handler, so exactly one click is expected
    // when no error is.
    EXPECT_EQ(Clicks, *GetParam().Error == '\0' ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    BlockedClick, UserInputTest,
    ::testing::Values(
        BlockedCase{"Reachable", [](UserInputTest&, TBitBtn*, TPanel*) {}, ""},
        BlockedCase{"Hidden", [](UserInputTest&, TBitBtn* B, TPanel*) { B->SetVisible(false); },
                    "btnGo cannot be clicked: it is not shown"},
        BlockedCase{"Disabled", [](UserInputTest&, TBitBtn* B, TPanel*) { B->SetEnabled(false); },
                    "btnGo cannot be clicked: it is disabled"},
        BlockedCase{"Covered", [](UserInputTest&, TBitBtn*, TPanel* P) { P->SetBounds(5, 5, 90, 36); },
                    "btnGo cannot be clicked: pnlCover covers it"},
        // A click goes to the part that is still in view.
        BlockedCase{"HalfCovered", [](UserInputTest&, TBitBtn*, TPanel* P) { P->SetBounds(5, 5, 45, 36); },
                    ""},
        BlockedCase{"BroughtToFrontOverItsCover",
                    [](UserInputTest&, TBitBtn* B, TPanel* P) {
                        // The panel now spans 5..95 by 5..41 over the button's 10..90 by 10..36,
                        // so only bringing the button forward lets the click through.
                        P->SetBounds(5, 5, 90, 36);
                        B->BringToFront();
                    },
                    ""}),
    [](const ::testing::TestParamInfo<BlockedCase>& Info) { return std::string(Info.param.Name); });

TEST_F(UserInputTest, AClickAtAPointMustReachItThere)
{
    // The cover spans form x 5..50. Button point (10, 13) is form (20, 23), under it; x 80 is past
    // the 80-wide button's last column 79; (70, 13) is form (80, 23), right of the cover.
    Cover->SetBounds(5, 5, 45, 36);
    QWidget* Widget = ControlWidget(Button);
    EXPECT_EQ(ErrorOf([&] { MouseClick(Widget, QPoint(10, 13)); }),
              "btnGo cannot be clicked at (10, 13): pnlCover covers it");
    EXPECT_EQ(ErrorOf([&] { MouseClick(Widget, QPoint(80, 13)); }),
              "btnGo cannot be clicked at (80, 13): the point lies outside it");
    EXPECT_EQ(Clicks, 0);
    EXPECT_EQ(ErrorOf([&] { MouseClick(Widget, QPoint(70, 13)); }), "");
    EXPECT_EQ(Clicks, 1);
}

TEST_F(UserInputTest, ListEntriesAreReachedThroughTheirList)
{
    auto* Widget = static_cast<QListView*>(ControlWidget(List));
    EXPECT_EQ(ErrorOf([&] { ClickEntry(Widget, 1); }), "");
    EXPECT_EQ(List->ItemIndex(), 1);
    // The cover now encloses the list's 10..130 by 60..180; it was made before the list, so it has
    // to be brought to the front to lie over it.
    Cover->SetBounds(0, 50, 300, 150);
    Cover->BringToFront();
    EXPECT_EQ(ErrorOf([&] { ClickEntry(Widget, 2); }),
              "the entry 'c' cannot be reached with the mouse: something covers its centre (pnlCover)");
    List->SetVisible(false);
    EXPECT_EQ(ErrorOf([&] { ClickEntry(Widget, 0); }),
              "the entry 'a' cannot be reached with the mouse: its list is not shown");
    // Neither failed click changed the selection that the first click made.
    EXPECT_EQ(List->ItemIndex(), 1);
}

TEST_F(UserInputTest, KeysGoToTheControlThatTakesTheFocus)
{
    EXPECT_EQ(ErrorOf([this] { PressKey(Button, {Qt::Key_Space, Qt::NoModifier}); }), "");
    EXPECT_EQ(Clicks, 1);
    // Space on the focused button clicks it; once the button is disabled it cannot take the focus,
    // so the key is an error and the count stays at 1.
    Button->SetEnabled(false);
    EXPECT_EQ(ErrorOf([this] {
                  PressKey(Button, {Qt::Key_Space, Qt::NoModifier});
              }),
              "btnGo cannot take the focus: it is disabled");
    EXPECT_EQ(Clicks, 1);
}

} // namespace
