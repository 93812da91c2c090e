// Standard controls driven by real mouse and keyboard input: list boxes, combo boxes, check boxes.

#include "ControlsFixture.hpp"

#include "Buttons.hpp"
#include "StdCtrls.hpp"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>

namespace {

// A list box that records what the keyboard hook receives, as the directory list uses it.
class TRecordingListBox : public TListBox
{
public:
    using TListBox::TListBox;
    // Indices handed to ItemActivated, in the order the list passed them.
    std::vector<int> Activated;

protected:
    // Records each activation instead of acting on it, so a test can count activations without a
    // directory list.
    void ItemActivated(int Index) override { Activated.push_back(Index); }
};

// A shown form holding a focused list of five entries; clicks and double clicks are logged as the
// ItemIndex seen when the handler runs.
class ListBoxTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        List = new TRecordingListBox(Form.get());
        List->SetParent(Form.get());
        List->SetBounds(10, 10, 120, 120);
        for (const char* Name : {"a.bmp", "b.bmp", "c.ico", "d.bmp", "e.ico"})
            List->Items()->Add(Name);
        // ItemIndex is read inside the handler, so the log holds the selection after the input.
        // For example, Down from entry 1 logs 2.
        List->OnClick = [this](TObject*) { Clicks.push_back(List->ItemIndex()); };
        List->OnDblClick = [this](TObject*) { DoubleClicks.push_back(List->ItemIndex()); };
        ShowForm();
        // Focus is set after the form is shown, so that each test starts with the list focused.
        List->SetFocus();
    }

    // The Qt widget behind the list, used to read rows and to aim mouse input at entries.
    QListWidget* View() const { return WidgetOf<QListWidget>(List); }
    void Key(Qt::Key K) { PressKey(List, {K, {}}); }

    TRecordingListBox* List = nullptr;
    std::vector<int> Clicks;
    std::vector<int> DoubleClicks;
};

TEST_F(ListBoxTest, ItemsAreTheEntries)
{
    TStrings* Items = List->Items();
    EXPECT_EQ(List->Count(), 5);
    EXPECT_EQ(View()->item(2)->text(), "c.ico");
    Items->Insert(0, "first");
    EXPECT_EQ(View()->item(0)->text(), "first");
    // IndexOf ignores case: "C.ICO" finds "c.ico", which the insert moved from 2 to 3.
    EXPECT_EQ(Items->IndexOf("C.ICO"), 3);
    Items->Delete(0);
    EXPECT_EQ(Items->Strings(0), "a.bmp");
    EXPECT_THROW(Items->Strings(5), EListError);
    // Count is 5 here, so position 7 lies past the end.
    EXPECT_THROW(Items->Insert(7, "x"), EListError);
    EXPECT_THROW(List->SetItemIndex(5), EListError);
    // -1 is accepted (it means no selection), but anything below it throws.
    EXPECT_THROW(List->SetItemIndex(-2), EListError);
    TStringList Other{"x", "y"};
    List->SetItems(&Other);
    EXPECT_EQ(List->Items()->ToVector(), (std::vector<std::string>{"x", "y"}));
    // Items was fetched before SetItems and still refers to the list's entries, as the emptied
    // view shows; clearing them also resets the selection to -1.
    Items->Clear();
    EXPECT_EQ(View()->count(), 0);
    EXPECT_EQ(List->ItemIndex(), -1);
    EXPECT_TRUE(Clicks.empty());
}

TEST_F(ListBoxTest, ClickIsRaisedByTheUserOnly)
{
    List->SetItemIndex(2);
    EXPECT_EQ(List->ItemIndex(), 2);
    List->SetItemIndex(-1);
    EXPECT_EQ(List->ItemIndex(), -1);
    // This makes six entries, so End later selects index 5.
    List->Items()->Add("f.bmp");
    List->SetItemHeight(18);
    EXPECT_TRUE(Clicks.empty());

    ClickEntry(View(), 1);
    // A click on the entry already selected raises it again.
    ClickEntry(View(), 1);
    Key(Qt::Key_Down);
    Key(Qt::Key_End);
    Key(Qt::Key_Home);
    // Up on the first entry changes nothing and raises nothing.
    Key(Qt::Key_Up);
    // Each entry traces one step: click 1, click 1 again, Down to 2, End to 5, Home to 0. The
    // final Up adds nothing.
    EXPECT_EQ(Clicks, (std::vector<int>{1, 1, 2, 5, 0}));
    EXPECT_TRUE(DoubleClicks.empty());
}

