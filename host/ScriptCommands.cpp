// The script's commands: the host commands that act on the designer's window and the dialog commands
// that act on an open dialog, each carried out as the user would with the mouse and the keyboard.

#include "ScriptRunner.hpp"

#include "ComCtrls.hpp"
#include "FileCtrl.hpp"
#include "FileOutput.hpp"
#include "FormFrame.hpp"
#include "Hosting.hpp"
#include "ScriptFailures.hpp"
#include "StdCtrls.hpp"
#include "UserInput.hpp"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <memory>

namespace {

// A point where a click reaches Widget exactly there.
bool Reaches(QWidget* Widget, QPoint Local)
{
    // Holds only when HitPoint returns a point and that point is Local itself. An absent result,
    // or a point moved elsewhere, counts as unreachable, so the caller refuses to click rather
    // than clicking somewhere else.
    const std::optional<QPoint> Hit = HitPoint(Widget, Local);
    return Hit && *Hit == Local;
}

// Only list boxes and list views count. Any other control gives nullptr even if its widget is a
// list view, and so does a widget that qobject_cast cannot turn into a QListView. Callers read
// nullptr as "no entries to click".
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
    // "/" needs its own case because "/" + "/" is "//", which never prefixes a path. With
    // Directory "/usr", Target "/usr/lib" is true through the "/usr/" prefix. Directory "/us" is
    // false, because "/us/" is not a prefix of "/usr/lib".
    return Directory == "/" || Directory == Target || Target.rfind(Directory + "/", 0) == 0;
}

// An empty graphic of the class of Current (or of the property's class when there is none).
std::unique_ptr<TGraphic> EmptyGraphicLike(const TGraphic* Current, const TTypeInfo* PropType)
{
    // The bitmap, icon and metafile checks run in that order. A property whose declared class
    // derives from none of the three, TGraphic itself included, raises here.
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
    // Cloning Current keeps its own class, which may derive from the property's class. Assigning
    // the blank graphic then empties the clone.
    std::unique_ptr<TGraphic> Result = Current != nullptr ? Current->Clone() : Base->Clone();
    Result->Assign(Base);
    return Result;
}

} // namespace

// Host commands

void TScriptRunner::Open(const TScriptCommand& Command)
{
    // Goes through the window's own Open action, so the host's whole dialog flow runs and takes
    // the file from the queued answers.
    FileCommand(FWindow.OpenAction(), Command.Args[1]);
}

void TScriptRunner::Save(const TScriptCommand& Command)
{
    FileCommand(FWindow.SaveAsAction(), Command.Args[1]);
}

void TScriptRunner::AnswerFile(const TScriptCommand& Command)
{
    const std::string& File = Command.Args[1];
    // The word cancel is queued as nullopt, so the file dialog is answered as cancelled. Any other
    // text is queued as the file's name.
    FFileAnswers.push_back(File == "cancel" ? std::nullopt : std::optional<std::string>(File));
}

void TScriptRunner::AnswerMessage(const TScriptCommand& Command)
{
    const std::string& A = Command.Args[1];
    // Any word other than yes, no or ok becomes mrCancel.
    FAnswers.push_back(A == "yes" ? mrYes : A == "no" ? mrNo : A == "ok" ? mrOk : mrCancel);
}

