/*
 * Simulates user input on the hosted controls, but first checks that a user could give it. Clicks,
 * double-clicks and drags throw EInputError with a readable reason when the target is gone,
 * hidden, disabled or covered at the point; otherwise they activate the window and inject through
 * QTest. List helpers scroll an entry into view through the list's own scroll bars before clicking
 * it, or search the list for empty space to click. Other helpers send wheel, tooltip,
 * drag-and-drop and input-method events, or put files on the clipboard. NameOf maps widgets back
 * to their TControl through ControlOf and ControlWidget to phrase error messages.
 */
#include "UserInput.hpp"

#include "Hosting.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

struct TKeyName
{
    const char* Name;
    Qt::Key Key;
};

// Matched exactly and case-sensitively before single letters, digits and F1 to F12; "Enter" gives
// Key_Return.
constexpr TKeyName KeyNames[] = {
    {"Up", Qt::Key_Up},
    {"Down", Qt::Key_Down},
    {"Left", Qt::Key_Left},
    {"Right", Qt::Key_Right},
    {"Home", Qt::Key_Home},
    {"End", Qt::Key_End},
    {"PageUp", Qt::Key_PageUp},
    {"PageDown", Qt::Key_PageDown},
    {"Enter", Qt::Key_Return},
    {"Escape", Qt::Key_Escape},
    {"Tab", Qt::Key_Tab},
    {"Space", Qt::Key_Space},
    {"Backspace", Qt::Key_Backspace},
    {"Delete", Qt::Key_Delete},
};

struct TModifierName
{
    const char* Prefix;
    Qt::KeyboardModifier Modifier;
};

// Stripped in repeated passes until none matches, so prefixes may come in any order.
constexpr TModifierName ModifierNames[] = {
    {"Alt+", Qt::AltModifier}, {"Ctrl+", Qt::ControlModifier}, {"Shift+", Qt::ShiftModifier}};

std::optional<Qt::Key> KeyOf(const std::string& Name)
{
    for (const TKeyName& K : KeyNames)
        if (Name == K.Name)
            return K.Key;
    if (Name.size() == 1) {
        const char C = Name[0];
        if (C >= 'a' && C <= 'z')
            return static_cast<Qt::Key>(Qt::Key_A + (C - 'a'));
        if (C >= 'A' && C <= 'Z')
            return static_cast<Qt::Key>(Qt::Key_A + (C - 'A'));
        if (C >= '0' && C <= '9')
            return static_cast<Qt::Key>(Qt::Key_0 + (C - '0'));
    }
    // The round trip through to_string rejects names such as "F01" or "F1x", which atoi alone
    // would read as 1.
    if (Name.size() >= 2 && Name.size() <= 3 && Name[0] == 'F') {
        const int N = std::atoi(Name.c_str() + 1);
        if (N >= 1 && N <= 12 && std::to_string(N) == Name.substr(1))
            return static_cast<Qt::Key>(Qt::Key_F1 + (N - 1));
    }
    return std::nullopt;
}

QWindow* WindowOf(QWidget* Widget)
{
    QWidget* Top = Widget->window();
    // Null when the top-level widget has no native window yet.
    return Top != nullptr ? Top->windowHandle() : nullptr;
}

// The window of Widget, made the active one first as the window system does for a click on it.
QWindow* ActivatedWindowOf(QWidget* Widget)
{
    QWidget* Top = Widget->window();
    // Activation is settled before the window handle is returned, so the injected press arrives in
    // an active window.
    if (!Top->isActiveWindow()) {
        Top->activateWindow();
        SettleEvents();
    }
    return WindowOf(Widget);
}

