// The property grid as a user drives it, from the keyboard and the wheel. Every action is a real
// key or wheel event.

#include "HostWindowFixture.hpp"

#include "Graphics.hpp"
#include "TempDir.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include <cstring>

namespace {

class PropertyGridTest : public HostWindowFixture
{
};

// Typing on a selected row while the grid has the focus moves the focus into that row's line
// editor with the typed text. The value is committed only on Enter, which then gives the focus
// back to the grid. A ModifiedCount of 1 shows that this single commit was counted once.
TEST_F(PropertyGridTest, TypingOnARowEditsItsValueAndEnterCommits)
{
    TPropertyRow* Row = Choose("BitBtn1", "Caption");
    ASSERT_NE(Row, nullptr);
    TypeText(&Grid(), QStringLiteral("Go"));
    EXPECT_EQ(Focus(), Row->Cell()->Line());
    EXPECT_EQ(Row->Cell()->Text(), QStringLiteral("Go"));
    // The caption still reads "BitBtn1" here, which shows that typing alone commits nothing.
    EXPECT_EQ(CaptionOf("BitBtn1"), "BitBtn1") << "committed before Enter";
    Press(Qt::Key_Return);
    EXPECT_EQ(CaptionOf("BitBtn1"), "Go");
    // Streaming the class name makes a failure report which widget took the focus, or "none".
    EXPECT_EQ(Focus(), &Grid()) << (Focus() != nullptr ? Focus()->metaObject()->className() : "none");
    EXPECT_EQ(Designer.ModifiedCount(), 1);
}

// 40000 characters is more than QLineEdit's default maxLength of 32767. The row must show the
// value without cutting it, and after End and "!" it must commit 40001 characters.
TEST_F(PropertyGridTest, AValueLongerThanALineEditorsDefaultIsShownAndEditedWhole)
{
    const std::string Long(40000, 'x');
    TComponent* Button = Window->FindDesigned("BitBtn1");
    // The caption is set through the property setter, outside the grid, so the row displays a
    // value it never edited.
    SetStrProp(Button, GetPropInfo(Button->ClassInfo(), "Caption"), Long);
    TPropertyRow* Row = Choose("BitBtn1", "Caption");
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(Row->Cell()->Text().size(), 40000);
    Press(Qt::Key_F2);
    // F2 selects the whole value, so End moves the cursor past that selection and "!" is appended
    // instead of replacing the text.
    PressKey(Row->Cell()->Line(), {Qt::Key_End, Qt::NoModifier});
    TypeText(Row->Cell()->Line(), QStringLiteral("!"));
    Press(Qt::Key_Return);
    const std::string Caption = CaptionOf("BitBtn1");
    EXPECT_EQ(Caption.size(), Long.size() + 1);
    // With EXPECT_TRUE on ==, a failure reports only the expression and not two 40000-character
    // strings.
    EXPECT_TRUE(Caption == Long + "!");
}

TEST_F(PropertyGridTest, F2AndEnterStartEditingAndEscReverts)
{
    // Both starting keys must behave alike. Choose runs on each pass, so each start begins from
    // the selected row with the grid focused.
    for (Qt::Key Start : {Qt::Key_F2, Qt::Key_Return}) {
        TPropertyRow* Row = Choose("BitBtn1", "Hint");
        Press(Start);
        ASSERT_EQ(Focus(), Row->Cell()->Line()) << Start;
        // Selected text equal to the full text means the start key selected the whole value, so
        // typing "never" replaces it.
        EXPECT_EQ(Row->Cell()->Line()->selectedText(), Row->Cell()->Line()->text());
        TypeText(Row->Cell()->Line(), QStringLiteral("never"));
        Press(Qt::Key_Escape);
        // Esc puts back the Hint's earlier empty value and keeps the row selected. After the loop,
        // ModifiedCount 0 shows that neither reverted edit was counted.
        EXPECT_EQ(Row->Cell()->Text(), QString());
        EXPECT_EQ(Focus(), &Grid());
        EXPECT_EQ(Grid().SelectedRow(), Row);
    }
    EXPECT_EQ(Designer.ModifiedCount(), 0);
}

TEST_F(PropertyGridTest, UpAndDownCommitAndMoveTheEditBetweenRows)
{
    TPropertyRow* Left = Choose("BitBtn1", "Left");
    // The test depends on Top being the row directly below Left, and the Path check fixes that
    // order.
    auto* Top = static_cast<TPropertyRow*>(Grid().itemBelow(Left));
    ASSERT_EQ(Top->Path(), "Top");
    TypeText(&Grid(), QStringLiteral("30"));
    // Down commits "30" to Left, then opens Top's editor for the next value.
    Press(Qt::Key_Down);
    EXPECT_EQ(Control("BitBtn1")->Left(), 30);
    EXPECT_EQ(Grid().SelectedRow(), Top);
    EXPECT_EQ(Focus(), Top->Cell()->Line());
    // Nothing typed: nothing committed.
    Press(Qt::Key_Up);
    EXPECT_EQ(Grid().SelectedRow(), Left);
    EXPECT_EQ(Focus(), Left->Cell()->Line());
    EXPECT_EQ(Designer.ModifiedCount(), 1);
}

// On a row with a value list, typed text goes into the list editor, not a plain line. Enter
// commits and keeps the focus in the grid. Tab commits the same way, then moves the focus to the
// form surface. Two commits give a ModifiedCount of 2.
TEST_F(PropertyGridTest, DropDownRowsEditFromTheKeyboardToo)
{
    TPropertyRow* Cursor = Choose("BitBtn1", "Cursor");
    TypeText(&Grid(), QStringLiteral("crCross"));
    EXPECT_EQ(Focus(), Cursor->Cell()->List());
    Press(Qt::Key_Return);
    EXPECT_EQ(Control("BitBtn1")->Cursor(), crCross);
    EXPECT_EQ(Focus(), &Grid());
    // Tab commits what was typed before the focus leaves the grid.
    TypeText(&Grid(), QStringLiteral("crHelp"));
    Press(Qt::Key_Tab);
    EXPECT_EQ(Control("BitBtn1")->Cursor(), crHelp);
    EXPECT_EQ(Focus(), &Window->FormSurface());
    EXPECT_EQ(Designer.ModifiedCount(), 2);
}

// One row of the completion table: the property path, the prefix typed, and the listed value it
// must complete to.
struct CompletionCase
{
    const char* Path;
    const char* Typed;
    const char* Completed;
};

// The prefixes are typed in a case that may differ from the listed value ("t" for True, "bko" for
// bkOK), so matching ignores case. After Enter the cell shows the listed spelling.
TEST_F(PropertyGridTest, TypingTheStartOfAListedValueCompletesIt)
{
    const CompletionCase Cases[] = {
        {"Visible", "t", "True"},     {"Visible", "F", "False"}, {"Enabled", "f", "False"},
        {"Cursor", "crHe", "crHelp"}, {"Kind", "bko", "bkOK"},
    };
    for (const CompletionCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Path) + " " + C.Typed);
        TPropertyRow* Row = Choose("BitBtn1", C.Path);
        ASSERT_NE(Row->Cell()->List(), nullptr);
        TypeText(&Grid(), QString::fromUtf8(C.Typed));
        // The completion shows as the user types, its added part selected, so typing on replaces it.
        EXPECT_EQ(Row->Cell()->Line()->text().compare(QString::fromUtf8(C.Completed), Qt::CaseInsensitive), 0)
            << Row->Cell()->Line()->text().toStdString();
        // The completion selects only its added part. For "crHe" (4 characters) the selection is
        // "lp" (2), and 4 + 2 = 6 = strlen("crHelp").
        EXPECT_EQ(Row->Cell()->Line()->selectedText().size() + std::strlen(C.Typed),
                  std::strlen(C.Completed));
        Press(Qt::Key_Return);
        EXPECT_EQ(Row->Cell()->Text().toStdString(), C.Completed);
        EXPECT_EQ(Focus(), &Grid());
    }
    // All cases act on the same button in order, so the "F" and "f" cases run last for Visible and
    // Enabled and leave both false.
    EXPECT_FALSE(Control("BitBtn1")->Visible());
    EXPECT_FALSE(Control("BitBtn1")->Enabled());
    EXPECT_EQ(Control("BitBtn1")->Cursor(), crHelp);
    // gtest evaluates the streamed message only when the expectation fails, so front() is reached
    // only when Errors has an entry.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    // The start of no value is refused as typed.
    TPropertyRow* Row = Choose("BitBtn1", "Kind");
    TypeText(&Grid(), QStringLiteral("bx"));
    Press(Qt::Key_Return);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("bx"), std::string::npos) << Errors[0];
    EXPECT_EQ(Row->Cell()->Text(), QStringLiteral("bx"));
}

