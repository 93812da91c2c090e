// The host's window as a user drives it: the property grid from the keyboard and the wheel, and
// the designed form with the mouse. Every action is a real key, wheel or mouse event.

#include "Designer.hpp"
#include "Graphics.hpp"
#include "HostWindow.hpp"
#include "Hosting.hpp"
#include "UserInput.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a shown window over the sample form and turns exceptions that reach the application into
// recorded messages.
class Inspector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The previous handler is kept so TearDown can put it back for later tests.
        FOldOnException = Application->OnException;
        // Records each message in Errors instead of reporting it, so tests can check how many were
        // raised and what they say.
        Application->OnException = [this](TObject*, const std::exception& E) {
            Errors.emplace_back(E.what());
        };
        // Built with the fixture's Designer, whose ModifiedCount the tests check after edits.
        Window = std::make_unique<THostWindow>(OpenDesignedForm(""), Designer);
        Window->show();
        // Activated and settled, so focus events land before a test's first key.
        Window->activateWindow();
        SettleEvents();
    }

    void TearDown() override
    {
        // The window goes first, while the recording handler is still installed.
        Window.reset();
        Application->OnException = FOldOnException;
    }

    TPropertyGrid& Grid() const { return Window->Grid(); }
    TComponent* Designed(const char* Name) const { return Window->FindDesigned(Name); }
    // dynamic_cast yields nullptr for components that are not controls, such as Sample1.
    TControl* Control(const char* Name) const { return dynamic_cast<TControl*>(Designed(Name)); }
    std::string CaptionOf(const char* Name) const
    {
        // Reads Caption through its property info rather than the widget, so it shows only what
        // has been committed.
        return GetStrProp(Designed(Name), GetPropInfo(Designed(Name)->ClassInfo(), "Caption"));
    }

    // Shows Component's properties and makes the row at Path the current one, the rows above it
    // expanded, with the keyboard in the grid.
    TPropertyRow* Choose(const char* Component, const std::string& Path)
    {
        // Choosing the component's row in the list is what makes the grid show its properties.
        Window->ComponentList().setCurrentRow(Window->RowOf(Designed(Component)));
        TPropertyRow* Row = nullptr;
        // Walks the path's prefixes: for "Font.Style" it finds "Font" (Dot 4, expanded) and then
        // "Font.Style" (Dot npos, loop ends); a path without a dot is found whole.
        for (std::size_t Dot = 0; Dot != std::string::npos;) {
            Dot = Path.find('.', Dot + 1);
            Row = Grid().FindRow(Path.substr(0, Dot));
            // Any missing prefix gives nullptr, which callers assert against.
            if (Row == nullptr)
                return nullptr;
            if (Dot != std::string::npos)
                Row->setExpanded(true);
        }
        Grid().setCurrentItem(Row);
        FocusWidget(&Grid());
        return Row;
    }

    void Press(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        // Always sends to the grid, not to the focused widget; tests that need the focused one
        // call PressKey(Focus(), ...).
        PressKey(&Grid(), {Key, Modifiers});
    }

    QWidget* Focus() const { return QApplication::focusWidget(); }

    // Declared before Window, so it is destroyed after the window that was built with it.
    THostDesigner Designer;
    std::unique_ptr<THostWindow> Window;
    std::vector<std::string> Errors;

private:
    TExceptionEvent FOldOnException;
};

TEST_F(Inspector, TypingOnARowEditsItsValueAndEnterCommits)
{
    TPropertyRow* Row = Choose("BitBtn1", "Caption");
    ASSERT_NE(Row, nullptr);
    TypeText(&Grid(), QStringLiteral("Go"));
    // Typing moved focus into the row's line edit, but the caption is still the old one until
    // Enter.
    EXPECT_EQ(Focus(), Row->Cell()->Line());
    EXPECT_EQ(Row->Cell()->Text(), QStringLiteral("Go"));
    EXPECT_EQ(CaptionOf("BitBtn1"), "BitBtn1") << "committed before Enter";
    Press(Qt::Key_Return);
    EXPECT_EQ(CaptionOf("BitBtn1"), "Go");
    EXPECT_EQ(Focus(), &Grid()) << (Focus() != nullptr ? Focus()->metaObject()->className() : "none");
    // Enter committed once, which the designer counted as one modification.
    EXPECT_EQ(Designer.ModifiedCount(), 1);
}

TEST_F(Inspector, F2AndEnterStartEditingAndEscReverts)
{
    // Each key starts from a fresh Choose of the Hint row.
    for (Qt::Key Start : {Qt::Key_F2, Qt::Key_Return}) {
        TPropertyRow* Row = Choose("BitBtn1", "Hint");
        Press(Start);
        ASSERT_EQ(Focus(), Row->Cell()->Line()) << Start;
        // The whole text is selected, so typing replaces it.
        EXPECT_EQ(Row->Cell()->Line()->selectedText(), Row->Cell()->Line()->text());
        TypeText(Row->Cell()->Line(), QStringLiteral("never"));
        Press(Qt::Key_Escape);
        // Escape throws the typed text away, restoring the empty hint, and returns focus to the
        // grid on the same row.
        EXPECT_EQ(Row->Cell()->Text(), QString());
        EXPECT_EQ(Focus(), &Grid());
        EXPECT_EQ(Grid().SelectedRow(), Row);
    }
    // Neither pass committed anything.
    EXPECT_EQ(Designer.ModifiedCount(), 0);
}

