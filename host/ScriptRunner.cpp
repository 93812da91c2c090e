// The runner: steps through a script's commands one event-loop turn at a time, follows the dialogs
// that open and close, and ends with the script's exit status; the tables of the script language.

#include "ScriptRunner.hpp"

#include "Hosting.hpp"
#include "ScriptFailures.hpp"
#include "UserInput.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <ostream>

namespace {

// How long the script waits for an editor's Edit to return once its dialog has closed.
constexpr std::chrono::seconds EditReturnTimeout{20};

// Posted to the runner to make the event loop go round once more (see TScriptRunner::Idle).
const QEvent::Type ProbeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// The line and a newline go to each stream in the order they were added, and std::endl flushes
// each one, so every line is written out before the next command runs; with no stream added, the
// line goes nowhere.
void TTranscript::Line(const std::string& Text)
{
    for (std::ostream* S : FStreams)
        *S << Text << std::endl;
}

// Keeps the application's three handlers so the destructor can put them back. The filter is
// installed on the application, so eventFilter sees every event of every object, which both the
// dialog tracking and the idle probe need.
TScriptRunner::TScriptRunner(THostWindow& Window, THostDesigner& Designer, TTranscript& Transcript,
                             std::string ShotFolder)
    : FWindow(Window), FDesigner(Designer), FTranscript(Transcript), FShotFolder(std::move(ShotFolder)),
      FOldOnException(Application->OnException), FOldOnMessageShown(Application->OnMessageShown),
      FOldOnFileDialogShown(Application->OnFileDialogShown)
{
    qApp->installEventFilter(this);
    // Once the script has finished, errors are neither recorded nor printed, so the transcript
    // ends with the finishing message.
    Application->OnException = [this](TObject*, const std::exception& E) {
        if (FFinished)
            return;
        FErrors.emplace_back(E.what());
        FTranscript.Line(std::string("  ! error: ") + E.what());
    };
    // The message is recorded only before Finish, but an answer is taken from the queue in either
    // case. Answers are used first in, first out: after `answer no` and then `answer yes`, the
    // first box gets no, the second yes, and a third its DefaultResult.
    Application->OnMessageShown = [this](const TMessageBox& Box) {
        if (!FFinished) {
            FMessages.push_back(Box.Text);
            FTranscript.Line("  ! message: " + Box.Text);
        }
        if (FAnswers.empty())
            return Box.DefaultResult;
        const TModalResult Answer = FAnswers.front();
        FAnswers.pop_front();
        return Answer;
    };
    // Like message boxes, file dialogs take the queued answers in order. An empty queue yields
    // nullopt, which the dialog takes as Cancel and the transcript shows as "cancel".
    Application->OnFileDialogShown = [this](const TFileDialogRequest& Request) {
        std::optional<std::string> Answer;
        if (!FFileAnswers.empty()) {
            Answer = FFileAnswers.front();
            FFileAnswers.pop_front();
        }
        if (!FFinished)
            FTranscript.Line("  ! file dialog: " + Request.Title + ": " + Answer.value_or("cancel"));
        return Answer;
    };
}

// Puts back exactly the handlers saved in the constructor, so whatever the application used before
// the runner was made applies again.
TScriptRunner::~TScriptRunner()
{
    qApp->removeEventFilter(this);
    Application->OnException = FOldOnException;
    Application->OnMessageShown = FOldOnMessageShown;
    Application->OnFileDialogShown = FOldOnFileDialogShown;
}
// The modified count is reset here, so `expect modified` counts only the script's own changes.
// With timings on, the first step waits for the first idle; FCurrent is still null then, so Idle
// reports the time since SetTimings' Started.
void TScriptRunner::Start(std::vector<TScriptCommand> Commands)
{
    FCommands = std::move(Commands);
    FNext = 0;
    FDesigner.ResetModifiedCount();
    if (FTimings)
        FAwaitingIdle = true;
    else
        ScheduleStep();
}

// Only the first call counts. A second connect would run Idle twice for each wait of the loop.
void TScriptRunner::SetTimings(std::chrono::steady_clock::time_point Started)
{
    if (FTimings)
        return;
    FTimings = true;
    FCommandStart = Started;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                     [this] { Idle(); });
}

// Without timings the next step is only scheduled, never run here, so it always starts on a later
// turn of the loop.
void TScriptRunner::CommandDone()
{
    if (FTimings)
        FAwaitingIdle = true;
    else
        ScheduleStep();
}

