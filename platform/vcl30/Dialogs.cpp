/*
 * Shows message boxes and file dialogs through Qt, and lets the Application hooks answer them in
 * place of a user. MessageDlg and ShowMessage fill a TMessageBox from a dialog type and a button
 * set. ShowMessageBox then builds a QMessageBox from it: ButtonTexts maps each result to a caption
 * and a role, and after the box's loop ends the clicked button is mapped back to its result. With
 * no GUI application, the box is printed to stderr and its default result is returned.
 * TOpenDialog::Execute either asks OnFileDialogShown or turns the '|' filter into Qt's form and
 * runs the open or save dialog, and it stores the chosen name only when one was picked.
 */
#include "Dialogs.hpp"

#include "Forms.hpp"
#include "Hosting.hpp"
#include "MessageBox.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Each row holds the set member that MessageDlg tests, the result the button gives, its caption
// with its accelerator mark, and the role that Qt lays the button out by.
struct TButtonText
{
    TMsgDlgBtn Button;
    TModalResult Result;
    const char* Caption;
    QMessageBox::ButtonRole Role;
};
// MessageDlg adds buttons in the order of these rows. mbHelp has no row, so it never adds a
// button.
constexpr TButtonText ButtonTexts[] = {
    {mbYes, mrYes, "&Yes", QMessageBox::YesRole},
    {mbNo, mrNo, "&No", QMessageBox::NoRole},
    {mbOK, mrOk, "OK", QMessageBox::AcceptRole},
    {mbCancel, mrCancel, "Cancel", QMessageBox::RejectRole},
    {mbAbort, mrAbort, "&Abort", QMessageBox::RejectRole},
    {mbRetry, mrRetry, "&Retry", QMessageBox::AcceptRole},
    {mbIgnore, mrIgnore, "&Ignore", QMessageBox::AcceptRole},
    {mbAll, mrAll, "&All", QMessageBox::YesRole},
};

// Returns the first row with Result, or nullptr for a result that no row has; ShowMessageBox then
// captions that button with the result's number.
const TButtonText* TextOf(TModalResult Result)
{
    for (const TButtonText& T : ButtonTexts)
        if (T.Result == Result)
            return &T;
    return nullptr;
}

QMessageBox::Icon IconOf(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// mtCustom and any other type fall back to the application's title.
std::string TitleOf(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    default:
        return Application->Title();
    }
}

} // namespace