TEST_F(PropertyGridTest, AltDownOpensTheValueList)
{
    TPropertyRow* Row = Choose("BitBtn1", "Visible");
    QComboBox* List = Row->Cell()->List();
    ASSERT_NE(List, nullptr);
    // Alt+Down opens the list's popup without moving the grid's selection.
    Press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(List->view()->isVisible());
    EXPECT_EQ(Grid().SelectedRow(), Row) << "the rows stay where they are";
    // In the open list: the other value, then Enter.
    PressKey(List->view(), {List->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier});
    PressKey(List->view(), {Qt::Key_Return, Qt::NoModifier});
    EXPECT_FALSE(List->view()->isVisible());
    EXPECT_FALSE(Control("BitBtn1")->Visible());
}

// The row's value can only be set by its editor. Ctrl+Enter, Enter, Space and F2 each open it once
// and leave the focus on the grid, so Expected counts 1 to 4. The two double-clicks bring it to 6.
TEST_F(PropertyGridTest, AValueOnlyItsEditorSetsOpensTheEditorFromTheKeyboard)
{
    TCountingPictureProperty::Register();
    TPropertyRow* Row = Choose("BitBtn1", "Glyph");
    ASSERT_NE(Row->Cell()->Ellipsis(), nullptr);
    EXPECT_FALSE(Row->Typed());
    int Expected = 0;
    for (TKeyStroke Key : {TKeyStroke{Qt::Key_Return, Qt::ControlModifier}, TKeyStroke{Qt::Key_Return, {}},
                           TKeyStroke{Qt::Key_Space, {}}, TKeyStroke{Qt::Key_F2, {}}}) {
        PressKey(&Grid(), Key);
        EXPECT_EQ(TCountingPictureProperty::Edits, ++Expected) << Key.Key;
        EXPECT_EQ(Focus(), &Grid());
    }
    // A double-click on the row's name or on its value.
    MouseDoubleClick(Grid().viewport(), QPoint(Grid().header()->sectionViewportPosition(0) + 40,
                                               Grid().visualItemRect(Row).center().y()));
    EXPECT_EQ(TCountingPictureProperty::Edits, ++Expected);
    MouseDoubleClick(Row->Cell()->Line(), Row->Cell()->Line()->rect().center());
    EXPECT_EQ(TCountingPictureProperty::Edits, ++Expected);
    // Typing says that the value cannot be typed, once, and loses nothing.
    TypeText(&Grid(), QStringLiteral("C:"));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("The value of Glyph (TBitmap) cannot be typed: press Enter or Ctrl+Enter"),
              std::string::npos)
        << Errors[0];
    EXPECT_EQ(Row->Cell()->Text(), QStringLiteral("(TBitmap)"));
    EXPECT_EQ(TCountingPictureProperty::Edits, Expected);
    EXPECT_EQ(Designer.ModifiedCount(), 0);
}