// A nonzero EditDepth with no input-taking dialog means Edit is still running, for example while
// its dialog closes. Commands inside a modal dialog run with EditDepth above zero, which is why
// DialogTakesInput also allows them.
bool TScriptRunner::ReadyForNextCommand() const
{
    return FWindow.Grid().EditDepth() == 0 || DialogTakesInput();
}

void TScriptRunner::Idle()
{
    // A wait that comes while the probe is still queued is one that the probe itself will end, so
    // it shows nothing yet.
    if (!FAwaitingIdle || FFinished || (FProbing && !FProbeDelivered))
        return;
    // Qt's loop says it is about to wait before it sends the window system's events and runs the
    // timers that are due: only a round after it that delivered nothing shows it idle. A dialog
    // that has closed lets its loop wait once more before Edit returns: the command that closed it
    // is done when Edit is.
    if (!FProbing || FActivity != 0 || !ReadyForNextCommand()) {
        // This starts or restarts a probe. On the first wait FProbing is false; later, a round
        // that delivered anything, or an Edit that has not yet returned, begins a new quiet period
        // at this wait.
        FProbing = true;
        FProbeDelivered = false;
        FActivity = 0;
        FQuietSince = std::chrono::steady_clock::now();
        QCoreApplication::postEvent(this, new QEvent(ProbeEvent));
        return;
    }
    FAwaitingIdle = false;
    FProbing = false;
    // The time ends at the start of the quiet round, not at this later check. For example, with
    // the command started at 0, the loop about to wait at 12.3 ms, and the empty round confirmed
    // at 12.9 ms, the transcript shows "  ~ 12.3 ms".
    const std::chrono::duration<double, std::milli> Time = FQuietSince - FCommandStart;
    char Line[64];
    std::snprintf(Line, sizeof Line, "  ~ %.1f ms", Time.count());
    // FCurrent is null only before the first command has run, so this case is the start-up
    // measurement.
    FTranscript.Line(FCurrent == nullptr ? std::string(Line) + " until the window was painted" : Line);
    ScheduleStep();
}

void TScriptRunner::ScheduleStep(int DelayMs)
{
    // FStepScheduled keeps at most one step pending, so the dialog-shown path and CommandDone
    // cannot queue two steps. A zero delay still runs Step on a later turn of the loop, outside
    // the caller.
    if (FStepScheduled || FFinished)
        return;
    FStepScheduled = true;
    QTimer::singleShot(DelayMs, this, [this] {
        FStepScheduled = false;
        Step();
    });
}

void TScriptRunner::Step()
{
    if (FFinished)
        return;
    if (!ReadyForNextCommand()) {
        // Edit is running but shows no dialog that takes input (it is closing): the next command
        // belongs after Edit has returned.
        const auto Now = std::chrono::steady_clock::now();
        // The start of the wait is recorded once. Later polls, every 5 ms, measure against it, and
        // after EditReturnTimeout (20 s) the script ends with status 2.
        if (!FWaiting) {
            FWaiting = true;
            FWaitingSince = Now;
        }
        if (Now - FWaitingSince > EditReturnTimeout) {
            Finish(2, "the property editor's Edit neither shows a dialog nor returns");
            return;
        }
        ScheduleStep(5);
        return;
    }
    FWaiting = false;
    if (FNext >= FCommands.size()) {
        Finish(0, "end of script: every expectation held");
        return;
    }
    // FNext moves on before Execute. A command such as `edit` runs the dialog's modal loop inside
    // Execute, and the steps nested there must take the following commands. FCurrent points into
    // FCommands, which is not changed after Start.
    const TScriptCommand& Command = FCommands[FNext++];
    FCurrent = &Command;
    FCommandStart = std::chrono::steady_clock::now();
    // find_first_not_of gives npos for an all-blank line; std::min clamps that to the size, so
    // substr returns "" instead of throwing. For example, "   " becomes "".
    FTranscript.Line(
        "> " + Command.Text.substr(std::min(Command.Text.size(), Command.Text.find_first_not_of(" \t"))));
    const std::string Where = "line " + std::to_string(Command.Line) + ": ";
    // An expectation that fails gives status 1. A script error, or any other std::exception, gives
    // 2, prefixed with the command's line number.
    try {
        Execute(Command);
    } catch (const EExpectationFailed& E) {
        Finish(1, Where + E.Message());
    } catch (const EScriptError& E) {
        Finish(2, Where + E.Message());
    } catch (const std::exception& E) {
        Finish(2, Where + E.what());
    }
    // This is also reached after Finish; ScheduleStep and Idle then do nothing.
    CommandDone();
}

