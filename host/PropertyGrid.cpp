/*
 * Shows and edits a component's properties in a two-column tree, one TPropertyRow per property
 * editor, with a TValueCell widget in the value column. A TValueCell holds a tick box, a value
 * list or a line, plus an ellipsis button for paDialog. It filters its children's mouse and key
 * events and reports commits, ellipsis clicks, reverts, row moves and focus through On callbacks
 * that SetUpRow binds to the grid. The grid builds top-level rows in SetComponent, loads
 * sub-property rows on first expansion, and routes each editor call through Dispatch, treating a
 * false result as a failed call. Commit writes through the row's editor and then refreshes every
 * row.
 */
#include "PropertyGrid.hpp"

#include "Hosting.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <limits>

// TValueCell

namespace {

// Both the main Return key and the keypad Enter key count.
bool IsEnter(int Key)
{
    return Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

} // namespace

TValueCell::TValueCell(TPropertyAttributes Attributes, bool TickBox, bool Typed, const QString& Name,
                       QWidget* Parent)
    : QWidget(Parent), FReadOnly(Attributes.Contains(paReadOnly) || !Typed)
{
    setAccessibleName(Name);
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    // Exactly one value widget is made: a tick box for a set element, else a list for paValueList,
    // else a line.
    if (TickBox) {
        FTick = new QCheckBox(this);
        FTick->setEnabled(!FReadOnly);
        FTick->setAccessibleName(Name);
        // The keys stay with the grid, which toggles the box on Space, Enter and F2.
        FTick->setFocusPolicy(Qt::NoFocus);
        FTick->installEventFilter(this);
        Layout->addWidget(FTick, 1);
        // clicked fires only on a user's toggle, and "True"/"False" is the form SetText parses
        // back.
        QObject::connect(FTick, &QCheckBox::clicked, this, [this](bool Checked) {
            if (OnCommit)
                OnCommit(Checked ? QStringLiteral("True") : QStringLiteral("False"));
        });
    } else if (Attributes.Contains(paValueList)) {
        FList = new QComboBox(this);
        // Given its line, a list is editable without the popup that setEditable makes at once (the
        // popup is made when it first opens); the grid builds a few dozen of these at start-up.
        if (!FReadOnly) {
            auto* ListLine = new QLineEdit(FList);
            ListLine->setPalette(FList->palette());
            FList->setLineEdit(ListLine);
        }
        FList->setInsertPolicy(QComboBox::NoInsert);
        FList->setAccessibleName(Name + QStringLiteral(" value"));
        // The wheel scrolls the grid; it neither focuses the list nor changes its value.
        FList->setFocusPolicy(Qt::StrongFocus);
        FList->installEventFilter(this);
        // An editable list's own line; a read-only list has none, so FLine stays nullptr and Text
        // reads currentText.
        FLine = FList->lineEdit();
        Layout->addWidget(FList, 1);
        // activated fires only on the user's choice, committing that item's text.
        QObject::connect(FList, &QComboBox::activated, this, [this](int Index) {
            if (OnCommit)
                OnCommit(FList->itemText(Index));
        });
    } else {
        FLine = new QLineEdit(this);
        FLine->setReadOnly(FReadOnly);
        FLine->setFrame(false);
        if (FReadOnly) {
            // Nothing to type into: no focus, no caret, no text cursor.
            FLine->setFocusPolicy(Qt::NoFocus);
            FLine->setCursor(Qt::ArrowCursor);
        }
        Layout->addWidget(FLine, 1);
    }
    // This applies to plain lines and editable lists alike.
    if (FLine != nullptr) {
        // A line editor cuts its text at 32,767 characters unless told otherwise: a longer caption
        // edited here would lose the rest when committed.
        FLine->setMaxLength(std::numeric_limits<int>::max());
        FLine->setAccessibleName(Name + QStringLiteral(" value"));
        FLine->installEventFilter(this);
        // textEdited fires only on user edits, so typing clears an error while SetText and Refuse
        // set text without clearing it.
        QObject::connect(FLine, &QLineEdit::textEdited, this, [this] { ClearError(); });
    }
    if (Attributes.Contains(paDialog)) {
        FEllipsis = new QToolButton(this);
        FEllipsis->setText(QStringLiteral("..."));
        FEllipsis->setAccessibleName(QStringLiteral("Edit ") + Name);
        FEllipsis->setToolTip(QStringLiteral("Edit ") + Name + QStringLiteral(" (Ctrl+Enter)"));
        // Tab reaches it, as the host's window chains it; a click leaves the focus where it was.
        FEllipsis->setFocusPolicy(Qt::TabFocus);
        FEllipsis->installEventFilter(this);
        Layout->addWidget(FEllipsis);
        QObject::connect(FEllipsis, &QToolButton::clicked, this, [this] {
            if (OnEllipsis)
                OnEllipsis();
        });
    }
}

bool TValueCell::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type Type = Event->type();
    // While the popup is hidden, the wheel goes to the nearest enclosing scroll area's scroll bar
    // and is swallowed here.
    if (Watched == FList && Type == QEvent::Wheel && !FList->view()->isVisible()) {
        for (QWidget* W = parentWidget(); W != nullptr; W = W->parentWidget())
            if (auto* Area = qobject_cast<QAbstractScrollArea*>(W)) {
                QCoreApplication::sendEvent(Area->verticalScrollBar(), Event);
                break;
            }
        return true;
    }
    // Focus entering any filtered child makes its row current; the event still goes on.
    if (Type == QEvent::FocusIn && OnFocused)
        OnFocused();
    // A value that only the editor sets opens the editor on a double-click, as its row does.
    if (Watched == FLine && Type == QEvent::MouseButtonDblClick && FReadOnly && FEllipsis != nullptr) {
        if (OnEllipsis)
            OnEllipsis();
        return true;
    }
    if (Type != QEvent::KeyPress)
        return QWidget::eventFilter(Watched, Event);
    const auto* Key = static_cast<QKeyEvent*>(Event);
    // The keypad flag is dropped so that keypad Enter with Ctrl compares equal to Ctrl+Return.
    const Qt::KeyboardModifiers Modifiers = Key->modifiers() & ~Qt::KeypadModifier;
    // On the ellipsis button only Enter and Escape are taken; Tab and the rest go on as usual.
    if (Watched == FEllipsis) {
        if (IsEnter(Key->key()) && Modifiers == Qt::NoModifier) {
            FEllipsis->click();
            return true;
        }
        if (Key->key() == Qt::Key_Escape) {
            if (OnRevert)
                OnRevert();
            return true;
        }
        return QWidget::eventFilter(Watched, Event);
    }
    // An editable list passes the keys on to its line itself, past the line's filters.
    const bool Typing = Watched == FLine || (Watched == FList && FLine != nullptr);
    if (!Typing && Watched != FTick)
        return QWidget::eventFilter(Watched, Event);
    // Escape reverts from a line, a list or a tick box, and is swallowed.
    if (Key->key() == Qt::Key_Escape) {
        if (OnRevert)
            OnRevert();
        return true;
    }
    if (Typing && IsEnter(Key->key()) && Modifiers == Qt::ControlModifier && FEllipsis != nullptr) {
        if (OnEllipsis)
            OnEllipsis();
        return true;
    }
    // A read-only line takes no key that produces text, while navigation keys still work.
    if (Watched == FLine && FReadOnly && !Key->text().isEmpty())
        return true;
    // Enter commits here, and goes no further: the grid's item delegate would end the edit its own way.
    if (Typing && IsEnter(Key->key())) {
        // A read-only line swallows Enter without committing.
        if (!FReadOnly && OnCommit)
            OnCommit(FLine->text());
        return true;
    }
    // Up and Down in a plain line move the edit to the row above or below; in a list they stay
    // with the list to step through its items.
    if (Typing && FList == nullptr && Modifiers == Qt::NoModifier &&
        (Key->key() == Qt::Key_Up || Key->key() == Qt::Key_Down)) {
        if (OnMove)
            OnMove(Key->key() == Qt::Key_Up);
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// True while the user is inside the value rather than on the row.
bool TValueCell::Editing() const
{
    return (FLine != nullptr && FLine->hasFocus()) || (FList != nullptr && FList->hasFocus());
}

bool TValueCell::Changed() const
{
    // FShown is what SetText showed last; tick boxes and read-only values never count as changed.
    return FLine != nullptr && !FReadOnly && FLine->text() != FShown;
}

void TValueCell::BeginEdit(const QString& Typed)
{
    if (!Editable())
        return;
    QWidget* Target = FList != nullptr ? static_cast<QWidget*>(FList) : FLine;
    Target->setFocus(Qt::OtherFocusReason);
    // Selecting everything lets the first typed key replace the old value.
    FLine->selectAll();
    if (Typed.isEmpty())
        return;
    FLine->insert(Typed);
    ClearError();
    const QString Start = FLine->text();
    const QString Found = Completed(Start);
    // Example: typing "t" into a list holding "True" shows "True" with "rue" selected (from 1,
    // length 3), so the next key replaces the completion.
    if (FList != nullptr && Found.size() > Start.size()) {
        FLine->setText(Found);
        FLine->setSelection(static_cast<int>(Start.size()), static_cast<int>(Found.size() - Start.size()));
    }
}

// Example: with items "TopLeft" then "Top", "top" gives "Top" through the exact pass although
// "TopLeft" comes first; "topl" gives "TopLeft". Without a list, or with empty text, the text is
// unchanged.
QString TValueCell::Completed(const QString& Text) const
{
    if (FList == nullptr || Text.isEmpty())
        return Text;
    for (int I = 0; I < FList->count(); ++I)
        if (FList->itemText(I).compare(Text, Qt::CaseInsensitive) == 0)
            return FList->itemText(I);
    for (int I = 0; I < FList->count(); ++I)
        if (FList->itemText(I).startsWith(Text, Qt::CaseInsensitive))
            return FList->itemText(I);
    return Text;
}

// Reached through Alt+Up or Alt+Down on the row.
void TValueCell::OpenList()
{
    if (FList == nullptr || FReadOnly)
        return;
    FList->setFocus(Qt::OtherFocusReason);
    FList->showPopup();
}

void TValueCell::Refuse(const QString& Typed, const QString& Message)
{
    if (FLine == nullptr)
        return;
    {
        // Signals are blocked so that textEdited does not clear the error about to be set.
        const QSignalBlocker Quiet(FLine);
        FLine->setText(Typed);
    }
    FLine->setFocus(Qt::OtherFocusReason);
    // The caret goes to the end, after what was typed.
    FLine->end(false);
    FError = Message;
    for (QWidget* Value : {static_cast<QWidget*>(FList), static_cast<QWidget*>(FLine)})
        if (Value != nullptr) {
            QPalette Colours = Value->palette();
            // The tint, tooltip and accessible description mark the error until ClearError.
            Colours.setColor(QPalette::Base, QColor(255, 220, 220));
            Value->setPalette(Colours);
            Value->setToolTip(Message);
            Value->setAccessibleDescription(Message);
        }
}

void TValueCell::ClearError()
{
    if (FError.isEmpty())
        return;
    FError.clear();
    for (QWidget* Value : {static_cast<QWidget*>(FList), static_cast<QWidget*>(FLine)})
        if (Value != nullptr) {
            // A default QPalette drops the error tint.
            Value->setPalette(QPalette());
            Value->setToolTip(QString());
            Value->setAccessibleDescription(QString());
        }
}

QString TValueCell::Text() const
{
    if (FTick != nullptr)
        return FTick->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    return FLine != nullptr ? FLine->text() : FList->currentText();
}

void TValueCell::SetText(const QString& Value)
{
    ClearError();
    // Changed compares against this value.
    FShown = Value;
    if (FTick != nullptr) {
        const QSignalBlocker Quiet(FTick);
        // Any letter case of "True" ticks the box; anything else clears it.
        FTick->setChecked(Value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0);
        return;
    }
    if (FList != nullptr) {
        const QSignalBlocker Quiet(FList);
        // findText gives -1 for a value missing from the list, leaving no current item; an
        // editable list still shows Value as its text.
        const int Index = FList->findText(Value);
        if (FList->isEditable()) {
            FList->setCurrentIndex(Index);
            FList->setEditText(Value);
        } else {
            FList->setCurrentIndex(Index);
        }
        return;
    }
    const QSignalBlocker Quiet(FLine);
    FLine->setText(Value);
    // Position 0 shows the start of a long value.
    FLine->setCursorPosition(0);
}

void TValueCell::SetValues(const QStringList& Values)
{
    if (FList == nullptr)
        return;
    const QSignalBlocker Quiet(FList);
    // The current text survives the refill and becomes FShown again through SetText.
    const QString Current = Text();
    FList->clear();
    FList->addItems(Values);
    SetText(Current);
}

// TPropertyRow

TPropertyRow::TPropertyRow(std::unique_ptr<TPropertyEditor> Editor) : FEditor(std::move(Editor))
{
}

// Dotted names from the top-level row down, e.g. "Font.Style" for Style under Font; FindRow walks
// the same form.
std::string TPropertyRow::Path() const
{
    std::string Result = FromQString(text(0));
    for (const QTreeWidgetItem* P = parent(); P != nullptr; P = P->parent())
        Result = FromQString(P->text(0)) + "." + Result;
    return Result;
}

// TPropertyGrid

TPropertyGrid::TPropertyGrid(IFormDesigner* Designer, QWidget* Parent)
    : QTreeWidget(Parent), FDesigner(Designer)
{
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    setAccessibleName(QStringLiteral("Properties"));
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 130);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(true);
    setAlternatingRowColors(true);
    // A double-click opens the editor of a value that only the editor sets, not a text edit.
    setExpandsOnDoubleClick(false);
    // Children load on the first expansion only; DropChildren clears the flag so the next
    // expansion reloads them.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* Item) {
        auto* Row = static_cast<TPropertyRow*>(Item);
        if (!Row->FChildrenLoaded)
            LoadChildren(Row);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Current, QTreeWidgetItem*) {
        // Changing rows lets RefuseTyping show its message again.
        FRefused = nullptr;
        if (auto* Row = static_cast<TPropertyRow*>(Current))
            Dispatch(nullptr, [Row] { Row->Editor().Activate(); });
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item, int) {
        auto* Row = static_cast<TPropertyRow*>(Item);
        // A double-click opens the dialog of a value that cannot be typed, else toggles rows that
        // have sub-properties.
        if (Row->HasDialog() && !Row->Typed())
            OpenEditor(Row);
        else if (Row->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)
            Row->setExpanded(!Row->isExpanded());
    });
}