// Tab moves from the grid to the row's ellipsis button, which must carry an accessible name. Enter
// and Space each press it, bringing Edits to 1 and then 2. Esc returns the focus to the grid with
// the same row selected.
TEST_F(PropertyGridTest, TheEllipsisButtonTakesTheKeyboard)
{
    TCountingPictureProperty::Register();
    TPropertyRow* Row = Choose("BitBtn1", "Glyph");
    Press(Qt::Key_Tab);
    ASSERT_EQ(Focus(), Row->Cell()->Ellipsis());
    EXPECT_FALSE(Row->Cell()->Ellipsis()->accessibleName().isEmpty());
    Press(Qt::Key_Return);
    EXPECT_EQ(TCountingPictureProperty::Edits, 1);
    Press(Qt::Key_Space);
    EXPECT_EQ(TCountingPictureProperty::Edits, 2);
    Press(Qt::Key_Escape);
    EXPECT_EQ(Focus(), &Grid());
    EXPECT_EQ(Grid().SelectedRow(), Row);
}

TEST_F(PropertyGridTest, WheelOverAClosedDropDownScrollsTheGrid)
{
    // At 300 pixels high the grid is shorter than its rows, so the scroll bar gets a range. The
    // ASSERT_GT checks this before the wheel test means anything.
    Window->resize(820, 300);
    SettleEvents();
    TPropertyRow* Row = Choose("BitBtn1", "Cursor");
    ASSERT_NE(Row->Cell()->List(), nullptr);
    Grid().scrollToItem(Row, QAbstractItemView::PositionAtTop);
    SettleEvents();
    QScrollBar* Bar = Grid().verticalScrollBar();
    ASSERT_GT(Bar->maximum(), 0) << "the grid must be able to scroll";
    const int Before = Bar->value();
    QComboBox* List = Row->Cell()->List();
    // An empty point means no visible spot of the list can receive the wheel event, so the test
    // stops.
    const std::optional<QPoint> Point = HitPoint(List);
    ASSERT_TRUE(Point);
    // The wheel's sign is taken from Before, so a grid already scrolled to 0 is wheeled the other
    // way and the value can still change.
    MouseWheel(List, *Point, Before > 0 ? 1 : -1);
    EXPECT_NE(Bar->value(), Before);
    // The closed list keeps crDefault and takes no focus from the wheel.
    EXPECT_EQ(Row->Cell()->Text(), QStringLiteral("crDefault"));
    EXPECT_EQ(Control("BitBtn1")->Cursor(), crDefault);
    EXPECT_NE(Focus(), List);
    // An open list takes the wheel as its own.
    List->showPopup();
    SettleEvents();
    const int Open = Bar->value();
    // With the popup open, the wheel over its view must leave the grid's scroll value at Open.
    MouseWheel(List->view()->viewport(), List->view()->viewport()->rect().center(), -1);
    EXPECT_EQ(Bar->value(), Open);
    // The popup is closed so it does not stay open after the test.
    List->hidePopup();
}

