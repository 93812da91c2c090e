#include "ScriptRunner.hpp"

#include "Buttons.hpp"
#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "FileCtrl.hpp"
#include "FormFrame.hpp"
#include "Hosting.hpp"
#include "Registry.hpp"
#include "StdCtrls.hpp"
#include "UserInput.hpp"
#include "frmTolvane.hpp"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace {

// How long the script waits for an editor's Edit to return once its dialog has closed.
constexpr std::chrono::seconds EditReturnTimeout{20};

// An expectation did not hold: exit status 1.
class EExpectationFailed : public Exception
{
public:
    using Exception::Exception;
};

// A point where a click reaches Widget exactly there.
bool Reaches(QWidget* Widget, QPoint Local)
{
    const std::optional<QPoint> Hit = HitPoint(Widget, Local);
    return Hit && *Hit == Local;
}

QListView* ListWidgetOf(const TControl* Control)
{
    if (dynamic_cast<const TCustomListBox*>(Control) == nullptr &&
        dynamic_cast<const TListView*>(Control) == nullptr)
        return nullptr;
    return qobject_cast<QListView*>(ControlWidget(Control));
}

// True when Directory is Target or one of its ancestors.
bool LeadsTo(const std::string& Directory, const std::string& Target)
{
    return Directory == "/" || Directory == Target || Target.rfind(Directory + "/", 0) == 0;
}

std::string YesNo(bool Value, const char* Yes, const char* No)
{
    return Value ? Yes : No;
}

std::string SizeText(const TGraphic* Graphic, int Width, int Height)
{
    if (Graphic == nullptr || Graphic->Empty())
        return "empty";
    return std::to_string(Width) + " " + std::to_string(Height);
}

template <class C> C* As(TComponent* Component, const char* What)
{
    auto* Typed = dynamic_cast<C*>(Component);
    if (Typed == nullptr)
        throw EScriptError(Component->Name() + " is not " + What);
    return Typed;
}

// An empty graphic of the class of Current (or of the property's class when there is none).
std::unique_ptr<TGraphic> EmptyGraphicLike(const TGraphic* Current, const TTypeInfo* PropType)
{
    TPicture Blank;
    const TGraphic* Base = nullptr;
    if (PropType->InheritsFrom(TBitmap::TypeInfo()))
        Base = Blank.Bitmap();
    else if (PropType->InheritsFrom(TIcon::TypeInfo()))
        Base = Blank.Icon();
    else if (PropType->InheritsFrom(TMetafile::TypeInfo()))
        Base = Blank.Metafile();
    else
        throw EScriptError("the property's class " + PropType->Name + " is not a picture class");
    std::unique_ptr<TGraphic> Result = Current != nullptr ? Current->Clone() : Base->Clone();
    Result->Assign(Base);
    return Result;
}

} // namespace

void TTranscript::Line(const std::string& Text)
{
    for (std::ostream* S : FStreams)
        *S << Text << std::endl;
}

