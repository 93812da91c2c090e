// The host's window: its question before closing over unsaved changes, answered each way; the
// designed form's controls and non-visual components chosen with the mouse and the keyboard; Tab
// between its parts; Save As from the keyboard; accessible names; its size on the screen.

#include "HostWindowFixture.hpp"

#include "Buttons.hpp"
#include "FormGenerator.hpp"
#include "FormReader.hpp"
#include "Forms.hpp"
#include "TempDir.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Adds nothing to HostWindowFixture; the tests below use its Window, Designer, Errors and helpers
// such as Choose, Press and Grid as they are.
class HostWindowTest : public HostWindowFixture
{
};

// Streams the whole file through its buffer; a missing or empty file gives an empty string, so a
// later find() reports npos instead of throwing.
std::string ReadText(const std::string& File)
{
    std::ifstream In(File);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// One answer to the save question, with whether close() must then succeed and whether the file
// must afterwards hold the change.
struct TCloseCase
{
    TModalResult Answer;
    bool Closes;
    bool Saves;
};

TEST_F(HostWindowTest, CloseAsksOnlyOverUnsavedChangesAndFollowsTheAnswer)
{
    // Cancel keeps the window open and writes nothing; No closes without saving; Yes saves and
    // then closes.
    const TCloseCase Cases[] = {{mrCancel, false, false}, {mrNo, true, false}, {mrYes, true, true}};
    for (const TCloseCase& C : Cases) {
        SCOPED_TRACE(C.Answer);
        // Each case gets its own folder and window, so a save made under one answer cannot show up
        // in the next case's file.
        TempDir Folder;
        const std::string File = Folder.File("form1.form");
        THostDesigner Designer;
        THostWindow Window(OpenDesignedForm(""), Designer);
        // Saving first gives the window a file name, which the question must quote, and leaves it
        // unmodified, so the first close() has nothing to ask about.
        Window.SaveForm(File);
        Window.show();
        std::vector<std::string> Asked;
        // Stands in for the modal box: records the text it would show and answers with the case's
        // result at once.
        Application->OnMessageShown = [&](const TMessageBox& Box) {
            Asked.push_back(Box.Text);
            return C.Answer;
        };
        // Unchanged: it closes without a question.
        EXPECT_TRUE(Window.close());
        EXPECT_TRUE(Asked.empty());
        Window.show();
        // A change that no editor announced.
        dynamic_cast<TBitBtn*>(Window.FindDesigned("BitBtn1"))->SetCaption("Changed");
        EXPECT_TRUE(Window.Modified());
        EXPECT_EQ(Window.close(), C.Closes);
        ASSERT_EQ(Asked.size(), 1u);
        EXPECT_EQ(Asked[0], "Save the changes to Form1 in " + File + "?");
        // The file still holds the first save unless Yes wrote the new caption: for mrCancel and
        // mrNo, 'Changed' is absent.
        EXPECT_EQ(ReadText(File).find("'Changed'") != std::string::npos, C.Saves);
        // Only a save clears Modified: with mrNo the window closes yet still reports the change,
        // while with mrYes it reports none.
        EXPECT_EQ(Window.Modified(), !C.Saves);
        Application->OnMessageShown = nullptr;
    }
}

TEST_F(HostWindowTest, TheSampleFormSavedOpenedAndSavedAgainIsTheSameTextAtEveryResolution)
{
    // Screen is global and shared with other tests, so its resolution is kept here and put back
    // after the loop.
    const int OldPixels = Screen->PixelsPerInch();
    for (int Pixels : {96, 192}) {
        SCOPED_TRACE(Pixels);
        // Set before the window is built, so the form opens at this resolution and must write it
        // back unchanged.
        Screen->SetPixelsPerInch(Pixels);
        TempDir Folder;
        THostDesigner Designer;
        THostWindow Window(OpenDesignedForm(""), Designer);
        // Shown, the form's first control takes the focus: it is no ActiveControl of the data.
        Window.show();
        // Lets the focus change from show() land before saving, so the file would reveal it if it
        // leaked into the data.
        SettleEvents();
        Window.SaveForm(Folder.File("first.form"));
        // Reopening and saving again must give byte-identical text, so nothing is lost or added by
        // the round trip.
        Window.OpenForm(Folder.File("first.form"));
        SettleEvents();
        Window.SaveForm(Folder.File("second.form"));
        const std::string First = ReadText(Folder.File("first.form"));
        EXPECT_EQ(ReadText(Folder.File("second.form")), First);
        EXPECT_EQ(First.find("ActiveControl"), std::string::npos) << First;
        // The written resolution is the screen's, e.g. "PixelsPerInch = 192\n" on the second pass.
        EXPECT_NE(First.find("PixelsPerInch = " + std::to_string(Pixels) + "\n"), std::string::npos) << First;
    }
    Screen->SetPixelsPerInch(OldPixels);
}

TEST_F(HostWindowTest, ASaveThatFailsKeepsTheFormsFileAndItsChanges)
{
    TempDir Folder;
    const std::string File = Folder.File("form1.form");
    // A good save first, so the window has a file name and that file holds the unchanged caption.
    Window->SaveForm(File);
    dynamic_cast<TBitBtn*>(Window->FindDesigned("BitBtn1"))->SetCaption("Changed");
    const std::string Fifo = Folder.File("fifo.form");
    // mkfifo makes a named pipe, which is no regular file; the test stops if the system cannot
    // create one.
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    try {
        // Must throw EInOutError; reaching the next line means the save went ahead.
        Window->SaveForm(Fifo);
        ADD_FAILURE() << "saved into a FIFO";
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.Message(), "Cannot save the form into " + Fifo + ": it is not a regular file");
    }
    // After the refused save the window still names the earlier file, still reports the change,
    // and the earlier file was not rewritten.
    EXPECT_EQ(Window->FileName(), File);
    EXPECT_TRUE(Window->Modified());
    EXPECT_EQ(ReadText(File).find("'Changed'"), std::string::npos);
}

