// Forms: the modal loop and every way it ends, the dispatch of errors, and the screen.

#include "ControlsFixture.hpp"

#include "Buttons.hpp"
#include "StdCtrls.hpp"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <functional>

namespace {

// Declared ahead because the fixture names it as its parameter type before its fields are given.
struct EndingCase;

// A dialog like the picker's: OK (default, disabled until wanted), Cancel, a custom button with a
// modal result, and a list box holding the focus.
class FormsTest : public ControlsFixture, public ::testing::WithParamInterface<EndingCase>
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        // The buttons stand side by side at 4, 84 and 164, each 75 wide, along the top and above
        // the list.
        Ok = Button("btnOK", "&OK", 4);
        // The cases rely on this kind for Enter to press OK and for its click to end the loop with
        // mrOk, logged as 1.
        Ok->SetKind(bkOK);
        Cancel = Button("btnCancel", "&Cancel", 84);
        // The cancel kind gives Esc to this button and a result of mrCancel, logged as 2.
        Cancel->SetKind(bkCancel);
        Custom = Button("btnCustom", "C&ustom", 164);
        // Has no kind; only this modal result makes its click end the loop, with mrYes, logged as
        // 6.
        Custom->SetModalResult(mrYes);
        List = Make<TListBox>(Form.get(), "List");
        List->SetBounds(4, 40, 100, 100);
        List->Items()->Add("entry");
        // The list holds the focus, so keys reach a control that is not a button and must be
        // routed to the default, cancel or accelerated button.
        Form->SetActiveControl(List);
        // Logs the modal result as it stands when the form closes, so each case's log shows both
        // the click and the result the close saw.
        Form->OnClose = [this](TObject* Sender, TCloseAction&) {
            EXPECT_EQ(Sender, Form.get());
            Log.push_back("close " + std::to_string(Form->ModalResult()));
        };
    }

public:
    TBitBtn* Button(const char* Name, const char* Caption, int Left)
    {
        auto* B = Make<TBitBtn>(Form.get(), Name);
        B->SetCaption(Caption);
        B->SetBounds(Left, 4, 75, 29);
        // Name is a string literal, so the captured pointer stays valid for the whole fixture.
        B->OnClick = [this, Name](TObject*) { Log.push_back(std::string("click ") + Name); };
        return B;
    }

    // Keys go to whatever Qt reports as focused, as a user's key press would.
    QWidget* Focus() const { return QApplication::focusWidget(); }

    TBitBtn* Ok = nullptr;
    TBitBtn* Cancel = nullptr;
    TBitBtn* Custom = nullptr;
    TListBox* List = nullptr;
    std::vector<std::string> Log;
};

struct EndingCase
{
    const char* Name;
    std::function<void(FormsTest&)> Act;
    int Result;
    std::vector<std::string> Log;
};