// Example: after "answer-file keep.form", an open whose unsaved-changes question leads to Save As
// gives keep.form to that Save As. The file named by this command goes to the Open dialog that
// follows.
void TScriptRunner::FileCommand(QAction& Action, const std::string& File)
{
    // Answers given before (for a Save As that the unsaved-changes question leads to) come first.
    FFileAnswers.push_back(File);
    Action.trigger();
    // Processes the events the action queued, so every dialog it leads to has taken its answer
    // before the queue is cleared.
    SettleEvents();
    // What the command did not use is not left for a later dialog.
    FFileAnswers.clear();
}
// The path's parts after the component name are walked one prefix at a time. For "Font.Style", the
// first pass finds End 4 and selects "Font", then expands it because more follows. The second pass
// finds End npos, selects "Font.Style" and leaves it unexpanded. The search starts at End + 1, so
// a dot at index 0 is not taken as a separator.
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
    // The component is picked by clicking its entry in the list. The check below then confirms
    // that the grid switched to it.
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
        // Scrolling and settling come first, so the row's rectangle and the reachability test use
        // the grid's current geometry.
        Grid.scrollToItem(Row);
        SettleEvents();
        // The middle of the first (name) column horizontally and the row's centre vertically, in
        // viewport coordinates.
        const QPoint Name(Grid.header()->sectionViewportPosition(0) + Grid.header()->sectionSize(0) / 2,
                          Grid.visualItemRect(Row).center().y());
        if (!Reaches(Grid.viewport(), Name))
            throw EScriptError("the row " + Prefix + " cannot be reached with the mouse");
        MouseClick(Grid.viewport(), Name);
        if (Grid.SelectedRow() != Row)
            throw EScriptError("clicking the row " + Prefix + " did not select it");
        if (End != std::string::npos && !Row->isExpanded()) {
            // Right arrow expands the selected row, as from the keyboard. Only rows with more path
            // after them are expanded.
            PressKey(&Grid, {Qt::Key_Right, Qt::NoModifier});
            if (!Row->isExpanded())
                throw EScriptError("the row " + Prefix + " has no sub-properties");
        }
    }
    // A fourth argument names a registered property editor class, which replaces the editor of the
    // row just selected. The third argument is not read here.
    if (Args.size() == 4) {
        const TPropertyEditorClass* EditorClass = FindEditorClass(Args[3]);
        if (EditorClass == nullptr)
            throw EScriptError("no property editor class is registered as " + Args[3]);
        Grid.ReplaceEditor(Row, *EditorClass);
    }
}

// Sets a picture property directly rather than through the grid. The source "none" stores an empty
// picture or graphic. RefreshValues afterwards makes the grid show the new value.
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
            // A TPicture-typed property gets a fresh picture, which stays empty when the source is
            // none.
            TPicture Picture;
            if (Source != "none")
                Picture.LoadFromFile(Source);
            SetOrdProp(Component, Prop, &Picture);
            return;
        }
        // For a graphic-typed property, the current object (if any) decides the class of the new
        // graphic, so a bitmap subclass stays that subclass.
        const auto* Current = dynamic_cast<const TGraphic*>(GetOrdProp(Component, Prop).Object);
        std::unique_ptr<TGraphic> Graphic = EmptyGraphicLike(Current, Type);
        if (Source != "none")
            Graphic->LoadFromFile(Source);
        SetOrdProp(Component, Prop, Graphic.get());
    });
    FWindow.Grid().RefreshValues();
}

// Shared by type and edit. Both act on the grid's selected row and fail when there is none.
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
    if (!Row->Cell()->Editable()) {
        // Typed on the row, as a user can: the grid refuses it (and Enter would open an editor).
        FocusWidget(&FWindow.Grid());
        TypeText(&FWindow.Grid(), ToQString(Text));
        return;
    }
    FocusWidget(Line);
    // Ctrl+A selects the text already there, so the committed text replaces it. Return then
    // commits the value to the row.
    PressKey(Line, {Qt::Key_A, Qt::ControlModifier});
    // In one piece, as an input method enters it: key by key took time in the square of its length.
    CommitText(Line, ToQString(Text));
    PressKey(Line, {Qt::Key_Return, Qt::NoModifier});
}

// Outside a dialog, only three controls can be named: grid, components and form.
QWidget* TScriptRunner::HostControl(const std::string& Name) const
{
    if (Name == "grid")
        return &FWindow.Grid();
    if (Name == "components")
        return &FWindow.ComponentList();
    if (Name == "form")
        return &FWindow.FormSurface();
    throw EScriptError("the host has no control named " + Name +
                       " (outside a dialog, key takes grid, "
                       "components or form)");
}

void TScriptRunner::HostKey(const TScriptCommand& Command)
{
    const std::string& Name = Command.Args[1];
    QWidget* Target = HostControl(Name);
    // A control that holds the focus already keeps it where it is: a grid row's value being typed,
    // or its ellipsis button.
    QWidget* Focus = FWindow.focusWidget();
    // The window is activated and its events settled first, so the focus request below can take
    // effect.
    if (!FWindow.isActiveWindow()) {
        FWindow.activateWindow();
        SettleEvents();
    }
    if (Focus != Target && !Target->isAncestorOf(Focus)) {
        FocusWidget(Target);
        if (!Target->hasFocus())
            throw EScriptError(Name + " did not take the focus");
    }
    // A key that opens an editor's dialog returns once Edit has; the dialog's appearance schedules
    // the steps that act on it.
    FAwaitingDialog = true;
    PressKey(Target, *ParseKeyName(Command.Args[2]));
    FAwaitingDialog = false;
}