void TScriptRunner::Finish(int Status, const std::string& Message)
{
    // Only the first status counts; later calls, even with another status, change nothing.
    if (FFinished)
        return;
    if (!Message.empty())
        FTranscript.Line(Message);
    FFinished = true;
    FExitStatus = Status;
    // Ends every running loop, an open dialog's modal loop included.
    QCoreApplication::exit(Status);
}

TForm* TScriptRunner::OpenDialog() const
{
    // Searches from the newest dialog. QPointer turns null when its widget is destroyed, so a
    // window that went away without a Hide is skipped.
    for (auto It = FDialogs.rbegin(); It != FDialogs.rend(); ++It)
        if (It->Window)
            return It->Form;
    return nullptr;
}

bool TScriptRunner::DialogTakesInput() const
{
    const TForm* Dialog = OpenDialog();
    // A modal result other than mrNone means a button has already ended the dialog and it is
    // closing, so it no longer takes commands.
    return Dialog != nullptr && Dialog->Modal() && Dialog->ModalResult() == mrNone;
}

bool TScriptRunner::eventFilter(QObject* Watched, QEvent* Event)
{
    // The probe is consumed here. It is not counted as activity and goes to no other handler.
    if (Watched == this && Event->type() == ProbeEvent) {
        FProbeDelivered = true;
        return true;
    }
    // While probing, every other event, for any object, counts as activity. That is how a round
    // that delivered something is told apart from a quiet one.
    if (FProbing)
        ++FActivity;
    if (Event->type() != QEvent::Show && Event->type() != QEvent::Hide)
        return false;
    auto* Window = qobject_cast<QWidget*>(Watched);
    if (Window == nullptr || !Window->isWindow())
        return false;
    auto* Form = dynamic_cast<TForm*>(ControlOf(Window));
    // Only a form's own top-level widget counts; any other top-level widget that maps to a form is
    // ignored.
    if (Form == nullptr || ControlWidget(Form) != Window)
        return false;
    auto Tracked = std::find_if(FDialogs.begin(), FDialogs.end(),
                                [Window](const TOpenDialog& D) { return D.Window == Window; });
    // Only modal forms are tracked, and a Show of a window already tracked does not add it twice.
    if (Event->type() == QEvent::Show && Form->Modal() && Tracked == FDialogs.end()) {
        FDialogs.push_back({Form, Window});
        if (!FFinished)
            FTranscript.Line("  [dialog open: " + Form->Caption() + "]");
        // For `edit`, the dialog's appearance schedules the next step, which then runs inside the
        // dialog's modal loop.
        if (FAwaitingDialog) {
            FAwaitingDialog = false;
            CommandDone();
        }
    } else if (Event->type() == QEvent::Hide && Tracked != FDialogs.end()) {
        // The modal loop is over: the result and Cleared are final, and the form still exists.
        bool Cleared = false;
        if (const TPropInfo* Prop = GetPropInfo(Form->ClassInfo(), "Cleared"))
            Cleared = GetOrdProp(Form, Prop).Ordinal != 0;
        // mrOk wins even when Cleared is set; otherwise Cleared gives "cleared" and anything else
        // "cancel". A form without a Cleared property can end only as "ok" or "cancel".
        FLastResult = Form->ModalResult() == mrOk ? "ok" : Cleared ? "cleared" : "cancel";
        if (!FFinished)
            FTranscript.Line("  [dialog closed: " + FLastResult + "]");
        FDialogs.erase(Tracked);
    }
    return false;
}

void TScriptRunner::Execute(const TScriptCommand& Command)
{
    const std::string& Name = Command.Args[0];
    // cpAnywhere passes both checks. The handler is then called through the member pointer in the
    // command's table row.
    if (Command.Place == cpHost && OpenDialog() != nullptr)
        throw EScriptError("'" + Name + "' acts on the host window, but a dialog is open");
    if (Command.Place == cpDialog && OpenDialog() == nullptr)
        throw EScriptError("'" + Name + "' acts on a dialog, but none is open");
    (this->*Command.Row->Run)(Command);
}
// The language