// The text a key types: letters and digits type themselves (lower case unless shifted), Space a space.
QString TextOf(TKeyStroke Stroke)
{
    // Ctrl or Alt strokes type nothing; Shift only upper-cases letters.
    if (Stroke.Modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return QString();
    if (Stroke.Key >= Qt::Key_A && Stroke.Key <= Qt::Key_Z) {
        const QChar Letter(static_cast<char16_t>(u'a' + (Stroke.Key - Qt::Key_A)));
        return Stroke.Modifiers & Qt::ShiftModifier ? QString(Letter.toUpper()) : QString(Letter);
    }
    if (Stroke.Key >= Qt::Key_0 && Stroke.Key <= Qt::Key_9)
        return QString(QChar(static_cast<char16_t>(u'0' + (Stroke.Key - Qt::Key_0))));
    if (Stroke.Key == Qt::Key_Space)
        return QStringLiteral(" ");
    if (Stroke.Key == Qt::Key_Return)
        return QStringLiteral("\r");
    return QString();
}

// What a user calls Widget: its control's name (a list's viewport is its list), else its object name
// or class, inside the control that holds it.
std::string NameOf(const QWidget* Widget)
{
    // For example, an unnamed viewport of a list control named Files gives "Files", and an unnamed
    // QScrollBar inside it gives "a QScrollBar in Files".
    const std::string Own = !Widget->objectName().isEmpty()
                                ? Widget->objectName().toStdString()
                                : std::string("a ") + Widget->metaObject()->className();
    const TControl* Control = ControlOf(Widget);
    if (Control == nullptr)
        return Own;
    const std::string Named = Control->Name().empty() ? "a " + Control->ClassName() : Control->Name();
    QWidget* Whole = ControlWidget(Control);
    const auto* Area = qobject_cast<const QAbstractScrollArea*>(Whole);
    // A scroll area's viewport counts as the control itself, since clicks on a list land on its
    // viewport.
    if (Widget == Whole || (Area != nullptr && Area->viewport() == Widget))
        return Named;
    return Own + " in " + Named;
}

// The widget that a click at Local, a point of Widget, reaches (nullptr: none of the window's).
QWidget* HitAt(QWidget* Widget, QPoint Local)
{
    QWidget* Top = Widget->window();
    return Top->childAt(Widget->mapTo(Top, Local));
}

bool Reaches(QWidget* Widget, QPoint Local)
{
    if (!Widget->rect().contains(Local))
        return false;
    QWidget* Hit = HitAt(Widget, Local);
    // The window itself is reached only where no child covers it.
    if (Widget == Widget->window())
        return Hit == nullptr;
    return Hit == Widget || (Hit != nullptr && Widget->isAncestorOf(Hit));
}

// What keeps a click at Local from reaching Widget.
std::string Obstacle(QWidget* Widget, QPoint Local)
{
    if (!Widget->rect().contains(Local))
        return "the point lies outside it";
    QWidget* Hit = HitAt(Widget, Local);
    // A null hit or an ancestor hit means the point falls where the widget is clipped by an
    // enclosing widget, so that enclosing widget (or the window) is named.
    if (Hit == nullptr || Hit->isAncestorOf(Widget))
        return "it lies outside the visible part of " + NameOf(Hit != nullptr ? Hit : Widget->window());
    return NameOf(Hit) + " covers it";
}

// Where a user aims at Widget: a check box's indicator, the centre of anything else.
QPoint AimOf(QWidget* Widget)
{
    if (auto* Box = qobject_cast<QCheckBox*>(Widget)) {
        QStyleOptionButton Option;
        Option.initFrom(Box);
        // The style's indicator rectangle is in the box's own coordinates, like the centre used
        // for other widgets.
        return Box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &Option, Box).center();
    }
    return Widget->rect().center();
}

void RequireUsable(QWidget* Widget, const std::string& What)
{
    // Checks run in this order and the first failure is reported; What completes the message, as
    // in "Files cannot be clicked: it is disabled".
    if (Widget == nullptr)
        throw EInputError("cannot " + What + ": the widget is gone");
    if (!Widget->isVisible())
        throw EInputError(NameOf(Widget) + " cannot " + What + ": it is not shown");
    if (!Widget->isEnabled())
        throw EInputError(NameOf(Widget) + " cannot " + What + ": it is disabled");
}

// The point where a click aimed at Widget reaches it (see HitPoint), or an EInputError saying why
// there is none.
QPoint ClickPoint(QWidget* Widget)
{
    RequireUsable(Widget, "be clicked");
    if (const std::optional<QPoint> Point = HitPoint(Widget))
        return *Point;
    // The message explains only the aim point, although HitPoint also tried its whole grid.
    throw EInputError(NameOf(Widget) + " cannot be clicked: " + Obstacle(Widget, AimOf(Widget)));
}