TEST_F(PropertyGridTest, ReadOnlyRowsShowNoTextCursorAndTakeNoTyping)
{
    // Font is shown read-only. Its editor shows an arrow cursor and a click does not focus it.
    TPropertyRow* Row = Choose("BitBtn1", "Font");
    QLineEdit* Line = Row->Cell()->Line();
    EXPECT_EQ(Line->cursor().shape(), Qt::ArrowCursor);
    MouseClick(Line, Line->rect().center());
    EXPECT_NE(Focus(), Line);
    // The focus goes back to the grid so the keys below reach it.
    FocusWidget(&Grid());
    // A letter that starts another row's name, which a plain tree would jump to.
    for (Qt::Key Key : {Qt::Key_F2, Qt::Key_Return, Qt::Key_V, Qt::Key_X})
        Press(Key);
    // F2 and Return start no edit, and V and X do not jump to another row. Unlike the Glyph row,
    // typing here reports no error.
    EXPECT_EQ(Grid().SelectedRow(), Row);
    EXPECT_EQ(Row->Cell()->Text(), QStringLiteral("(TFont)"));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(PropertyGridTest, SetMembersAreTickBoxes)
{
    TPropertyRow* Style = Choose("BitBtn1", "Font.Style");
    // Right expands Font.Style into its four members, each shown as a tick box.
    Press(Qt::Key_Right);
    ASSERT_EQ(Style->childCount(), 4);
    auto* Bold = static_cast<TPropertyRow*>(Style->child(0));
    auto* Italic = static_cast<TPropertyRow*>(Style->child(1));
    EXPECT_EQ(Bold->Path(), "Font.Style.fsBold");
    ASSERT_NE(Italic->Cell()->Tick(), nullptr);
    EXPECT_FALSE(Bold->Cell()->Tick()->isChecked());
    // Down selects fsBold and Space ticks it. Clicking Italic's box adds fsItalic. The next Space
    // still acts on the selected fsBold row and unticks it, leaving "[fsItalic]". The parent's
    // text follows every change.
    Press(Qt::Key_Down);
    Press(Qt::Key_Space);
    EXPECT_EQ(Control("BitBtn1")->Font()->Style(), TFontStyles{fsBold});
    EXPECT_TRUE(Bold->Cell()->Tick()->isChecked());
    EXPECT_EQ(Style->Cell()->Text().toStdString(), "[fsBold]");
    Click(Italic->Cell()->Tick());
    EXPECT_EQ(Style->Cell()->Text().toStdString(), "[fsBold,fsItalic]");
    Press(Qt::Key_Space);
    EXPECT_EQ(Style->Cell()->Text().toStdString(), "[fsItalic]");
}

struct TypedCase
{
    const char* Path;
    const char* Typed;
    // Shown is also the text Esc must restore after a refusal.
    const char* Shown; // the value text once the edit has ended
    const char* Error; // nullptr: none
};

// Accepted values end with Shown and the focus on the grid; "-6" for Cursor, for example, shows as
// crSizeNESW. A refused value stays typed in the editor. Its error is set on the cell and as the
// editor's accessible description. Tab retries it, giving a second error, and Esc restores Shown
// and clears the error. "2147483648" is one past the largest 32-bit int.
TEST_F(PropertyGridTest, RefusedValuesStayTypedWithTheErrorUntilCorrectedOrReverted)
{
    const TypedCase Cases[] = {
        {"Font.Charset", "-20", "1", "Invalid value -20 for Charset: it must be between 0 and 255"},
        {"Font.Charset", "256", "1", "Invalid value 256 for Charset"},
        {"Font.Charset", "255", "255", nullptr},
        {"Left", "2147483648", "24", "Invalid value 2147483648 for Left: it must be between -2147483648"},
        {"Left", "abc", "24", "'abc' is not a valid integer value"},
        {"Cursor", "crNoSuchCursor", "crDefault", "crNoSuchCursor"},
        {"Cursor", "4294967296", "crDefault", "Invalid value 4294967296 for Cursor"},
        {"Cursor", "-6", "crSizeNESW", nullptr},
    };
    for (const TypedCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Path) + " = " + C.Typed);
        // Errors is cleared on each pass, so the counts of 1 and 2 refer to this case only.
        Errors.clear();
        TPropertyRow* Row = Choose("BitBtn1", C.Path);
        ASSERT_NE(Row, nullptr);
        Press(Qt::Key_F2);
        TypeText(Row->Cell()->Line(), QString::fromUtf8(C.Typed));
        Press(Qt::Key_Return);
        if (C.Error == nullptr) {
            EXPECT_TRUE(Errors.empty());
            EXPECT_EQ(Row->Cell()->Text().toStdString(), C.Shown);
            EXPECT_EQ(Focus(), &Grid());
            continue;
        }
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_NE(Errors[0].find(C.Error), std::string::npos) << Errors[0];
        // The text stays to be corrected, in edit, the error on it; Tab does not leave it.
        EXPECT_EQ(Row->Cell()->Text().toStdString(), C.Typed);
        EXPECT_EQ(Row->Cell()->Error().toStdString(), Errors[0]);
        EXPECT_EQ(Row->Cell()->Line()->accessibleDescription().toStdString(), Errors[0]);
        EXPECT_TRUE(Row->Cell()->Editing());
        Press(Qt::Key_Tab);
        EXPECT_TRUE(Row->Cell()->Editing());
        EXPECT_EQ(Errors.size(), 2u) << "Tab tried it again";
        EXPECT_EQ(Row->Cell()->Text().toStdString(), C.Typed);
        // Esc gives the value back.
        Press(Qt::Key_Escape);
        EXPECT_EQ(Row->Cell()->Text().toStdString(), C.Shown);
        EXPECT_TRUE(Row->Cell()->Error().isEmpty());
        EXPECT_EQ(Focus(), &Grid());
    }
}

