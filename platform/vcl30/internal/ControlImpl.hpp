#pragma once
// Inside the platform only: the Qt widget behind each control and what the platform keeps beside it.

#include "Controls.hpp"
#include "Hosting.hpp"

#include <QEventLoop>
#include <QKeyEvent>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <memory>

// The widget of a control and what the platform keeps beside it.
struct TControlImpl
{
    explicit TControlImpl(TControl* AControl);
    // Disconnects the widget from the control, then deletes it unless Qt already has.
    ~TControlImpl();
    TControlImpl(const TControlImpl&) = delete;
    TControlImpl& operator=(const TControlImpl&) = delete;

    // Makes Widget the control's widget and applies the control's state to it.
    void Attach(QWidget* AWidget);
    // Places the widget inside its parent's, or takes it out of any.
    void ApplyParent();
    void ApplyBounds();
    void ApplyVisible();
    void ApplyColor();

    // The keyboard focus has moved to Now: raises OnExit and OnEnter within its form.
    static void FocusChanged(QWidget* Now);
    // A key pressed in Receiver, the focus widget of a window: raises OnKeyDown of its form (with
    // KeyPreview) and of its control. True when a handler took the key.
    static bool KeyPressed(QWidget* Receiver, const QKeyEvent& Event);

    TControl* Control;
    QPointer<QWidget> Widget;
    // Receives the widget's events and signals; deleting it disconnects them.
    std::unique_ptr<QObject> Bridge;
    // The window of a form: its geometry is the client area inside the emulated frame.
    bool TopLevel = false;
    // Raw mouse presses and releases raise Click and DblClick (controls without their own clicks).
    bool MouseClicks = false;
    bool Pressed = false;
    // The palette role that Color paints, and whether the widget fills its background with it.
    QPalette::ColorRole ColorRole = QPalette::Window;
    bool FillBackground = false;
    // The running modal loop of a form.
    QPointer<QEventLoop> ModalLoop;
};

template <class TWidget> TWidget* TControl::Widget() const
{
    return static_cast<TWidget*>(FImpl->Widget.data());
}

// Hooks into the QApplication once it exists: focus tracking, keys, what screen readers are told,
// and clean-up at its end.
void InstallApplicationHooks();
// Tells Qt's accessibility of the platform's controls (Accessibility.cpp); once is enough.
void InstallAccessibility();

// Drops the polish requests that new widgets leave pending until the event loop runs; a widget is
// polished anyway, with its children, before it is first shown. Qt looks a widget's posted events
// up in the whole list when it deletes the widget: with a form's worth of requests pending, each
// deletion took time in the number of widgets. For code that makes or deletes many widgets.
void DropPolishRequests();
// Drops the polish requests and delivers every other posted event now, as the event loop would.
// Qt compares an event posted to a widget that already waits for one with every event waiting,
// and looks up a deleted widget's events in all of them: for code that makes, shows or deletes
// thousands of widgets in one go, where that list would otherwise grow with each of them.
void DeliverPostedEvents();