void RequireReached(QWidget* Widget, QPoint Local)
{
    RequireUsable(Widget, "be clicked");
    // Only the given point is tried here; there is no search for another.
    if (!Reaches(Widget, Local))
        throw EInputError(NameOf(Widget) + " cannot be clicked at (" + std::to_string(Local.x()) + ", " +
                          std::to_string(Local.y()) + "): " + Obstacle(Widget, Local));
}

QWidget* WidgetOfControl(const TControl* Control)
{
    QWidget* Widget = ControlWidget(Control);
    if (Widget == nullptr)
        throw EInputError("the control " + (Control != nullptr ? Control->Name() : std::string("(none)")) +
                          " has no widget");
    return Widget;
}

// How far Point lies beside the visible part of List, along the scroll bar Bar: -1 before it,
// 1 after it, 0 within it.
int Beside(QListView* List, QScrollBar* Bar, QPoint Point)
{
    const bool Across = Bar->orientation() == Qt::Horizontal;
    const int At = Across ? Point.x() : Point.y();
    const int Size = Across ? List->viewport()->width() : List->viewport()->height();
    // For example, in a viewport 200 pixels high, y=230 gives 1, y=-5 gives -1 and y=100 gives 0.
    return At < 0 ? -1 : At >= Size ? 1 : 0;
}

// Scrolls List, as its scroll bars do, until the centre of Item lies in its visible part: the
// entry into view first, then sideways for an entry wider than the list. Returns the centre.
QPoint ScrollToCentre(QListView* List, const QModelIndex& Item)
{
    // scrollTo may leave only part of the entry visible; the loop below brings its centre inside.
    List->scrollTo(Item);
    SettleEvents();
    for (QScrollBar* Bar : {List->verticalScrollBar(), List->horizontalScrollBar()}) {
        // A jump by the distance in pixels, then unit by unit for bars that scroll by entries.
        const QPoint Centre = List->visualRect(Item).center();
        // The centre's offset from the viewport's middle, in pixels: a centre at y=500 in a
        // 200-high viewport gives 400, which centres the entry on a bar that counts pixels.
        const int Distance = Bar->orientation() == Qt::Horizontal
                                 ? Centre.x() - List->viewport()->width() / 2
                                 : Centre.y() - List->viewport()->height() / 2;
        if (Beside(List, Bar, Centre) != 0) {
            Bar->setValue(Bar->value() + Distance);
            SettleEvents();
        }
        // Then one unit at a time toward the centre, stopping once it lies inside or the bar no
        // longer moves because it is at its limit.
        for (int Direction = Beside(List, Bar, List->visualRect(Item).center()); Direction != 0;
             Direction = Beside(List, Bar, List->visualRect(Item).center())) {
            const int Before = Bar->value();
            Bar->setValue(Before + Direction);
            SettleEvents();
            if (Bar->value() == Before)
                break;
        }
    }
    // May still lie outside the viewport when the bars ran out; EntryPoint checks this.
    return List->visualRect(Item).center();
}

// The centre of entry Row of List, scrolled into view, where a click reaches it.
QPoint EntryPoint(QListView* List, int Row)
{
    // With no model, or a row outside the model, the index is invalid and the error names the row.
    const QModelIndex Item = List->model() != nullptr ? List->model()->index(Row, 0) : QModelIndex();
    if (!Item.isValid())
        throw EInputError(NameOf(List) + " has no entry " + std::to_string(Row));
    const std::string Entry =
        "the entry '" + Item.data().toString().toStdString() + "' cannot be reached with the mouse: ";
    if (!List->isVisible())
        throw EInputError(Entry + "its list is not shown");
    if (!List->isEnabled())
        throw EInputError(Entry + "its list is disabled");
    const QPoint Centre = ScrollToCentre(List, Item);
    // Separates two failures: the centre outside even after scrolling, or inside but covered.
    if (!Reaches(List->viewport(), Centre)) {
        if (!List->viewport()->rect().contains(Centre))
            throw EInputError(Entry +
                              "its centre stays outside the visible part of the list, scrolled as far "
                              "as it goes");
        QWidget* Hit = HitAt(List->viewport(), Centre);
        // A covering widget is named only when it is not an ancestor of the viewport, because an
        // ancestor hit only means clipping.
        const bool Named = Hit != nullptr && !Hit->isAncestorOf(List->viewport());
        throw EInputError(Entry + "something covers its centre" + (Named ? " (" + NameOf(Hit) + ")" : ""));
    }
    return Centre;
}

