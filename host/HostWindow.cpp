#include "HostWindow.hpp"

#include "Dialogs.hpp"
#include "FormFrame.hpp"
#include "FormStore.hpp"
#include "FormWriter.hpp"
#include "Hosting.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The icon of a non-visual component on the designed form: a small raised square with a glyph,
// its name as tooltip; 28 pixels at 96 pixels per inch, scaled with the form.
class TComponentIcon : public QWidget
{
public:
    static constexpr int DesignSize = 28;

    TComponentIcon(TComponent& Component, int PixelsPerInch, QWidget* Parent)
        : QWidget(Parent), FComponent(Component)
    {
        setObjectName(ToQString(Component.Name()));
        setToolTip(ToQString(Component.Name() + ": " + Component.ClassName()));
        setAccessibleName(toolTip());
        const int Size = std::max(DesignSize, (DesignSize * PixelsPerInch + 48) / 96);
        resize(Size, Size);
    }
    TComponent& Component() const { return FComponent; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter Painter(this);
        // Drawn at the design size, scaled to the icon's.
        Painter.scale(width() / double(DesignSize), height() / double(DesignSize));
        const QRect Box = QRect(0, 0, DesignSize, DesignSize).adjusted(0, 0, -1, -1);
        Painter.fillRect(Box, QColor(192, 192, 192));
        Painter.setPen(QColor(255, 255, 255));
        Painter.drawLine(Box.topLeft(), Box.topRight());
        Painter.drawLine(Box.topLeft(), Box.bottomLeft());
        Painter.setPen(QColor(64, 64, 64));
        Painter.drawLine(Box.bottomLeft(), Box.bottomRight());
        Painter.drawLine(Box.topRight(), Box.bottomRight());
        // The glyph: a framed picture with a sun and a hill.
        const QRect Picture = Box.adjusted(6, 7, -6, -7);
        Painter.fillRect(Picture, QColor(0, 128, 128));
        Painter.setPen(QColor(0, 0, 0));
        Painter.drawRect(Picture);
        Painter.fillRect(QRect(Picture.left() + 3, Picture.top() + 2, 4, 4), QColor(255, 255, 0));
        Painter.setBrush(QColor(0, 128, 0));
        Painter.drawPolygon(QPolygon(
            {Picture.bottomLeft(), QPoint(Picture.center().x(), Picture.top() + 6), Picture.bottomRight()}));
    }

private:
    TComponent& FComponent;
};

// What the designer draws over the designed form: the chosen control's grab handles, and a dotted
// frame around it while the design surface has the keyboard focus. The mouse passes through it.
class TSelectionMarks : public QWidget
{
public:
    explicit TSelectionMarks(QWidget* Window) : QWidget(Window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        resize(Window->size());
    }

    // Marks Target, a widget on the form (nullptr: none), drawn dotted when Focused.
    void Mark(QWidget* Target, bool Focused)
    {
        FTarget = Target;
        FFocused = Focused;
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (FTarget == nullptr || !FTarget->isVisible())
            return;
        QPainter Painter(this);
        const QRect Box(FTarget->mapTo(parentWidget(), QPoint()), FTarget->size());
        if (FFocused) {
            QPen Dots(Qt::black, 1, Qt::DotLine);
            Painter.setPen(Dots);
            Painter.drawRect(Box.adjusted(-3, -3, 2, 2));
        }
        constexpr int Handle = 5;
        for (const QPoint& Corner : {Box.topLeft(), Box.topRight(), Box.bottomLeft(), Box.bottomRight()})
            Painter.fillRect(QRect(Corner - QPoint(Handle / 2, Handle / 2), QSize(Handle, Handle)),
                             Qt::black);
    }

private:
    QPointer<QWidget> FTarget;
    bool FFocused = false;
};

// The design surface: a dotted background with the designed form on it, its frame drawn where the
// form's frame model puts it. The platform places the form's client area inside that frame. It
// takes the keyboard focus for the form: the arrow keys step through the components.
class TDesignSurface : public QWidget
{
public:
    TDesignSurface(TForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(ToQString("Designed form " + Form.Name()));
        setAccessibleDescription(QStringLiteral("The arrow keys choose its components"));
        QWidget* Window = ControlWidget(&Form);
        Window->setParent(this, Qt::Widget);
        Window->installEventFilter(this);
        Form.Show();
        for (int I = 0; I < Form.ComponentCount(); ++I)
            if (dynamic_cast<TControl*>(Form.Components(I)) == nullptr) {
                auto* Icon = new TComponentIcon(*Form.Components(I), Form.PixelsPerInch(), Window);
                Icon->show();
                FIcons.push_back(Icon);
            }
        FMarks = new TSelectionMarks(Window);
        FMarks->show();
        PlaceIcons();
        FollowForm();
    }