TPropertyGrid::~TPropertyGrid()
{
    // The rows' editors may refer to the component; they go first.
    DropRows();
}

void TPropertyGrid::DropRows()
{
    // A value that loses the focus as its row goes hands it to another value, whose row must not
    // become the current one while the rows go.
    const bool Rebuilding = FRebuilding;
    FRebuilding = true;
    // Focus is moved to the grid itself first, so deleting the focused cell does not hand focus to
    // another row's value.
    if (QWidget* Focus = QApplication::focusWidget(); Focus != nullptr && viewport()->isAncestorOf(Focus))
        setFocus(Qt::OtherFocusReason);
    clear();
    FRebuilding = Rebuilding;
}

void TPropertyGrid::SetComponent(TComponent* Component)
{
    // Rows would be deleted under the editor whose dialog is running.
    if (FEditDepth > 0)
        throw EInvalidOperation(
            "The object inspector cannot change its component while a property is edited");
    DropRows();
    FComponent = Component;
    if (Component == nullptr)
        return;
    for (const TPropInfo* Prop : GetPropList(Component->ClassInfo()))
        Dispatch(nullptr, [&] { AddRow(CreatePropertyEditor(FDesigner, {Component}, Prop), nullptr); });
}

void TPropertyGrid::AddRow(std::unique_ptr<TPropertyEditor> Editor, QTreeWidgetItem* Parent)
{
    if (!Editor)
        return;
    Editor->Initialize();
    auto* Row = new TPropertyRow(std::move(Editor));
    // The row joins the tree before SetUpRow, because Path reads its parents and setItemWidget
    // needs it in the tree.
    if (Parent != nullptr)
        Parent->addChild(Row);
    else
        addTopLevelItem(Row);
    try {
        SetUpRow(Row);
    } catch (...) {
        // Deleting the row also removes it from the tree; the rethrow reaches the caller's
        // Dispatch.
        delete Row;
        throw;
    }
}