void PrintTo(const EndingCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

TEST_P(FormsTest, EndsTheLoopAndRaisesClose)
{
    const EndingCase& Case = GetParam();
    // The action runs while the modal loop is live; RunModal returns the result that ended the
    // loop.
    const int Result = RunModal(Form.get(), [this, &Case] {
        EXPECT_TRUE(List->Focused());
        Case.Act(*this);
    });
    EXPECT_EQ(Result, Case.Result);
    EXPECT_EQ(Form->ModalResult(), Case.Result);
    EXPECT_EQ(Log, Case.Log);
    // Both the Qt widget and the form's own Visible must be off once the loop has ended.
    EXPECT_FALSE(WidgetOf(Form.get())->isVisible());
    EXPECT_FALSE(Form->Visible());
    EXPECT_TRUE(Errors.empty());
}

// Each case ends the loop a different way; a plain Close or the window's close box gives mrCancel
// with no click in the log.
const EndingCase EndingCases[] = {
    {"OkClicked", [](FormsTest& T) { Click(T.Ok); }, mrOk, {"click btnOK", "close 1"}},
    {"ButtonWithModalResult", [](FormsTest& T) { Click(T.Custom); }, mrYes, {"click btnCustom", "close 6"}},
    {"ClickFromCode", [](FormsTest& T) { T.Ok->Click(); }, mrOk, {"click btnOK", "close 1"}},
    {"Close", [](FormsTest& T) { T.Form->Close(); }, mrCancel, {"close 2"}},
    {"EscPressesCancel",
     [](FormsTest& T) {
         // Esc from the list presses the cancel button, whose click is logged before the close.
         PressKey(T.Focus(), {Qt::Key_Escape, {}});
     },
     mrCancel,
     {"click btnCancel", "close 2"}},
    {"EnterPressesDefault",
     [](FormsTest& T) {
         // Enter from the list goes to the default button.
         PressKey(T.Focus(), {Qt::Key_Return, {}});
     },
     mrOk,
     {"click btnOK", "close 1"}},
    {"EnterOnAFocusedButtonPressesIt",
     [](FormsTest& T) {
         // A focused button takes Enter itself rather than passing it on to the default one.
         T.Custom->SetFocus();
         PressKey(T.Focus(), {Qt::Key_Return, {}});
     },
     mrYes,
     {"click btnCustom", "close 6"}},
    {"Accelerator",
     [](FormsTest& T) {
         // Alt+C matches the C after the ampersand in Cancel's caption; Custom's accelerator is u,
         // so only Cancel answers.
         PressKey(T.Focus(), {Qt::Key_C, Qt::AltModifier});
     },
     mrCancel,
     {"click btnCancel", "close 2"}},
    {"CloseBox", [](FormsTest& T) { WidgetOf(T.Form.get())->close(); }, mrCancel, {"close 2"}},
};

// The case name becomes the test name, so it must hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ModalEnding, FormsTest, ::testing::ValuesIn(EndingCases),
                         [](const ::testing::TestParamInfo<EndingCase>& Info) { return Info.param.Name; });

TEST_F(FormsTest, ModalDisabledDefaultButtonAndMissingCancelButtonTakeNoKeys)
{
    // With OK disabled and no cancel button, none of the three keys below may end the loop; only
    // the explicit Close does, with mrCancel.
    Ok->SetEnabled(false);
    Cancel->SetCancel(false);
    const int Result = RunModal(Form.get(), [this] {
        PressKey(Focus(), {Qt::Key_Return, {}});
        PressKey(Focus(), {Qt::Key_Escape, {}});
        // Alt+O targets OK's accelerator, which a disabled button must ignore.
        PressKey(Focus(), {Qt::Key_O, Qt::AltModifier});
        EXPECT_EQ(Form->ModalResult(), mrNone);
        EXPECT_TRUE(WidgetOf(Form.get())->isVisible());
        Form->Close();
    });
    EXPECT_EQ(Result, mrCancel);
    EXPECT_EQ(Log, (std::vector<std::string>{"close 2"}));
}

TEST_F(FormsTest, ModalAnErrorInAHandlerIsReportedAndTheFormStaysOpen)
{
    // The thrown error must go to the application's error handling, not escape the loop or end it.
    Ok->OnClick = [](TObject*) { throw EFOpenError("Cannot open file \"x.bmp\""); };
    const int Result = RunModal(Form.get(), [this] {
        Click(Ok);
        EXPECT_EQ(Errors, (std::vector<std::string>{"Cannot open file \"x.bmp\""}));
        EXPECT_EQ(ErrorSenders, (std::vector<TObject*>{Ok}));
        EXPECT_EQ(Form->ModalResult(), mrNone);
        // Queued with zero delay so it runs from the event loop after this action returns, showing
        // the form is still up at that point.
        QTimer::singleShot(0, [this] {
            EXPECT_TRUE(WidgetOf(Form.get())->isVisible());
            PressKey(Focus(), {Qt::Key_Escape, {}});
        });
    });
    EXPECT_EQ(Result, mrCancel);
    EXPECT_EQ(Log, (std::vector<std::string>{"click btnCancel", "close 2"}));
}