    const std::vector<TComponentIcon*>& Icons() const { return FIcons; }

    // The component chosen in the component list, whose place on the form is marked.
    void Choose(TComponent* Component)
    {
        FChosen = Component;
        Mark();
    }

    // Step -1 or 1: the arrow keys ask for the previous or next component.
    std::function<void(int Step)> OnStep;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Resize || Event->type() == QEvent::Move ||
            Event->type() == QEvent::WindowTitleChange)
            FollowForm();
        if (Event->type() == QEvent::Resize) {
            PlaceIcons();
            FMarks->resize(ControlWidget(&FForm)->size());
        }
        return QWidget::eventFilter(Watched, Event);
    }

    void keyPressEvent(QKeyEvent* Event) override
    {
        const int Key = Event->key();
        if (Event->modifiers() == Qt::NoModifier && OnStep &&
            (Key == Qt::Key_Up || Key == Qt::Key_Left || Key == Qt::Key_Down || Key == Qt::Key_Right)) {
            OnStep(Key == Qt::Key_Up || Key == Qt::Key_Left ? -1 : 1);
            return;
        }
        QWidget::keyPressEvent(Event);
    }

    void focusInEvent(QFocusEvent* Event) override
    {
        QWidget::focusInEvent(Event);
        Mark();
        update();
    }

    void focusOutEvent(QFocusEvent* Event) override
    {
        QWidget::focusOutEvent(Event);
        Mark();
        update();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter Painter(this);
        Painter.fillRect(rect(), QColor(128, 128, 128));
        Painter.setPen(QColor(160, 160, 160));
        for (int Y = 4; Y < height(); Y += 8)
            for (int X = 4; X < width(); X += 8)
                Painter.drawPoint(X, Y);
        const QRect Frame(FForm.Left(), FForm.Top(), FForm.Width(), FForm.Height());
        PaintFormFrame(Painter, Frame, ToQString(FForm.Caption()));
        if (hasFocus() && FChosen == &FForm) {
            Painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
            Painter.drawRect(Frame.adjusted(-3, -3, 2, 2));
        }
    }

private:
    void Mark()
    {
        // The marks and the icons go with the form's window.
        if (FMarks == nullptr)
            return;
        QWidget* Target = nullptr;
        if (auto* Control = dynamic_cast<TControl*>(FChosen); Control != nullptr && Control != &FForm)
            Target = ControlWidget(Control);
        for (TComponentIcon* Icon : FIcons)
            if (&Icon->Component() == FChosen)
                Target = Icon;
        FMarks->Mark(Target, hasFocus());
    }

    // The non-visual components' icons along the bottom of the form's client area, left to right,
    // above its controls.
    void PlaceIcons()
    {
        constexpr int Gap = 8;
        const QWidget* Window = ControlWidget(&FForm);
        int Left = Gap;
        for (TComponentIcon* Icon : FIcons) {
            Icon->move(Left, std::max(0, Window->height() - Icon->height() - Gap));
            Icon->raise();
            Left += Icon->width() + Gap;
        }
        FMarks->raise();
    }

    // Sizes the surface to hold the form with a margin, and repaints the frame.
    void FollowForm()
    {
        constexpr int Margin = 12;
        const QSize Size(std::max(0, FForm.Left()) + FForm.Width() + Margin,
                         std::max(0, FForm.Top()) + FForm.Height() + Margin);
        setMinimumSize(Size);
        update();
    }

    TForm& FForm;
    std::vector<TComponentIcon*> FIcons;
    QPointer<TSelectionMarks> FMarks;
    TComponent* FChosen = nullptr;
};