TModalResult ShowMessageBox(const TMessageBox& Box)
{
    // A plain core application or no application at all cannot show a window, so the title and
    // text go to stderr and the box answers with its default result.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%s: %s\n", Box.Title.c_str(), Box.Text.c_str());
        return Box.DefaultResult;
    }
    QMessageBox Window(IconOf(Box.DlgType), ToQString(Box.Title), ToQString(Box.Text), QMessageBox::NoButton,
                       QApplication::activeWindow());
    // The text as given: a file name such as "<b>.bmp" is no markup.
    Window.setTextFormat(Qt::PlainText);
    // Keeps each added button with its result so that the clicked button can be mapped back after
    // exec.
    std::vector<std::pair<QAbstractButton*, TModalResult>> Buttons;
    for (TModalResult Result : Box.Results) {
        const TButtonText* Text = TextOf(Result);
        QPushButton* Button = Text != nullptr
                                  ? Window.addButton(QString::fromLatin1(Text->Caption), Text->Role)
                                  : Window.addButton(QString::number(Result), QMessageBox::AcceptRole);
        Buttons.emplace_back(Button, Result);
        // When DefaultResult appears more than once, the last matching button becomes the default.
        if (Result == Box.DefaultResult)
            Window.setDefaultButton(Button);
    }
    // Returns the first button added for Result, or nullptr.
    auto ButtonFor = [&Buttons](TModalResult Result) -> QAbstractButton* {
        auto It = std::find_if(Buttons.begin(), Buttons.end(),
                               [Result](const auto& B) { return B.second == Result; });
        return It == Buttons.end() ? nullptr : It->first;
    };
    // Escape presses Cancel when the box has it, else No; with neither, no escape button is set.
    if (QAbstractButton* Escape = ButtonFor(mrCancel) ? ButtonFor(mrCancel) : ButtonFor(mrNo))
        Window.setEscapeButton(Escape);
    // The timer's context object is Window, so the callback dies with it. Its references to Box
    // and Buttons can only be used while exec below is running.
    if (Application->OnMessageShown) {
        // Runs inside the box's own loop, once the box is up.
        QTimer::singleShot(0, &Window, [&] {
            TModalResult Answer = mrNone;
            try {
                Answer = Application->OnMessageShown(Box);
            } catch (const std::exception& E) {
                std::fprintf(stderr, "Message box hook failed (%s); answering with the default button\n",
                             E.what());
                Answer = Box.DefaultResult;
            }
            // mrNone from the hook leaves the box open for the user to answer.
            if (Answer == mrNone)
                return;
            // An answer that has no button of its own presses the default result's button. When
            // that is missing too, the box is rejected, and no button counts as clicked.
            if (QAbstractButton* Button =
                    ButtonFor(Answer) ? ButtonFor(Answer) : ButtonFor(Box.DefaultResult))
                Button->click();
            else
                Window.reject();
        });
    }
    Window.exec();
    // This is null when the box closed without a button, so no pair matches and the result is
    // mrCancel.
    QAbstractButton* Clicked = Window.clickedButton();
    for (const auto& [Button, Result] : Buttons)
        if (Button == Clicked)
            return Result;
    return mrCancel;
}

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int /*HelpCtx*/)
{
    TMessageBox Box;
    Box.DlgType = DlgType;
    Box.Title = TitleOf(DlgType);
    Box.Text = Msg;
    // Buttons appear in ButtonTexts order, whatever the set holds: Yes, No, OK, Cancel, Abort,
    // Retry, Ignore, All.
    for (const TButtonText& T : ButtonTexts)
        if (Buttons.Contains(T.Button))
            Box.Results.push_back(T.Result);
    if (Box.Results.empty())
        Box.Results.push_back(mrOk);
    const auto Has = [&Box](TModalResult R) {
        return std::find(Box.Results.begin(), Box.Results.end(), R) != Box.Results.end();
    };
    // For example, {mbYes, mbNo, mbCancel} gives Yes, No, Cancel with Yes as the default, and
    // {mbAbort, mbRetry, mbIgnore} has neither OK nor Yes, so Abort, the first, is the default.
    Box.DefaultResult = Has(mrOk) ? mrOk : Has(mrYes) ? mrYes : Box.Results.front();
    return ShowMessageBox(Box);
}

void ShowMessage(const std::string& Msg)
{
    TMessageBox Box;
    Box.DlgType = mtCustom;
    Box.Title = Application->Title();
    Box.Text = Msg;
    Box.Results = {mrOk};
    Box.DefaultResult = mrOk;
    ShowMessageBox(Box);
}

// The static local is built once, on the first call; TSaveDialog names this info as its parent.
const TTypeInfo* TOpenDialog::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TOpenDialog", TComponent::TypeInfo());
    return &Info;
}

const TTypeInfo* TSaveDialog::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TSaveDialog", TOpenDialog::TypeInfo());
    return &Info;
}

bool TOpenDialog::Execute()
{
    // The request carries Saving(), so a hook can tell an open dialog from a save dialog.
    TFileDialogRequest Request{Saving(), FTitle, FFilter, FFileName};
    std::optional<std::string> Chosen;
    if (Application->OnFileDialogShown) {
        // A hook that returns no value counts as cancelled.
        Chosen = Application->OnFileDialogShown(Request);
    } else {
        // "Text|*.txt|All|*" becomes Qt's "Text (*.txt);;All (*)"; a description that shows its
        // masks already keeps them as they are.
        QStringList Filters;
        const QStringList Parts = ToQString(FFilter).split(QLatin1Char('|'));
        // Parts are taken in pairs of description and masks, and an unpaired trailing part is
        // dropped. For example, "Text|*.txt;*.log|All|*" gives "Text (*.txt *.log)" and "All (*)",
        // since Qt separates masks with spaces.
        for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
            const QString Masks = QString(Parts[I + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
            Filters << (Parts[I].contains(QLatin1Char('(')) ? Parts[I] : Parts[I] + " (" + Masks + ")");
        }
        const QString Title = ToQString(FTitle);
        const QString Start = ToQString(FFileName);
        const QString Name = Saving() ? QFileDialog::getSaveFileName(QApplication::activeWindow(), Title,
                                                                     Start, Filters.join(";;"))
                                      : QFileDialog::getOpenFileName(QApplication::activeWindow(), Title,
                                                                     Start, Filters.join(";;"));
        // Qt returns an empty name when the user cancels.
        if (!Name.isEmpty())
            Chosen = FromQString(Name);
    }
    // On cancel FFileName keeps its previous value.
    if (!Chosen)
        return false;
    FFileName = *Chosen;
    return true;
}
