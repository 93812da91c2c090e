// The Qt side of a control: the dispatch that runs every event handler, the registry that leads
// from a widget to its control, and the bridge that hands a widget's raw events to its control.

#include "ControlImpl.hpp"
#include "Forms.hpp"
#include "QtConversions.hpp"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cstdio>

// Dispatch

namespace {

// Hands E to Application->HandleException, reporting on stderr anything that escapes that too.
void ReportException(TObject* Sender, const std::exception& E)
{
    try {
        Application->HandleException(Sender, E);
    } catch (const std::exception& Inner) {
        std::fprintf(stderr, "Error while reporting \"%s\": %s\n", E.what(), Inner.what());
    } catch (...) {
        std::fprintf(stderr, "Unknown error while reporting \"%s\"\n", E.what());
    }
}

} // namespace

bool Dispatch(TControl* Sender, const std::function<void()>& Handler)
{
    if (Sender != nullptr && Sender->Destroying())
        return false;
    try {
        Handler();
        return true;
    } catch (const std::exception& E) {
        ReportException(Sender, E);
    } catch (...) {
        ReportException(Sender, Exception("Unknown error in an event handler"));
    }
    return false;
}

// The widget registry and the bridge between a widget and its control

namespace {

QHash<const QWidget*, TControl*>& WidgetControls()
{
    static QHash<const QWidget*, TControl*> Map;
    return Map;
}

// The area of Widget that the control's client coordinates count from: a scroll area's viewport,
// else the widget itself.
QWidget* ClientArea(QWidget* Widget)
{
    auto* Area = qobject_cast<QAbstractScrollArea*>(Widget);
    return Area != nullptr ? Area->viewport() : Widget;
}

// Receives the widget's raw events for the control: clicks of controls that have no click of
// their own, and the requests for a hint (on the widget or its viewport).
class TControlBridge : public QObject
{
public:
    explicit TControlBridge(TControlImpl* AImpl) : FImpl(AImpl) {}

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::ToolTip && FImpl->Widget &&
            (Watched == FImpl->Widget || Watched == ClientArea(FImpl->Widget))) {
            auto* Help = static_cast<QHelpEvent*>(Event);
            QWidget* Client = ClientArea(FImpl->Widget);
            // Over a scroll area's viewport the viewport has asked already; what it left goes on.
            if (Watched != Client && Client->geometry().contains(Help->pos())) {
                Help->ignore();
                return true;
            }
            return ShowHint(static_cast<QWidget*>(Watched), Help);
        }
        if (Watched != FImpl->Widget || !FImpl->MouseClicks)
            return false;
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return MouseEvent(static_cast<QMouseEvent*>(Event));
        default:
            return false;
        }
    }

private:
    // The mouse rests on the control: its hint, as OnShowHint leaves it, is shown as a tooltip. An
    // empty one leaves the event to the parent widgets; a control that shows no hints shows none.
    bool ShowHint(QWidget* Watched, QHelpEvent* Event)
    {
        TControl* Control = FImpl->Control;
        if (Control->Destroying())
            return false;
        if (!Control->ShowHint()) {
            QToolTip::hideText();
            Event->accept();
            return true;
        }
        QWidget* Client = ClientArea(FImpl->Widget);
        const QPoint At = Client->mapFrom(Watched, Event->pos());
        THintInfo Info;
        Info.HintControl = Control;
        Info.CursorPos = {At.x(), At.y()};
        Info.CursorRect = {0, 0, Client->width(), Client->height()};
        Info.HintStr = Control->Hint();
        if (Control->OnShowHint)
            Dispatch(Control, [Control, &Info] { Control->OnShowHint(Control, Info); });
        if (Info.HintStr.empty() || Control->Destroying()) {
            QToolTip::hideText();
            Event->ignore();
            return true;
        }
        const QString Text = ToQString(Info.HintStr);
        const QRect Rect(QPoint(Info.CursorRect.Left, Info.CursorRect.Top),
                         QPoint(Info.CursorRect.Right - 1, Info.CursorRect.Bottom - 1));
        // Plain text throughout: a file name that looks like markup is shown as it is.
        QToolTip::showText(Event->globalPos(),
                           Qt::mightBeRichText(Text) ? Qt::convertFromPlainText(Text) : Text, Client, Rect);
        Event->accept();
        return true;
    }

    bool MouseEvent(QMouseEvent* Event)
    {
        if (Event->button() != Qt::LeftButton)
            return false;
        TControl* Control = FImpl->Control;
        if (!FImpl->Widget->isEnabled())
            return true;
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            FImpl->Pressed = true;
            break;
        case QEvent::MouseButtonRelease:
            // A click is a press and a release inside the control; the release that ends a
            // double-click raises nothing more.
            if (FImpl->Pressed && FImpl->Widget->rect().contains(Event->position().toPoint())) {
                FImpl->Pressed = false;
                Dispatch(Control, [Control] { Control->Click(); });
            }
            FImpl->Pressed = false;
            break;
        default:
            FImpl->Pressed = false;
            Dispatch(Control, [Control] { Control->DblClick(); });
            break;
        }
        return true;
    }

    TControlImpl* FImpl;
};

} // namespace

TControlImpl::TControlImpl(TControl* AControl)
    : Control(AControl), Bridge(std::make_unique<TControlBridge>(this))
{
}

TControlImpl::~TControlImpl()
{
    Bridge.reset();
    if (Widget) {
        WidgetControls().remove(Widget.data());
        delete Widget.data();
    }
}