void TScriptRunner::Edit(const TScriptCommand& /*Command*/)
{
    TPropertyRow* Row = SelectedRow();
    QToolButton* Ellipsis = Row->Cell()->Ellipsis();
    if (Ellipsis == nullptr)
        throw EScriptError("the row " + Row->Path() + " has no ellipsis button");
    // Scrolling the row into view and settling first gives HitPoint the ellipsis button's current
    // position.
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

// A relative path goes under FShotFolder when one is set. For example, folder "shots" with
// argument "a/b.png" writes "shots/a/b.png" after making "shots/a". An absolute path ignores the
// folder.
void TScriptRunner::Shot(const TScriptCommand& Command)
{
    std::filesystem::path Path(Command.Args[1]);
    if (Path.is_relative() && !FShotFolder.empty())
        Path = std::filesystem::path(FShotFolder) / Path;
    if (Path.has_parent_path()) {
        std::error_code Failed;
        std::filesystem::create_directories(Path.parent_path(), Failed);
        if (Failed)
            throw EScriptError("Cannot write the screenshot " + Path.string() + ": cannot make the folder " +
                               Path.parent_path().string() + ": " + Failed.message());
    }
    // Pending events are settled before the grab, so the image shows the state after the last
    // command.
    SettleEvents();
    QImage Image;
    // With a dialog open, only the dialog is captured, framed with its caption. Otherwise the
    // designer's whole window is grabbed.
    if (TForm* Dialog = OpenDialog())
        Image = FramedWindowImage(ControlWidget(Dialog), ToQString(Dialog->Caption()));
    else
        Image = FWindow.grab().toImage();
    try {
        WriteFileWhole(Path.string(), EncodeImage(Image, "PNG"), "the screenshot");
    } catch (const Exception& E) {
        // A write failure becomes an EScriptError, so it ends the run as a command that cannot be
        // carried out.
        throw EScriptError(E.Message());
    }
}

void TScriptRunner::Expect(const TScriptCommand& Command)
{
    const TQuery& Query = *Command.Query;
    // The actual value comes from the subject row's member pointer, called on this runner.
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
    // Writes the actual value to the transcript without consuming anything, so a later expect
    // still sees the same message or error.
    FTranscript.Line((this->*Query.Subject->Actual)(Query));
}

// Dialog commands

void TScriptRunner::MoveToDirectory(const TScriptCommand& Command)
{
    TForm* Dialog = OpenDialog();
    // The first directory list among the dialog's components is used.
    TDirectoryListBox* List = nullptr;
    for (int I = 0; I < Dialog->ComponentCount() && List == nullptr; ++I)
        List = dynamic_cast<TDirectoryListBox*>(Dialog->Components(I));
    if (List == nullptr)
        throw EScriptError("the dialog has no directory list");
    auto* Widget = qobject_cast<QListView*>(ControlWidget(List));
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
        // Moves is tested after the search, so at most 257 double-clicks are made before the loop
        // gives up.
        if (Best < 0 || Moves > 256)
            throw EScriptError("no entry of the directory list in " + Here + " leads to " + Target);
        DoubleClickEntry(Widget, Best);
        // A double-click that leaves the directory unchanged raises at once; the next pass would
        // only find the same entry again.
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
    // An entry must match Root exactly. The error lists every entry offered, in order.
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
    // Matches the display text of each row's first column, and the first match wins. "none" means
    // empty space only when no entry carries that text.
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
    // A third argument names an entry of the control's list.
    if (Args.size() == 3) {
        ClickListEntry(Control, Args[2], Double);
        return;
    }
    // A double-click on a list with no entry named goes to its empty space. A single click on such
    // a list falls through to an ordinary click on the widget.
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
    // Only the upper bound is checked here: an index equal to the count or higher raises before
    // the list is opened.
    if (Index >= Box->Items()->Count())
        throw EScriptError(Box->Name() + " has " + std::to_string(Box->Items()->Count()) +
                           " entries, so no entry " + std::to_string(Index));
    DropDownBox(Box);
    // In the open list: to the entry with the arrow keys, then Enter.
    QAbstractItemView* View = Widget->view();
    // When the open list has no current entry, Home makes the first entry current, so the arrow
    // loop has a row to start from.
    if (!View->currentIndex().isValid())
        PressKey(View, {Qt::Key_Home, Qt::NoModifier});
    // One arrow per step toward Index, for at most 1000 presses. From entry 0 to Index 3, that is
    // three Down presses and then Return.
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
    // The search continues while Box is null. A component that is no combo box gives nullptr and
    // is passed over, as is any drive box.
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
    // A list that is already open is left as it is.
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
    // Without an open dialog, the key goes to the host's controls.
    if (OpenDialog() == nullptr) {
        HostKey(Command);
        return;
    }
    const std::string& Name = Command.Args[1];
    const std::string& KeyName = Command.Args[2];
    TControl* Control = FindControl(Name);
    QWidget* Widget = ControlWidget(Control);
    auto* Box = dynamic_cast<TComboBox*>(Control);
    // With the combo box's list open, the key goes to that list's view and the focus is not moved.
    // Otherwise the control must first be visible, enabled and take the focus.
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
    // An open list is closed with Escape first, so the Tab below acts on the control itself.
    if (auto* Box = dynamic_cast<TComboBox*>(Control); Box != nullptr && Box->DroppedDown())
        PressKey(qobject_cast<QComboBox*>(Widget)->view(), {Qt::Key_Escape, Qt::NoModifier});
    if (!Widget->hasFocus()) {
        if (!Widget->isVisible() || !Widget->isEnabled())
            throw EScriptError(Name + " cannot take the focus: it is hidden or disabled");
        FocusWidget(Widget);
    }
    // Tab moves the focus on from the control.
    PressKey(Widget, {Qt::Key_Tab, Qt::NoModifier});
}

void TScriptRunner::Resize(const TScriptCommand& Command)
{
    QWidget* Window = ControlWidget(OpenDialog());
    // The first number is the width and the second the height. Settling lets the dialog lay itself
    // out before the next command.
    Window->resize(Command.Numbers[0], Command.Numbers[1]);
    SettleEvents();
}

void TScriptRunner::CloseBox(const TScriptCommand& /*Command*/)
{
    // A window's close goes through the window system, as a click on its close box does.
    ControlWidget(OpenDialog())->windowHandle()->close();
    // Settling processes the close events, so the next command sees the dialog closed or still
    // open.
    SettleEvents();
}

void TScriptRunner::Drop(const TScriptCommand& Command)
{
    TControl* Control = FindControl(Command.Args[1]);
    QWidget* Widget = ControlWidget(Control);
    const std::optional<QPoint> Point = HitPoint(Widget);
    if (!Point)
        throw EScriptError(Control->Name() + " cannot take a drop: it is not shown, or it is covered");
    // The file is made absolute against the process's current directory and normalised. From
    // "/work", "pics/../a.png" becomes "/work/a.png".
    const std::string File = std::filesystem::absolute(Command.Args[2]).lexically_normal().string();
    // DropFiles reports whether the widget accepted the drop; a refused drop raises.
    if (!DropFiles(Widget, *Point, {File}))
        throw EScriptError("the drop of " + File + " on " + Control->Name() + " was not taken");
}

void TScriptRunner::Paste(const TScriptCommand& Command)
{
    TControl* Control = FindControl(Command.Args[1]);
    QWidget* Widget = ControlWidget(Control);
    if (!Widget->isVisible() || !Widget->isEnabled())
        throw EScriptError(Control->Name() + " cannot take the focus: it is hidden or disabled");
    FocusWidget(Widget);
    // Ctrl+V is pressed once the control has the focus, so the control's own paste handling acts
    // on the clipboard.
    PressKey(Widget, {Qt::Key_V, Qt::ControlModifier});
}

void TScriptRunner::PutOnClipboard(const TScriptCommand& Command)
{
    // The path is made absolute and normalised, as for drop, before the file goes on the
    // clipboard.
    CopyFilesToClipboard({std::filesystem::absolute(Command.Args[1]).lexically_normal().string()});
}