TEST_F(HostWindowTest, ClickingADesignedControlChoosesIt)
{
    // The grid starts on Form1, so each click must visibly switch it.
    Choose("Form1", "Caption");
    int Clicks = 0;
    // Counts the button's own handler, which must stay at 0 because clicks on the designed form
    // only choose.
    Control("BitBtn1")->OnClick = [&](TObject*) { ++Clicks; };
    for (const char* Name : {"Image1", "BitBtn1"}) {
        Click(Control(Name));
        EXPECT_EQ(Grid().Component(), Designed(Name));
        // The component list follows the choice to the same component's row.
        EXPECT_EQ(Window->ComponentList().currentRow(), Window->RowOf(Designed(Name)));
    }
    EXPECT_EQ(Clicks, 0) << "a designed button does not act";
}

TEST_F(HostWindowTest, NonVisualComponentsShowAsSmallIconsThatChooseThem)
{
    Choose("Form1", "Caption");
    // IconOf gives a widget only for a component that is not a control; BitBtn1, a control, has
    // none.
    QWidget* Icon = Window->IconOf(Designed("Sample1"));
    ASSERT_NE(Icon, nullptr);
    EXPECT_EQ(Window->IconOf(Designed("BitBtn1")), nullptr);
    EXPECT_TRUE(Icon->isVisible());
    EXPECT_LE(Icon->width(), 32);
    EXPECT_LE(Icon->height(), 32);
    QWidget* Form = ControlWidget(Control("Form1"));
    // mapTo turns the icon's origin into form coordinates, so the icon's whole rectangle must lie
    // inside the form.
    EXPECT_TRUE(Form->rect().contains(QRect(Icon->mapTo(Form, QPoint()), Icon->size())));
    // It keeps to the bottom of the form when the form grows.
    const int Below = Form->height() - Icon->geometry().bottom();
    Control("Form1")->SetHeight(Control("Form1")->Height() + 60);
    SettleEvents();
    EXPECT_EQ(Form->height() - Icon->geometry().bottom(), Below);
    Click(Icon);
    EXPECT_EQ(Grid().Component(), Designed("Sample1"));
}

