// The list view: its items, the model and delegate that show them through Qt's list view, and its
// view styles.

#include "ComCtrls.hpp"

#include "ControlImpl.hpp"
#include "ImageListData.hpp"
#include "QtConversions.hpp"

#include <QAbstractListModel>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The size a list view shows its images at, in pixels.
QSize ShownSize(const TImageList* Images, TViewStyle Style)
{
    if (Images != nullptr)
        return QSize(Images->PixelWidth(), Images->PixelHeight());
    return Style == vsIcon ? QSize(32, 32) : QSize(16, 16);
}

} // namespace
// List items

// A row per item of the view, in the items' order. Captions and images are read from the items and
// the view's image list when Qt asks for them (to paint or measure a row), so that a fill which adds
// hundreds of items makes no entry of Qt's own for each and copies nothing into one.
class TListItemsModel final : public QAbstractListModel
{
public:
    TListItemsModel(TListView* AView, QObject* Parent) : QAbstractListModel(Parent), FView(AView) {}

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override
    {
        return Parent.isValid() || FView == nullptr ? 0 : FView->FItems->Count();
    }

    QVariant data(const QModelIndex& Index, int Role) const override
    {
        const TListItem* Item = ItemAt(Index);
        if (Item == nullptr)
            return {};
        switch (Role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return ToQString(Item->FCaption);
        case EntryBytesRole:
            return EntryBytes(Item->FCaption);
        case Qt::DecorationRole: {
            // The thumbnail itself, shared with the image list; the view makes a pixmap of it only
            // to paint it.
            const TImageList* Images = FView->ShownImages();
            const int Image = Item->FImageIndex;
            if (Images == nullptr || Image < 0 || Image >= Images->Count())
                return {};
            return Images->Data().Images[static_cast<std::size_t>(Image)];
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignTop));
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& Index) const override
    {
        if (ItemAt(Index) == nullptr)
            return Qt::NoItemFlags;
        Qt::ItemFlags Flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        if (!FView->ReadOnly())
            Flags |= Qt::ItemIsEditable;
        return Flags;
    }

    // A caption edited in place.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override
    {
        TListItem* Item = ItemAt(Index);
        if (Item == nullptr || Role != Qt::EditRole || FView->ReadOnly())
            return false;
        Item->FCaption = FromQString(Value.toString());
        FView->CaptionShown(Item->FCaption);
        emit dataChanged(Index, Index);
        return true;
    }

    TListItem* ItemAt(const QModelIndex& Index) const
    {
        if (FView == nullptr || !Index.isValid() || Index.model() != this ||
            Index.row() >= FView->FItems->Count())
            return nullptr;
        return FView->FItems->FItems[static_cast<std::size_t>(Index.row())].get();
    }

    QModelIndex IndexOf(const TListItem* Item) const { return index(Item->FIndex, 0); }

    // Items appended and cleared: Qt's view and its selection follow.
    void BeginAppend(int Row) { beginInsertRows(QModelIndex(), Row, Row); }
    void EndAppend() { endInsertRows(); }
    void BeginClear() { beginResetModel(); }
    void EndClear() { endResetModel(); }

    // The view is going: no rows any more.
    void Detach()
    {
        beginResetModel();
        FView = nullptr;
        endResetModel();
    }

private:
    TListView* FView;
};

const TTypeInfo* TListItem::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TListItem", TPersistent::TypeInfo());
    return &Info;
}

TListItem::TListItem(TListItems* AOwner, int AIndex) : FOwner(AOwner), FIndex(AIndex)
{
}

std::string TListItem::Caption() const
{
    return FCaption;
}

void TListItem::SetCaption(const std::string& Value)
{
    FCaption = Value;
    FOwner->FOwner->ItemChanged();
    FOwner->FOwner->CaptionShown(Value);
}

void TListItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    FOwner->FOwner->FHighestImageIndex = std::max(FOwner->FOwner->FHighestImageIndex, Value);
    FOwner->FOwner->ItemChanged();
}

bool TListItem::Selected() const
{
    const TListView* View = FOwner->FOwner;
    const auto* List = View->Widget<QListView>();
    return List != nullptr && List->selectionModel()->isSelected(View->FModel->IndexOf(this));
}