TEST_F(FormsTest, ModalCloseHandlerCanKeepTheFormOpen)
{
    int Attempts = 0;
    // The first attempt vetoes the close and the second throws; the third, reached through OK's
    // click, keeps caHide and lets the form close.
    Form->OnClose = [&](TObject*, TCloseAction& Action) {
        ++Attempts;
        EXPECT_EQ(Action, caHide);
        if (Attempts == 1)
            Action = caNone;
        if (Attempts == 2)
            throw Exception("cannot save the settings");
    };
    const int Result = RunModal(Form.get(), [this, &Attempts] {
        Form->Close();
        QTimer::singleShot(0, [this, &Attempts] {
            EXPECT_EQ(Attempts, 1);
            EXPECT_EQ(Form->ModalResult(), mrNone);
            Form->Close();
            // Only this third close ends the loop, so the result is mrOk and the single error is
            // the one thrown by the second attempt.
            QTimer::singleShot(0, [this] { Ok->Click(); });
        });
    });
    EXPECT_EQ(Attempts, 3);
    EXPECT_EQ(Result, mrOk);
    EXPECT_EQ(Errors, (std::vector<std::string>{"cannot save the settings"}));
}

TEST_F(FormsTest, ModalShowsCentredAndRaisesShowFirst)
{
    // poScreenCenter places the form at half the spare room, e.g. on a screen 1920 wide, Left is
    // (1920 - 651) / 2 = 634.
    Form->SetPosition(poScreenCenter);
    Form->SetBounds(3, 5, 651, 522);
    Form->OnShow = [this](TObject*) { Log.push_back("show"); };
    RunModal(Form.get(), [this] {
        EXPECT_EQ(Form->Left(), (Screen->Width() - 651) / 2);
        EXPECT_EQ(Form->Top(), (Screen->Height() - 522) / 2);
        EXPECT_EQ(WidgetOf(Form.get())->size(), QSize(643, 490));
        EXPECT_TRUE(Form->Modal());
        // A form that is already modal cannot be shown modally again.
        EXPECT_THROW(Form->ShowModal(), EInvalidOperation);
        // Setting the modal result alone ends the loop; OnShow has been logged before the close.
        Form->SetModalResult(mrOk);
    });
    EXPECT_EQ(Log, (std::vector<std::string>{"show", "close 1"}));
    EXPECT_FALSE(Form->Modal());
}

TEST_F(FormsTest, ShowingAVisibleFormModallyFails)
{
    ShowForm();
    // A form already shown modelessly cannot become modal.
    EXPECT_THROW(Form->ShowModal(), EInvalidOperation);
    Form->Close();
    EXPECT_FALSE(Form->Visible());
}

TEST_F(FormsTest, ErrorsOfUserActionsGoToTheApplication)
{
    auto* Button = Make<TBitBtn>(Form.get(), "Thrower");
    // Any exception, not only the platform's own, is caught at the user action and reported with
    // the button as its sender.
    Button->OnClick = [](TObject*) { throw std::runtime_error("not a platform error"); };
    ShowForm();
    Click(Button);
    EXPECT_EQ(Errors, (std::vector<std::string>{"not a platform error"}));
    EXPECT_EQ(ErrorSenders, (std::vector<TObject*>{Button}));

    // Without OnException the error is shown in a real box; automation answers it.
    Application->OnException = nullptr;
    std::vector<std::string> Shown;
    // With no OnException the error goes to a message box; this hook sees it while the box is the
    // active modal widget and answers with the box's default, so the test never waits for a user.
    Application->OnMessageShown = [&Shown](const TMessageBox& Box) {
        EXPECT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
        Shown.push_back(Box.Text);
        return Box.DefaultResult;
    };
    Click(Button);
    EXPECT_EQ(Shown, (std::vector<std::string>{"not a platform error"}));
}