TEST_F(HostWindowTest, ComponentIconsScaleWithTheForm)
{
    // The resolution is raised only while the window is built and restored straight after, so the
    // rest of the run keeps the old value.
    const int ScreenPixels = Screen->PixelsPerInch();
    Screen->SetPixelsPerInch(192);
    THostWindow Doubled(OpenDesignedForm(""), Designer);
    Screen->SetPixelsPerInch(ScreenPixels);
    const QWidget* Icon = Doubled.IconOf(Doubled.FindDesigned("Sample1"));
    ASSERT_NE(Icon, nullptr);
    // These are the sizes the form got when it opened at 192 pixels per inch; checked after the
    // restore, they show the scaling made on opening stays.
    EXPECT_EQ(Icon->size(), QSize(56, 56));
    EXPECT_EQ(Doubled.Form().Font()->Height(), -22);
}

TEST_F(HostWindowTest, TabMovesBetweenTheComponentListTheGridItsEllipsisAndTheForm)
{
    // Gives the Glyph row an ellipsis button to Tab through, and counts its edits so the test can
    // show Tab never opens the editor.
    TCountingPictureProperty::Register();
    TPropertyRow* Glyph = Choose("BitBtn1", "Glyph");
    QWidget* Components = &Window->ComponentList();
    QWidget* Ellipsis = Glyph->Cell()->Ellipsis();
    QWidget* Form = &Window->FormSurface();
    FocusWidget(Components);
    struct TStep
    {
        Qt::KeyboardModifiers Modifiers;
        QWidget* Expected;
    };
    // Tab cycles list, grid, ellipsis, form and back to the list; Shift+Tab walks back; from the
    // ellipsis Ctrl+Shift+Tab goes back to the grid and Ctrl+Tab forward again.
    const TStep Steps[] = {
        {Qt::NoModifier, &Grid()},
        {Qt::NoModifier, Ellipsis},
        {Qt::NoModifier, Form},
        {Qt::NoModifier, Components},
        {Qt::ShiftModifier, Form},
        {Qt::ShiftModifier, Ellipsis},
        {Qt::ControlModifier | Qt::ShiftModifier, &Grid()},
        {Qt::ControlModifier, Ellipsis},
    };
    for (const TStep& Step : Steps) {
        // Each key goes to whatever holds focus now, so every step starts where the previous one
        // ended.
        PressKey(Focus(), {Qt::Key_Tab, Step.Modifiers});
        // Stops at the first wrong step, since every later step would start from the wrong widget;
        // the message names the focused widget's class.
        ASSERT_EQ(Focus(), Step.Expected)
            << (Focus() != nullptr ? Focus()->metaObject()->className() : "none");
    }
    // Moving focus around never changed the grid's current row.
    EXPECT_EQ(Grid().SelectedRow(), Glyph);
    EXPECT_EQ(TCountingPictureProperty::Edits, 0);
}

TEST_F(HostWindowTest, LeavingTheGridWithTabCommitsWhatWasTypedUnlessItIsRefused)
{
    TPropertyRow* Caption = Choose("BitBtn1", "Caption");
    // Typing straight into the grid starts editing the row without committing it.
    TypeText(&Grid(), QStringLiteral("Go"));
    ASSERT_TRUE(Caption->Cell()->Editing());
    // Tab commits the typed caption and then moves focus to the form surface.
    Press(Qt::Key_Tab);
    EXPECT_EQ(CaptionOf("BitBtn1"), "Go");
    EXPECT_EQ(Focus(), &Window->FormSurface());
    // A number that is none stays in the grid with its error.
    TPropertyRow* Left = Choose("BitBtn1", "Left");
    TypeText(&Grid(), QStringLiteral("12z"));
    // Shift+Tab tries to leave; the refused value raises one error, keeps focus and its text in
    // the row's line, and leaves Left at the sample's 24.
    PressKey(Focus(), {Qt::Key_Tab, Qt::ShiftModifier});
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Focus(), static_cast<QWidget*>(Left->Cell()->Line()));
    EXPECT_EQ(Left->Cell()->Text(), QStringLiteral("12z"));
    EXPECT_EQ(Control("BitBtn1")->Left(), 24);
}

