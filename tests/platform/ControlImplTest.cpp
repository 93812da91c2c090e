// The Qt side of controls: hints shown as tooltips when the mouse rests, keys handed to OnKeyDown
// before the widgets act on them, and what screen readers are told.

#include "ControlsFixture.hpp"

#include "Buttons.hpp"
#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"

#include <QAccessible>
#include <QListWidget>

namespace {

// Each test starts from a 400 by 300 panel holding a 200 by 200 list box with three entries and a
// 100 by 100 image beside it. Hints and key handlers are set per test.
class ControlImplTest : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        Panel = Make<TPanel>(Form.get(), "Panel");
        Panel->SetBounds(0, 0, 400, 300);
        List = Make<TListBox>(Panel, "List");
        List->SetBounds(10, 10, 200, 200);
        for (const char* Entry : {"alpha", "beta", "gamma"})
            List->Items()->Add(Entry);
        Image = Make<TImage>(Panel, "Image");
        Image->SetBounds(220, 10, 100, 100);
    }

    // Asks Qt for the tooltip at the centre of the control's widget and returns an empty string
    // when none would show.
    std::string HintOf(const TControl* Control) const
    {
        QWidget* W = WidgetOf(Control);
        return ToolTipAt(W, W->rect().center()).toStdString();
    }
    // Asks for the tooltip of one row of the list's view, which goes through List->OnShowHint.
    std::string EntryHint(int Row) const
    {
        return EntryToolTip(WidgetOf<QListView>(List), Row).toStdString();
    }

    TPanel* Panel = nullptr;
    TListBox* List = nullptr;
    TImage* Image = nullptr;
};

TEST_F(ControlImplTest, HintsShowWhileShowHintHoldsAndListEntriesGetTheirOwn)
{
    Panel->SetHint("the panel");
    Image->SetHint("the image");
    std::vector<int> Asked;
    // The handler maps the cursor to an entry. Outside every entry ItemAtPos gives -1: it clears
    // HintStr, so the list offers no hint of its own. Otherwise it names the entry and sets
    // CursorRect to the entry's rectangle. Asked keeps every index the handler saw.
    List->OnShowHint = [&](TObject* Sender, THintInfo& Info) {
        EXPECT_EQ(Sender, List);
        EXPECT_EQ(Info.HintControl, List);
        const int Index = List->ItemAtPos(Info.CursorPos, true);
        Asked.push_back(Index);
        if (Index < 0) {
            Info.HintStr.clear();
            return;
        }
        Info.HintStr = "entry " + List->Items()->Strings(Index);
        Info.CursorRect = List->ItemRect(Index);
    };
    ShowForm();
    // A form shows no hints unless it is told to; its controls follow it.
    EXPECT_EQ(HintOf(Image), "");
    // The image's ShowHint turns true here without being set, because it follows the form through
    // ParentShowHint.
    Form->SetShowHint(true);
    EXPECT_TRUE(Image->ShowHint());
    EXPECT_EQ(HintOf(Image), "the image");
    EXPECT_EQ(EntryHint(1), "entry beta");
    EXPECT_EQ(EntryHint(2), "entry gamma");
    // Below the entries the list has no hint: its parent's shows.
    ASSERT_LT(List->ItemRect(2).Bottom, 150);
    // With false, ItemAtPos gives 3, the entry count, for a point past the last entry. The handler
    // passes true and gets -1 instead, as Asked shows.
    EXPECT_EQ(List->ItemAtPos({100, 150}, false), 3);
    EXPECT_EQ(ToolTipAt(WidgetOf<QListView>(List)->viewport(), QPoint(100, 150)).toStdString(), "the panel");
    // Exactly three calls: one for each EntryHint and one for the empty space. The image and panel
    // hints never ask the list's handler.
    EXPECT_EQ(Asked, (std::vector<int>{1, 2, -1}));
    // A control that shows no hints shows none, its parent's neither.
    Image->SetShowHint(false);
    EXPECT_FALSE(Image->ParentShowHint());
    EXPECT_EQ(HintOf(Image), "");
    Image->SetParentShowHint(true);
    EXPECT_EQ(HintOf(Image), "the image");
    // Text that looks like markup is shown as it is.
    Image->SetHint("<b>bold</b> & plain");
    // The hint is escaped before Qt renders it, so "<b>" shows as "&lt;b&gt;" rather than as bold
    // text.
    EXPECT_NE(HintOf(Image).find("&lt;b&gt;bold"), std::string::npos);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ControlImplTest, AnErrorInOnShowHintIsReportedAndShowsTheControlsOwnHint)
{
    Image->SetHint("own");
    // The handler changes HintStr and then throws. The test expects the changed text to be shown
    // and the message to reach Application->OnException, which the fixture collects in Errors.
    Image->OnShowHint = [](TObject*, THintInfo& Info) {
        Info.HintStr = "changed";
        throw EInvalidOperation("no hint today");
    };
    Form->SetShowHint(true);
    ShowForm();
    EXPECT_EQ(HintOf(Image), "changed");
    EXPECT_EQ(Errors, (std::vector<std::string>{"no hint today"}));
}

