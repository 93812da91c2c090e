#pragma once
// Runs an automation script through the host's real widgets. Each command is one step of the event
// loop. `edit` presses the ellipsis button, whose Edit shows its dialog modally: the steps that
// follow run inside the dialog's modal loop, until the dialog closes; the first step after that
// waits until Edit has returned. The runner watches the form windows being shown and hidden to
// know which dialog is open and how the last one ended.
//
// While it runs, message boxes are answered with their default button at once (or with what
// `answer` gave for the next one) and recorded; file dialogs are answered with the files that
// `file`, `open` and `save` give, in order, or cancelled; errors reported through
// Application->HandleException are recorded instead of shown.

#include "HostWindow.hpp"
#include "Script.hpp"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QAction;
class QWidget;
class TComboBox;
class TControl;

// The transcript: every line goes to each of its streams at once.
class TTranscript
{
public:
    void AddStream(std::ostream& Stream) { FStreams.push_back(&Stream); }
    void Line(const std::string& Text);

private:
    std::vector<std::ostream*> FStreams;
};

class TScriptRunner : public QObject
{
public:
    // Shots with a relative path are written under ShotFolder.
    TScriptRunner(THostWindow& Window, THostDesigner& Designer, TTranscript& Transcript,
                  std::string ShotFolder);
    ~TScriptRunner() override;