TEST_F(HostWindowTest, TheFormTakesTheKeyboardAndItsArrowKeysChooseComponents)
{
    Choose("Form1", "Caption");
    Click(Control("Image1"));
    // A click on a designed control gives the keyboard to the form surface, not to the control.
    EXPECT_EQ(Focus(), &Window->FormSurface());
    EXPECT_EQ(Grid().Component(), Designed("Image1"));
    // From Image1, Up chooses BitBtn1, then Right and Down reach the non-visual Sample1, while
    // focus stays on the surface.
    PressKey(Focus(), {Qt::Key_Up, Qt::NoModifier});
    EXPECT_EQ(Grid().Component(), Designed("BitBtn1"));
    PressKey(Focus(), {Qt::Key_Right, Qt::NoModifier});
    PressKey(Focus(), {Qt::Key_Down, Qt::NoModifier});
    EXPECT_EQ(Grid().Component(), Designed("Sample1"));
    EXPECT_EQ(Focus(), &Window->FormSurface());
    // The designed controls themselves never take the keyboard.
    ControlWidget(Control("BitBtn1"))->setFocus();
    SettleEvents();
    EXPECT_EQ(Focus(), &Window->FormSurface());
}

TEST_F(HostWindowTest, CtrlShiftSSavesAs)
{
    TempDir Folder;
    const std::string File = Folder.File("saved.form");
    std::vector<TFileDialogRequest> Asked;
    // Stands in for the file dialog: records the request and answers with File as if the user had
    // picked it.
    Application->OnFileDialogShown = [&](const TFileDialogRequest& Request) -> std::optional<std::string> {
        Asked.push_back(Request);
        return File;
    };
    // A value still being typed is part of what is saved.
    Choose("BitBtn1", "Caption");
    TypeText(&Grid(), QStringLiteral("Typed"));
    // Ctrl+Shift+S reaches the grid while the caption is still being edited.
    Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // Cleared before the assertions, so a failure below leaves no hook behind.
    Application->OnFileDialogShown = nullptr;
    ASSERT_EQ(Asked.size(), 1u);
    // The dialog was asked for as a save dialog.
    EXPECT_TRUE(Asked[0].Save);
    EXPECT_EQ(Window->FileName(), File);
    EXPECT_NE(ReadText(File).find("Caption = 'Typed'"), std::string::npos) << ReadText(File);
    // Save As clears Modified as well as naming the new file.
    EXPECT_FALSE(Window->Modified());
}