void TPropertyGrid::SetUpRow(TPropertyRow* Row)
{
    // Everything the editor may raise comes first, so a row is either set up in full or not at all.
    TPropertyEditor& Editor = Row->Editor();
    const TPropertyAttributes Attributes = Editor.GetAttributes();
    const std::string Name = Editor.GetName();
    QStringList Values;
    if (Attributes.Contains(paValueList)) {
        Editor.GetValues([&Values](const std::string& V) { Values << ToQString(V); });
        if (Attributes.Contains(paSortList))
            Values.sort(Qt::CaseInsensitive);
    }
    Row->FAttributes = Attributes;
    // An object's value is set by its editor, unless a list names the objects it may be.
    Row->FTyped = !Attributes.Contains(paReadOnly) &&
                  !(Editor.GetPropType()->Kind == tkClass && Attributes.Contains(paDialog) &&
                    !Attributes.Contains(paValueList));
    Row->setText(0, ToQString(Name));
    Row->setChildIndicatorPolicy(Attributes.Contains(paSubProperties)
                                     ? QTreeWidgetItem::ShowIndicator
                                     : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // A set element's row gets a tick box.
    auto* Cell = new TValueCell(Attributes, dynamic_cast<TSetElementProperty*>(&Editor) != nullptr,
                                Row->FTyped, ToQString(Row->Path()), this);
    Cell->SetValues(Values);
    Cell->OnCommit = [this, Row](const QString& Text) { Commit(Row, Text); };
    Cell->OnEllipsis = [this, Row] { OpenEditor(Row); };
    Cell->OnRevert = [this, Row] { Revert(Row); };
    Cell->OnMove = [this, Row](bool Back) { MoveEdit(Row, Back); };
    Cell->OnFocused = [this, Row] {
        // No row becomes current from focus while rows are being deleted.
        if (!FRebuilding && currentItem() != Row)
            setCurrentItem(Row);
    };
    Row->FCell = Cell;
    setItemWidget(Row, 1, Cell);
    // Shows the editor's current value in the new cell.
    RefreshRow(Row);
}

void TPropertyGrid::ReplaceEditor(TPropertyRow* Row, const TPropertyEditorClass& EditorClass)
{
    if (FEditDepth > 0)
        throw EInvalidOperation("The object inspector cannot change an editor while a property is edited");
    const TPropertyEditor& Old = Row->Editor();
    std::vector<TPersistent*> Components;
    for (int I = 0; I < Old.PropCount(); ++I)
        Components.push_back(Old.GetComponent(I));
    // The new editor is made and initialized before anything on the row changes, so a failure
    // there leaves the row as it was.
    std::unique_ptr<TPropertyEditor> Editor = EditorClass.Create(FDesigner, Components, Old.GetPropInfo());
    Editor->Initialize();
    DropChildren(Row);
    Row->FEditor = std::move(Editor);
    SetUpRow(Row);
}

// The object held by the class property of the first component, or nullptr for another kind of
// property or no components.
TObject* TPropertyGrid::ValueObject(const TPropertyRow* Row) const
{
    const TPropertyEditor& Editor = Row->Editor();
    if (Editor.GetPropType()->Kind != tkClass || Editor.PropCount() == 0)
        return nullptr;
    return GetOrdProp(Editor.GetComponent(0), Editor.GetPropInfo()).Object;
}

void TPropertyGrid::LoadChildren(TPropertyRow* Row)
{
    // The flag is set before loading, so a failed GetProperties is not retried on each expansion.
    Row->FChildrenLoaded = true;
    Dispatch(nullptr, [&] {
        // Records which object the children describe, for RefreshRow to compare.
        Row->FChildrenOf = ValueObject(Row);
        Row->Editor().GetProperties(
            [this, Row](std::unique_ptr<TPropertyEditor> Editor) { AddRow(std::move(Editor), Row); });
    });
}

void TPropertyGrid::DropChildren(TPropertyRow* Row)
{
    // Collapsing first keeps the view from showing rows that are about to go.
    Row->setExpanded(false);
    const bool Rebuilding = FRebuilding;
    FRebuilding = true;
    qDeleteAll(Row->takeChildren());
    FRebuilding = Rebuilding;
    // Cleared so that the next expansion reloads the children.
    Row->FChildrenLoaded = false;
    Row->FChildrenOf = nullptr;
}

bool TPropertyGrid::Commit(TPropertyRow* Row, const QString& Text)
{
    TValueCell* Cell = Row->FCell;
    // Read before the value is set, because a success moves focus away from the value.
    const bool Typed = Cell->Editing();
    // A partly typed list value commits its completion: "topl" commits "TopLeft".
    const QString Value = Cell->Completed(Text);
    std::string Error;
    bool Done = true;
    // A read-only row sets nothing; Done stays true and the values are only refreshed.
    if (!Row->FAttributes.Contains(paReadOnly))
        Done = Dispatch(nullptr, [&] {
            try {
                Row->Editor().SetValue(FromQString(Value));
            } catch (const std::exception& E) {
                // The message is kept for Refuse, and the rethrow lets Dispatch report the
                // failure.
                Error = E.what();
                throw;
            }
        });
    // Every row is refreshed, since setting one property may change others.
    RefreshValues();
    if (!Done && Typed) {
        // What was typed stays, in edit, with the error on it, to be corrected or reverted with Esc.
        Cell->Refuse(Text, ToQString(Error));
        return false;
    }
    // Enter ends the edit: the keys move between the rows again.
    if (Typed)
        setFocus(Qt::OtherFocusReason);
    return Done;
}

// Commits typing still pending in the selected row; true when nothing was pending, false when the
// value was refused.
bool TPropertyGrid::EndEdit()
{
    TPropertyRow* Row = SelectedRow();
    if (Row == nullptr || !Row->FCell->Editing() || !Row->FCell->Changed())
        return true;
    return Commit(Row, Row->FCell->Line()->text());
}

void TPropertyGrid::BeginEdit(TPropertyRow* Row, const QString& Typed)
{
    scrollToItem(Row);
    Row->FCell->BeginEdit(Typed);
}

void TPropertyGrid::MoveEdit(TPropertyRow* Row, bool Back)
{
    // A refused value keeps the edit on this row.
    if (Row->FCell->Changed() && !Commit(Row, Row->FCell->Line()->text()))
        return;
    auto* Next = static_cast<TPropertyRow*>(Back ? itemAbove(Row) : itemBelow(Row));
    if (Next == nullptr)
        Next = Row;
    setCurrentItem(Next);
    if (Next->FCell->Editable())
        BeginEdit(Next, QString());
    else
        setFocus(Qt::OtherFocusReason);
}

void TPropertyGrid::Revert(TPropertyRow* Row)
{
    // The editor's value replaces the typed text, and SetText clears any error.
    RefreshRow(Row);
    setFocus(Qt::OtherFocusReason);
}

void TPropertyGrid::keyPressEvent(QKeyEvent* Event)
{
    TPropertyRow* Row = SelectedRow();
    if (Row == nullptr) {
        QTreeWidget::keyPressEvent(Event);
        return;
    }
    const int Key = Event->key();
    const Qt::KeyboardModifiers Modifiers = Event->modifiers() & ~Qt::KeypadModifier;
    // Shift counts as plain, so capital letters start an edit too.
    const bool Plain = Modifiers == Qt::NoModifier || Modifiers == Qt::ShiftModifier;
    const bool Enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (Enter && Modifiers == Qt::ControlModifier) {
        if (Row->HasDialog())
            OpenEditor(Row);
        return;
    }
    // Alt+Up and Alt+Down open a value list.
    if (Modifiers == Qt::AltModifier && (Key == Qt::Key_Down || Key == Qt::Key_Up)) {
        Row->FCell->OpenList();
        return;
    }
    if (QCheckBox* Tick = Row->FCell->Tick();
        Tick != nullptr && Plain && (Enter || Key == Qt::Key_Space || Key == Qt::Key_F2)) {
        if (Tick->isEnabled())
            Tick->click();
        return;
    }
    // A value that only its editor sets: the keys that would edit it open the editor instead.
    const bool EditorOnly = Row->HasDialog() && !Row->Typed();
    // Enter, F2 and Space open the dialog of a value that cannot be typed.
    if (EditorOnly && Plain && (Enter || Key == Qt::Key_F2 || Key == Qt::Key_Space)) {
        OpenEditor(Row);
        return;
    }
    if (Plain && (Enter || Key == Qt::Key_F2)) {
        BeginEdit(Row, QString());
        return;
    }
    const QString Text = Event->text();
    // A printable key starts an edit with that key as the first character.
    if (Plain && !Text.isEmpty() && Text.front().isPrint()) {
        // Typing edits the row's value; a read-only value takes none of it.
        if (EditorOnly)
            RefuseTyping(Row);
        else
            BeginEdit(Row, Text);
        return;
    }
    QTreeWidget::keyPressEvent(Event);
}

void TPropertyGrid::RefuseTyping(TPropertyRow* Row)
{
    // The message shows once per row until another row becomes current.
    if (FRefused == Row)
        return;
    FRefused = Row;
    const std::string Path = Row->Path();
    const std::string Type = Row->Editor().GetPropType()->Name;
    Dispatch(nullptr, [&] {
        // The message is raised inside Dispatch, the same path editor errors take.
        throw EPropertyError("The value of " + Path + " (" + Type +
                             ") cannot be typed: press Enter or Ctrl+Enter to open its editor");
    });
}

void TPropertyGrid::OpenEditor(TPropertyRow* Row)
{
    if (!Row->HasDialog())
        return;
    // A pending typed change is committed first; if it is refused the dialog does not open.
    if (Row->FCell->Editing() && Row->FCell->Changed() && !Commit(Row, Row->FCell->Line()->text()))
        return;
    RunEdit(Row);
}

void TPropertyGrid::RunEdit(TPropertyRow* Row)
{
    // The count blocks SetComponent and ReplaceEditor while the dialog runs, and also counts
    // nested dialogs.
    ++FEditDepth;
    Dispatch(nullptr, [Row] { Row->Editor().Edit(); });
    --FEditDepth;
    // The dialog may have changed any value.
    RefreshValues();
}

void TPropertyGrid::RefreshValues()
{
    // RefreshRow itself descends into loaded children.
    for (int I = 0; I < topLevelItemCount(); ++I)
        RefreshRow(static_cast<TPropertyRow*>(topLevelItem(I)));
}

void TPropertyGrid::RefreshRow(TPropertyRow* Row)
{
    std::string Text;
    const bool Read = Dispatch(nullptr, [&] { Text = Row->Editor().GetValue(); });
    // A failed read shows "(unreadable)" rather than stale text.
    const QString Shown = Read ? ToQString(Text) : QStringLiteral("(unreadable)");
    Row->FCell->SetText(Shown);
    // Screen readers read the row's value from the item, which the cell covers.
    Row->setData(1, Qt::AccessibleTextRole, Shown);
    if (!Row->FChildrenLoaded)
        return;
    TObject* Object = nullptr;
    Dispatch(nullptr, [&] { Object = ValueObject(Row); });
    if (Object != Row->FChildrenOf) {
        // The value is another object now: the children described the old one.
        const bool Expanded = Row->isExpanded();
        DropChildren(Row);
        // Expanding again emits itemExpanded, which loads children for the new object.
        if (Expanded)
            Row->setExpanded(true);
        return;
    }
    for (int I = 0; I < Row->childCount(); ++I)
        RefreshRow(static_cast<TPropertyRow*>(Row->child(I)));
}

TPropertyRow* TPropertyGrid::FindRow(const std::string& Path) const
{
    QTreeWidgetItem* Found = nullptr;
    std::size_t Start = 0;
    // Walks the dotted path one name at a time, matching names in any letter case and taking the
    // first match at each level; only loaded children can be found.
    while (Start <= Path.size()) {
        const std::size_t Dot = Path.find('.', Start);
        const std::string Name =
            Path.substr(Start, Dot == std::string::npos ? std::string::npos : Dot - Start);
        const int Count = Found != nullptr ? Found->childCount() : topLevelItemCount();
        QTreeWidgetItem* Next = nullptr;
        for (int I = 0; I < Count && Next == nullptr; ++I) {
            QTreeWidgetItem* Item = Found != nullptr ? Found->child(I) : topLevelItem(I);
            if (SameText(FromQString(Item->text(0)), Name))
                Next = Item;
        }
        if (Next == nullptr)
            return nullptr;
        Found = Next;
        if (Dot == std::string::npos)
            break;
        Start = Dot + 1;
    }
    return static_cast<TPropertyRow*>(Found);
}

TPropertyRow* TPropertyGrid::SelectedRow() const
{
    // nullptr when no row is current.
    return static_cast<TPropertyRow*>(currentItem());
}