// The point of List that shows no entry furthest down and right, where a click reaches it.
QPoint EmptyPoint(QListView* List)
{
    RequireUsable(List, "be clicked");
    QWidget* Viewport = List->viewport();
    // Scans from the bottom right toward the top left in steps of 4, keeping 2 pixels from the
    // edges: a 100x50 viewport starts at (97, 47).
    for (int Y = Viewport->height() - 3; Y >= 2; Y -= 4)
        for (int X = Viewport->width() - 3; X >= 2; X -= 4) {
            const QPoint P(X, Y);
            if (!List->indexAt(P).isValid() && Reaches(Viewport, P))
                return P;
        }
    throw EInputError("the list has no empty space to click");
}

} // namespace

std::optional<TKeyStroke> ParseKeyName(const std::string& Name)
{
    TKeyStroke Stroke;
    std::string Rest = Name;
    bool Again = true;
    while (Again) {
        Again = false;
        for (const TModifierName& M : ModifierNames) {
            const std::string Prefix = M.Prefix;
            // The strict ">" keeps at least one character after a prefix, so "Alt+" alone is never
            // stripped to an empty key name.
            if (Rest.size() > Prefix.size() && Rest.compare(0, Prefix.size(), Prefix) == 0) {
                Stroke.Modifiers |= M.Modifier;
                Rest = Rest.substr(Prefix.size());
                Again = true;
            }
        }
    }
    std::optional<Qt::Key> Key = KeyOf(Rest);
    if (!Key)
        return std::nullopt;
    Stroke.Key = *Key;
    return Stroke;
}

std::optional<QPoint> HitPoint(QWidget* Widget, std::optional<QPoint> Preferred)
{
    if (Widget == nullptr || !Widget->isVisible())
        return std::nullopt;
    // Defaults to AimOf, so a check box is tried first at its indicator.
    const QPoint First = Preferred.value_or(AimOf(Widget));
    if (Reaches(Widget, First))
        return First;
    const int StepX = std::max(1, Widget->width() / 16);
    const int StepY = std::max(1, Widget->height() / 16);
    for (int Y = StepY / 2; Y < Widget->height(); Y += StepY)
        for (int X = StepX / 2; X < Widget->width(); X += StepX)
            if (Reaches(Widget, QPoint(X, Y)))
                return QPoint(X, Y);
    return std::nullopt;
}

void Click(QWidget* Widget)
{
    // ClickPoint throws before anything is sent, and MouseClick then checks the same point again.
    MouseClick(Widget, ClickPoint(Widget));
}

void DoubleClick(QWidget* Widget)
{
    MouseDoubleClick(Widget, ClickPoint(Widget));
}

void Click(const TControl* Control)
{
    // Throws when the control has no widget.
    Click(WidgetOfControl(Control));
}

void DoubleClick(const TControl* Control)
{
    DoubleClick(WidgetOfControl(Control));
}

void MouseClick(QWidget* Widget, QPoint Local)
{
    // Checks run before activation, so a rejected click leaves the active window as it was.
    RequireReached(Widget, Local);
    // Nothing is sent when the window has no native handle.
    if (QWindow* Window = ActivatedWindowOf(Widget))
        QTest::mouseClick(Window, Qt::LeftButton, Qt::NoModifier, Widget->mapTo(Widget->window(), Local));
}

void MouseDoubleClick(QWidget* Widget, QPoint Local)
{
    RequireReached(Widget, Local);
    if (QWindow* Window = ActivatedWindowOf(Widget))
        QTest::mouseDClick(Window, Qt::LeftButton, Qt::NoModifier, Widget->mapTo(Widget->window(), Local));
}

void MouseDrag(QWidget* Widget, QPoint From, QPoint To)
{
    RequireReached(Widget, From);
    QWindow* Window = ActivatedWindowOf(Widget);
    if (Window == nullptr)
        return;
    QWidget* Top = Widget->window();
    // Press at From, one move straight to To, release there; no intermediate moves are sent, and
    // To is not checked for reachability.
    QTest::mousePress(Window, Qt::LeftButton, Qt::NoModifier, Widget->mapTo(Top, From));
    QTest::mouseMove(Window, Widget->mapTo(Top, To));
    QTest::mouseRelease(Window, Qt::LeftButton, Qt::NoModifier, Widget->mapTo(Top, To));
}