TScriptRunner::TScriptRunner(THostWindow& Window, THostDesigner& Designer, TTranscript& Transcript,
                             std::string ShotFolder)
    : FWindow(Window), FDesigner(Designer), FTranscript(Transcript), FShotFolder(std::move(ShotFolder)),
      FOldOnException(Application->OnException), FOldOnMessageShown(Application->OnMessageShown),
      FOldOnFileDialogShown(Application->OnFileDialogShown)
{
    qApp->installEventFilter(this);
    Application->OnException = [this](TObject*, const std::exception& E) {
        if (FFinished)
            return;
        FErrors.emplace_back(E.what());
        FTranscript.Line(std::string("  ! error: ") + E.what());
    };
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

TScriptRunner::~TScriptRunner()
{
    qApp->removeEventFilter(this);
    Application->OnException = FOldOnException;
    Application->OnMessageShown = FOldOnMessageShown;
    Application->OnFileDialogShown = FOldOnFileDialogShown;
}

void TScriptRunner::Open(const TScriptCommand& Command)
{
    FileCommand(FWindow.OpenAction(), Command.Args[1]);
}

void TScriptRunner::Save(const TScriptCommand& Command)
{
    FileCommand(FWindow.SaveAsAction(), Command.Args[1]);
}

void TScriptRunner::AnswerFile(const TScriptCommand& Command)
{
    const std::string& File = Command.Args[1];
    FFileAnswers.push_back(File == "cancel" ? std::nullopt : std::optional<std::string>(File));
}

void TScriptRunner::AnswerMessage(const TScriptCommand& Command)
{
    const std::string& A = Command.Args[1];
    FAnswers.push_back(A == "yes" ? mrYes : A == "no" ? mrNo : A == "ok" ? mrOk : mrCancel);
}

void TScriptRunner::FileCommand(QAction& Action, const std::string& File)
{
    // Answers given before (for a Save As that the unsaved-changes question leads to) come first.
    FFileAnswers.push_back(File);
    Action.trigger();
    SettleEvents();
    // What the command did not use is not left for a later dialog.
    FFileAnswers.clear();
}

void TScriptRunner::Start(std::vector<TScriptCommand> Commands)
{
    FCommands = std::move(Commands);
    FNext = 0;
    FDesigner.ResetModifiedCount();
    ScheduleStep();
}

void TScriptRunner::ScheduleStep(int DelayMs)
{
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
    if (FWindow.Grid().EditDepth() > 0 && !DialogTakesInput()) {
        // Edit is running but shows no dialog that takes input (it is closing): the next command
        // belongs after Edit has returned.
        const auto Now = std::chrono::steady_clock::now();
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
    const TScriptCommand& Command = FCommands[FNext++];
    FCurrent = &Command;
    FTranscript.Line(
        "> " + Command.Text.substr(std::min(Command.Text.size(), Command.Text.find_first_not_of(" \t"))));
    const std::string Where = "line " + std::to_string(Command.Line) + ": ";
    try {
        Execute(Command);
    } catch (const EExpectationFailed& E) {
        Finish(1, Where + E.Message());
    } catch (const EScriptError& E) {
        Finish(2, Where + E.Message());
    } catch (const std::exception& E) {
        Finish(2, Where + E.what());
    }
    ScheduleStep();
}

void TScriptRunner::Finish(int Status, const std::string& Message)
{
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
    for (auto It = FDialogs.rbegin(); It != FDialogs.rend(); ++It)
        if (It->Window)
            return It->Form;
    return nullptr;
}

bool TScriptRunner::DialogTakesInput() const
{
    const TForm* Dialog = OpenDialog();
    return Dialog != nullptr && Dialog->Modal() && Dialog->ModalResult() == mrNone;
}

bool TScriptRunner::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::Show && Event->type() != QEvent::Hide)
        return false;
    auto* Window = qobject_cast<QWidget*>(Watched);
    if (Window == nullptr || !Window->isWindow())
        return false;
    auto* Form = dynamic_cast<TForm*>(ControlOf(Window));
    if (Form == nullptr || ControlWidget(Form) != Window)
        return false;
    auto Tracked = std::find_if(FDialogs.begin(), FDialogs.end(),
                                [Window](const TOpenDialog& D) { return D.Window == Window; });
    if (Event->type() == QEvent::Show && Form->Modal() && Tracked == FDialogs.end()) {
        FDialogs.push_back({Form, Window});
        if (!FFinished)
            FTranscript.Line("  [dialog open: " + Form->Caption() + "]");
        if (FAwaitingDialog) {
            FAwaitingDialog = false;
            ScheduleStep();
        }
    } else if (Event->type() == QEvent::Hide && Tracked != FDialogs.end()) {
        // The modal loop is over: the result and Cleared are final, and the form still exists.
        bool Cleared = false;
        if (const TPropInfo* Prop = GetPropInfo(Form->ClassInfo(), "Cleared"))
            Cleared = GetOrdProp(Form, Prop).Ordinal != 0;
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
    if (Command.Place == cpHost && OpenDialog() != nullptr)
        throw EScriptError("'" + Name + "' acts on the host window, but a dialog is open");
    if (Command.Place == cpDialog && OpenDialog() == nullptr)
        throw EScriptError("'" + Name + "' acts on a dialog, but none is open");
    (this->*Command.Row->Run)(Command);
}

// Host commands

void TScriptRunner::Select(const TScriptCommand& Command)
{
    const std::vector<std::string>& Args = Command.Args;
    const std::string& Path = Args[1];
    const std::size_t Dot = Path.find('.');
    TComponent* Component = FWindow.FindDesigned(Path.substr(0, Dot));
    if (Component == nullptr)
        throw EScriptError("the form has no component named " + Path.substr(0, Dot));
    // The component, picked in the component list.
    QListWidget& Components = FWindow.ComponentList();
    ClickEntry(&Components, FWindow.RowOf(Component));
    TPropertyGrid& Grid = FWindow.Grid();
    if (Grid.Component() != Component)
        throw EScriptError("clicking " + Component->Name() +
                           " in the component list did not show its properties");
    // Then the row, expanding the rows above it.
    const std::string RowPath = Path.substr(Dot + 1);
    std::size_t End = 0;
    TPropertyRow* Row = nullptr;
    while (End != std::string::npos) {
        End = RowPath.find('.', End + 1);
        const std::string Prefix = RowPath.substr(0, End);
        Row = Grid.FindRow(Prefix);
        if (Row == nullptr)
            throw EScriptError(Component->Name() + " has no property " + Prefix);
        Grid.scrollToItem(Row);
        SettleEvents();
        const QPoint Name(Grid.header()->sectionViewportPosition(0) + Grid.header()->sectionSize(0) / 2,
                          Grid.visualItemRect(Row).center().y());
        if (!Reaches(Grid.viewport(), Name))
            throw EScriptError("the row " + Prefix + " cannot be reached with the mouse");
        MouseClick(Grid.viewport(), Name);
        if (Grid.SelectedRow() != Row)
            throw EScriptError("clicking the row " + Prefix + " did not select it");
        if (End != std::string::npos && !Row->isExpanded()) {
            PressKey(&Grid, {Qt::Key_Right, Qt::NoModifier});
            if (!Row->isExpanded())
                throw EScriptError("the row " + Prefix + " has no sub-properties");
        }
    }
    if (Args.size() == 4) {
        const TPropertyEditorClass* EditorClass = FindEditorClass(Args[3]);
        if (EditorClass == nullptr)
            throw EScriptError("no property editor class is registered as " + Args[3]);
        Grid.ReplaceEditor(Row, *EditorClass);
    }
}

void TScriptRunner::SetProperty(const TScriptCommand& Command)
{
    const std::string& Path = Command.Args[1];
    const std::string& Source = Command.Args[2];
    const std::size_t Dot = Path.find('.');
    TComponent* Component = FWindow.FindDesigned(Path.substr(0, Dot));
    if (Component == nullptr)
        throw EScriptError("the form has no component named " + Path.substr(0, Dot));
    const TPropInfo* Prop = GetPropInfo(Component->ClassInfo(), Path.substr(Dot + 1));
    if (Prop == nullptr)
        throw EScriptError(Component->Name() + " has no property " + Path.substr(Dot + 1));
    const TTypeInfo* Type = Prop->PropType;
    if (Type->Kind != tkClass ||
        (!Type->InheritsFrom(TPicture::TypeInfo()) && !Type->InheritsFrom(TGraphic::TypeInfo())))
        throw EScriptError(Path + " is not a picture property");
    // What code in the designed form would do; a file that cannot be loaded is an error it reports.
    Dispatch(nullptr, [&] {
        if (Type->InheritsFrom(TPicture::TypeInfo())) {
            TPicture Picture;
            if (Source != "none")
                Picture.LoadFromFile(Source);
            SetOrdProp(Component, Prop, &Picture);
            return;
        }
        const auto* Current = dynamic_cast<const TGraphic*>(GetOrdProp(Component, Prop).Object);
        std::unique_ptr<TGraphic> Graphic = EmptyGraphicLike(Current, Type);
        if (Source != "none")
            Graphic->LoadFromFile(Source);
        SetOrdProp(Component, Prop, Graphic.get());
    });
    FWindow.Grid().RefreshValues();
}

TPropertyRow* TScriptRunner::SelectedRow() const
{
    TPropertyRow* Row = FWindow.Grid().SelectedRow();
    if (Row == nullptr)
        throw EScriptError("no property row is selected");
    return Row;
}

void TScriptRunner::Type(const TScriptCommand& Command)
{
    const std::string& Text = Command.Args[1];
    TPropertyRow* Row = SelectedRow();
    QLineEdit* Line = Row->Cell()->Line();
    if (Line == nullptr)
        throw EScriptError("the value of " + Row->Path() + " offers nothing to type into");
    FocusWidget(Line);
    PressKey(Line, {Qt::Key_A, Qt::ControlModifier});
    TypeText(Line, ToQString(Text));
    PressKey(Line, {Qt::Key_Return, Qt::NoModifier});
}

void TScriptRunner::Edit(const TScriptCommand& /*Command*/)
{
    TPropertyRow* Row = SelectedRow();
    QToolButton* Ellipsis = Row->Cell()->Ellipsis();
    if (Ellipsis == nullptr)
        throw EScriptError("the row " + Row->Path() + " has no ellipsis button");
    FWindow.Grid().scrollToItem(Row);
    SettleEvents();
    const std::optional<QPoint> Point = HitPoint(Ellipsis);
    if (!Point)
        throw EScriptError("the ellipsis button of " + Row->Path() + " cannot be reached with the mouse");
    // The click returns once Edit has; its dialog's appearance schedules the steps that act on it.
    FAwaitingDialog = true;
    MouseClick(Ellipsis, *Point);
    FAwaitingDialog = false;
}

void TScriptRunner::Shot(const TScriptCommand& Command)
{
    std::filesystem::path Path(Command.Args[1]);
    if (Path.is_relative() && !FShotFolder.empty())
        Path = std::filesystem::path(FShotFolder) / Path;
    if (Path.has_parent_path())
        std::filesystem::create_directories(Path.parent_path());
    SettleEvents();
    QImage Image;
    if (TForm* Dialog = OpenDialog())
        Image = FramedWindowImage(ControlWidget(Dialog), ToQString(Dialog->Caption()));
    else
        Image = FWindow.grab().toImage();
    if (!Image.save(ToQString(Path.string()), "PNG"))
        throw EScriptError("cannot write the screenshot " + Path.string());
}

void TScriptRunner::Expect(const TScriptCommand& Command)
{
    const TQuery& Query = *Command.Query;
    const std::string Found = (this->*Query.Subject->Actual)(Query);
    if (!QueryHolds(Query, Found))
        throw EExpectationFailed("expected " + QuerySubjectText(Query) + " " +
                                 QuoteScriptArgument(*Query.Expected) + ", found " +
                                 QuoteScriptArgument(Found));
    // What an expectation has matched is consumed, so the next one looks at the next record.
    if (Query.Subject->Actual == &TScriptRunner::ActualMessage && !FMessages.empty())
        FMessages.pop_front();
    if (Query.Subject->Actual == &TScriptRunner::ActualError && !FErrors.empty())
        FErrors.pop_front();
}

void TScriptRunner::Print(const TScriptCommand& Command)
{
    const TQuery& Query = *Command.Query;
    FTranscript.Line((this->*Query.Subject->Actual)(Query));
}

// Dialog commands

void TScriptRunner::MoveToDirectory(const TScriptCommand& Command)
{
    TForm* Dialog = OpenDialog();
    TDirectoryListBox* List = nullptr;
    for (int I = 0; I < Dialog->ComponentCount() && List == nullptr; ++I)
        List = dynamic_cast<TDirectoryListBox*>(Dialog->Components(I));
    if (List == nullptr)
        throw EScriptError("the dialog has no directory list");
    auto* Widget = qobject_cast<QListWidget*>(ControlWidget(List));
    const std::string Target = NormalizeDirectory(Command.Args[1]);
    // Double-click by double-click, as a user goes: up to the deepest common ancestor, then down.
    for (int Moves = 0; List->Directory() != Target; ++Moves) {
        const std::string Here = List->Directory();
        int Best = -1;
        std::size_t BestLength = 0;
        for (int I = 0; I < List->Count(); ++I) {
            const std::string Entry = List->GetItemPath(I);
            if (Entry != Here && LeadsTo(Entry, Target) && Entry.size() >= BestLength) {
                Best = I;
                BestLength = Entry.size();
            }
        }
        if (Best < 0 || Moves > 256)
            throw EScriptError("no entry of the directory list in " + Here + " leads to " + Target);
        DoubleClickEntry(Widget, Best);
        if (List->Directory() == Here)
            throw EScriptError("double-clicking " + List->GetItemPath(Best) +
                               " did not move the directory list");
    }
}

void TScriptRunner::ChooseDrive(const TScriptCommand& Command)
{
    const std::string& Root = Command.Args[1];
    TForm* Dialog = OpenDialog();
    TDriveComboBox* Box = nullptr;
    for (int I = 0; I < Dialog->ComponentCount() && Box == nullptr; ++I)
        Box = dynamic_cast<TDriveComboBox*>(Dialog->Components(I));
    if (Box == nullptr)
        throw EScriptError("the dialog has no drive box");
    for (int I = 0; I < Box->Items()->Count(); ++I)
        if (Box->Items()->Strings(I) == Root) {
            ChooseComboEntry(Box, I);
            return;
        }
    std::string Drives;
    for (int I = 0; I < Box->Items()->Count(); ++I)
        Drives += (I > 0 ? ", " : "") + Box->Items()->Strings(I);
    throw EScriptError("the drive box offers no drive " + Root + " (it offers " + Drives + ")");
}

void TScriptRunner::ClickListEntry(TControl* Control, const std::string& Name, bool Double)
{
    QListView* List = ListWidgetOf(Control);
    if (List == nullptr)
        throw EScriptError(Control->Name() + " has no entries to click");
    for (int Row = 0; Row < List->model()->rowCount(); ++Row)
        if (FromQString(List->model()->index(Row, 0).data().toString()) == Name) {
            if (Double)
                DoubleClickEntry(List, Row);
            else
                ClickEntry(List, Row);
            return;
        }
    if (Name != "none")
        throw EScriptError(Control->Name() + " has no entry " + Name);
    if (Double)
        DoubleClickEmptySpace(List);
    else
        ClickEmptySpace(List);
}

void TScriptRunner::Click(const TScriptCommand& Command)
{
    ClickControl(Command, false);
}

void TScriptRunner::DoubleClick(const TScriptCommand& Command)
{
    ClickControl(Command, true);
}

void TScriptRunner::ClickControl(const TScriptCommand& Command, bool Double)
{
    const std::vector<std::string>& Args = Command.Args;
    TControl* Control = FindControl(Args[1]);
    if (Args.size() == 3) {
        ClickListEntry(Control, Args[2], Double);
        return;
    }
    if (QListView* List = ListWidgetOf(Control); List != nullptr && Double) {
        DoubleClickEmptySpace(List);
        return;
    }
    QWidget* Widget = ControlWidget(Control);
    if (!HitPoint(Widget))
        throw EScriptError(Control->Name() + " cannot be clicked: it is not shown, or it is covered");
    if (Double)
        ::DoubleClick(Widget);
    else
        ::Click(Widget);
}

void TScriptRunner::ChooseComboEntry(TComboBox* Box, int Index)
{
    auto* Widget = qobject_cast<QComboBox*>(ControlWidget(Box));
    if (Index >= Box->Items()->Count())
        throw EScriptError(Box->Name() + " has " + std::to_string(Box->Items()->Count()) +
                           " entries, so no entry " + std::to_string(Index));
    DropDownBox(Box);
    // In the open list: to the entry with the arrow keys, then Enter.
    QAbstractItemView* View = Widget->view();
    if (!View->currentIndex().isValid())
        PressKey(View, {Qt::Key_Home, Qt::NoModifier});
    for (int Guard = 0; View->currentIndex().row() != Index && Guard < 1000; ++Guard)
        PressKey(View, {View->currentIndex().row() < Index ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier});
    if (View->currentIndex().row() != Index)
        throw EScriptError("the arrow keys do not reach entry " + std::to_string(Index) + " of " +
                           Box->Name());
    PressKey(View, {Qt::Key_Return, Qt::NoModifier});
}

void TScriptRunner::ChooseHistory(const TScriptCommand& Command)
{
    // The history box is the dialog's combo box that is not its drive box.
    TForm* Dialog = OpenDialog();
    TComboBox* Box = nullptr;
    for (int I = 0; I < Dialog->ComponentCount() && Box == nullptr; ++I)
        if (dynamic_cast<TDriveComboBox*>(Dialog->Components(I)) == nullptr)
            Box = dynamic_cast<TComboBox*>(Dialog->Components(I));
    if (Box == nullptr)
        throw EScriptError("the dialog has no history box");
    ChooseComboEntry(Box, Command.Numbers[0]);
}

void TScriptRunner::DropDown(const TScriptCommand& Command)
{
    DropDownBox(As<TComboBox>(FindControl(Command.Args[1]), "a combo box"));
}

void TScriptRunner::DropDownBox(TComboBox* Box)
{
    const std::string& Name = Box->Name();
    if (Box->DroppedDown())
        return;
    QWidget* Widget = ControlWidget(Box);
    const std::optional<QPoint> Point = HitPoint(Widget);
    if (!Point)
        throw EScriptError(Name + " cannot be clicked: it is not shown, or it is covered");
    MouseClick(Widget, *Point);
    // A box without entries opens no list, though it announces the drop-down all the same.
    if (!Box->DroppedDown() && Box->Items()->Count() > 0)
        throw EScriptError("clicking " + Name + " did not drop its list down");
}

void TScriptRunner::Key(const TScriptCommand& Command)
{
    const std::string& Name = Command.Args[1];
    const std::string& KeyName = Command.Args[2];
    TControl* Control = FindControl(Name);
    QWidget* Widget = ControlWidget(Control);
    auto* Box = dynamic_cast<TComboBox*>(Control);
    const bool ListOpen = Box != nullptr && Box->DroppedDown();
    if (!ListOpen) {
        if (!Widget->isVisible() || !Widget->isEnabled())
            throw EScriptError(Name + " cannot take the focus: it is hidden or disabled");
        FocusWidget(Widget);
        if (!Widget->hasFocus())
            throw EScriptError(Name + " did not take the focus");
    }
    PressKey(ListOpen ? qobject_cast<QComboBox*>(Widget)->view() : Widget, *ParseKeyName(KeyName));
}

void TScriptRunner::Leave(const TScriptCommand& Command)
{
    const std::string& Name = Command.Args[1];
    TControl* Control = FindControl(Name);
    QWidget* Widget = ControlWidget(Control);
    if (auto* Box = dynamic_cast<TComboBox*>(Control); Box != nullptr && Box->DroppedDown())
        PressKey(qobject_cast<QComboBox*>(Widget)->view(), {Qt::Key_Escape, Qt::NoModifier});
    if (!Widget->hasFocus()) {
        if (!Widget->isVisible() || !Widget->isEnabled())
            throw EScriptError(Name + " cannot take the focus: it is hidden or disabled");
        FocusWidget(Widget);
    }
    PressKey(Widget, {Qt::Key_Tab, Qt::NoModifier});
}

void TScriptRunner::Resize(const TScriptCommand& Command)
{
    QWidget* Window = ControlWidget(OpenDialog());
    Window->resize(Command.Numbers[0], Command.Numbers[1]);
    SettleEvents();
}

void TScriptRunner::CloseBox(const TScriptCommand& /*Command*/)
{
    // A window's close goes through the window system, as a click on its close box does.
    ControlWidget(OpenDialog())->windowHandle()->close();
    SettleEvents();
}

// Subjects

TComponent* TScriptRunner::FindComponentNamed(const std::string& Name) const
{
    if (TForm* Dialog = OpenDialog()) {
        if (SameText(Name, Dialog->Name()))
            return Dialog;
        if (TComponent* C = Dialog->FindComponent(Name))
            return C;
        throw EScriptError("the dialog has no control named " + Name);
    }
    if (TComponent* C = FWindow.FindDesigned(Name))
        return C;
    throw EScriptError("no dialog is open, and the form has no component named " + Name);
}

TControl* TScriptRunner::FindControl(const std::string& Name) const
{
    return As<TControl>(FindComponentNamed(Name), "a control");
}

std::string TScriptRunner::ActualValue(const TQuery& /*Query*/) const
{
    return FromQString(SelectedRow()->Cell()->Text());
}

std::string TScriptRunner::ActualResult(const TQuery& /*Query*/) const
{
    return FLastResult;
}

std::string TScriptRunner::ActualDialog(const TQuery& /*Query*/) const
{
    return YesNo(OpenDialog() != nullptr, "open", "closed");
}

std::string TScriptRunner::ActualDialogCaption(const TQuery& /*Query*/) const
{
    const TForm* Dialog = OpenDialog();
    return Dialog != nullptr ? Dialog->Caption() : "(no dialog)";
}

std::string TScriptRunner::ActualDialogCentred(const TQuery& /*Query*/) const
{
    const TForm* Dialog = OpenDialog();
    if (Dialog == nullptr)
        return "(no dialog)";
    const int Left = (Screen->Width() - Dialog->Width()) / 2;
    const int Top = (Screen->Height() - Dialog->Height()) / 2;
    if (std::abs(Dialog->Left() - Left) <= 1 && std::abs(Dialog->Top() - Top) <= 1)
        return "centred";
    return "at " + std::to_string(Dialog->Left()) + "," + std::to_string(Dialog->Top()) +
           " (centred: " + std::to_string(Left) + "," + std::to_string(Top) + ")";
}

std::string TScriptRunner::ActualMessage(const TQuery& /*Query*/) const
{
    return FMessages.empty() ? "(none)" : FMessages.front();
}

std::string TScriptRunner::ActualMessages(const TQuery& /*Query*/) const
{
    return std::to_string(FMessages.size());
}

std::string TScriptRunner::ActualError(const TQuery& /*Query*/) const
{
    return FErrors.empty() ? "(none)" : FErrors.front();
}

std::string TScriptRunner::ActualErrors(const TQuery& /*Query*/) const
{
    return std::to_string(FErrors.size());
}

std::string TScriptRunner::ActualModified(const TQuery& /*Query*/) const
{
    return std::to_string(FDesigner.ModifiedCount());
}

std::string TScriptRunner::ActualSetting(const TQuery& Query) const
{
    const TRegIniFile Ini(SettingsKey);
    if (!Ini.ValueExists(Query.Keys[0], Query.Keys[1]))
        return "(absent)";
    return Ini.ReadString(Query.Keys[0], Query.Keys[1], "");
}

std::string TScriptRunner::ActualEnabled(const TQuery& Query) const
{
    return YesNo(FindControl(Query.Control)->Enabled(), "enabled", "disabled");
}

std::string TScriptRunner::ActualVisible(const TQuery& Query) const
{
    return YesNo(FindControl(Query.Control)->Visible(), "visible", "hidden");
}

std::string TScriptRunner::ActualChecked(const TQuery& Query) const
{
    return YesNo(As<TCheckBox>(FindComponentNamed(Query.Control), "a check box")->Checked(), "checked",
                 "unchecked");
}

std::string TScriptRunner::ActualBound(const TQuery& Query) const
{
    const TControl* Control = FindControl(Query.Control);
    const std::string Bound = Query.Subject->Words;
    const int Value = Bound == "left"    ? Control->Left()
                      : Bound == "top"   ? Control->Top()
                      : Bound == "width" ? Control->Width()
                                         : Control->Height();
    return std::to_string(Value);
}

std::string TScriptRunner::ActualCount(const TQuery& Query) const
{
    TComponent* Component = FindComponentNamed(Query.Control);
    if (auto* List = dynamic_cast<TCustomListBox*>(Component))
        return std::to_string(List->Count());
    if (auto* Box = dynamic_cast<TComboBox*>(Component))
        return std::to_string(Box->Items()->Count());
    if (auto* View = dynamic_cast<TListView*>(Component))
        return std::to_string(View->Items()->Count());
    return std::to_string(As<TImageList>(Component, "a list, combo box, list view or image list")->Count());
}

std::string TScriptRunner::ActualItem(const TQuery& Query) const
{
    TComponent* Component = FindComponentNamed(Query.Control);
    const int Index = static_cast<int>(StrToInt(Query.Keys[0]));
    const std::string None = "(no item " + Query.Keys[0] + ")";
    if (auto* View = dynamic_cast<TListView*>(Component))
        return Index < View->Items()->Count() ? View->Items()->Item(Index)->Caption() : None;
    TStrings* Items = nullptr;
    if (auto* List = dynamic_cast<TCustomListBox*>(Component))
        Items = List->Items();
    else
        Items = As<TComboBox>(Component, "a list, combo box or list view")->Items();
    return Index < Items->Count() ? Items->Strings(Index) : None;
}

std::string TScriptRunner::ActualSelected(const TQuery& Query) const
{
    TComponent* Component = FindComponentNamed(Query.Control);
    if (auto* View = dynamic_cast<TListView*>(Component))
        return View->Selected() != nullptr ? View->Selected()->Caption() : "none";
    if (auto* List = dynamic_cast<TCustomListBox*>(Component))
        return List->ItemIndex() >= 0 ? List->Items()->Strings(List->ItemIndex()) : "none";
    auto* Box = As<TComboBox>(Component, "a list, combo box or list view");
    return Box->ItemIndex() >= 0 ? Box->Items()->Strings(Box->ItemIndex()) : "none";
}

std::string TScriptRunner::ActualDirectory(const TQuery& Query) const
{
    TComponent* Component = FindComponentNamed(Query.Control);
    if (auto* Files = dynamic_cast<TFileListBox*>(Component))
        return Files->Directory();
    return As<TDirectoryListBox>(Component, "a directory or file list")->Directory();
}

std::string TScriptRunner::ActualMask(const TQuery& Query) const
{
    return As<TFileListBox>(FindComponentNamed(Query.Control), "a file list")->Mask();
}

std::string TScriptRunner::ActualTabOrder(const TQuery& Query) const
{
    return std::to_string(
        As<TWinControl>(FindComponentNamed(Query.Control), "a windowed control")->TabOrder());
}

std::string TScriptRunner::ActualPicture(const TQuery& Query) const
{
    TPicture* Picture = As<TImage>(FindComponentNamed(Query.Control), "an image")->Picture();
    return SizeText(Picture->Graphic(), Picture->Width(), Picture->Height());
}

std::string TScriptRunner::ActualStretch(const TQuery& Query) const
{
    return YesNo(As<TImage>(FindComponentNamed(Query.Control), "an image")->Stretch(), "on", "off");
}

std::string TScriptRunner::ActualGlyph(const TQuery& Query) const
{
    const TBitmap* Glyph = As<TBitBtn>(FindComponentNamed(Query.Control), "a bitmap button")->Glyph();
    return SizeText(Glyph, Glyph->Width(), Glyph->Height());
}

std::string TScriptRunner::ActualImage(const TQuery& Query) const
{
    auto* View = As<TListView>(FindComponentNamed(Query.Control), "a list view");
    for (int I = 0; I < View->Items()->Count(); ++I)
        if (View->Items()->Item(I)->Caption() == Query.Keys[0])
            return View->Items()->Item(I)->ImageIndex() >= 0 ? "own" : "none";
    return "(no item " + Query.Keys[0] + ")";
}

// The language

namespace {

void ParseSelect(TScriptCommand& Command)
{
    const std::vector<std::string>& Args = Command.Args;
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
    Command.Query = ParseQuery(std::vector<std::string>(Command.Args.begin() + 1, Command.Args.end()), true);
}

void ParsePrint(TScriptCommand& Command)
{
    Command.Query = ParseQuery(std::vector<std::string>(Command.Args.begin() + 1, Command.Args.end()), false);
}

void ParseHistory(TScriptCommand& Command)
{
    Command.Numbers.push_back(ScriptNumber(Command.Args[1], "the history entry", 0, INT_MAX));
}

void ParseKey(TScriptCommand& Command)
{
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
    Command.Numbers.push_back(ScriptNumber(Command.Args[1], "the width", 1, Largest));
    Command.Numbers.push_back(ScriptNumber(Command.Args[2], "the height", 1, Largest));
}

bool ContainsExpected(const std::string& Expected, const std::string& Actual)
{
    return Actual.find(Expected) != std::string::npos;
}

// "present" and "absent" ask whether the setting is there; anything else is its value.
bool SettingHolds(const std::string& Expected, const std::string& Actual)
{
    if (Expected == "present" || Expected == "absent")
        return (Actual == "(absent)") == (Expected == "absent");
    return Actual == Expected;
}

} // namespace

std::span<const TCommandRow> ScriptCommands()
{
    using R = TScriptRunner;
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
        {"key", cpDialog, "CONTROL KEY", 2, 2, ParseKey, &R::Key},
        {"leave", cpDialog, "CONTROL", 1, 1, nullptr, &R::Leave},
        {"resize", cpDialog, "W H", 2, 2, ParseResize, &R::Resize},
        {"closebox", cpDialog, "", 0, 0, nullptr, &R::CloseBox},
        {"open", cpHost, "FILE", 1, 1, nullptr, &R::Open},
        {"save", cpHost, "FILE", 1, 1, nullptr, &R::Save},
        {"file", cpAnywhere, "PATH|cancel", 1, 1, nullptr, &R::AnswerFile},
        {"answer", cpAnywhere, "yes|no|ok|cancel", 1, 1, ParseAnswer, &R::AnswerMessage},
    };
    return Table;
}

std::span<const TSubjectRow> ScriptSubjects()
{
    using R = TScriptRunner;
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
    };
    return Table;
}