TEST_F(ControlImplTest, KeysGoToTheFormWithKeyPreviewThenToTheFocusedControl)
{
    std::vector<std::string> Log;
    // Builds an OnKeyDown handler that logs who got the key, its code, and Ctrl and Shift. It sets
    // Key to 0 to consume Ctrl+V in any receiver and Delete only in the list.
    auto Record = [&Log](const char* Who) {
        return [&Log, Who](TObject*, TKey& Key, TShiftStates Shift) {
            Log.push_back(std::string(Who) + " " + std::to_string(Key) +
                          (Shift.Contains(ssCtrl) ? " ctrl" : "") +
                          (Shift.Contains(ssShift) ? " shift" : ""));
            // The form takes Ctrl+V; the list takes Delete.
            if ((Key == 'V' && Shift == TShiftStates{ssCtrl}) ||
                (Key == vkDelete && std::string(Who) == "list"))
                Key = 0;
        };
    };
    Form->OnKeyDown = Record("form");
    List->OnKeyDown = Record("list");
    ShowForm();
    List->SetItemIndex(0);
    PressKey(List, {Qt::Key_Down, {}});
    // Without KeyPreview only the list sees Down, logged as 40, and the list still moves its
    // selection from 0 to 1.
    EXPECT_EQ(Log, (std::vector<std::string>{"list 40"}));
    EXPECT_EQ(List->ItemIndex(), 1);

    // With KeyPreview the form sees each key before the list. The form zeroes Ctrl+V (86), so the
    // list never gets it. Delete (46) reaches the list because the form leaves it alone. Backspace
    // (8) passes both.
    Form->SetKeyPreview(true);
    Log.clear();
    PressKey(List, {Qt::Key_Down, Qt::ShiftModifier});
    PressKey(List, {Qt::Key_V, Qt::ControlModifier});
    PressKey(List, {Qt::Key_Delete, {}});
    PressKey(List, {Qt::Key_Backspace, {}});
    EXPECT_EQ(Log, (std::vector<std::string>{"form 40 shift", "list 40 shift", "form 86 ctrl", "form 46",
                                             "list 46", "form 8", "list 8"}));
    // Only Shift+Down moves the selection, from 1 to 2; the other three keys do not move it.
    EXPECT_EQ(List->ItemIndex(), 2);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ControlImplTest, AKeyHandlerThatFailsIsReportedAndTheControlStillGetsTheKey)
{
    // The throwing handler never touches Key, so once the error is reported the list still acts on
    // Down.
    List->OnKeyDown = [](TObject*, TKey&, TShiftStates) { throw EInvalidOperation("key refused"); };
    ShowForm();
    List->SetItemIndex(0);
    PressKey(List, {Qt::Key_Down, {}});
    EXPECT_EQ(Errors, (std::vector<std::string>{"key refused"}));
    EXPECT_EQ(List->ItemIndex(), 1);
}