void TListItem::SetSelected(bool Value)
{
    const TListView* View = FOwner->FOwner;
    if (auto* List = View->Widget<QListView>())
        List->selectionModel()->select(View->FModel->IndexOf(this),
                                       Value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TListItem::Index() const
{
    return FIndex;
}

TRect TListItem::DisplayRect() const
{
    const TListView* View = FOwner->FOwner;
    const auto* List = View->Widget<QListView>();
    if (List == nullptr)
        return {};
    const QRect R = List->visualRect(View->FModel->IndexOf(this));
    return {R.left(), R.top(), R.right() + 1, R.bottom() + 1};
}

const TTypeInfo* TListItems::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TListItems", TPersistent::TypeInfo());
    return &Info;
}

TListItems::TListItems(TListView* AOwner) : FOwner(AOwner)
{
}

TListItems::~TListItems() = default;

TListItem* TListItems::Add()
{
    if (FOwner->Widget<QListView>() == nullptr)
        throw EInvalidOperation("The list view '" + FOwner->Name() + "' has no window any more");
    const int Row = Count();
    std::unique_ptr<TListItem> Item(new TListItem(this, Row));
    FOwner->FModel->BeginAppend(Row);
    FItems.push_back(std::move(Item));
    FOwner->FModel->EndAppend();
    return FItems.back().get();
}

void TListItems::Clear()
{
    TListItemsModel* Model = FOwner->Widget<QListView>() != nullptr ? FOwner->FModel : nullptr;
    if (Model != nullptr)
        Model->BeginClear();
    FItems.clear();
    if (Model != nullptr)
        Model->EndClear();
    FOwner->FCaptionWidth = 0;
    FOwner->FHighestImageIndex = -1;
    FOwner->ApplyGridSize();
}

TListItem* TListItems::Item(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("List view '" + FOwner->Name() + "': item index out of bounds (" + IntToStr(Index) +
                         ")");
    return FItems[static_cast<std::size_t>(Index)].get();
}

// TListView

namespace {

// Draws a list view's items. In the icon style every item fills its cell, which is sized for the
// image and two lines of the widest caption (ApplyGridSize), so that laying out the items shapes no
// caption's text: Qt's own measure of each item did, and took longer per item than reading an icon.
// An item's image is drawn as it is, at the icon size: the style's own way turns it into a pixmap and
// an icon, and caches a copy, each time it is painted.
class TListViewDelegate final : public QStyledItemDelegate
{
public:
    explicit TListViewDelegate(QListView* AView) : QStyledItemDelegate(AView), FView(AView) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        if (InCells())
            return FView->gridSize();
        return QStyledItemDelegate::sizeHint(Option, Index);
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QVariant Decoration = Index.data(Qt::DecorationRole);
        const bool HasImage = Decoration.userType() == QMetaType::QImage;
        QStyle* Style = Option.widget != nullptr ? Option.widget->style() : QApplication::style();
        if (InCells()) {
            PaintCell(Painter, Option, Index, HasImage ? Decoration.value<QImage>() : QImage(), Style);
            return;
        }
        if (!HasImage) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        const QImage Image = Decoration.value<QImage>();
        // What QStyledItemDelegate sets from the model's roles, for the roles the model has; the
        // option has room for the image but no icon, so the style draws the rest.
        QStyleOptionViewItem Item = Option;
        Item.index = Index;
        Item.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        Item.text = Index.data(Qt::DisplayRole).toString();
        Item.displayAlignment = Qt::Alignment(Index.data(Qt::TextAlignmentRole).toInt());
        Item.icon = QIcon();
        Style->drawControl(QStyle::CE_ItemViewItem, &Item, Painter, Item.widget);
        PaintImage(Painter, Style->subElementRect(QStyle::SE_ItemViewItemDecoration, &Item, Item.widget),
                   Image, Item, Style);
    }

private:
    bool InCells() const { return FView->viewMode() == QListView::IconMode && FView->gridSize().isValid(); }

    // As the style shows an icon of a disabled or a selected item: its pixmap made for that.
    static void PaintImage(QPainter* Painter, const QRect& Target, const QImage& Image,
                           const QStyleOptionViewItem& Option, QStyle* Style)
    {
        const QIcon::Mode Mode = !(Option.state & QStyle::State_Enabled) ? QIcon::Disabled
                                 : Option.state & QStyle::State_Selected ? QIcon::Selected
                                                                         : QIcon::Normal;
        if (Mode == QIcon::Normal)
            Painter->drawImage(Target, Image);
        else
            Painter->drawPixmap(Target, Style->generatedIconPixmap(Mode, QPixmap::fromImage(Image), &Option));
    }

    // An item in its cell: the image centred at the top, the caption centred below it in as many
    // lines as the cell holds, the last one elided when the caption goes on; a selected item's
    // caption highlighted, the current one framed when the view has the focus. The caption is laid
    // out once: the style's own drawing laid it out again for every rectangle it worked out.
    void PaintCell(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                   const QImage& Image, QStyle* Style) const
    {
        const QWidget* Widget = Option.widget;
        const QRect Cell = Option.rect;
        const QSize IconSize = FView->iconSize();
        const int Margin = Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Widget) + 1;
        Painter->save();
        Painter->setClipRect(Cell);
        if (Option.backgroundBrush.style() != Qt::NoBrush)
            Painter->fillRect(Cell, Option.backgroundBrush);
        const QRect ImageRect(QPoint(Cell.x() + (Cell.width() - IconSize.width()) / 2, Cell.y() + Margin),
                              IconSize);
        if (!Image.isNull()) {
            PaintImage(Painter, ImageRect, Image, Option, Style);
        } else {
            // No image of its own: an empty frame keeps its place, so its caption lines up with the
            // others'.
            Painter->setPen(Option.palette.color(QPalette::Mid));
            Painter->drawRect(ImageRect.adjusted(0, 0, -1, -1));
        }

        const QString Text = Index.data(Qt::DisplayRole).toString();
        const QFontMetrics Metrics(Option.font);
        const int Width = std::max(1, Cell.width() - 2 * Margin);
        const int Top = ImageRect.bottom() + 1 + Margin;
        const int MaxLines = std::max(1, (Cell.bottom() + 1 - Top) / Metrics.lineSpacing());
        QTextLayout Layout(Text, Option.font);
        QTextOption TextOption(Qt::AlignHCenter);
        TextOption.setWrapMode(QTextOption::WordWrap);
        TextOption.setTextDirection(Option.direction);
        Layout.setTextOption(TextOption);
        // Keeps the shaped text for drawing the lines (by default it is dropped at endLayout).
        Layout.setCacheEnabled(true);
        // Each line: laid out as it is, or its text elided.
        struct TLine
        {
            QTextLine Line;
            QString Elided;
            int Width;
        };
        std::vector<TLine> Lines;
        Layout.beginLayout();
        // An empty caption has no line: nothing to highlight or frame.
        for (QTextLine Line = Layout.createLine(); Line.isValid() && !Text.isEmpty();
             Line = Layout.createLine()) {
            Line.setLineWidth(Width);
            const bool Last = static_cast<int>(Lines.size()) + 1 == MaxLines;
            const int End = Line.textStart() + Line.textLength();
            if ((Last && End < Text.size()) || Line.naturalTextWidth() > Width) {
                const QString Elided =
                    Metrics.elidedText(Text.mid(Line.textStart(), Last ? -1 : Line.textLength()).trimmed(),
                                       Qt::ElideRight, Width);
                Lines.push_back({Line, Elided, Metrics.horizontalAdvance(Elided)});
            } else
                Lines.push_back({Line, QString(), static_cast<int>(std::ceil(Line.naturalTextWidth()))});
            if (Last)
                break;
        }
        Layout.endLayout();

        QRect TextRect;
        for (std::size_t I = 0; I < Lines.size(); ++I)
            TextRect |= QRect(Cell.x() + Margin + (Width - Lines[I].Width) / 2,
                              Top + static_cast<int>(I) * Metrics.lineSpacing(), Lines[I].Width,
                              Metrics.lineSpacing());
        TextRect.adjust(-Margin, 0, Margin, 0);
        const QPalette::ColorGroup Group = !(Option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : Option.state & QStyle::State_Active   ? QPalette::Normal
                                                                                   : QPalette::Inactive;
        const bool Selected = Option.state & QStyle::State_Selected;
        if (Selected && !Lines.empty())
            Painter->fillRect(TextRect, Option.palette.brush(Group, QPalette::Highlight));
        Painter->setPen(Option.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text));
        Painter->setFont(Option.font);
        for (std::size_t I = 0; I < Lines.size(); ++I) {
            const int Y = Top + static_cast<int>(I) * Metrics.lineSpacing();
            if (Lines[I].Elided.isNull())
                Lines[I].Line.draw(Painter, QPointF(Cell.x() + Margin, Y - Lines[I].Line.y()));
            else
                Painter->drawText(QRect(Cell.x() + Margin, Y, Width, Metrics.lineSpacing()),
                                  Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, Lines[I].Elided);
        }
        if (Option.state & QStyle::State_HasFocus && !Lines.empty()) {
            QStyleOptionFocusRect Focus;
            Focus.QStyleOption::operator=(Option);
            Focus.rect = TextRect;
            Focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            Focus.backgroundColor =
                Option.palette.color(Group, Selected ? QPalette::Highlight : QPalette::Base);
            Style->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, Painter, Widget);
        }
        Painter->restore();
    }

