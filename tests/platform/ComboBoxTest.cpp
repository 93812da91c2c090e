// The combo box driven by real mouse and keyboard input.

#include "ControlsFixture.hpp"

#include "Buttons.hpp"
#include "StdCtrls.hpp"

#include <QAbstractItemView>
#include <QComboBox>

namespace {

// Each test starts from a drop-down-list combo box with three directory entries. Every OnClick,
// OnChange and OnDropDown it raises is appended to Log, so a test can compare the exact order of
// the events.
class ComboBoxTest : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        Combo = Make<TComboBox>(Form.get(), "Combo");
        Combo->SetBounds(8, 9, 145, 24);
        // csDropDownList gives a Qt box the user cannot type into, which the first test checks
        // before it switches to csDropDown.
        Combo->SetStyle(csDropDownList);
        for (const char* Dir : {"/home", "/tmp", "/usr"})
            Combo->Items()->Add(Dir);
        // The handlers record Text() at the moment of the event, so "click /tmp" in the log shows
        // the selection had already changed when OnClick ran.
        Combo->OnClick = [this](TObject*) { Log.push_back("click " + Combo->Text()); };
        Combo->OnChange = [this](TObject*) { Log.push_back("change " + Combo->Text()); };
        Combo->OnDropDown = [this](TObject*) { Log.push_back("dropdown"); };
    }

    QComboBox* Box() const { return WidgetOf<QComboBox>(Combo); }

    TComboBox* Combo = nullptr;
    std::vector<std::string> Log;
};

// ItemIndex follows edits of Items. Inserting "/" at 0 moves the chosen /tmp from 1 to 2, and
// deleting index 2 (the chosen entry) resets it to -1. None of these changes may raise an event.
TEST_F(ComboBoxTest, ItemsAndProgrammaticChangesRaiseNothing)
{
    EXPECT_FALSE(Box()->isEditable());
    // Entries added to an empty box leave it without a choice.
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_EQ(Combo->Text(), "");
    Combo->SetItemIndex(1);
    EXPECT_EQ(Combo->Text(), "/tmp");
    Combo->Items()->Insert(0, "/");
    EXPECT_EQ(Combo->ItemIndex(), 2);
    // "/TMP" finds "/tmp" at 2, so IndexOf ignores case.
    EXPECT_EQ(Combo->Items()->IndexOf("/TMP"), 2);
    Combo->Items()->Delete(2);
    EXPECT_EQ(Combo->ItemIndex(), -1);
    Combo->SetText("/usr");
    EXPECT_EQ(Combo->ItemIndex(), 2);
    // With three entries the valid indices are 0..2, so 3 throws EListError rather than clamping.
    EXPECT_THROW(Combo->SetItemIndex(3), EListError);
    Combo->Items()->Clear();
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_TRUE(Log.empty());

    // In csDropDown the box is editable, and typed text that matches no entry survives entries
    // being added.
    Combo->SetStyle(csDropDown);
    EXPECT_TRUE(Box()->isEditable());
    Combo->SetText("typed");
    Combo->Items()->Add("/opt");
    EXPECT_EQ(Combo->Text(), "typed");
    EXPECT_TRUE(Log.empty());
}

TEST_F(ComboBoxTest, DropDownComesBeforeTheListOpens)
{
    // Starts true, so the test fails unless the handler ran and saw the list still closed.
    bool OpenAlready = true;
    Combo->OnDropDown = [this, &OpenAlready](TObject*) {
        Log.push_back("dropdown");
        OpenAlready = Combo->DroppedDown();
        // Widening the box here widens the list that opens.
        Combo->BringToFront();
        Combo->SetWidth(300);
    };
    ShowForm();
    Click(Combo);
    ASSERT_TRUE(Combo->DroppedDown());
    EXPECT_FALSE(OpenAlready);
    EXPECT_EQ(Log, (std::vector<std::string>{"dropdown"}));
    // The popup is at least 300 wide, so the resize made inside OnDropDown took effect before the
    // list opened.
    EXPECT_GE(Box()->view()->window()->width(), 300);

    // The user chooses the second entry with the mouse (once the opening click's release has passed).
    QAbstractItemView* View = Box()->view();
    // Waiting longer than the double-click interval keeps the choosing click from pairing with the
    // opening click as a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint Second = View->visualRect(View->model()->index(1, 0)).center();
    MouseClick(View->viewport(), Second);
    EXPECT_FALSE(Combo->DroppedDown());
    // A mouse choice raises OnClick before OnChange, and both see the new text.
    EXPECT_EQ(Log, (std::vector<std::string>{"dropdown", "click /tmp", "change /tmp"}));

    // Opening it from code raises nothing.
    Combo->SetDroppedDown(true);
    EXPECT_TRUE(Combo->DroppedDown());
    Combo->SetDroppedDown(false);
    EXPECT_FALSE(Combo->DroppedDown());
    // Still three entries: opening and closing from code added nothing.
    EXPECT_EQ(Log.size(), 3u);
}

TEST_F(ComboBoxTest, KeyboardChoicesRaiseClick)
{
    ShowForm();
    Combo->SetFocus();
    // Setting the index from code is silent, so the log starts with the Down key's events.
    Combo->SetItemIndex(0);
    // Down on the closed box moves from 0 to 1 and raises click, then change.
    PressKey(Combo, {Qt::Key_Down, {}});
    EXPECT_EQ(Combo->ItemIndex(), 1);
    // Choosing in the open list with the keyboard.
    PressKey(Combo, {Qt::Key_F4, {}});
    ASSERT_TRUE(Combo->DroppedDown());
    PressKey(Box()->view(), {Qt::Key_Down, {}});
    PressKey(Box()->view(), {Qt::Key_Return, {}});
    EXPECT_EQ(Combo->ItemIndex(), 2);
    EXPECT_EQ(Log, (std::vector<std::string>{"click /tmp", "change /tmp", "dropdown", "click /usr",
                                             "change /usr"}));
}

TEST_F(ComboBoxTest, ExitWhenTheFocusGoesToAnotherControl)
{
    auto* Other = Make<TBitBtn>(Form.get(), "Other");
    Other->SetBounds(200, 9, 75, 25);
    int Exits = 0;
    Combo->OnExit = [&Exits](TObject*) { ++Exits; };
    ShowForm();
    Combo->SetFocus();
    // Opening and closing the list from code keeps the focus in the combo box, so OnExit stays at
    // 0 until the click moves the focus to Other.
    Combo->SetDroppedDown(true);
    Combo->SetDroppedDown(false);
    EXPECT_EQ(Exits, 0);
    Click(Other);
    EXPECT_EQ(Exits, 1);
}

} // namespace