TEST_F(PropertyGridTest, NamesThatAreNoIdentifiersOrTakenAreRefusedAndNothingIsSaved)
{
    const TypedCase Cases[] = {
        {"Name", "a b", "BitBtn1", "'a b' is not a valid component name"},
        {"Name", "a-b", "BitBtn1", "'a-b' is not a valid component name"},
        {"Name", "", "BitBtn1", "'' is not a valid component name"},
        {"Name", "1abc", "BitBtn1", "'1abc' is not a valid component name"},
        {"Name", "a.b", "BitBtn1", "'a.b' is not a valid component name"},
        {"Name", "image1", "BitBtn1", "A component named image1 already exists"},
        {"Name", "Form1", "BitBtn1", "A component named Form1 already exists"},
        {"Name", "Go_2", "Go_2", nullptr},
    };
    const TempDir Dir;
    for (const TypedCase& C : Cases) {
        Errors.clear();
        // Once a case has renamed the button to Go_2, Choose finds it under that name, so cases
        // may follow the rename.
        TPropertyRow* Row = Choose(Window->FindDesigned("Go_2") != nullptr ? "Go_2" : "BitBtn1", C.Path);
        ASSERT_NE(Row, nullptr);
        Press(Qt::Key_F2);
        // F2 selects the value: typing replaces it, Delete empties it.
        if (*C.Typed == '\0')
            PressKey(Row->Cell()->Line(), {Qt::Key_Delete, Qt::NoModifier});
        TypeText(Row->Cell()->Line(), QString::fromUtf8(C.Typed));
        Press(Qt::Key_Return);
        // A refused name stays typed until Esc gives the value back.
        if (C.Error != nullptr)
            Press(Qt::Key_Escape);
        EXPECT_EQ(Row->Cell()->Text().toStdString(), C.Shown) << C.Typed;
        if (C.Error == nullptr) {
            EXPECT_TRUE(Errors.empty()) << C.Typed;
        } else {
            ASSERT_EQ(Errors.size(), 1u) << C.Typed;
            EXPECT_NE(Errors[0].find(C.Error), std::string::npos) << Errors[0];
        }
        // What is saved names the button as the grid shows it, and opens again.
        const std::string File = Dir.File("named.form");
        Window->SaveForm(File);
        Window->OpenForm(File);
        EXPECT_NE(Window->FindDesigned(C.Shown), nullptr) << C.Typed;
        EXPECT_TRUE(Errors.empty() || C.Error != nullptr);
    }
}

// "4x" is refused. Backspace removes the "x" and clears the error because the text changed. Enter
// then commits 4 and shows "4".
TEST_F(PropertyGridTest, ACorrectedValueIsTakenAndTheErrorGoes)
{
    TPropertyRow* Row = Choose("BitBtn1", "Left");
    TypeText(&Grid(), QStringLiteral("4x"));
    Press(Qt::Key_Return);
    ASSERT_EQ(Errors.size(), 1u);
    Press(Qt::Key_Backspace);
    EXPECT_TRUE(Row->Cell()->Error().isEmpty()) << "the text changed";
    Press(Qt::Key_Return);
    EXPECT_EQ(Control("BitBtn1")->Left(), 4);
    EXPECT_EQ(Row->Cell()->Text(), QStringLiteral("4"));
    EXPECT_EQ(Focus(), &Grid());
}

} // namespace