    // Schedules the first step. When the script ends, or at its first failure, the runner quits the
    // application's event loops with the exit status: 0, 1 (an expectation failed) or 2 (a command
    // could not be carried out).
    void Start(std::vector<TScriptCommand> Commands);
    // Before Start: after each command the transcript adds "  ~ N.N ms", the time from the
    // command's start until the user interface is idle again, and the next command starts only
    // then. Idle: the event loop was about to wait, and a round of it that followed delivered
    // nothing (no posted event, window system event such as an expose, due timer or paint was
    // left). Before the first command the transcript adds the time from Started until the host's
    // window was first painted and the loop idle.
    void SetTimings(std::chrono::steady_clock::time_point Started);
    bool Finished() const { return FFinished; }
    int ExitStatus() const { return FExitStatus; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend std::span<const TCommandRow> ScriptCommands();
    friend std::span<const TSubjectRow> ScriptSubjects();

    struct TOpenDialog
    {
        TForm* Form;
        QPointer<QWidget> Window;
    };

    void ScheduleStep(int DelayMs = 0);
    void Step();
    // The current command has done its part (for `edit`, its dialog is shown): the next step is
    // scheduled, with timings once the user interface is idle.
    void CommandDone();
    // The event loop is about to wait: once a round has delivered nothing since, prints the current
    // command's time and goes on.
    void Idle();
    // Whether the next command may run: no property editor's Edit is running without a dialog that
    // takes input.
    bool ReadyForNextCommand() const;
    void Finish(int Status, const std::string& Message);
    void Execute(const TScriptCommand& Command);
    bool DialogTakesInput() const;
    TForm* OpenDialog() const;

    // The handlers of the language's tables (ScriptCommands and ScriptSubjects, at the end of
    // ScriptRunner.cpp): a command or subject is one row there and its handler here.

    // Host commands.
    void Select(const TScriptCommand& Command);
    void SetProperty(const TScriptCommand& Command);
    void Type(const TScriptCommand& Command);
    void Edit(const TScriptCommand& Command);
    void Shot(const TScriptCommand& Command);
    void Expect(const TScriptCommand& Command);
    void Print(const TScriptCommand& Command);
    void Open(const TScriptCommand& Command);
    void Save(const TScriptCommand& Command);
    void AnswerFile(const TScriptCommand& Command);
    void AnswerMessage(const TScriptCommand& Command);
    // File > Open... or File > Save As... as the user chooses it, its file dialog answered with File.
    void FileCommand(QAction& Action, const std::string& File);

    // Dialog commands.
    void MoveToDirectory(const TScriptCommand& Command);
    void ChooseDrive(const TScriptCommand& Command);
    void Click(const TScriptCommand& Command);
    void DoubleClick(const TScriptCommand& Command);
    void ChooseHistory(const TScriptCommand& Command);
    void DropDown(const TScriptCommand& Command);
    // `key` in a dialog acts on its controls; outside one, on the host's (HostKey).
    void Key(const TScriptCommand& Command);
    void HostKey(const TScriptCommand& Command);
    void Leave(const TScriptCommand& Command);
    void Resize(const TScriptCommand& Command);
    void CloseBox(const TScriptCommand& Command);
    void Drop(const TScriptCommand& Command);
    void Paste(const TScriptCommand& Command);
    void PutOnClipboard(const TScriptCommand& Command);

    // Subjects.
    std::string ActualValue(const TQuery& Query) const;
    std::string ActualResult(const TQuery& Query) const;
    std::string ActualDialog(const TQuery& Query) const;
    std::string ActualDialogCaption(const TQuery& Query) const;
    std::string ActualDialogCentred(const TQuery& Query) const;
    std::string ActualMessage(const TQuery& Query) const;
    std::string ActualMessages(const TQuery& Query) const;
    std::string ActualError(const TQuery& Query) const;
    std::string ActualErrors(const TQuery& Query) const;
    std::string ActualModified(const TQuery& Query) const;
    std::string ActualSetting(const TQuery& Query) const;
    std::string ActualEnabled(const TQuery& Query) const;
    std::string ActualVisible(const TQuery& Query) const;
    std::string ActualChecked(const TQuery& Query) const;
    std::string ActualBound(const TQuery& Query) const;
    std::string ActualCount(const TQuery& Query) const;
    std::string ActualItem(const TQuery& Query) const;
    std::string ActualSelected(const TQuery& Query) const;
    std::string ActualDirectory(const TQuery& Query) const;
    std::string ActualMask(const TQuery& Query) const;
    std::string ActualTabOrder(const TQuery& Query) const;
    std::string ActualPicture(const TQuery& Query) const;
    std::string ActualStretch(const TQuery& Query) const;
    std::string ActualGlyph(const TQuery& Query) const;
    std::string ActualImage(const TQuery& Query) const;
    std::string ActualFocus(const TQuery& Query) const;
    std::string ActualHint(const TQuery& Query) const;
    std::string ActualAccessible(const TQuery& Query) const;

    void ClickControl(const TScriptCommand& Command, bool Double);
    void ChooseComboEntry(TComboBox* Box, int Index);
    void DropDownBox(TComboBox* Box);
    void ClickListEntry(TControl* List, const std::string& Name, bool Double);
    // The component Name: in the open dialog, else on the designed form.
    TComponent* FindComponentNamed(const std::string& Name) const;
    TControl* FindControl(const std::string& Name) const;
    // The host's own control Name: grid, components or form.
    QWidget* HostControl(const std::string& Name) const;
    TPropertyRow* SelectedRow() const;

    THostWindow& FWindow;
    THostDesigner& FDesigner;
    TTranscript& FTranscript;
    std::string FShotFolder;
    std::vector<TScriptCommand> FCommands;
    std::size_t FNext = 0;
    const TScriptCommand* FCurrent = nullptr;
    bool FStepScheduled = false;
    bool FTimings = false;
    // Set when the current command is done and its time is to be printed once the loop is idle.
    bool FAwaitingIdle = false;
    std::chrono::steady_clock::time_point FCommandStart;
    // While awaiting idle: the loop was about to wait at FQuietSince, a probe event was posted to
    // make it go round once more, and FActivity counts the other events delivered since.
    bool FProbing = false;
    bool FProbeDelivered = false;
    long FActivity = 0;
    std::chrono::steady_clock::time_point FQuietSince;
    bool FFinished = false;
    int FExitStatus = 0;
    // Set while `edit` presses the ellipsis button: the dialog's appearance schedules the next step.
    bool FAwaitingDialog = false;
    // When the script began waiting for Edit to return.
    std::chrono::steady_clock::time_point FWaitingSince;
    bool FWaiting = false;
    std::vector<TOpenDialog> FDialogs;
    std::string FLastResult = "none";
    std::deque<std::string> FMessages;
    std::deque<std::string> FErrors;
    // Answers for the next file dialogs (nullopt: Cancel) and message boxes.
    std::deque<std::optional<std::string>> FFileAnswers;
    std::deque<TModalResult> FAnswers;
    TExceptionEvent FOldOnException;
    TMessageShownEvent FOldOnMessageShown;
    TFileDialogShownEvent FOldOnFileDialogShown;
};
