#include "StdCtrls.hpp"

#include "Accelerators.hpp"
#include "ControlImpl.hpp"
#include "Forms.hpp"
#include "Imaging.hpp"
#include "ListBoxModel.hpp"
#include "QtConversions.hpp"
#include "Scaling.hpp"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Draws list entries ItemHeight pixels high, each indented as its IndentRole says.
class TItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
        Size.setWidth(Size.width() + Index.data(IndentRole).toInt());
        Size.setHeight(ItemHeight);
        return Size;
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem Shifted = Option;
        Shifted.rect.adjust(Index.data(IndentRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(Painter, Shifted, Index);
        // The entry that has the keyboard focus is framed, selected or not, so that a focused list
        // always shows where the focus is (the style frames it only after keyboard navigation).
        if (Option.state & QStyle::State_HasFocus) {
            Painter->save();
            QPen Pen(Option.palette.color(Option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                : QPalette::Text));
            Pen.setStyle(Qt::DotLine);
            Painter->setPen(Pen);
            Painter->setBrush(Qt::NoBrush);
            Painter->drawRect(Shifted.rect.adjusted(0, 0, -1, -1));
            Painter->restore();
        }
    }

    int ItemHeight = 16;
};

// Draws a list box's rows, all of one size: as high as ItemHeight and as wide as the widest row
// (its text, indent and image), which is found without shaping every entry's text (TTextWidths).
// Qt's view then measures one row to lay out all of them, instead of shaping each entry's text.
class TListBoxDelegate final : public TItemDelegate
{
public:
    using TItemDelegate::TItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const auto* Model = static_cast<const TListBoxModel*>(Index.model());
        if (Model->Generation() != FGeneration || Option.font != FFont || !FWidest.isValid()) {
            FGeneration = Model->Generation();
            FFont = Option.font;
            FWidest = WidestRow(*Model, Option);
        }
        return QSize(FWidest.width(), ItemHeight);
    }

private:
    // The size the style gives the widest row, measured as it measures one.
    QSize WidestRow(const TListBoxModel& Model, const QStyleOptionViewItem& Option) const
    {
        if (Model.Count() == 0)
            return QSize(0, ItemHeight);
        const int IconWidth = Option.decorationSize.width();
        int Widest = 0;
        int WidestWidth = -1;
        for (int Row = 0; Row < Model.Count(); ++Row) {
            const int Width = FWidths.Width(Model.Entry(Row), Option.font) + Model.Indent(Row) +
                              (Model.HasImage(Row) ? IconWidth : 0);
            if (Width > WidestWidth) {
                Widest = Row;
                WidestWidth = Width;
            }
        }
        return TItemDelegate::sizeHint(Option, Model.index(Widest));
    }

    mutable std::uint64_t FGeneration = 0;
    mutable QFont FFont;
    mutable QSize FWidest;
    mutable TTextWidths FWidths;
};

void SetDelegateHeight(QAbstractItemView* View, int Height)
{
    if (auto* Delegate = dynamic_cast<TItemDelegate*>(View->itemDelegate())) {
        Delegate->ItemHeight = Height;
        View->doItemsLayout();
    }
}

} // namespace

// TLabel

const TTypeInfo* TLabel::TypeInfo()
{
    static const TTypeInfo Info =
        ComponentTypeInfo<TLabel>("TLabel", TGraphicControl::TypeInfo(),
                                  {StrProp("Caption", &TLabel::Caption, &TLabel::SetCaption),
                                   BoolProp("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize),
                                   BoolProp("Transparent", &TLabel::Transparent, &TLabel::SetTransparent)});
    return &Info;
}

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    auto* Label = new QLabel;
    Label->setTextFormat(Qt::PlainText);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Impl().Attach(Label);
    SetBounds(0, 0, 65, 17);
    AdjustSize();
}

void TLabel::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    AdjustSize();
}

void TLabel::SetTransparent(bool Value)
{
    FTransparent = Value;
    ApplyBackground();
}

void TLabel::CaptionChanged()
{
    if (auto* Label = Widget<QLabel>())
        Label->setText(ToShownCaption(Caption()));
    AdjustSize();
}