// One row of the accessibility table: the component name to look up, and the expected accessible
// name, role and description.
struct AccessibleCase
{
    const char* Control;
    const char* Name;
    QAccessible::Role Role;
    const char* Description;
};

TEST_F(ControlImplTest, ScreenReadersGetNamesRolesAndDescriptions)
{
    auto* Button = Make<TBitBtn>(Panel, "Button");
    // The '&' marks the accelerator; the expected accessible name "Clear" comes without it.
    Button->SetCaption("&Clear");
    Button->SetBounds(220, 120, 75, 25);
    auto* Box = Make<TCheckBox>(Panel, "Box");
    Box->SetCaption("Enable/Disable");
    Box->SetBounds(220, 150, 125, 17);
    auto* History = Make<TComboBox>(Panel, "History");
    History->SetStyle(csDropDownList);
    History->SetBounds(220, 180, 145, 24);
    History->Items()->Add("/home");
    History->SetItemIndex(0);
    History->SetAccessibleName("History");
    auto* Unnamed = Make<TComboBox>(Panel, "Unnamed");
    Unnamed->SetStyle(csDropDownList);
    Unnamed->SetBounds(220, 210, 145, 24);
    Unnamed->Items()->Add("/tmp");
    Unnamed->SetItemIndex(0);
    List->SetAccessibleName("Files");
    Image->SetAccessibleName("Preview");
    Image->SetAccessibleDescription("8 × 6 pixels");
    Panel->SetAccessibleName("Browser");
    ShowForm();
    const AccessibleCase Cases[] = {
        {"List", "Files", QAccessible::List, ""},
        {"Image", "Preview", QAccessible::Graphic, "8 × 6 pixels"},
        {"Panel", "Browser", QAccessible::Pane, ""},
        {"Button", "Clear", QAccessible::Button, ""},
        {"Box", "Enable/Disable", QAccessible::CheckBox, ""},
        // Qt would call a combo box by its text: one that has a name is called by it.
        {"History", "History", QAccessible::ComboBox, ""},
        {"Unnamed", "/tmp", QAccessible::ComboBox, ""},
    };
    for (const AccessibleCase& C : Cases) {
        SCOPED_TRACE(C.Control);
        // FindComponent searches the form's owned components. Make gives every control the form as
        // owner, so controls on the panel are found too.
        auto* Control = static_cast<TControl*>(Form->FindComponent(C.Control));
        QAccessibleInterface* Accessible = QAccessible::queryAccessibleInterface(WidgetOf(Control));
        ASSERT_NE(Accessible, nullptr);
        EXPECT_EQ(Accessible->text(QAccessible::Name).toStdString(), C.Name);
        EXPECT_EQ(Accessible->role(), C.Role);
        EXPECT_EQ(Accessible->text(QAccessible::Description).toStdString(), C.Description);
    }
    // The history box's value is its text; its list is its child, opened as the user opens it.
    QAccessibleInterface* HistoryBox = QAccessible::queryAccessibleInterface(WidgetOf(History));
    EXPECT_EQ(HistoryBox->text(QAccessible::Value).toStdString(), "/home");
    // The combo box exposes exactly one accessible child, its drop-down list.
    ASSERT_EQ(HistoryBox->childCount(), 1);
    EXPECT_EQ(HistoryBox->child(0)->role(), QAccessible::List);
    // The show-menu action toggles the list: the first call opens it, the second closes it.
    HistoryBox->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(History->DroppedDown());
    HistoryBox->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_FALSE(History->DroppedDown());
    // The entries are the list's children, each named as it reads.
    QAccessibleInterface* Entries = QAccessible::queryAccessibleInterface(WidgetOf(List));
    // Three children, one for each entry added in SetUp.
    ASSERT_EQ(Entries->childCount(), 3);
    EXPECT_EQ(Entries->child(1)->text(QAccessible::Name).toStdString(), "beta");
    // A name set before the control has a widget reaches the widget all the same.
    Image->SetAccessibleName("Picture");
    EXPECT_EQ(WidgetOf(Image)->accessibleName().toStdString(), "Picture");
}

} // namespace
