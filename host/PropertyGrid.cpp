#include "PropertyGrid.hpp"

#include "Hosting.hpp"

#include <QAbstractItemView>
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

// TValueCell

TValueCell::TValueCell(TPropertyAttributes Attributes, bool TickBox, QWidget* Parent)
    : QWidget(Parent), FReadOnly(Attributes.Contains(paReadOnly))
{
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    if (TickBox) {
        FTick = new QCheckBox(this);
        FTick->setEnabled(!FReadOnly);
        // The keys stay with the grid, which toggles the box on Space, Enter and F2.
        FTick->setFocusPolicy(Qt::NoFocus);
        FTick->installEventFilter(this);
        Layout->addWidget(FTick, 1);
        QObject::connect(FTick, &QCheckBox::clicked, this, [this](bool Checked) {
            if (OnCommit)
                OnCommit(Checked ? QStringLiteral("True") : QStringLiteral("False"));
        });
    } else if (Attributes.Contains(paValueList)) {
        FList = new QComboBox(this);
        FList->setEditable(!FReadOnly);
        FList->setInsertPolicy(QComboBox::NoInsert);
        // The wheel scrolls the grid; it neither focuses the list nor changes its value.
        FList->setFocusPolicy(Qt::StrongFocus);
        FList->installEventFilter(this);
        FLine = FList->lineEdit();
        Layout->addWidget(FList, 1);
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
    if (FLine != nullptr)
        FLine->installEventFilter(this);
    if (Attributes.Contains(paDialog)) {
        FEllipsis = new QToolButton(this);
        FEllipsis->setText(QStringLiteral("..."));
        FEllipsis->setFocusPolicy(Qt::NoFocus);
        Layout->addWidget(FEllipsis);
        QObject::connect(FEllipsis, &QToolButton::clicked, this, [this] {
            if (OnEllipsis)
                OnEllipsis();
        });
    }
}

bool TValueCell::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FList && Event->type() == QEvent::Wheel && !FList->view()->isVisible()) {
        for (QWidget* W = parentWidget(); W != nullptr; W = W->parentWidget())
            if (auto* Area = qobject_cast<QAbstractScrollArea*>(W)) {
                QCoreApplication::sendEvent(Area->verticalScrollBar(), Event);
                break;
            }
        return true;
    }
    // An editable list passes the keys on to its line itself, past the line's filters.
    const bool Typing = Watched == FLine || (Watched == FList && FLine != nullptr);
    if (Event->type() != QEvent::KeyPress || (!Typing && Watched != FTick))
        return QWidget::eventFilter(Watched, Event);
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const bool Shift = Key->modifiers() & Qt::ShiftModifier;
    if (Key->key() == Qt::Key_Backtab || Key->key() == Qt::Key_Tab) {
        if (OnTab)
            OnTab(Key->key() == Qt::Key_Backtab || Shift);
        return true;
    }
    if (Key->key() == Qt::Key_Escape) {
        if (OnRevert)
            OnRevert();
        return true;
    }
    if (Watched == FLine && FReadOnly && !Key->text().isEmpty())
        return true;
    // Enter commits here, and goes no further: the grid's item delegate would end the edit its own way.
    if (Typing && (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)) {
        if (!FReadOnly && OnCommit)
            OnCommit(FLine->text());
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TValueCell::Editing() const
{
    return (FLine != nullptr && FLine->hasFocus()) || (FList != nullptr && FList->hasFocus());
}

void TValueCell::BeginEdit(const QString& Typed)
{
    if (!Editable())
        return;
    QWidget* Target = FList != nullptr ? static_cast<QWidget*>(FList) : FLine;
    Target->setFocus(Qt::OtherFocusReason);
    FLine->selectAll();
    if (!Typed.isEmpty())
        FLine->insert(Typed);
}

QString TValueCell::Text() const
{
    if (FTick != nullptr)
        return FTick->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    return FLine != nullptr ? FLine->text() : FList->currentText();
}

void TValueCell::SetText(const QString& Value)
{
    if (FTick != nullptr) {
        const QSignalBlocker Quiet(FTick);
        FTick->setChecked(Value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0);
        return;
    }
    if (FList != nullptr) {
        const QSignalBlocker Quiet(FList);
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
    FLine->setCursorPosition(0);
}

void TValueCell::SetValues(const QStringList& Values)
{
    if (FList == nullptr)
        return;
    const QSignalBlocker Quiet(FList);
    const QString Current = Text();
    FList->clear();
    FList->addItems(Values);
    SetText(Current);
}

// TPropertyRow

TPropertyRow::TPropertyRow(std::unique_ptr<TPropertyEditor> Editor) : FEditor(std::move(Editor))
{
}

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
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 130);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(true);
    setAlternatingRowColors(true);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* Item) {
        auto* Row = static_cast<TPropertyRow*>(Item);
        if (!Row->FChildrenLoaded)
            LoadChildren(Row);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem* Current, QTreeWidgetItem*) {
        if (auto* Row = static_cast<TPropertyRow*>(Current))
            Dispatch(nullptr, [Row] { Row->Editor().Activate(); });
    });
}

TPropertyGrid::~TPropertyGrid()
{
    // The rows' editors may refer to the component; they go first.
    clear();
}