TEST_F(Inspector, TabAndShiftTabCommitAndMoveBetweenRows)
{
    TPropertyRow* Left = Choose("BitBtn1", "Left");
    // The row below Left must be Top, which the Tab below moves to.
    auto* Top = static_cast<TPropertyRow*>(Grid().itemBelow(Left));
    ASSERT_EQ(Top->Path(), "Top");
    TypeText(&Grid(), QStringLiteral("30"));
    // Tab commits 30 and opens Top's editor.
    Press(Qt::Key_Tab);
    EXPECT_EQ(Control("BitBtn1")->Left(), 30);
    EXPECT_EQ(Grid().SelectedRow(), Top);
    EXPECT_EQ(Focus(), Top->Cell()->Line());
    // Nothing typed: nothing committed.
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Grid().SelectedRow(), Left);
    EXPECT_EQ(Focus(), Left->Cell()->Line());
    // Still one modification: Shift+Tab with nothing typed committed nothing.
    EXPECT_EQ(Designer.ModifiedCount(), 1);
    // From the rows themselves too.
    Press(Qt::Key_Escape);
    Press(Qt::Key_Tab);
    EXPECT_EQ(Grid().SelectedRow(), Top);
}

TEST_F(Inspector, DropDownRowsEditFromTheKeyboardToo)
{
    TPropertyRow* Cursor = Choose("BitBtn1", "Cursor");
    // Typing on a drop-down row puts focus in its combo box.
    TypeText(&Grid(), QStringLiteral("crCross"));
    EXPECT_EQ(Focus(), Cursor->Cell()->List());
    Press(Qt::Key_Return);
    EXPECT_EQ(Control("BitBtn1")->Cursor(), crCross);
    EXPECT_EQ(Focus(), &Grid());
    // Tab commits what was typed before it moves on.
    TypeText(&Grid(), QStringLiteral("crHelp"));
    Press(Qt::Key_Tab);
    EXPECT_EQ(Control("BitBtn1")->Cursor(), crHelp);
    EXPECT_EQ(Grid().SelectedRow(), Grid().itemBelow(Cursor));
    // Two commits, one by Enter and one by Tab.
    EXPECT_EQ(Designer.ModifiedCount(), 2);
}

TEST_F(Inspector, WheelOverAClosedDropDownScrollsTheGrid)
{
    // A short window, so the grid has rows to scroll through.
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
    const std::optional<QPoint> Point = HitPoint(List);
    ASSERT_TRUE(Point);
    // Wheels up when the bar is scrolled down and down when it sits at the top, so the bar always
    // has room to move.
    MouseWheel(List, *Point, Before > 0 ? 1 : -1);
    EXPECT_NE(Bar->value(), Before);
    // The closed list neither changed its value nor took focus.
    EXPECT_EQ(Row->Cell()->Text(), QStringLiteral("crDefault"));
    EXPECT_EQ(Control("BitBtn1")->Cursor(), crDefault);
    EXPECT_NE(Focus(), List);
    // An open list takes the wheel as its own.
    List->showPopup();
    SettleEvents();
    const int Open = Bar->value();
    MouseWheel(List->view()->viewport(), List->view()->viewport()->rect().center(), -1);
    EXPECT_EQ(Bar->value(), Open);
    // Closed so no popup is left open into TearDown.
    List->hidePopup();
}

TEST_F(Inspector, ReadOnlyRowsShowNoTextCursorAndTakeNoTyping)
{
    TPropertyRow* Row = Choose("BitBtn1", "Font");
    QLineEdit* Line = Row->Cell()->Line();
    // A read-only row's line shows an arrow, and a click on it does not take focus.
    EXPECT_EQ(Line->cursor().shape(), Qt::ArrowCursor);
    MouseClick(Line, Line->rect().center());
    EXPECT_NE(Focus(), Line);
    FocusWidget(&Grid());
    // A letter that starts another row's name, which a plain tree would jump to.
    for (Qt::Key Key : {Qt::Key_F2, Qt::Key_Return, Qt::Key_V, Qt::Key_X})
        Press(Key);
    // None of the keys started an edit or moved the selection, and nothing raised an error.
    EXPECT_EQ(Grid().SelectedRow(), Row);
    EXPECT_EQ(Row->Cell()->Text(), QStringLiteral("(TFont)"));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Inspector, SetMembersAreTickBoxes)
{
    TPropertyRow* Style = Choose("BitBtn1", "Font.Style");
    // Right expands Style into its four members; Down then makes fsBold current, and Space ticks
    // it.
    Press(Qt::Key_Right);
    ASSERT_EQ(Style->childCount(), 4);
    auto* Bold = static_cast<TPropertyRow*>(Style->child(0));
    auto* Italic = static_cast<TPropertyRow*>(Style->child(1));
    EXPECT_EQ(Bold->Path(), "Font.Style.fsBold");
    ASSERT_NE(Italic->Cell()->Tick(), nullptr);
    EXPECT_FALSE(Bold->Cell()->Tick()->isChecked());
    Press(Qt::Key_Down);
    Press(Qt::Key_Space);
    EXPECT_EQ(Control("BitBtn1")->Font()->Style(), TFontStyles{fsBold});
    EXPECT_TRUE(Bold->Cell()->Tick()->isChecked());
    EXPECT_EQ(Style->Cell()->Text().toStdString(), "[fsBold]");
    // A click on Italic's tick adds it while fsBold stays the current row.
    Click(Italic->Cell()->Tick());
    EXPECT_EQ(Style->Cell()->Text().toStdString(), "[fsBold,fsItalic]");
    // Space acts on the current row, fsBold, so it drops out, leaving "[fsItalic]".
    Press(Qt::Key_Space);
    EXPECT_EQ(Style->Cell()->Text().toStdString(), "[fsItalic]");
}