TEST_F(HostWindowTest, EveryControlHasAnAccessibleName)
{
    // Gives the Glyph row its ellipsis button, one more control to check.
    TCountingPictureProperty::Register();
    Choose("BitBtn1", "Glyph");
    QWidget* Designed = ControlWidget(&Window->Form());
    // The window itself must have a name too.
    std::vector<QWidget*> Controls{Window.get()};
    for (QWidget* W : Window->findChildren<QWidget*>()) {
        // What the user designs is no control of the host, but the icons of its components are.
        const bool OnTheForm = Designed->isAncestorOf(W) && W->parentWidget() == Designed &&
                               W->testAttribute(Qt::WA_TransparentForMouseEvents);
        // Excludes the designed form's widget and every widget that is the widget of one of its
        // designed controls.
        const bool Inside = Designed == W || (Designed->isAncestorOf(W) && ControlOf(W) != nullptr &&
                                              ControlWidget(ControlOf(W)) == W);
        // A widget counts as a control when the user can reach it: it takes focus, is a button, or
        // shows a tooltip.
        if (W->isVisible() && !OnTheForm && !Inside &&
            (W->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(W) != nullptr ||
             !W->toolTip().isEmpty()))
            Controls.push_back(W);
    }
    // More than 10 guards against a filter that lets almost nothing through, which would make the
    // loop below pass vacuously.
    ASSERT_GT(Controls.size(), 10u);
    for (QWidget* W : Controls) {
        // queryAccessibleInterface gives nullptr for a widget with no accessible interface.
        QAccessibleInterface* Accessible = QAccessible::queryAccessibleInterface(W);
        ASSERT_NE(Accessible, nullptr);
        EXPECT_FALSE(Accessible->text(QAccessible::Name).isEmpty())
            << W->metaObject()->className() << " " << W->objectName().toStdString();
    }
    // The grid's rows tell their values.
    QAccessibleInterface* Rows = QAccessible::queryAccessibleInterface(&Grid());
    ASSERT_NE(Rows, nullptr);
    EXPECT_EQ(Rows->text(QAccessible::Name), QStringLiteral("Properties"));
}

TEST_F(HostWindowTest, TheWindowFitsTheScreenItOpensOn)
{
    // Also run with QT_SCALE_FACTOR=2 on a screen of 1600 by 1000 pixels (tests/host/CMakeLists.txt).
    THostWindow Fresh(OpenDesignedForm(""), Designer);
    // Shown and settled, so frameGeometry includes the frame the platform adds around the window.
    Fresh.show();
    SettleEvents();
    const QRect Available = Fresh.screen()->availableGeometry();
    // The whole frame, not just the client area, must lie within the screen's available area.
    EXPECT_TRUE(Available.contains(Fresh.frameGeometry()))
        << Fresh.frameGeometry().width() << "x" << Fresh.frameGeometry().height() << " on "
        << Available.width() << "x" << Available.height();
    // Only when a scale factor is set: the window's pixel ratio must equal it, e.g. 2.0 for "2".
    if (const char* Scale = std::getenv("QT_SCALE_FACTOR")) {
        EXPECT_EQ(Fresh.devicePixelRatio(), std::atof(Scale));
    }
}

// A form of thousands of controls is shown with events delivered while it is shown: every control
// shows, the component list names them all, and it saves as it was opened.
TEST_F(HostWindowTest, AFormOfThousandsOfControlsOpensShownWhole)
{
    TempDir Folder;
    const std::string File = Folder.File("panels.form");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // OpenForm reads it.
    std::ofstream(File) << PanelsForm(3000);
    Window->OpenForm(File);
    // Delivers the events queued while the form was shown, so all 3000 controls have been handled
    // before the checks.
    SettleEvents();
    const TForm& Form = Window->Form();
    ASSERT_EQ(Form.ComponentCount(), 3000);
    int Hidden = 0;
    // Components that are not controls are skipped; a control without a widget is not counted as
    // hidden.
    for (int I = 0; I < Form.ComponentCount(); ++I)
        if (const auto* Control = dynamic_cast<const TControl*>(Form.Components(I)))
            Hidden += ControlWidget(Control) != nullptr && !ControlWidget(Control)->isVisible() ? 1 : 0;
    EXPECT_EQ(Hidden, 0);
    // One row for each of the 3000 components plus one for the form itself.
    EXPECT_EQ(Window->ComponentList().count(), 3001);
    EXPECT_FALSE(Window->Modified());
    Window->SaveForm(Folder.File("saved.form"));
    // The saved text must equal the text that was opened, byte for byte.
    EXPECT_EQ(ReadText(Folder.File("saved.form")), ReadText(File));
}

} // namespace