void ClickEntry(QListView* List, int Row)
{
    // EntryPoint scrolls first, so the point matches the viewport as it is after scrolling.
    MouseClick(List->viewport(), EntryPoint(List, Row));
}

void DoubleClickEntry(QListView* List, int Row)
{
    MouseDoubleClick(List->viewport(), EntryPoint(List, Row));
}

void ClickEmptySpace(QListView* List)
{
    // EmptyPoint also checks that the list is usable, so the click is only sent to a list that
    // passed those checks.
    MouseClick(List->viewport(), EmptyPoint(List));
}

void DoubleClickEmptySpace(QListView* List)
{
    MouseDoubleClick(List->viewport(), EmptyPoint(List));
}

void MouseWheel(QWidget* Widget, QPoint Local, int Notches)
{
    // Qt offers no way to inject a wheel event at the window as the window system does, so its
    // delivery is followed here: the widget under the pointer first, then its parents up to the
    // window until one accepts it.
    QWidget* Top = Widget->window();
    const QPoint At = Widget->mapTo(Top, Local);
    QWidget* Target = Top->childAt(At);
    for (QWidget* W = Target != nullptr ? Target : Top; W != nullptr;
         W = W->isWindow() ? nullptr : W->parentWidget()) {
        // Vertical only: Qt's standard delta per notch times Notches, with a positive value
        // turning away from the user.
        QWheelEvent Event(W->mapFrom(Top, At), Top->mapToGlobal(At), QPoint(),
                          QPoint(0, QWheelEvent::DefaultDeltasPerStep * Notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        Event.ignore();
        QCoreApplication::sendEvent(W, &Event);
        if (Event.isAccepted())
            break;
    }
    SettleEvents();
}

QString ToolTipAt(QWidget* Widget, QPoint Local)
{
    RequireReached(Widget, Local);
    QWidget* Top = Widget->window();
    const QPoint At = Widget->mapTo(Top, Local);
    // A tooltip shown before goes now, not after the fading that QToolTip::hideText leaves it: what
    // shows afterwards is what this request showed.
    for (QWidget* Shown : QApplication::topLevelWidgets())
        if (Shown->inherits("QTipLabel"))
            Shown->hide();
    if (QWindow* Window = WindowOf(Widget))
        QTest::mouseMove(Window, At);
    SettleEvents();
    // What Qt's hover timer sends once the mouse has rested.
    QWidget* Target = Top->childAt(At);
    // A point with no child falls back to the window.
    if (Target == nullptr)
        Target = Top;
    QHelpEvent Event(QEvent::ToolTip, Target->mapFrom(Top, At), Top->mapToGlobal(At));
    QCoreApplication::sendEvent(Target, &Event);
    SettleEvents();
    // Empty when no widget accepted the help event or no tooltip ended up visible.
    if (!Event.isAccepted() || !QToolTip::isVisible())
        return QString();
    return QToolTip::text();
}

QString EntryToolTip(QListView* List, int Row)
{
    return ToolTipAt(List->viewport(), EntryPoint(List, Row));
}

// Returns whether the drop was accepted. It is false as well when the window declined the drag at
// enter or move, in which case a leave event is sent instead.
bool DropFiles(QWidget* Widget, QPoint Local, const std::vector<std::string>& Files)
{
    RequireReached(Widget, Local);
    QWindow* Window = WindowOf(Widget);
    if (Window == nullptr)
        throw EInputError(NameOf(Widget) + " has no window to drop files on");
    const QPoint At = Widget->mapTo(Widget->window(), Local);
    QMimeData Data;
    QList<QUrl> Urls;
    for (const std::string& File : Files)
        Urls.push_back(QUrl::fromLocalFile(QString::fromStdString(File)));
    Data.setUrls(Urls);
    // A file manager offers to copy, move or link; the button is held until the drop.
    const Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // As Qt's window system side sends them: the drag enters the window, moves over it, and either
    // drops or, when the window does not take it, leaves.
    QDragEnterEvent Enter(At, Offered, &Data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the QWindow, so Qt's widget layer routes it to the widget under At.
    QCoreApplication::sendEvent(Window, &Enter);
    bool Taken = Enter.isAccepted();
    if (Taken) {
        QDragMoveEvent Move(At, Offered, &Data, Qt::LeftButton, Qt::NoModifier);
        // The move carries the action chosen at enter and starts accepted, so a widget that took
        // the enter keeps the drag unless it rejects the move.
        if (Enter.dropAction() != Qt::IgnoreAction) {
            Move.setDropAction(Enter.dropAction());
            Move.accept();
        }
        QCoreApplication::sendEvent(Window, &Move);
        Taken = Move.isAccepted();
    }
    if (!Taken) {
        QDragLeaveEvent Leave;
        QCoreApplication::sendEvent(Window, &Leave);
        SettleEvents();
        return false;
    }
    // No button on the drop itself, because the button is released at that moment.
    QDropEvent Drop(QPointF(At), Offered, &Data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window, &Drop);
    SettleEvents();
    return Drop.isAccepted();
}

void CopyFilesToClipboard(const std::vector<std::string>& Files)
{
    // Allocated with new because the clipboard takes ownership of the data passed to setMimeData.
    auto* Data = new QMimeData;
    QList<QUrl> Urls;
    QStringList Paths;
    QByteArray Copied = "copy";
    for (const std::string& File : Files) {
        const QUrl Url = QUrl::fromLocalFile(QString::fromStdString(File));
        Urls.push_back(Url);
        Paths.push_back(QString::fromStdString(File));
        Copied += "\n" + Url.toEncoded();
    }
    Data->setUrls(Urls);
    Data->setText(Paths.join(QLatin1Char('\n')));
    Data->setData(QStringLiteral("x-special/gnome-copied-files"), Copied);
    QGuiApplication::clipboard()->setMimeData(Data);
    SettleEvents();
}

void FocusWidget(QWidget* Widget)
{
    RequireUsable(Widget, "take the focus");
    QWidget* Top = Widget->window();
    // Activation is processed before the focus is set.
    if (!Top->isActiveWindow()) {
        Top->activateWindow();
        SettleEvents();
    }
    Widget->setFocus(Qt::TabFocusReason);
    SettleEvents();
}

void PressKey(QWidget* Widget, TKeyStroke Stroke)
{
    // Goes to the window's focus widget or open popup, whatever Widget is.
    if (QWindow* Window = WindowOf(Widget))
        QTest::sendKeyEvent(QTest::Click, Window, Stroke.Key, TextOf(Stroke), Stroke.Modifiers);
    SettleEvents();
}

void PressKey(const TControl* Control, TKeyStroke Stroke)
{
    QWidget* Widget = WidgetOfControl(Control);
    FocusWidget(Widget);
    // Focus may settle on a child of the control, such as an inner editor, which counts as the
    // control.
    QWidget* Focus = QApplication::focusWidget();
    if (Focus != Widget && !Widget->isAncestorOf(Focus))
        throw EInputError(NameOf(Widget) + " did not take the focus");
    PressKey(Widget, Stroke);
}

void TypeText(QWidget* Widget, const QString& Text)
{
    QWindow* Window = WindowOf(Widget);
    if (Window == nullptr)
        return;
    for (QChar C : Text) {
        const char16_t Code = C.unicode();
        Qt::Key Key = Qt::Key_unknown;
        // No Shift is sent, so "A" arrives as Key_A with the text "A"; characters outside
        // printable ASCII go as Key_unknown with only their text.
        if (Code >= u'a' && Code <= u'z')
            Key = static_cast<Qt::Key>(Qt::Key_A + (Code - u'a'));
        else if (Code >= 0x20 && Code < 0x7f)
            Key = static_cast<Qt::Key>(QChar(Code).toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, Window, Key, QString(C), Qt::NoModifier);
    }
    SettleEvents();
}

void CommitText(QWidget* Widget, const QString& Text)
{
    RequireUsable(Widget, "take text");
    // Delivered straight to Widget, whatever holds the focus, and inserts the text as an input
    // method's commit would, including characters that have no key.
    QInputMethodEvent Event;
    Event.setCommitString(Text);
    QCoreApplication::sendEvent(Widget, &Event);
    SettleEvents();
}

void SettleEvents()
{
    // Three passes also handle events posted by handlers during the earlier passes.
    for (int I = 0; I < 3; ++I)
        QCoreApplication::processEvents();
}