private:
    QListView* FView;
};

} // namespace

// The list view's widget: every click in it, on an item or not, raises the view's OnClick.
class TListViewWidget : public QListView
{
public:
    explicit TListViewWidget(TListView* AView) : FView(AView) {}

    // Lays the items out anew when the view next needs them, and paints them then (a layout ends
    // with a repaint). Qt's own delayed layout runs from a timer, after the paint that the changes
    // (showing the view, filling it) have asked for: that paint showed the items where they were and
    // the layout painted them again. The event posted here, ahead of the paint, lays them out first.
    void LayOutLater()
    {
        scheduleDelayedItemsLayout();
        if (!FLayoutPosted) {
            FLayoutPosted = true;
            QCoreApplication::postEvent(this, new QEvent(LayoutEvent), Qt::HighEventPriority);
        }
    }

protected:
    bool event(QEvent* Event) override
    {
        if (Event->type() != LayoutEvent)
            return QListView::event(Event);
        FLayoutPosted = false;
        executeDelayedItemsLayout();
        return true;
    }

    void mousePressEvent(QMouseEvent* Event) override
    {
        QListView::mousePressEvent(Event);
        // Qt keeps the selection on a press on empty space; the platform clears it.
        if (!indexAt(Event->position().toPoint()).isValid())
            clearSelection();
        FPressed = Event->button() == Qt::LeftButton;
    }

    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        QListView::mouseReleaseEvent(Event);
        if (Event->button() == Qt::LeftButton && FPressed) {
            FPressed = false;
            Dispatch(FView, [this] { FView->Click(); });
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* Event) override
    {
        QListView::mouseDoubleClickEvent(Event);
        FPressed = false;
        if (Event->button() == Qt::LeftButton)
            Dispatch(FView, [this] { FView->DblClick(); });
    }