// The screen

TEST_F(FormsTest, ScreenCursorOverridesTheApplicationUntilDefault)
{
    // No override cursor exists at the start, so the checks below see only what the screen sets.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Three non-default sets followed by a single crDefault leave no override, so repeated sets
    // replace the override instead of piling up ones that a single reset would leave behind.
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crArrow);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A second crDefault, with nothing left to clear, is allowed and changes nothing.
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FormsTest, FilesDroppedAnywhereOnTheFormGoToOnDropFiles)
{
    Form->Show();
    // Drops need a mapped window, so the test waits until it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(Form.get())));
    // The list's viewport is where a drop onto its entries lands.
    QWidget* Entries = WidgetOf<QListView>(List)->viewport();
    // Without a handler the form takes no drop.
    EXPECT_FALSE(DropFiles(Entries, QPoint(10, 10), {"/tmp/a.bmp"}));
    std::vector<std::vector<std::string>> Drops;
    Form->OnDropFiles = [&](TObject* Sender, const std::vector<std::string>& Files) {
        EXPECT_EQ(Sender, Form.get());
        Drops.push_back(Files);
        if (Files.front() == "/tmp/bad.bmp")
            throw EInvalidGraphic("not this one");
    };
    // Drops on a child control, on a button or on the form itself all reach the form's handler,
    // with each path kept whole, spaces included.
    EXPECT_TRUE(DropFiles(Entries, QPoint(10, 10), {"/tmp/a.bmp", "/tmp/b c.ico"}));
    EXPECT_TRUE(DropFiles(WidgetOf(Ok), QPoint(5, 5), {"/tmp/d.bmp"}));
    // An error from the handler is reported through the application, while the drop still counts
    // as accepted.
    EXPECT_TRUE(DropFiles(WidgetOf(Form.get()), QPoint(300, 250), {"/tmp/bad.bmp"}));
    EXPECT_EQ(Drops, (std::vector<std::vector<std::string>>{
                         {"/tmp/a.bmp", "/tmp/b c.ico"}, {"/tmp/d.bmp"}, {"/tmp/bad.bmp"}}));
    EXPECT_EQ(Errors, (std::vector<std::string>{"not this one"}));
    // A drag of anything but local files is not taken.
    for (const QString& Url : {QStringLiteral("https://example.com/a.bmp"), QString()}) {
        QMimeData Data;
        if (Url.isEmpty())
            Data.setText(QStringLiteral("/tmp/a.bmp"));
        else
            Data.setUrls({QUrl(Url)});
        QDragEnterEvent Enter(QPoint(300, 250), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        // Sent to the window handle, which is where Qt delivers drag events.
        QCoreApplication::sendEvent(WidgetOf(Form.get())->windowHandle(), &Enter);
        EXPECT_FALSE(Enter.isAccepted()) << Url.toStdString();
    }
    // Still three: the refused drags reached no handler.
    EXPECT_EQ(Drops.size(), 3u);
}

TEST_F(FormsTest, ScreenSizeAndResolution)
{
    EXPECT_GT(Screen->Width(), 0);
    EXPECT_GT(Screen->Height(), 0);
    const int Own = Screen->PixelsPerInch();
    EXPECT_GT(Own, 0);
    // Screen is shared, so the resolution is restored at the end for later tests.
    Screen->SetPixelsPerInch(144);
    EXPECT_EQ(Screen->PixelsPerInch(), 144);
    TForm Form(nullptr);
    // A new form takes the screen's current resolution.
    EXPECT_EQ(Form.PixelsPerInch(), 144);
    // Zero is rejected.
    EXPECT_THROW(Screen->SetPixelsPerInch(0), EInvalidOperation);
    Screen->SetPixelsPerInch(Own);
}

} // namespace