THostWindow::THostWindow(TDesignedForm Designed, THostDesigner& Designer)
    : FForm(std::move(Designed.Form)), FFileName(std::move(Designed.FileName)),
      FClassName(std::move(Designed.ClassName))
{
    QMenu* File = menuBar()->addMenu(QStringLiteral("&File"));
    FOpenAction = File->addAction(QStringLiteral("&Open..."), this, [this] { FileOpen(); });
    FOpenAction->setShortcut(QKeySequence::Open);
    FSaveAction =
        File->addAction(QStringLiteral("&Save"), this, [this] { Dispatch(nullptr, [this] { FileSave(); }); });
    FSaveAction->setShortcut(QKeySequence::Save);
    FSaveAsAction = File->addAction(QStringLiteral("Save &As..."), this,
                                    [this] { Dispatch(nullptr, [this] { FileSaveAs(); }); });
    // Ctrl+Shift+S on every desktop, besides what the desktop's own conventions add.
    QList<QKeySequence> SaveAsKeys = QKeySequence::keyBindings(QKeySequence::SaveAs);
    if (const QKeySequence Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S); !SaveAsKeys.contains(Keys))
        SaveAsKeys.prepend(Keys);
    FSaveAsAction->setShortcuts(SaveAsKeys);
    File->addSeparator();
    File->addAction(QStringLiteral("E&xit"), this, [this] { close(); });
    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));

    auto* Splitter = new QSplitter(this);
    Splitter->setAccessibleName(QStringLiteral("Inspector and designed form"));
    auto* Inspector = new QWidget(Splitter);
    auto* Column = new QVBoxLayout(Inspector);
    Column->setContentsMargins(6, 6, 6, 6);
    auto* ComponentsLabel = new QLabel(QStringLiteral("&Components"), Inspector);
    Column->addWidget(ComponentsLabel);
    FComponents = new QListWidget(Inspector);
    FComponents->setAccessibleName(QStringLiteral("Components"));
    FComponents->setMaximumHeight(110);
    ComponentsLabel->setBuddy(FComponents);
    Column->addWidget(FComponents);
    auto* PropertiesLabel = new QLabel(QStringLiteral("&Properties"), Inspector);
    Column->addWidget(PropertiesLabel);
    FGrid = new TPropertyGrid(&Designer, Inspector);
    PropertiesLabel->setBuddy(FGrid);
    Column->addWidget(FGrid, 1);
    FScroller = new QScrollArea(Splitter);
    FScroller->setAccessibleName(QStringLiteral("Design surface"));
    FScroller->setWidgetResizable(true);
    // The surface inside takes the focus for the form; the scroll area itself is no stop.
    FScroller->setFocusPolicy(Qt::NoFocus);
    Splitter->addWidget(Inspector);
    Splitter->addWidget(FScroller);
    Splitter->setSizes({330, 470});
    setCentralWidget(Splitter);
    resize(820, 580);
    FitToScreen();
    connect(FComponents, &QListWidget::currentRowChanged, this, [this](int Row) { ShowComponent(Row); });
    // A click on the component shown already inspects it afresh, with the editors it gets by default.
    connect(FComponents, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        if (ComponentAt(FComponents->row(Item)) == FGrid->Component())
            ShowComponent(FComponents->row(Item));
    });
    ShowForm();
    FSavedText = WriteComponent(FForm.get(), FClassName);
    qApp->installEventFilter(this);
    // The keyboard starts in the component list.
    FComponents->setFocus(Qt::OtherFocusReason);
}

void THostWindow::ShowForm()
{
    // A new surface replaces the old one, which Qt deletes; the old form is gone by now.
    FSurface = new TDesignSurface(*FForm, FScroller);
    FSurface->OnStep = [this](int Step) {
        const int Row = FComponents->currentRow() + Step;
        if (Row >= 0 && Row < FComponents->count())
            FComponents->setCurrentRow(Row);
    };
    FScroller->setWidget(FSurface);
    for (int Row = 0; Row < FForm->ComponentCount() + 1; ++Row) {
        const TComponent* C = ComponentAt(Row);
        FComponents->addItem(ToQString(C->Name() + ": " + C->ClassName()));
    }
    FComponents->setCurrentRow(0);
    setWindowTitle(ToQString(Title()));
}

std::string THostWindow::Title() const
{
    const std::string File = FFileName.empty() ? "the sample form" : FFileName;
    return "Tolvane host - " + FForm->Name() + " (" + File + ")";
}

void THostWindow::OpenForm(const std::string& FormFile)
{
    TDesignedForm Designed = OpenDesignedForm(FormFile);
    // Written while the old form and the surface that shows it are whole: writing a large form
    // delivers the events waiting meanwhile, a repaint of the surface among them.
    std::string SavedText = WriteComponent(Designed.Form.get(), Designed.ClassName);
    const bool FormFocused = FSurface->hasFocus();
    FGrid->SetComponent(nullptr);
    FSurface->Choose(nullptr);
    FComponents->clear();
    FForm = std::move(Designed.Form);
    FFileName = std::move(Designed.FileName);
    FClassName = std::move(Designed.ClassName);
    FSavedText = std::move(SavedText);
    ShowForm();
    if (FormFocused)
        FSurface->setFocus(Qt::OtherFocusReason);
}