    // A selection made with the keyboard is a choice as a click is: it raises OnClick. So does
    // Space on the selected item.
    void keyPressEvent(QKeyEvent* Event) override
    {
        const TListItem* Before = FView->Selected();
        // With nothing selected, an arrow key or Space chooses the item that has the focus (the
        // first one when none has) rather than moving on from it.
        const int Key = Event->key();
        const bool Plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const int Rows = model()->rowCount();
        const bool Step = Key == Qt::Key_Left || Key == Qt::Key_Right || Key == Qt::Key_Up ||
                          Key == Qt::Key_Down || Key == Qt::Key_PageUp || Key == Qt::Key_PageDown ||
                          Key == Qt::Key_Space;
        // Home and End go to the first and the last item: Qt's own move selects nothing when the
        // item that has the focus is already that one.
        const bool Edge = Key == Qt::Key_Home || Key == Qt::Key_End;
        if (Plain && Rows > 0 && (Edge || (Step && Before == nullptr))) {
            const QModelIndex Target = Key == Qt::Key_Home        ? model()->index(0, 0)
                                       : Key == Qt::Key_End       ? model()->index(Rows - 1, 0)
                                       : currentIndex().isValid() ? currentIndex()
                                                                  : model()->index(0, 0);
            setCurrentIndex(Target);
            Event->accept();
            if (FView->Selected() != Before || Before == nullptr)
                Dispatch(FView, [this] { FView->Click(); });
            return;
        }
        QListView::keyPressEvent(Event);
        const TListItem* After = FView->Selected();
        if (After != Before || (Event->key() == Qt::Key_Space && After != nullptr))
            Dispatch(FView, [this] { FView->Click(); });
    }

private:
    static inline const QEvent::Type LayoutEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
    TListView* FView;
    bool FPressed = false;
    bool FLayoutPosted = false;
};