void TControlImpl::Attach(QWidget* AWidget)
{
    InstallApplicationHooks();
    Widget = AWidget;
    WidgetControls().insert(AWidget, Control);
    // Should Qt delete the widget first, its address must not lead to the control any more.
    QObject::connect(AWidget, &QObject::destroyed, [AWidget] { WidgetControls().remove(AWidget); });
    AWidget->installEventFilter(Bridge.get());
    // A scroll area's hints are asked for on its viewport.
    if (QWidget* Client = ClientArea(AWidget); Client != AWidget)
        Client->installEventFilter(Bridge.get());
    if (!Control->AccessibleName().empty())
        AWidget->setAccessibleName(ToQString(Control->AccessibleName()));
    if (!Control->AccessibleDescription().empty())
        AWidget->setAccessibleDescription(ToQString(Control->AccessibleDescription()));
    ApplyParent();
    AWidget->setEnabled(Control->Enabled());
    ApplyFontTo(AWidget, *Control->Font());
    ApplyColor();
}

void TControlImpl::ApplyParent()
{
    if (!Widget || TopLevel)
        return;
    QWidget* ParentWidget = ControlWidget(Control->Parent());
    if (Widget->parentWidget() != ParentWidget)
        Widget->setParent(ParentWidget);
    ApplyBounds();
    ApplyVisible();
}

void TControlImpl::ApplyBounds()
{
    if (!Widget)
        return;
    if (TopLevel) {
        // The client area goes where the form's frame model puts it, whatever frame the window
        // system draws around it.
        Widget->setGeometry(Control->Left() + FormBorderWidth, Control->Top() + FormCaptionHeight,
                            std::max(0, Control->Width() - 2 * FormBorderWidth),
                            std::max(0, Control->Height() - FormCaptionHeight - FormBorderWidth));
    } else {
        const TRect R = Control->WidgetBounds();
        Widget->setGeometry(R.Left, R.Top, std::max(0, R.Right - R.Left), std::max(0, R.Bottom - R.Top));
    }
}

void TControlImpl::ApplyVisible()
{
    // A control outside any parent keeps its widget hidden, lest it appear as a window of its own.
    if (Widget && !TopLevel)
        Widget->setVisible(Control->Parent() != nullptr && Control->Visible());
}

void TControlImpl::ApplyColor()
{
    if (!Widget)
        return;
    QPalette Palette = Widget->palette();
    Palette.setColor(ColorRole, ToQColor(Control->Color()));
    Widget->setPalette(Palette);
    Widget->setAutoFillBackground(FillBackground);
}

QWidget* ControlWidget(const TControl* Control)
{
    return Control ? Control->Impl().Widget.data() : nullptr;
}

TControl* ControlOf(const QWidget* Widget)
{
    const auto& Map = WidgetControls();
    for (const QWidget* W = Widget; W != nullptr; W = W->parentWidget()) {
        auto It = Map.constFind(W);
        if (It != Map.constEnd())
            return It.value();
    }
    return nullptr;
}

// Keys

namespace {

// The platform's key for a key of Qt's, 0 for keys the platform does not name.
TKey KeyOf(int Key)
{
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
        return static_cast<TKey>(Key);
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F12)
        return static_cast<TKey>(vkF1 + (Key - Qt::Key_F1));
    switch (Key) {
    case Qt::Key_Backspace:
        return vkBack;
    case Qt::Key_Tab:
        return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vkReturn;
    case Qt::Key_Escape:
        return vkEscape;
    case Qt::Key_Space:
        return vkSpace;
    case Qt::Key_PageUp:
        return vkPrior;
    case Qt::Key_PageDown:
        return vkNext;
    case Qt::Key_End:
        return vkEnd;
    case Qt::Key_Home:
        return vkHome;
    case Qt::Key_Left:
        return vkLeft;
    case Qt::Key_Up:
        return vkUp;
    case Qt::Key_Right:
        return vkRight;
    case Qt::Key_Down:
        return vkDown;
    case Qt::Key_Insert:
        return vkInsert;
    case Qt::Key_Delete:
        return vkDelete;
    default:
        return 0;
    }
}

TShiftStates ShiftOf(Qt::KeyboardModifiers Modifiers)
{
    TShiftStates Shift;
    if (Modifiers & Qt::ShiftModifier)
        Shift.Include(ssShift);
    if (Modifiers & Qt::AltModifier)
        Shift.Include(ssAlt);
    if (Modifiers & Qt::ControlModifier)
        Shift.Include(ssCtrl);
    return Shift;
}

} // namespace

bool TControlImpl::KeyPressed(QWidget* Receiver, const QKeyEvent& Event)
{
    TControl* C = ControlOf(Receiver);
    while (C != nullptr && dynamic_cast<TWinControl*>(C) == nullptr)
        C = C->Parent();
    auto* Control = static_cast<TWinControl*>(C);
    TForm* Form = GetParentForm(Control);
    // Only keys typed in the form's own window: a popup list or a message box over it is another.
    if (Form == nullptr || Form->Destroying() || Receiver->window() != ControlWidget(Form))
        return false;
    TKey Key = KeyOf(Event.key());
    if (Key == 0)
        return false;
    const TShiftStates Shift = ShiftOf(Event.modifiers());
    const QPointer<QWidget> Alive = ControlWidget(Control);
    if (Form->KeyPreview() && Control != Form)
        Dispatch(Form, [Form, &Key, Shift] { Form->KeyDown(Key, Shift); });
    if (Key != 0 && Alive)
        Dispatch(Control, [Control, &Key, Shift] { Control->KeyDown(Key, Shift); });
    return Key == 0;
}

void DropPolishRequests()
{
    QCoreApplication::removePostedEvents(nullptr, QEvent::PolishRequest);
}

void DeliverPostedEvents()
{
    DropPolishRequests();
    QCoreApplication::sendPostedEvents();
}
