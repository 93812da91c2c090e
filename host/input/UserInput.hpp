#pragma once
// Input as a user gives it, for the host's automation scripts and for the tests. Mouse and keyboard
// events enter Qt where the window system's do, at the window, and Qt delivers them as it delivers
// real input: to the widget under the pointer, to the focus widget, through shortcuts and popups,
// and not at all to windows that a modal dialog blocks.
//
// A click goes only where a user's could: a click aimed at a widget that is hidden, disabled or
// covered by another one is an EInputError naming the widget and what stands in the way, not a
// click that lands on something else or nowhere.

#include "SysUtils.hpp"

#include <QPoint>
#include <QString>
#include <Qt>

#include <optional>
#include <string>
#include <vector>

class QListView;
class QWidget;
class TControl;

// Input that cannot reach what it is aimed at.
class EInputError : public Exception
{
public:
    using Exception::Exception;
};

struct TKeyStroke
{
    Qt::Key Key = Qt::Key_unknown;
    Qt::KeyboardModifiers Modifiers;
};

// Up, Down, Left, Right, Home, End, PageUp, PageDown, Enter, Escape, Tab, Space, Backspace, Delete,
// F1 to F12, a letter or digit, each optionally after modifiers "Alt+", "Ctrl+" and "Shift+".
std::optional<TKeyStroke> ParseKeyName(const std::string& Name);

// A point of Widget, in its own coordinates, where a click reaches it: Preferred (default: where a
// user aims, see Click) when it lies there, else the first point of a grid over the widget that
// does. Nothing when the widget is not shown or entirely covered.
std::optional<QPoint> HitPoint(QWidget* Widget, std::optional<QPoint> Preferred = std::nullopt);

// Left-button click and double-click where a user aims at Widget: a check box's indicator, the
// centre of anything else, or the first point that a click reaches when that is covered.
void Click(QWidget* Widget);
void DoubleClick(QWidget* Widget);
// The same at the control's widget.
void Click(const TControl* Control);
void DoubleClick(const TControl* Control);

// Left-button click and double-click at exactly Local, a point of Widget.
void MouseClick(QWidget* Widget, QPoint Local);
void MouseDoubleClick(QWidget* Widget, QPoint Local);

// Presses the left button at From, a point of Widget, moves the pointer to To (a point of Widget,
// inside it or not) and releases the button there.
void MouseDrag(QWidget* Widget, QPoint From, QPoint To);

// Clicks (or double-clicks) entry Row of List at its centre, first scrolling the list as its scroll
// bars do until that centre is in view.
void ClickEntry(QListView* List, int Row);
void DoubleClickEntry(QListView* List, int Row);
// Clicks (or double-clicks) a part of List that shows no entry, the one furthest down and right.
void ClickEmptySpace(QListView* List);
void DoubleClickEmptySpace(QListView* List);

// Turns the mouse wheel by Notches (positive: away from the user, which scrolls up) with the
// pointer at Local, a point of Widget; the widget under the pointer receives it, and its parents
// when it leaves the event to them.
void MouseWheel(QWidget* Widget, QPoint Local, int Notches);

// Rests the mouse at Local, a point of Widget, until a tooltip shows: the pointer moves there and
// the widget under it gets the request for a tooltip that Qt's hover timer sends (its parents when
// it leaves the request to them). Returns the tooltip's text, "" when none shows. A point that the
// mouse cannot reach is an EInputError.
QString ToolTipAt(QWidget* Widget, QPoint Local);
// The tooltip of entry Row of List, at its centre, first scrolled into view as ClickEntry does.
QString EntryToolTip(QListView* List, int Row);

// Drags Files (as a file manager drags them: their file URLs) from outside onto Local, a point of
// Widget, and drops them there. The drag enters Qt where the window system's does, at the window,
// which hands it to the widget under the pointer that takes drops (or its nearest parent that
// does). Returns whether the drop was taken. A point that the mouse cannot reach is an EInputError.
bool DropFiles(QWidget* Widget, QPoint Local, const std::vector<std::string>& Files);

// Puts Files on the clipboard as a file manager's copy does: their URLs (and GNOME's list of copied
// files), and their paths as text, one a line.
void CopyFilesToClipboard(const std::vector<std::string>& Files);

// Gives Widget the keyboard focus as Tab would, activating its window first. A hidden or disabled
// widget cannot take it: an EInputError.
void FocusWidget(QWidget* Widget);

// Presses and releases a key in Widget's window; the window's focus widget (or its open popup)
// receives it.
void PressKey(QWidget* Widget, TKeyStroke Stroke);
// Focuses the control's widget and presses the key there.
void PressKey(const TControl* Control, TKeyStroke Stroke);

// Types Text character by character into Widget's window.
void TypeText(QWidget* Widget, const QString& Text);
// Enters Text into Widget, which has the focus, in one piece as an input method commits what the
// user composed (replacing the selection). A line edit lays its whole text out again for each key,
// so a long text typed key by key takes time in the square of its length; committed, in its length.
void CommitText(QWidget* Widget, const QString& Text);

// Processes the events that input and painting have left pending.
void SettleEvents();