namespace {

void ParseSelect(TScriptCommand& Command)
{
    const std::vector<std::string>& Args = Command.Args;
    // Args[0] is the command word. Three words are always rejected, and four must have "with"
    // third: "select Form1.Caption with" fails, while "select Form1.Caption with TMyEditor"
    // passes.
    if (Args.size() == 3 || (Args.size() == 4 && Args[2] != "with"))
        throw EScriptError("expected 'select COMPONENT.PROPERTY [with EDITORCLASS]'");
    if (Args[1].find('.') == std::string::npos)
        throw EScriptError("expected COMPONENT.PROPERTY, not '" + Args[1] + "'");
}

void ParseSet(TScriptCommand& Command)
{
    if (Command.Args[1].find('.') == std::string::npos)
        throw EScriptError("expected COMPONENT.PROPERTY, not '" + Command.Args[1] + "'");
}

void ParseExpect(TScriptCommand& Command)
{
    // `expect` and `print` both parse the words after the command word as a query; they differ
    // only in the flag ParseQuery gets.
    Command.Query = ParseQuery(std::vector<std::string>(Command.Args.begin() + 1, Command.Args.end()), true);
}

void ParsePrint(TScriptCommand& Command)
{
    Command.Query = ParseQuery(std::vector<std::string>(Command.Args.begin() + 1, Command.Args.end()), false);
}

void ParseHistory(TScriptCommand& Command)
{
    // The entry number, from 0 to INT_MAX, is stored in Numbers for the handler.
    Command.Numbers.push_back(ScriptNumber(Command.Args[1], "the history entry", 0, INT_MAX));
}

void ParseKey(TScriptCommand& Command)
{
    // This only checks that the key name is known.
    if (!ParseKeyName(Command.Args[2]))
        throw EScriptError("unknown key '" + Command.Args[2] + "'");
}

void ParseAnswer(TScriptCommand& Command)
{
    const std::string& A = Command.Args[1];
    if (A != "yes" && A != "no" && A != "ok" && A != "cancel")
        throw EScriptError("expected 'answer yes|no|ok|cancel', not '" + A + "'");
}

void ParseResize(TScriptCommand& Command)
{
    // A window larger than this is no window a screen shows.
    constexpr int Largest = 16384;
    // Width first, then height, each from 1 to Largest.
    Command.Numbers.push_back(ScriptNumber(Command.Args[1], "the width", 1, Largest));
    Command.Numbers.push_back(ScriptNumber(Command.Args[2], "the height", 1, Largest));
}

bool ContainsExpected(const std::string& Expected, const std::string& Actual)
{
    // This matches a substring: the expectation "not found" holds for "file not found: a.txt".
    return Actual.find(Expected) != std::string::npos;
}

// "present" and "absent" ask whether the setting is there; anything else is its value.
bool SettingHolds(const std::string& Expected, const std::string& Actual)
{
    // ActualSetting gives "(absent)" for a missing value. So `present` holds for "12" (false ==
    // false), and `absent` holds only for "(absent)".
    if (Expected == "present" || Expected == "absent")
        return (Actual == "(absent)") == (Expected == "absent");
    return Actual == Expected;
}

} // namespace

std::span<const TCommandRow> ScriptCommands()
{
    using R = TScriptRunner;
    // A static array is built once, and the returned span refers to it. The friend declaration
    // lets the rows take private member pointers. The two numbers bound the words after the
    // command word; for select they are 1 to 3, which ParseSelect narrows to 1 or 3.
    static const TCommandRow Table[] = {
        {"select", cpHost, "COMPONENT.PROPERTY [with EDITORCLASS]", 1, 3, ParseSelect, &R::Select},
        {"set", cpHost, "COMPONENT.PROPERTY FILE|none", 2, 2, ParseSet, &R::SetProperty},
        {"type", cpHost, "TEXT", 1, 1, nullptr, &R::Type},
        {"edit", cpHost, "", 0, 0, nullptr, &R::Edit},
        {"shot", cpAnywhere, "FILE", 1, 1, nullptr, &R::Shot},
        {"print", cpAnywhere, "SUBJECT", 1, 5, ParsePrint, &R::Print},
        {"expect", cpAnywhere, "SUBJECT VALUE", 2, 6, ParseExpect, &R::Expect},
        {"dir", cpDialog, "PATH", 1, 1, nullptr, &R::MoveToDirectory},
        {"drive", cpDialog, "PATH", 1, 1, nullptr, &R::ChooseDrive},
        {"click", cpDialog, "CONTROL [NAME]", 1, 2, nullptr, &R::Click},
        {"dblclick", cpDialog, "CONTROL [NAME]", 1, 2, nullptr, &R::DoubleClick},
        {"history", cpDialog, "N", 1, 1, ParseHistory, &R::ChooseHistory},
        {"dropdown", cpDialog, "CONTROL", 1, 1, nullptr, &R::DropDown},
        {"key", cpAnywhere, "CONTROL KEY", 2, 2, ParseKey, &R::Key},
        {"leave", cpDialog, "CONTROL", 1, 1, nullptr, &R::Leave},
        {"resize", cpDialog, "W H", 2, 2, ParseResize, &R::Resize},
        {"closebox", cpDialog, "", 0, 0, nullptr, &R::CloseBox},
        {"open", cpHost, "FILE", 1, 1, nullptr, &R::Open},
        {"save", cpHost, "FILE", 1, 1, nullptr, &R::Save},
        {"file", cpAnywhere, "PATH|cancel", 1, 1, nullptr, &R::AnswerFile},
        {"answer", cpAnywhere, "yes|no|ok|cancel", 1, 1, ParseAnswer, &R::AnswerMessage},
        {"drop", cpDialog, "CONTROL FILE", 2, 2, nullptr, &R::Drop},
        {"paste", cpDialog, "CONTROL", 1, 1, nullptr, &R::Paste},
        {"clipboard", cpAnywhere, "FILE", 1, 1, nullptr, &R::PutOnClipboard},
    };
    return Table;
}

