#include "HostWindow.hpp"

#include "ControlsImpl.hpp"
#include "FormFrame.hpp"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

// The icon of a non-visual component on the designed form: a small raised square with a glyph,
// its name as tooltip.
class TComponentIcon : public QWidget
{
public:
    static constexpr int Size = 28;

    TComponentIcon(TComponent& Component, QWidget* Parent) : QWidget(Parent), FComponent(Component)
    {
        setObjectName(ToQString(Component.Name()));
        setToolTip(ToQString(Component.Name() + ": " + Component.ClassName()));
        resize(Size, Size);
    }
    TComponent& Component() const { return FComponent; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter Painter(this);
        const QRect Box = rect().adjusted(0, 0, -1, -1);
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

// The design surface: a dotted background with the designed form on it, its frame drawn where the
// form's frame model puts it. The platform places the form's client area inside that frame.
class TDesignSurface : public QWidget
{
public:
    TDesignSurface(TForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form)
    {
        QWidget* Window = ControlWidget(&Form);
        Window->setParent(this, Qt::Widget);
        Window->installEventFilter(this);
        Form.Show();
        for (int I = 0; I < Form.ComponentCount(); ++I)
            if (dynamic_cast<TControl*>(Form.Components(I)) == nullptr) {
                auto* Icon = new TComponentIcon(*Form.Components(I), Window);
                Icon->show();
                FIcons.push_back(Icon);
            }
        PlaceIcons();
        FollowForm();
    }

    const std::vector<TComponentIcon*>& Icons() const { return FIcons; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Resize || Event->type() == QEvent::Move ||
            Event->type() == QEvent::WindowTitleChange)
            FollowForm();
        if (Event->type() == QEvent::Resize)
            PlaceIcons();
        return QWidget::eventFilter(Watched, Event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter Painter(this);
        Painter.fillRect(rect(), QColor(128, 128, 128));
        Painter.setPen(QColor(160, 160, 160));
        for (int Y = 4; Y < height(); Y += 8)
            for (int X = 4; X < width(); X += 8)
                Painter.drawPoint(X, Y);
        PaintFormFrame(Painter, QRect(FForm.Left(), FForm.Top(), FForm.Width(), FForm.Height()),
                       ToQString(FForm.Caption()));
    }

private:
    // The non-visual components' icons along the bottom of the form's client area, left to right,
    // above its controls.
    void PlaceIcons()
    {
        constexpr int Gap = 8;
        const QWidget* Window = ControlWidget(&FForm);
        int Left = Gap;
        for (TComponentIcon* Icon : FIcons) {
            Icon->move(Left, std::max(0, Window->height() - TComponentIcon::Size - Gap));
            Icon->raise();
            Left += TComponentIcon::Size + Gap;
        }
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
};

THostWindow::THostWindow(std::unique_ptr<TForm> Form, THostDesigner& Designer) : FForm(std::move(Form))
{
    setWindowTitle(QStringLiteral("Tolvane host - %1").arg(ToQString(FForm->Name())));
    auto* Splitter = new QSplitter(this);
    auto* Inspector = new QWidget(Splitter);
    auto* Column = new QVBoxLayout(Inspector);
    Column->setContentsMargins(6, 6, 6, 6);
    Column->addWidget(new QLabel(QStringLiteral("Components"), Inspector));
    FComponents = new QListWidget(Inspector);
    FComponents->setMaximumHeight(110);
    Column->addWidget(FComponents);
    Column->addWidget(new QLabel(QStringLiteral("Properties"), Inspector));
    FGrid = new TPropertyGrid(&Designer, Inspector);
    Column->addWidget(FGrid, 1);
    auto* Scroller = new QScrollArea(Splitter);
    FSurface = new TDesignSurface(*FForm, Scroller);
    Scroller->setWidget(FSurface);
    Scroller->setWidgetResizable(true);
    Splitter->addWidget(Inspector);
    Splitter->addWidget(Scroller);
    Splitter->setSizes({330, 470});
    setCentralWidget(Splitter);
    resize(820, 560);

    for (int Row = 0; Row < FForm->ComponentCount() + 1; ++Row) {
        const TComponent* C = ComponentAt(Row);
        FComponents->addItem(ToQString(C->Name() + ": " + C->ClassName()));
    }
    connect(FComponents, &QListWidget::currentRowChanged, this, [this](int Row) { ShowComponent(Row); });
    // A click on the component shown already inspects it afresh, with the editors it gets by default.
    connect(FComponents, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        if (ComponentAt(FComponents->row(Item)) == FGrid->Component())
            ShowComponent(FComponents->row(Item));
    });
    FComponents->setCurrentRow(0);
    qApp->installEventFilter(this);
}

THostWindow::~THostWindow()
{
    qApp->removeEventFilter(this);
    // The editors refer to the form's components, and the form's window lies on the surface.
    FGrid->SetComponent(nullptr);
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
        if (TControl* Control = TControlImpl::ControlOf(W); Control != nullptr && ControlWidget(Control) == W)
            return Control;
        if (W == Window)
            break;
    }
    return FForm.get();
}

bool THostWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type Type = Event->type();
    if (Type != QEvent::MouseButtonPress && Type != QEvent::MouseButtonRelease &&
        Type != QEvent::MouseButtonDblClick && Type != QEvent::MouseMove)
        return QMainWindow::eventFilter(Watched, Event);
    auto* Widget = qobject_cast<QWidget*>(Watched);
    TComponent* Component = Widget != nullptr ? DesignedAt(Widget) : nullptr;
    if (Component == nullptr)
        return QMainWindow::eventFilter(Watched, Event);
    // The designed controls are being designed, not used: the mouse chooses them and does no more.
    if (Type == QEvent::MouseButtonPress && RowOf(Component) >= 0)
        FComponents->setCurrentRow(RowOf(Component));
    return true;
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
}
