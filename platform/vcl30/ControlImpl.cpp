// The Qt side of a control: the dispatch that runs every event handler, the registry that leads
// from a widget to its control, and the bridge that hands a widget's raw events to its control.

#include "ControlImpl.hpp"
#include "Forms.hpp"
#include "QtConversions.hpp"

#include <QHash>
#include <QMouseEvent>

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

// Receives the widget's raw events for the control: clicks of controls that have no click of
// their own.
class TControlBridge : public QObject
{
public:
    explicit TControlBridge(TControlImpl* AImpl) : FImpl(AImpl) {}

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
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
        Widget->setGeometry(Control->Left(), Control->Top(), Control->Width(), Control->Height());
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