const TTypeInfo* ViewStyleTypeInfo()
{
    static const TTypeInfo* Info =
        MakeEnumTypeInfo("TViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"});
    return Info;
}

const TTypeInfo* TListView::TypeInfo()
{
    static const TTypeInfo Info = ComponentTypeInfo<TListView>(
        "TListView", TWinControl::TypeInfo(),
        {ClassProp("LargeImages", &TListView::LargeImages, &TListView::SetLargeImages),
         ClassProp("SmallImages", &TListView::SmallImages, &TListView::SetSmallImages),
         ClassProp("StateImages", &TListView::StateImages, &TListView::SetStateImages),
         OrdProp("ViewStyle", ViewStyleTypeInfo(), &TListView::ViewStyle, &TListView::SetViewStyle),
         BoolProp("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly)});
    return &Info;
}

TListView::TListView(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::unique_ptr<TListItems>(new TListItems(this)))
{
    FAdvances.fill(-1);
    auto* List = new TListViewWidget(this);
    FModel = new TListItemsModel(this, List);
    List->setModel(FModel);
    List->setItemDelegate(new TListViewDelegate(List));
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setFocusPolicy(Qt::StrongFocus);
    List->setWordWrap(true);
    Impl().ColorRole = QPalette::Base;
    SetDefaultColor(clWindow);
    Impl().Attach(List);
    ApplyViewStyle();
    SetTabStop(true);
    SetBounds(0, 0, 250, 150);
}

TListView::~TListView()
{
    // The widget, and the model with it, outlive the items.
    if (Widget<QListView>() != nullptr)
        FModel->Detach();
    for (TImageList* Images : {FLargeImages, FSmallImages, FStateImages})
        if (Images != nullptr)
            std::erase(Images->FViews, this);
}

TListItem* TListView::Selected() const
{
    auto* List = Widget<QListView>();
    if (List == nullptr)
        return nullptr;
    const QModelIndexList Rows = List->selectionModel()->selectedIndexes();
    if (Rows.isEmpty())
        return nullptr;
    return FModel->ItemAt(
        *std::min_element(Rows.begin(), Rows.end(),
                          [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); }));
}

void TListView::SetSelected(TListItem* Value)
{
    auto* List = Widget<QListView>();
    if (List == nullptr)
        return;
    if (Value == nullptr) {
        List->clearSelection();
        return;
    }
    if (Value->FOwner != FItems.get())
        throw EInvalidOperation("List view '" + Name() + "': the item belongs to another view");
    List->setCurrentIndex(FModel->IndexOf(Value));
    List->scrollTo(FModel->IndexOf(Value));
}

TListItem* TListView::GetItemAt(int X, int Y) const
{
    auto* List = Widget<QListView>();
    return List != nullptr ? FModel->ItemAt(List->indexAt(QPoint(X, Y))) : nullptr;
}

void TListView::SetLargeImages(TImageList* Value)
{
    ReplaceImages(FLargeImages, Value);
}

void TListView::SetSmallImages(TImageList* Value)
{
    ReplaceImages(FSmallImages, Value);
}

void TListView::SetStateImages(TImageList* Value)
{
    ReplaceImages(FStateImages, Value);
}

void TListView::ReplaceImages(TImageList*& Field, TImageList* Value)
{
    if (Field == Value)
        return;
    TImageList* Old = Field;
    Field = Value;
    if (Old != nullptr && Old != FLargeImages && Old != FSmallImages && Old != FStateImages)
        std::erase(Old->FViews, this);
    if (Value != nullptr &&
        std::find(Value->FViews.begin(), Value->FViews.end(), this) == Value->FViews.end())
        Value->FViews.push_back(this);
    ApplyViewStyle();
}

TImageList* TListView::ShownImages() const
{
    return FViewStyle == vsIcon ? FLargeImages : FSmallImages;
}

void TListView::ImagesChanged(TImageList* Images, int FirstIndex)
{
    if (Images != ShownImages())
        return;
    if (FirstIndex == 0) {
        ApplyViewStyle();
        return;
    }
    // An image added at the end, as a fill adds them, is shown by no item yet.
    if (FirstIndex <= FHighestImageIndex)
        ItemImagesChanged();
}

void TListView::ImagesDestroyed(TImageList* Images)
{
    for (TImageList** Field : {&FLargeImages, &FSmallImages, &FStateImages})
        if (*Field == Images)
            *Field = nullptr;
    ApplyViewStyle();
}

// Told of a changed item, the view would measure it again at once (a text layout per change: as long
// as reading a small icon, while a fill sets each item's caption and image). Told nothing, it lays out
// every item once when it next needs them, which it has to do anyway after items were added.
void TListView::ItemChanged()
{
    if (auto* List = static_cast<TListViewWidget*>(Widget<QListView>()))
        List->LayOutLater();
}

// Images are drawn at the icon size, whatever image an item shows: the items keep their places and
// are painted anew (which reads their images again). Telling Qt's view of changed data instead would
// have it measure every item's caption again.
void TListView::ItemImagesChanged()
{
    if (auto* List = Widget<QListView>())
        List->viewport()->update();
}

void TListView::FontChanged()
{
    FAdvances.fill(-1);
    FCaptionWidth = 0;
    for (const auto& Item : FItems->FItems)
        CaptionShown(Item->FCaption);
    ApplyViewStyle();
}

void TListView::CaptionShown(const std::string& Caption)
{
    auto* List = Widget<QListView>();
    if (List == nullptr)
        return;
    const int Width = CaptionWidth(Caption);
    if (Width <= FCaptionWidth)
        return;
    FCaptionWidth = Width;
    ApplyGridSize();
}

int TListView::CaptionWidth(const std::string& Caption)
{
    auto* List = Widget<QListView>();
    // An ASCII caption is measured as the sum of its characters' advances, rounded up, a pixel
    // added for what kerning could add: shaping every file name's text took as long as reading its
    // icon. Other text is shaped.
    double Sum = 0;
    for (const char C : Caption) {
        const auto Code = static_cast<unsigned char>(C);
        if (Code >= FAdvances.size())
            return List->fontMetrics().horizontalAdvance(ToQString(Caption));
        double& Advance = FAdvances[Code];
        if (Advance < 0)
            Advance = QFontMetricsF(List->font(), List).horizontalAdvance(QChar(Code));
        Sum += Advance;
    }
    return static_cast<int>(std::ceil(Sum)) + 1;
}

void TListView::SetViewStyle(TViewStyle Value)
{
    FViewStyle = Value;
    ApplyViewStyle();
}

void TListView::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    if (auto* List = Widget<QListView>())
        // The items' flags follow ReadOnly (see the model).
        List->setEditTriggers(Value ? QAbstractItemView::NoEditTriggers
                                    : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TListView::ApplyGridSize()
{
    auto* List = Widget<QListView>();
    if (List == nullptr)
        return;
    if (FViewStyle != vsIcon) {
        List->setGridSize(QSize());
        return;
    }
    // Cells follow the font: as wide as the widest caption, from six lines' height up to thirty
    // average characters (longer captions are elided), and as high as the image and two lines.
    const QSize Icon = ShownSize(ShownImages(), FViewStyle);
    const QFontMetrics Metrics = List->fontMetrics();
    const int LineHeight = Metrics.height();
    const int Narrowest = std::max(Icon.width() + 2 * LineHeight, 6 * LineHeight);
    const int Widest = std::max(Narrowest, 30 * Metrics.averageCharWidth());
    const QSize Grid(std::clamp(FCaptionWidth + LineHeight, Narrowest, Widest),
                     Icon.height() + 2 * LineHeight + LineHeight / 2 + 4);
    if (Grid != List->gridSize())
        List->setGridSize(Grid);
}

void TListView::ApplyViewStyle()
{
    auto* List = Widget<QListView>();
    if (List == nullptr)
        return;
    List->setViewMode(FViewStyle == vsIcon ? QListView::IconMode : QListView::ListMode);
    ApplyGridSize();
    List->setMovement(QListView::Static);
    List->setResizeMode(QListView::Adjust);
    List->setIconSize(ShownSize(ShownImages(), FViewStyle));
    ItemImagesChanged();
}

namespace {

struct TComCtrlsRegistration
{
    TComCtrlsRegistration()
    {
        RegisterClass(TImageList::TypeInfo());
        RegisterClass(TListView::TypeInfo());
    }
} const ComCtrlsRegistration;

} // namespace