TEST_F(ListBoxTest, DoubleClickOnAnEntry)
{
    DoubleClickEntry(View(), 3);
    EXPECT_EQ(DoubleClicks, (std::vector<int>{3}));
    // A double click also raises one click at the same entry.
    EXPECT_EQ(Clicks, (std::vector<int>{3}));
    // Below the last entry there is none to double-click.
    MouseDoubleClick(View()->viewport(), QPoint(20, View()->viewport()->height() - 3));
    EXPECT_EQ(DoubleClicks.size(), 1u);
}

TEST_F(ListBoxTest, EnterGoesToTheEnabledDefaultButtonFirst)
{
    List->SetItemIndex(2);
    // With no button on the form, Return goes to the list's activation hook with the selected
    // index.
    Key(Qt::Key_Return);
    EXPECT_EQ(List->Activated, (std::vector<int>{2}));

    // An OK-kind button on the form takes Return ahead of the list, as long as it is enabled.
    auto* Ok = Make<TBitBtn>(Form.get(), "Ok");
    Ok->SetKind(bkOK);
    Ok->SetBounds(200, 10, 75, 25);
    int Pressed = 0;
    Ok->OnClick = [&Pressed](TObject*) { ++Pressed; };
    // Focus is set again so that the next key goes to the list and not to the new button.
    List->SetFocus();
    Key(Qt::Key_Return);
    EXPECT_EQ(Pressed, 1);
    EXPECT_EQ(List->Activated.size(), 1u);

    Ok->SetEnabled(false);
    // Keypad Enter behaves like Return. With the button disabled, it falls through to the list.
    Key(Qt::Key_Enter);
    EXPECT_EQ(Pressed, 1);
    EXPECT_EQ(List->Activated, (std::vector<int>{2, 2}));
    EXPECT_TRUE(Clicks.empty());
}

// Combo boxes

class ComboBoxTest : public ControlsTest
{
protected:
    // A drop-down-list combo holding three directories, with no entry chosen. The form is not
    // shown here; tests that send input show it themselves.
    void SetUp() override
    {
        ControlsTest::SetUp();
        Combo = Make<TComboBox>(Form.get(), "Combo");
        Combo->SetBounds(8, 9, 145, 24);
        Combo->SetStyle(csDropDownList);
        for (const char* Dir : {"/home", "/tmp", "/usr"})
            Combo->Items()->Add(Dir);
        // The text is read inside each handler, so each log line names the entry in effect when
        // the event fired.
        Combo->OnClick = [this](TObject*) { Log.push_back("click " + Combo->Text()); };
        Combo->OnChange = [this](TObject*) { Log.push_back("change " + Combo->Text()); };
        Combo->OnDropDown = [this](TObject*) { Log.push_back("dropdown"); };
    }

    QComboBox* Box() const { return WidgetOf<QComboBox>(Combo); }

    TComboBox* Combo = nullptr;
    std::vector<std::string> Log;
};