void TLabel::FontChanged()
{
    AdjustSize();
}

void TLabel::ChangeScale(int M, int D)
{
    // A label that sizes to its text is measured in its scaled font, not scaled: text does not
    // scale exactly with the resolution.
    TGraphicControl::ChangeScale(M, D);
    AdjustSize();
}

void TLabel::ColorChanged()
{
    FParentColor = false;
    ApplyBackground();
}

void TLabel::ApplyBackground()
{
    Impl().FillBackground = !FTransparent && !FParentColor;
    Impl().ApplyColor();
}

void TLabel::SetWidth(int Value)
{
    FWidthRead = FWidthRead || Loading();
    TGraphicControl::SetWidth(Value);
}

void TLabel::SetHeight(int Value)
{
    FHeightRead = FHeightRead || Loading();
    TGraphicControl::SetHeight(Value);
}

TPropStorage TLabel::SizeStorage() const
{
    return FAutoSize ? psAlways : psChanged;
}

void TLabel::Loaded()
{
    TGraphicControl::Loaded();
    const bool KeepWidth = FWidthRead;
    const bool KeepHeight = FHeightRead;
    FWidthRead = false;
    FHeightRead = false;
    if (!FAutoSize || (KeepWidth && KeepHeight))
        return;
    const int ReadWidth = Width();
    const int ReadHeight = Height();
    AdjustSize();
    SetBounds(Left(), Top(), KeepWidth ? ReadWidth : Width(), KeepHeight ? ReadHeight : Height());
}

void TLabel::AdjustSize()
{
    if (!FAutoSize || Loading())
        return;
    const QFontMetrics Metrics(ToQFont(*Font()));
    SetBounds(Left(), Top(), Metrics.horizontalAdvance(ToShownCaption(Caption())), Metrics.height());
}

// TComboBox

const TTypeInfo* ComboBoxStyleTypeInfo()
{
    static const TTypeInfo* Info =
        MakeEnumTypeInfo("TComboBoxStyle", {"csDropDown", "csSimple", "csDropDownList"});
    return Info;
}

// The combo box's widget: raises OnDropDown before its list opens.
class TComboBoxWidget : public QComboBox
{
public:
    explicit TComboBoxWidget(TComboBox* ABox) : FBox(ABox) {}

    void showPopup() override
    {
        if (!FQuiet)
            Dispatch(FBox, [this] { FBox->DropDown(); });
        if (!FBox->Destroying())
            QComboBox::showPopup();
    }

    // Opens the list without raising OnDropDown.
    void ShowPopupQuietly()
    {
        FQuiet = true;
        showPopup();
        FQuiet = false;
    }

private:
    TComboBox* FBox;
    bool FQuiet = false;
};

// The entries of a combo box, read and written on the widget itself.
class TComboBoxStrings : public TStrings
{
public:
    explicit TComboBoxStrings(TComboBox* ABox) : FBox(ABox) {}

    int Count() const override { return Box().count(); }

    std::string Strings(int Index) const override
    {
        CheckIndex(Index, Count());
        return EntryText(Box().itemText(Index), Box().itemData(Index, EntryBytesRole));
    }

    void Insert(int Index, const std::string& S) override
    {
        CheckIndex(Index, Count() + 1);
        QComboBox& W = Box();
        const QSignalBlocker Quiet(&W);
        // Qt chooses the first entry added to an empty box; the platform chooses none.
        const int Current = W.currentIndex();
        const QString Text = W.currentText();
        W.insertItem(Index, ToQString(S));
        W.setItemData(Index, EntryBytes(S), EntryBytesRole);
        W.setCurrentIndex(Current < 0 ? -1 : Current >= Index ? Current + 1 : Current);
        if (W.isEditable())
            W.setEditText(Text);
    }

    void Delete(int Index) override
    {
        CheckIndex(Index, Count());
        QComboBox& W = Box();
        const QSignalBlocker Quiet(&W);
        const int Current = W.currentIndex();
        W.removeItem(Index);
        if (Current == Index)
            W.setCurrentIndex(-1);
    }