void THostWindow::SaveForm(const std::string& FileName)
{
    const std::string Text = WriteComponent(FForm.get(), FClassName);
    WriteFormFile(FileName, Text);
    FFileName = FileName;
    FSavedText = Text;
    setWindowTitle(ToQString(Title()));
}

bool THostWindow::Modified() const
{
    return WriteComponent(FForm.get(), FClassName) != FSavedText;
}

bool THostWindow::CanDiscardChanges()
{
    if (!Modified())
        return true;
    const std::string Where = FFileName.empty() ? "" : " in " + FFileName;
    switch (MessageDlg("Save the changes to " + FForm->Name() + Where + "?", mtConfirmation,
                       TMsgDlgButtons{mbYes, mbNo, mbCancel}, 0)) {
    case mrYes:
        return FileSave();
    case mrNo:
        return true;
    default:
        return false;
    }
}

void THostWindow::FileOpen()
{
    Dispatch(nullptr, [this] {
        if (!CanDiscardChanges())
            return;
        TOpenDialog Dialog(nullptr);
        Dialog.SetTitle("Open form");
        Dialog.SetFilter("Forms (*.form;*.dfm)|*.form;*.dfm|All files (*)|*");
        if (Dialog.Execute())
            OpenForm(Dialog.FileName());
    });
}

bool THostWindow::FileSave()
{
    // What is being typed into the grid belongs to the form being saved.
    if (!FGrid->EndEdit())
        return false;
    if (FFileName.empty())
        return FileSaveAs();
    SaveForm(FFileName);
    return true;
}

bool THostWindow::FileSaveAs()
{
    if (!FGrid->EndEdit())
        return false;
    TSaveDialog Dialog(nullptr);
    Dialog.SetTitle("Save form as");
    Dialog.SetFilter("Forms (*.form)|*.form|All files (*)|*");
    Dialog.SetFileName(FFileName.empty() ? FForm->Name() + ".form" : FFileName);
    if (!Dialog.Execute())
        return false;
    SaveForm(Dialog.FileName());
    return true;
}

void THostWindow::closeEvent(QCloseEvent* Event)
{
    bool Close = false;
    // An error while saving keeps the window open, with the error reported.
    Dispatch(nullptr, [this, &Close] { Close = CanDiscardChanges(); });
    if (Close)
        Event->accept();
    else
        Event->ignore();
}

THostWindow::~THostWindow()
{
    qApp->removeEventFilter(this);
    // The editors refer to the form's components, and the form's window lies on the surface.
    FGrid->SetComponent(nullptr);
    FSurface->Choose(nullptr);
    FForm.reset();
}

TComponent* THostWindow::ComponentAt(int Row) const
{
    if (Row < 0 || Row > FForm->ComponentCount())
        return nullptr;
    return Row == 0 ? FForm.get() : FForm->Components(Row - 1);
}

int THostWindow::RowOf(const TComponent* Component) const
{
    for (int Row = 0; Row <= FForm->ComponentCount(); ++Row)
        if (ComponentAt(Row) == Component)
            return Row;
    return -1;
}

QWidget* THostWindow::IconOf(const TComponent* Component) const
{
    for (TComponentIcon* Icon : FSurface->Icons())
        if (&Icon->Component() == Component)
            return Icon;
    return nullptr;
}

TComponent* THostWindow::DesignedAt(QWidget* Widget) const
{
    QWidget* Window = ControlWidget(FForm.get());
    if (Widget != Window && !Window->isAncestorOf(Widget))
        return nullptr;
    for (QWidget* W = Widget; W != nullptr; W = W->parentWidget()) {
        if (auto* Icon = dynamic_cast<TComponentIcon*>(W))
            return &Icon->Component();
        // The control whose own widget this is; a control's inner widgets lead up to it.
        if (TControl* Control = ControlOf(W); Control != nullptr && ControlWidget(Control) == W)
            return Control;
        if (W == Window)
            break;
    }
    return FForm.get();
}