TEST_F(ComboBoxTest, ItemsAndProgrammaticChangesRaiseNothing)
{
    EXPECT_FALSE(Box()->isEditable());
    // Entries added to an empty box leave it without a choice.
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_EQ(Combo->Text(), "");
    Combo->SetItemIndex(1);
    EXPECT_EQ(Combo->Text(), "/tmp");
    Combo->Items()->Insert(0, "/");
    // The insert shifts the chosen entry from 1 to 2, so it still names /tmp.
    EXPECT_EQ(Combo->ItemIndex(), 2);
    EXPECT_EQ(Combo->Items()->IndexOf("/TMP"), 2);
    Combo->Items()->Delete(2);
    // Deleting the chosen entry leaves the box with no choice.
    EXPECT_EQ(Combo->ItemIndex(), -1);
    Combo->SetText("/usr");
    // The entries are now "/", "/home", "/usr", so setting the text selects index 2.
    EXPECT_EQ(Combo->ItemIndex(), 2);
    EXPECT_THROW(Combo->SetItemIndex(3), EListError);
    Combo->Items()->Clear();
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_TRUE(Log.empty());

    // In the editable style, text that matches no entry survives an added entry.
    Combo->SetStyle(csDropDown);
    EXPECT_TRUE(Box()->isEditable());
    Combo->SetText("typed");
    Combo->Items()->Add("/opt");
    EXPECT_EQ(Combo->Text(), "typed");
    EXPECT_TRUE(Log.empty());
}

TEST_F(ComboBoxTest, DropDownComesBeforeTheListOpens)
{
    bool OpenAlready = true;
    Combo->OnDropDown = [this, &OpenAlready](TObject*) {
        Log.push_back("dropdown");
        // The handler runs before the list is open, so DroppedDown reads false here.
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
    EXPECT_GE(Box()->view()->window()->width(), 300);

    // The user chooses the second entry with the mouse (once the opening click's release has passed).
    QAbstractItemView* View = Box()->view();
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // Centre of row 1, the "/tmp" entry.
    const QPoint Second = View->visualRect(View->model()->index(1, 0)).center();
    MouseClick(View->viewport(), Second);
    EXPECT_FALSE(Combo->DroppedDown());
    // Choosing with the mouse closes the list and raises click before change.
    EXPECT_EQ(Log, (std::vector<std::string>{"dropdown", "click /tmp", "change /tmp"}));

    // Opening it from code raises nothing.
    Combo->SetDroppedDown(true);
    EXPECT_TRUE(Combo->DroppedDown());
    Combo->SetDroppedDown(false);
    EXPECT_FALSE(Combo->DroppedDown());
    EXPECT_EQ(Log.size(), 3u);
}

TEST_F(ComboBoxTest, KeyboardChoicesRaiseClick)
{
    ShowForm();
    Combo->SetFocus();
    // Set from code, so this raises nothing; the log starts with the Down key's choice.
    Combo->SetItemIndex(0);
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
    // Opening and closing the list moves focus into the popup and back, and this does not count as
    // leaving the control.
    Combo->SetDroppedDown(true);
    Combo->SetDroppedDown(false);
    EXPECT_EQ(Exits, 0);
    Click(Other);
    EXPECT_EQ(Exits, 1);
}

// Check boxes

TEST_F(ControlsTest, CheckBoxRaisesClickOnTheUsersToggleOnly)
{
    auto* Box = Make<TCheckBox>(Form.get(), "Box");
    Box->SetCaption("&Enable/Disable");
    Box->SetBounds(10, 10, 125, 17);
    std::vector<bool> Clicks;
    // Checked is read after the toggle, so the log records the new state.
    Box->OnClick = [&](TObject*) { Clicks.push_back(Box->Checked()); };
    // Setting the state from code raises no click.
    Box->SetChecked(true);
    EXPECT_TRUE(Box->Checked());
    Box->SetChecked(false);
    EXPECT_TRUE(Clicks.empty());

    ShowForm();
    Click(Box);
    PressKey(Box, {Qt::Key_Space, {}});
    // The & in the caption makes Alt+E toggle the box. The key is sent to the form, not to the
    // box.
    PressKey(WidgetOf(Form.get()), {Qt::Key_E, Qt::AltModifier});
    EXPECT_EQ(Clicks, (std::vector<bool>{true, false, true}));

    // A disabled box takes no click: the user's click cannot reach it.
    Box->SetEnabled(false);
    // The fixture's Click refuses a disabled target, so no toggle is logged.
    EXPECT_THROW(Click(Box), EInputError);
    EXPECT_EQ(Clicks.size(), 3u);
}

} // namespace