    void Clear() override
    {
        QComboBox& W = Box();
        const QSignalBlocker Quiet(&W);
        W.clear();
    }

private:
    QComboBox& Box() const
    {
        auto* W = FBox->Widget<QComboBox>();
        if (W == nullptr)
            throw EInvalidOperation("The combo box '" + FBox->Name() + "' has no window any more");
        return *W;
    }
    TComboBox* FBox;
};

const TTypeInfo* TComboBox::TypeInfo()
{
    static const TTypeInfo Info = ComponentTypeInfo<TComboBox>(
        "TComboBox", TWinControl::TypeInfo(),
        {OrdProp("Style", ComboBoxStyleTypeInfo(), &TComboBox::Style, &TComboBox::SetStyle),
         IntProp("ItemHeight", &TComboBox::ItemHeight, &TComboBox::SetItemHeight),
         ClassProp("Items", &TComboBox::Items, &TComboBox::SetItems),
         StrProp("Text", &TComboBox::Text, &TComboBox::SetText),
         EventProp("OnChange", NotifyEventTypeInfo(), &TComboBox::OnChange),
         EventProp("OnDropDown", NotifyEventTypeInfo(), &TComboBox::OnDropDown)});
    return &Info;
}

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TComboBoxStrings>(this))
{
    auto* Box = new TComboBoxWidget(this);
    Box->setFocusPolicy(Qt::StrongFocus);
    Box->setInsertPolicy(QComboBox::NoInsert);
    Box->setItemDelegate(new TItemDelegate(Box));
    // activated: a choice by the user, by mouse, keyboard or wheel, never a programmatic change.
    QObject::connect(Box, &QComboBox::activated, Impl().Bridge.get(), [this](int) {
        Dispatch(this, [this] {
            Click();
            Change();
        });
    });
    Impl().ColorRole = QPalette::Base;
    SetDefaultColor(clWindow);
    Impl().Attach(Box);
    SetStyle(csDropDown);
    SetItemHeight(FItemHeight);
    SetTabStop(true);
    SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox() = default;

void TComboBox::SetStyle(TComboBoxStyle Value)
{
    FStyle = Value;
    auto* Box = Widget<QComboBox>();
    if (Box == nullptr)
        return;
    const bool Editable = Value != csDropDownList;
    if (Box->isEditable() == Editable)
        return;
    const QSignalBlocker Quiet(Box);
    Box->setEditable(Editable);
    if (Editable)
        QObject::connect(Box->lineEdit(), &QLineEdit::textEdited, Impl().Bridge.get(),
                         [this](const QString&) { Dispatch(this, [this] { Change(); }); });
}

void TComboBox::SetItems(const TStrings* Value)
{
    FItems->Assign(Value);
}

int TComboBox::ItemIndex() const
{
    auto* Box = Widget<QComboBox>();
    return Box != nullptr ? Box->currentIndex() : -1;
}

void TComboBox::SetItemIndex(int Value)
{
    if (Value < -1 || Value >= FItems->Count())
        throw EListError("Combo box '" + Name() + "': item index out of bounds (" + IntToStr(Value) + ")");
    if (auto* Box = Widget<QComboBox>()) {
        const QSignalBlocker Quiet(Box);
        Box->setCurrentIndex(Value);
    }
}

std::string TComboBox::Text() const
{
    auto* Box = Widget<QComboBox>();
    if (Box == nullptr)
        return {};
    if (!Box->isEditable() && Box->currentIndex() >= 0)
        return FItems->Strings(Box->currentIndex());
    return FromQString(Box->currentText());
}

void TComboBox::SetText(const std::string& Value)
{
    auto* Box = Widget<QComboBox>();
    if (Box == nullptr)
        return;
    const QSignalBlocker Quiet(Box);
    if (Box->isEditable())
        Box->setEditText(ToQString(Value));
    else
        Box->setCurrentIndex(Box->findText(ToQString(Value), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TComboBox::SetItemHeight(int Value)
{
    FItemHeight = std::max(1, Value);
    if (auto* Box = Widget<QComboBox>())
        SetDelegateHeight(Box->view(), FItemHeight);
}

bool TComboBox::DroppedDown() const
{
    auto* Box = Widget<QComboBox>();
    return Box != nullptr && Box->view()->isVisible();
}

void TComboBox::SetDroppedDown(bool Value)
{
    auto* Box = Widget<TComboBoxWidget>();
    if (Box == nullptr || Value == DroppedDown())
        return;
    if (Value)
        Box->ShowPopupQuietly();
    else
        Box->hidePopup();
}

void TComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TComboBox::DropDown()
{
    if (OnDropDown)
        OnDropDown(this);
}

void TComboBox::ChangeScale(int M, int D)
{
    TWinControl::ChangeScale(M, D);
    SetItemHeight(MulDiv(FItemHeight, M, D));
}

// TCustomListBox

// The list box's widget: turns the user's mouse and keyboard actions into the list box's events.
class TListBoxWidget : public QListView
{
public:
    explicit TListBoxWidget(TCustomListBox* ABox) : FBox(ABox) {}

    // Runs now the timers of no interval that the view has started: its delayed layout and its
    // fetching of more rows, started when it is made, filled or shown, would otherwise wait for
    // the event loop. A form of thousands of list boxes kept thousands of them pending, and Qt
    // looks a timer up in the list of all pending ones whenever one stops, so opening and writing
    // such a form took time in the square of its list boxes.
    void RunDueTimers()
    {
        const QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance(thread());
        if (Dispatcher == nullptr)
            return;
        for (const QAbstractEventDispatcher::TimerInfo& Timer : Dispatcher->registeredTimers(this))
            if (Timer.interval == 0) {
                QTimerEvent Event(Timer.timerId);
                QCoreApplication::sendEvent(this, &Event);
            }
    }

protected:
    void showEvent(QShowEvent* Event) override
    {
        QListView::showEvent(Event);
        RunDueTimers();
    }

    // A hidden view only stops its timers when they run; a shown one lays its rows out once the
    // event loop runs, however many were added.
    void rowsInserted(const QModelIndex& Parent, int Start, int End) override
    {
        QListView::rowsInserted(Parent, Start, End);
        if (!isVisible())
            RunDueTimers();
    }

    void reset() override
    {
        QListView::reset();
        if (!isVisible())
            RunDueTimers();
    }

    // A press that selects another entry raises OnClick at once; a press on the selected entry
    // raises it on release, unless the press turned out to begin a double-click.
    void mousePressEvent(QMouseEvent* Event) override
    {
        // A press that hits no entry only focuses the list: the selection stays as it was.
        if (!indexAt(Event->position().toPoint()).isValid()) {
            FClickPending = false;
            Event->accept();
            if (focusPolicy() & Qt::ClickFocus)
                setFocus(Qt::MouseFocusReason);
            return;
        }
        const int Before = FBox->ItemIndex();
        QListView::mousePressEvent(Event);
        FClickPending = false;
        if (FBox->ItemIndex() != Before)
            RaiseClick();
        else
            FClickPending = Event->button() == Qt::LeftButton;
    }

    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        QListView::mouseReleaseEvent(Event);
        if (FClickPending && Event->button() == Qt::LeftButton) {
            FClickPending = false;
            RaiseClick();
        }
    }

    void mouseMoveEvent(QMouseEvent* Event) override
    {
        const int Before = FBox->ItemIndex();
        QListView::mouseMoveEvent(Event);
        if (FBox->ItemIndex() != Before)
            RaiseClick();
    }

    void mouseDoubleClickEvent(QMouseEvent* Event) override
    {
        // A double-click elsewhere than its first press counts as a press there first, which the
        // press handler reports.
        FClickPending = false;
        if (!indexAt(Event->position().toPoint()).isValid()) {
            Event->accept();
            return;
        }
        QListView::mouseDoubleClickEvent(Event);
        FClickPending = false;
        if (Event->button() == Qt::LeftButton)
            Dispatch(FBox, [this] { FBox->DblClick(); });
    }

    void keyPressEvent(QKeyEvent* Event) override
    {
        const int Key = Event->key();
        if ((Event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && Key >= Qt::Key_A &&
            Key <= Qt::Key_Z) {
            bool Taken = false;
            Dispatch(FBox, [&] { Taken = FBox->CtrlKey(static_cast<char>('A' + (Key - Qt::Key_A))); });
            if (Taken) {
                Event->accept();
                return;
            }
        }
        const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
        if (Enter && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // An enabled default button takes Enter first, and the form presses it, unless the list
            // takes Enter on this entry itself.
            const TForm* Form = GetParentForm(FBox);
            const int Index = FBox->ItemIndex();
            if (Index < 0 ||
                (Form != nullptr && Form->DefaultButton() != nullptr && !FBox->TakesEnter(Index))) {
                Event->ignore();
                return;
            }
            Event->accept();
            Dispatch(FBox, [this, Index] { FBox->ItemActivated(Index); });
            return;
        }
        const int Before = FBox->ItemIndex();
        // With nothing selected, the first move starts from before the first entry, so Down, Home
        // and Up select the first one rather than skipping it.
        if (Before < 0 && selectionModel() != nullptr)
            selectionModel()->clearCurrentIndex();
        QListView::keyPressEvent(Event);
        if (FBox->ItemIndex() != Before)
            RaiseClick();
    }

private:
    void RaiseClick()
    {
        Dispatch(FBox, [this] { FBox->Click(); });
    }
    TCustomListBox* FBox;
    bool FClickPending = false;
};

// The entries of a list box, read and written on its model.
class TListBoxStrings : public TStrings
{
public:
    explicit TListBoxStrings(TCustomListBox* ABox) : FBox(ABox) {}

    int Count() const override { return FBox->Widget<QListView>() != nullptr ? FBox->FModel->Count() : 0; }

    std::string Strings(int Index) const override
    {
        CheckIndex(Index, Count());
        return std::string(Model().Entry(Index));
    }

    void Insert(int Index, const std::string& S) override
    {
        CheckIndex(Index, Count() + 1);
        Model().Insert(Index, S);
    }

    void Delete(int Index) override
    {
        CheckIndex(Index, Count());
        Model().Delete(Index);
    }

    void Clear() override { Model().Clear(); }

    void SetTexts(std::span<const std::string_view> Items) override { Model().Assign(Items); }

    // Another list box's entries are copied from its model, without a string for each.
    void Assign(const TPersistent* Source) override
    {
        if (const auto* Other = dynamic_cast<const TListBoxStrings*>(Source)) {
            Model().Assign(Other->Model());
            return;
        }
        TStrings::Assign(Source);
    }

private:
    TListBoxModel& Model() const
    {
        if (FBox->Widget<QListView>() == nullptr)
            throw EInvalidOperation("The list box '" + FBox->Name() + "' has no window any more");
        return *FBox->FModel;
    }
    TCustomListBox* FBox;
};

const TTypeInfo* TCustomListBox::TypeInfo()
{
    static const TTypeInfo Info =
        ClassTypeInfo("TCustomListBox", TWinControl::TypeInfo(),
                      {IntProp("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight)});
    return &Info;
}

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TListBoxStrings>(this))
{
    auto* List = new TListBoxWidget(this);
    FModel = new TListBoxModel(List);
    List->setModel(FModel);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setFocusPolicy(Qt::StrongFocus);
    List->setItemDelegate(new TListBoxDelegate(List));
    // Rows are as wide as the widest and ItemHeight high (TListBoxDelegate): Qt measures one.
    List->setUniformItemSizes(true);
    Impl().ColorRole = QPalette::Base;
    SetDefaultColor(clWindow);
    Impl().Attach(List);
    SetItemHeight(FItemHeight);
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
    List->RunDueTimers();
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::SetItems(const TStrings* Value)
{
    FItems->Assign(Value);
}

int TCustomListBox::Count() const
{
    return FItems->Count();
}

int TCustomListBox::ItemIndex() const
{
    auto* List = Widget<QListView>();
    if (List == nullptr)
        return -1;
    const QModelIndexList Selected = List->selectionModel()->selectedIndexes();
    return Selected.isEmpty() ? -1 : Selected.first().row();
}

void TCustomListBox::SetItemIndex(int Value)
{
    if (Value < -1 || Value >= Count())
        throw EListError("List box '" + Name() + "': item index out of bounds (" + IntToStr(Value) + ")");
    auto* List = Widget<QListView>();
    if (List == nullptr)
        return;
    if (Value < 0) {
        List->clearSelection();
        List->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex Row = FModel->index(Value);
    List->selectionModel()->setCurrentIndex(Row, QItemSelectionModel::ClearAndSelect);
    if (!List->viewport()->rect().contains(List->visualRect(Row)))
        List->scrollTo(Row);
}

void TCustomListBox::SetEntries(std::span<const std::string_view> Entries)
{
    if (Widget<QListView>() == nullptr)
        throw EInvalidOperation("The list box '" + Name() + "' has no window any more");
    FModel->Assign(Entries);
}

void TCustomListBox::SetItemHeight(int Value)
{
    FItemHeight = std::max(1, Value);
    if (auto* List = Widget<QListView>())
        SetDelegateHeight(List, FItemHeight);
}

int TCustomListBox::TopIndex() const
{
    auto* List = Widget<QListView>();
    if (List == nullptr || FModel->Count() == 0)
        return 0;
    const QModelIndex Top = List->indexAt(QPoint(1, 1));
    return Top.isValid() ? Top.row() : 0;
}

void TCustomListBox::SetTopIndex(int Value)
{
    auto* List = Widget<QListView>();
    if (List != nullptr && Value >= 0 && Value < FModel->Count())
        List->scrollTo(FModel->index(Value), QAbstractItemView::PositionAtTop);
}

int TCustomListBox::ItemAtPos(TPoint Pos, bool Existing) const
{
    auto* List = Widget<QListView>();
    const QModelIndex Row = List != nullptr ? List->indexAt(QPoint(Pos.X, Pos.Y)) : QModelIndex();
    if (Row.isValid())
        return Row.row();
    return Existing ? -1 : Count();
}

TRect TCustomListBox::ItemRect(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("List box '" + Name() + "': item index out of bounds (" + IntToStr(Index) + ")");
    auto* List = Widget<QListView>();
    if (List == nullptr)
        return {};
    const QRect R = List->visualRect(FModel->index(Index));
    return {R.left(), R.top(), R.right() + 1, R.bottom() + 1};
}

void TCustomListBox::ItemActivated(int /*Index*/)
{
}

bool TCustomListBox::TakesEnter(int /*Index*/) const
{
    return false;
}

bool TCustomListBox::CtrlKey(char /*Letter*/)
{
    return false;
}

void TCustomListBox::SetItemImage(int Index, const TGraphic* Image, int Indent)
{
    auto* List = Widget<QListView>();
    if (List == nullptr)
        return;
    if (Index < 0 || Index >= FModel->Count())
        throw EListError("List box '" + Name() + "': item index out of bounds (" + IntToStr(Index) + ")");
    const QImage Picture = GraphicImage(Image, 16);
    if (Picture.isNull()) {
        FModel->SetLook(Index, QIcon(), std::max(0, Indent));
        return;
    }
    FModel->SetLook(Index, QIcon(QPixmap::fromImage(Picture)), std::max(0, Indent));
    const QSize Size = List->iconSize().expandedTo(Picture.size());
    if (Size != List->iconSize())
        List->setIconSize(Size);
}

void TCustomListBox::ChangeScale(int M, int D)
{
    TWinControl::ChangeScale(M, D);
    SetItemHeight(MulDiv(FItemHeight, M, D));
}

// TListBox

const TTypeInfo* TListBox::TypeInfo()
{
    // A list box's entries are its own; the lists of files and folders read theirs from the disk.
    static const TTypeInfo Info =
        ComponentTypeInfo<TListBox>("TListBox", TCustomListBox::TypeInfo(),
                                    {ClassProp("Items", &TCustomListBox::Items, &TCustomListBox::SetItems)});
    return &Info;
}

TListBox::TListBox(TComponent* AOwner) : TCustomListBox(AOwner)
{
}

namespace {

struct TStdCtrlsRegistration
{
    TStdCtrlsRegistration()
    {
        for (const TTypeInfo* Class : {TLabel::TypeInfo(), TCheckBox::TypeInfo(), TComboBox::TypeInfo(),
                                       TCustomListBox::TypeInfo(), TListBox::TypeInfo()})
            RegisterClass(Class);
    }
} const StdCtrlsRegistration;

} // namespace
