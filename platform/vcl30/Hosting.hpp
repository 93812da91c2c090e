#pragma once
// For the Qt application that hosts the platform's forms (the reference host, and tests that drive
// forms as a user would): the widget behind a control and the control behind a widget, the dispatch
// that runs the host's own handlers as the platform runs event handlers, and text across the border
// between the two. The package never includes this: it sees no Qt type.

#include "Controls.hpp"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

// The control's widget: a form's window, or a widget inside its parent control's widget. nullptr for
// no control, and once Qt has deleted the widget.
QWidget* ControlWidget(const TControl* Control);
// The control of Widget or of its nearest ancestor that has one; nullptr when none has.
TControl* ControlOf(const QWidget* Widget);

// Runs Handler for an event of Sender (nullptr: of no control) unless Sender or a parent is being
// destroyed. An exception escaping it goes to Application->HandleException and no further, so none
// crosses Qt's event loop. Returns false when the handler did not run to its end.
bool Dispatch(TControl* Sender, const std::function<void()>& Handler);

// The platform's text is UTF-8 in std::string.
QString ToQString(const std::string& S);
std::string FromQString(const QString& S);