std::span<const TSubjectRow> ScriptSubjects()
{
    using R = TScriptRunner;
    // The second column is true for the subjects that read Query.Control. Paired words such as
    // enabled and disabled share one handler, which returns whichever of the two words applies.
    // The last column, where set, replaces plain equality with the given test.
    static const TSubjectRow Table[] = {
        {"value", false, "", vfText, "TEXT", &R::ActualValue, nullptr},
        {"result", false, "", vfChoice, "ok|cancel|cleared", &R::ActualResult, nullptr},
        {"dialog", false, "", vfChoice, "open|closed", &R::ActualDialog, nullptr},
        {"dialog caption", false, "", vfText, "TEXT", &R::ActualDialogCaption, nullptr},
        {"dialog centred", false, "", vfImplied, "", &R::ActualDialogCentred, nullptr},
        {"message", false, "", vfText, "TEXT", &R::ActualMessage, nullptr},
        {"messages", false, "", vfNumber, "", &R::ActualMessages, nullptr},
        {"error", false, "", vfText, "TEXT", &R::ActualError, ContainsExpected},
        {"errors", false, "", vfNumber, "", &R::ActualErrors, nullptr},
        {"modified", false, "", vfNumber, "", &R::ActualModified, nullptr},
        {"setting", false, "SECTION IDENT", vfText, "VALUE|present|absent", &R::ActualSetting, SettingHolds},
        {"enabled", true, "", vfImplied, "", &R::ActualEnabled, nullptr},
        {"disabled", true, "", vfImplied, "", &R::ActualEnabled, nullptr},
        {"visible", true, "", vfImplied, "", &R::ActualVisible, nullptr},
        {"hidden", true, "", vfImplied, "", &R::ActualVisible, nullptr},
        {"checked", true, "", vfImplied, "", &R::ActualChecked, nullptr},
        {"unchecked", true, "", vfImplied, "", &R::ActualChecked, nullptr},
        {"left", true, "", vfNumber, "", &R::ActualBound, nullptr},
        {"top", true, "", vfNumber, "", &R::ActualBound, nullptr},
        {"width", true, "", vfNumber, "", &R::ActualBound, nullptr},
        {"height", true, "", vfNumber, "", &R::ActualBound, nullptr},
        {"count", true, "", vfNumber, "", &R::ActualCount, nullptr},
        {"item", true, "I", vfText, "TEXT", &R::ActualItem, nullptr},
        {"selected", true, "", vfText, "TEXT|none", &R::ActualSelected, nullptr},
        {"directory", true, "", vfText, "PATH", &R::ActualDirectory, nullptr},
        {"mask", true, "", vfText, "MASK", &R::ActualMask, nullptr},
        {"taborder", true, "", vfNumber, "", &R::ActualTabOrder, nullptr},
        {"picture", true, "", vfSize, "", &R::ActualPicture, nullptr},
        {"stretch", true, "", vfChoice, "on|off", &R::ActualStretch, nullptr},
        {"glyph", true, "", vfSize, "", &R::ActualGlyph, nullptr},
        {"image", true, "NAME", vfChoice, "own|none", &R::ActualImage, nullptr},
        {"focus", false, "", vfText, "CONTROL", &R::ActualFocus, nullptr},
        {"hint", true, "[ITEM]", vfText, "TEXT", &R::ActualHint, ContainsExpected},
        {"accessible", true, "", vfText, "TEXT", &R::ActualAccessible, ContainsExpected},
    };
    return Table;
}