void TPropertyGrid::SetComponent(TComponent* Component)
{
    if (FEditDepth > 0)
        throw EInvalidOperation(
            "The object inspector cannot change its component while a property is edited");
    clear();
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
    if (Parent != nullptr)
        Parent->addChild(Row);
    else
        addTopLevelItem(Row);
    try {
        SetUpRow(Row);
    } catch (...) {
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
    Row->setText(0, ToQString(Name));
    Row->setChildIndicatorPolicy(Attributes.Contains(paSubProperties)
                                     ? QTreeWidgetItem::ShowIndicator
                                     : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    auto* Cell = new TValueCell(Attributes, dynamic_cast<TSetElementProperty*>(&Editor) != nullptr, this);
    Cell->SetValues(Values);
    Cell->OnCommit = [this, Row](const QString& Text) { Commit(Row, Text); };
    Cell->OnEllipsis = [this, Row] { RunEdit(Row); };
    Cell->OnRevert = [this, Row] { Revert(Row); };
    Cell->OnTab = [this, Row](bool Back) { MoveEdit(Row, Back); };
    Row->FCell = Cell;
    setItemWidget(Row, 1, Cell);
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
    std::unique_ptr<TPropertyEditor> Editor = EditorClass.Create(FDesigner, Components, Old.GetPropInfo());
    Editor->Initialize();
    DropChildren(Row);
    Row->FEditor = std::move(Editor);
    SetUpRow(Row);
}

TObject* TPropertyGrid::ValueObject(const TPropertyRow* Row) const
{
    const TPropertyEditor& Editor = Row->Editor();
    if (Editor.GetPropType()->Kind != tkClass || Editor.PropCount() == 0)
        return nullptr;
    return GetOrdProp(Editor.GetComponent(0), Editor.GetPropInfo()).Object;
}

void TPropertyGrid::LoadChildren(TPropertyRow* Row)
{
    Row->FChildrenLoaded = true;
    Dispatch(nullptr, [&] {
        Row->FChildrenOf = ValueObject(Row);
        Row->Editor().GetProperties(
            [this, Row](std::unique_ptr<TPropertyEditor> Editor) { AddRow(std::move(Editor), Row); });
    });
}

void TPropertyGrid::DropChildren(TPropertyRow* Row)
{
    Row->setExpanded(false);
    qDeleteAll(Row->takeChildren());
    Row->FChildrenLoaded = false;
    Row->FChildrenOf = nullptr;
}

void TPropertyGrid::Commit(TPropertyRow* Row, const QString& Text)
{
    const bool Typed = Row->FCell->Editing();
    if (!Row->FAttributes.Contains(paReadOnly))
        Dispatch(nullptr, [&] { Row->Editor().SetValue(FromQString(Text)); });
    RefreshValues();
    // Enter ends the edit: the keys move between the rows again.
    if (Typed)
        setFocus(Qt::OtherFocusReason);
}

void TPropertyGrid::BeginEdit(TPropertyRow* Row, const QString& Typed)
{
    scrollToItem(Row);
    Row->FCell->BeginEdit(Typed);
}

void TPropertyGrid::MoveEdit(TPropertyRow* Row, bool Back)
{
    QLineEdit* Line = Row->FCell->Line();
    if (Row->FCell->Editing() && Line->isModified())
        Commit(Row, Line->text());
    auto* Next = static_cast<TPropertyRow*>(Back ? itemAbove(Row) : itemBelow(Row));
    if (Next == nullptr)
        Next = Row;
    setCurrentItem(Next);
    if (Next->FCell->Editable())
        BeginEdit(Next, QString());
    else
        setFocus(Qt::TabFocusReason);
}

void TPropertyGrid::Revert(TPropertyRow* Row)
{
    RefreshRow(Row);
    setFocus(Qt::OtherFocusReason);
}

bool TPropertyGrid::event(QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if ((Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab) && SelectedRow() != nullptr &&
            !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            MoveEdit(SelectedRow(), Key->key() == Qt::Key_Backtab || (Key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QTreeWidget::event(Event);
}

void TPropertyGrid::keyPressEvent(QKeyEvent* Event)
{
    TPropertyRow* Row = SelectedRow();
    if (Row == nullptr) {
        QTreeWidget::keyPressEvent(Event);
        return;
    }
    const int Key = Event->key();
    const bool Plain = !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool Enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (QCheckBox* Tick = Row->FCell->Tick();
        Tick != nullptr && Plain && (Enter || Key == Qt::Key_Space || Key == Qt::Key_F2)) {
        if (Tick->isEnabled())
            Tick->click();
        return;
    }
    if (Plain && (Enter || Key == Qt::Key_F2)) {
        BeginEdit(Row, QString());
        return;
    }
    const QString Text = Event->text();
    if (Plain && !Text.isEmpty() && Text.front().isPrint()) {
        // Typing edits the row's value; a read-only value takes none of it.
        BeginEdit(Row, Text);
        return;
    }
    QTreeWidget::keyPressEvent(Event);
}

void TPropertyGrid::RunEdit(TPropertyRow* Row)
{
    ++FEditDepth;
    Dispatch(nullptr, [Row] { Row->Editor().Edit(); });
    --FEditDepth;
    RefreshValues();
}

void TPropertyGrid::RefreshValues()
{
    for (int I = 0; I < topLevelItemCount(); ++I)
        RefreshRow(static_cast<TPropertyRow*>(topLevelItem(I)));
}

void TPropertyGrid::RefreshRow(TPropertyRow* Row)
{
    std::string Text;
    const bool Read = Dispatch(nullptr, [&] { Text = Row->Editor().GetValue(); });
    Row->FCell->SetText(Read ? ToQString(Text) : QStringLiteral("(unreadable)"));
    if (!Row->FChildrenLoaded)
        return;
    TObject* Object = nullptr;
    Dispatch(nullptr, [&] { Object = ValueObject(Row); });
    if (Object != Row->FChildrenOf) {
        // The value is another object now: the children described the old one.
        const bool Expanded = Row->isExpanded();
        DropChildren(Row);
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
    return static_cast<TPropertyRow*>(currentItem());
}
