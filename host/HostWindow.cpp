#include "HostWindow.hpp"

#include "Dialogs.hpp"
#include "FormFrame.hpp"
#include "FormStore.hpp"
#include "FormWriter.hpp"
#include "Hosting.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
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
    FSaveAsAction->setShortcut(QKeySequence::SaveAs);
    File->addSeparator();
    File->addAction(QStringLiteral("E&xit"), this, [this] { close(); });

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
    FScroller = new QScrollArea(Splitter);
    FScroller->setWidgetResizable(true);
    Splitter->addWidget(Inspector);
    Splitter->addWidget(FScroller);
    Splitter->setSizes({330, 470});
    setCentralWidget(Splitter);
    resize(820, 580);
    connect(FComponents, &QListWidget::currentRowChanged, this, [this](int Row) { ShowComponent(Row); });
    // A click on the component shown already inspects it afresh, with the editors it gets by default.
    connect(FComponents, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        if (ComponentAt(FComponents->row(Item)) == FGrid->Component())
            ShowComponent(FComponents->row(Item));
    });
    ShowForm();
    FSavedText = WriteComponent(FForm.get(), FClassName);
    qApp->installEventFilter(this);
}

void THostWindow::ShowForm()
{
    // A new surface replaces the old one, which Qt deletes; the old form is gone by now.
    FSurface = new TDesignSurface(*FForm, FScroller);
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
    FGrid->SetComponent(nullptr);
    FComponents->clear();
    FForm = std::move(Designed.Form);
    FFileName = std::move(Designed.FileName);
    FClassName = std::move(Designed.ClassName);
    FSavedText = WriteComponent(FForm.get(), FClassName);
    ShowForm();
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
    if (FFileName.empty())
        return FileSaveAs();
    SaveForm(FFileName);
    return true;
}

bool THostWindow::FileSaveAs()
{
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