struct TypedCase
{
    const char* Path;
    const char* Typed;
    const char* Shown; // the value text afterwards
    const char* Error; // nullptr: none
};

TEST_F(Inspector, ValuesOutsideTheirTypesRangeAreRefused)
{
    // A refused value leaves the shown value as it was (Charset 1, Left 24, Cursor crDefault);
    // Error need only be part of the message.
    const TypedCase Cases[] = {
        {"Font.Charset", "-20", "1", "Invalid value -20 for Charset: it must be between 0 and 255"},
        {"Font.Charset", "256", "1", "Invalid value 256 for Charset"},
        {"Font.Charset", "255", "255", nullptr},
        {"Left", "2147483648", "24", "Invalid value 2147483648 for Left: it must be between -2147483648"},
        {"Cursor", "crNoSuchCursor", "crDefault", "crNoSuchCursor"},
        {"Cursor", "4294967296", "crDefault", "Invalid value 4294967296 for Cursor"},
        {"Cursor", "-6", "crSizeNESW", nullptr},
    };
    for (const TypedCase& C : Cases) {
        // Errors is counted per case, so it is cleared before each.
        Errors.clear();
        TPropertyRow* Row = Choose("BitBtn1", C.Path);
        ASSERT_NE(Row, nullptr) << C.Path;
        // F2 starts editing with the old text selected, so typing replaces it.
        Press(Qt::Key_F2);
        TypeText(Row->Cell()->Line(), QString::fromUtf8(C.Typed));
        Press(Qt::Key_Return);
        EXPECT_EQ(Row->Cell()->Text().toStdString(), C.Shown) << C.Path << " = " << C.Typed;
        if (C.Error == nullptr) {
            EXPECT_TRUE(Errors.empty()) << C.Path << " = " << C.Typed;
        } else {
            ASSERT_EQ(Errors.size(), 1u) << C.Path << " = " << C.Typed;
            EXPECT_NE(Errors[0].find(C.Error), std::string::npos) << Errors[0];
        }
    }
}

TEST_F(Inspector, ClickingADesignedControlChoosesIt)
{
    // The grid starts on Form1, so each click must switch it.
    Choose("Form1", "Caption");
    int Clicks = 0;
    // The handler must never run: clicks on the designed form only choose.
    Control("BitBtn1")->OnClick = [&](TObject*) { ++Clicks; };
    for (const char* Name : {"Image1", "BitBtn1"}) {
        Click(Control(Name));
        EXPECT_EQ(Grid().Component(), Designed(Name));
        EXPECT_EQ(Window->ComponentList().currentRow(), Window->RowOf(Designed(Name)));
    }
    EXPECT_EQ(Clicks, 0) << "a designed button does not act";
}

TEST_F(Inspector, NonVisualComponentsShowAsSmallIconsThatChooseThem)
{
    Choose("Form1", "Caption");
    QWidget* Icon = Window->IconOf(Designed("Sample1"));
    ASSERT_NE(Icon, nullptr);
    // Only the non-visual Sample1 has an icon; BitBtn1 has none.
    EXPECT_EQ(Window->IconOf(Designed("BitBtn1")), nullptr);
    EXPECT_TRUE(Icon->isVisible());
    EXPECT_LE(Icon->width(), 32);
    EXPECT_LE(Icon->height(), 32);
    QWidget* Form = ControlWidget(Control("Form1"));
    // The icon's rectangle, mapped into form coordinates, must lie wholly inside the form.
    EXPECT_TRUE(Form->rect().contains(QRect(Icon->mapTo(Form, QPoint()), Icon->size())));
    // It keeps to the bottom of the form when the form grows.
    const int Below = Form->height() - Icon->geometry().bottom();
    Control("Form1")->SetHeight(Control("Form1")->Height() + 60);
    SettleEvents();
    EXPECT_EQ(Form->height() - Icon->geometry().bottom(), Below);
    // Clicking the icon chooses its component in the grid.
    Click(Icon);
    EXPECT_EQ(Grid().Component(), Designed("Sample1"));
}

} // namespace