bool THostWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type Type = Event->type();
    auto* Widget = qobject_cast<QWidget*>(Watched);
    if (Widget == nullptr || Widget->window() != this)
        return QMainWindow::eventFilter(Watched, Event);
    if (Type == QEvent::Show && FSurface->isAncestorOf(Widget) && ++FShownOnSurface % 4096 == 0) {
        // A form of thousands of controls is shown in one go, and each widget shown posts events
        // that Qt compares with every event still waiting: they are delivered every few thousand
        // widgets instead of all after the form is shown. Not more often: each delivery repaints
        // what is shown so far.
        QCoreApplication::sendPostedEvents();
    }
    if (Type == QEvent::KeyPress) {
        // Tab goes along the window's own chain, before any widget of it could keep the key.
        const auto* Key = static_cast<QKeyEvent*>(Event);
        const bool Tab = Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab;
        if (!Tab || (Key->modifiers() & (Qt::AltModifier | Qt::MetaModifier)))
            return QMainWindow::eventFilter(Watched, Event);
        MoveFocus(Key->key() == Qt::Key_Tab && !(Key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    TComponent* Component = DesignedAt(Widget);
    if (Component == nullptr)
        return QMainWindow::eventFilter(Watched, Event);
    // The designed controls are being designed, not used: the keyboard focus goes to the surface,
    // and the mouse chooses them and does no more.
    if (Type == QEvent::FocusIn) {
        FSurface->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (Type != QEvent::MouseButtonPress && Type != QEvent::MouseButtonRelease &&
        Type != QEvent::MouseButtonDblClick && Type != QEvent::MouseMove)
        return QMainWindow::eventFilter(Watched, Event);
    if (Type == QEvent::MouseButtonPress) {
        if (RowOf(Component) >= 0)
            FComponents->setCurrentRow(RowOf(Component));
        FSurface->setFocus(Qt::MouseFocusReason);
    }
    return true;
}

void THostWindow::MoveFocus(bool Forward)
{
    QWidget* Focus = focusWidget();
    const TPropertyRow* Row = FGrid->SelectedRow();
    QWidget* Ellipsis = Row != nullptr ? Row->Cell()->Ellipsis() : nullptr;
    std::vector<QWidget*> Stops{FComponents, FGrid};
    if (Ellipsis != nullptr && Ellipsis->isVisibleTo(FGrid))
        Stops.push_back(Ellipsis);
    Stops.push_back(FSurface);
    const auto Count = static_cast<int>(Stops.size());
    int At = -1;
    for (int I = 0; I < Count; ++I)
        if (Stops[I] == Focus)
            At = I;
    if (At < 0 && Focus != nullptr && FGrid->isAncestorOf(Focus))
        At = 1;
    if (At < 0 && Focus != nullptr && FScroller->isAncestorOf(Focus))
        At = Count - 1;
    // Leaving a value being typed commits it; a value refused keeps the focus where it is.
    if (At == 1 && !FGrid->EndEdit())
        return;
    const int Next = At < 0 ? (Forward ? 0 : Count - 1) : (At + (Forward ? 1 : Count - 1)) % Count;
    QWidget* Target = Stops[static_cast<std::size_t>(Next)];
    if (Target == FGrid && FGrid->currentItem() == nullptr && FGrid->topLevelItemCount() > 0)
        FGrid->setCurrentItem(FGrid->topLevelItem(0));
    Target->setFocus(Forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void THostWindow::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    FitToScreen();
    // The window system's frame is known once the window is mapped.
    QTimer::singleShot(0, this, [this] { FitToScreen(); });
}

void THostWindow::FitToScreen()
{
    const QScreen* Where = screen();
    if (Where == nullptr)
        return;
    const QRect Available = Where->availableGeometry();
    const QSize Frame = frameGeometry().size() - size();
    const QSize Largest = (Available.size() - Frame).expandedTo(minimumSizeHint());
    if (size().width() > Largest.width() || size().height() > Largest.height())
        resize(size().boundedTo(Largest));
    QRect Outer = frameGeometry();
    if (isVisible() && !Available.contains(Outer)) {
        Outer.moveRight(std::min(Outer.right(), Available.right()));
        Outer.moveBottom(std::min(Outer.bottom(), Available.bottom()));
        Outer.moveLeft(std::max(Outer.left(), Available.left()));
        Outer.moveTop(std::max(Outer.top(), Available.top()));
        move(Outer.topLeft());
    }
}

QWidget& THostWindow::FormSurface() const
{
    return *FSurface;
}

TComponent* THostWindow::FindDesigned(const std::string& Name) const
{
    if (SameText(Name, FForm->Name()))
        return FForm.get();
    return FForm->FindComponent(Name);
}

void THostWindow::ShowComponent(int Row)
{
    Dispatch(nullptr, [this, Row] { FGrid->SetComponent(ComponentAt(Row)); });
    FSurface->Choose(ComponentAt(Row));
}
