/*
 * Simulates user input on Qt widgets. Mouse and key events go through QTest into the top-level
 * QWindow, so Qt routes them as it routes real input. Wheel events are walked by hand from the
 * widget under the pointer up to its window. ParseKeyName turns names such as "Ctrl+Shift+F5" into
 * a key and modifiers, and TextOf works out the text a stroke types. HitPoint finds a point where
 * a click lands on the widget itself rather than on something covering it. Wheel, focus and
 * keyboard input end by draining pending events through SettleEvents; mouse clicks do not.
 */
#include "UserInput.hpp"

#include <QApplication>
#include <QTest>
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

// Matched exactly and case-sensitively before single characters and function keys are tried;
// "Enter" gives Key_Return.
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

// ParseKeyName repeats its passes over this table until none matches, so prefix order does not
// matter: "Shift+Ctrl+A" and "Ctrl+Shift+A" parse alike.
constexpr TModifierName ModifierNames[] = {
    {"Alt+", Qt::AltModifier}, {"Ctrl+", Qt::ControlModifier}, {"Shift+", Qt::ShiftModifier}};

std::optional<Qt::Key> KeyOf(const std::string& Name)
{
    for (const TKeyName& K : KeyNames)
        if (Name == K.Name)
            return K.Key;
    if (Name.size() == 1) {
        const char C = Name[0];
        // Both letter cases give the same key, and case adds no modifier: "a" and "A" both yield
        // Key_A without Shift.
        if (C >= 'a' && C <= 'z')
            return static_cast<Qt::Key>(Qt::Key_A + (C - 'a'));
        if (C >= 'A' && C <= 'Z')
            return static_cast<Qt::Key>(Qt::Key_A + (C - 'A'));
        if (C >= '0' && C <= '9')
            return static_cast<Qt::Key>(Qt::Key_0 + (C - '0'));
    }
    // Accepts only F1 to F12: the round trip through to_string rejects "F01" and "F1x", which atoi
    // would read as 1, while "F0" and "F13" fail the range check.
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
    // Null when the top-level widget has no native window yet, and callers then send nothing.
    return Top != nullptr ? Top->windowHandle() : nullptr;
}

// The text a key types: letters and digits type themselves (lower case unless shifted), Space a space.
QString TextOf(TKeyStroke Stroke)
{
    // Ctrl or Alt strokes type nothing. Shift changes only a letter's case, so Shift+5 still types
    // "5".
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
            // The strict ">" requires at least one character after a prefix, so "Ctrl+" stays
            // whole and then fails in KeyOf.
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
    QWidget* Top = Widget->window();
    // A point counts when childAt finds Widget or one of its descendants there; for a top-level
    // widget, only a point with no child on it counts.
    auto Reaches = [&](QPoint Local) {
        if (!Widget->rect().contains(Local))
            return false;
        QWidget* Hit = Top->childAt(Widget->mapTo(Top, Local));
        if (Widget == Top)
            return Hit == nullptr;
        return Hit == Widget || (Hit != nullptr && Widget->isAncestorOf(Hit));
    };
    const QPoint First = Preferred.value_or(Widget->rect().center());
    if (Reaches(First))
        return First;
    // The fallback grid has about 16 cells per side, each tried at its centre, row by row from the
    // top left. A 320x160 widget steps 20 and 10 and starts at (10, 5); widgets under 16 pixels
    // step by 1.
    const int StepX = std::max(1, Widget->width() / 16);
    const int StepY = std::max(1, Widget->height() / 16);
    for (int Y = StepY / 2; Y < Widget->height(); Y += StepY)
        for (int X = StepX / 2; X < Widget->width(); X += StepX)
            if (Reaches(QPoint(X, Y)))
                return QPoint(X, Y);
    return std::nullopt;
}

void MouseClick(QWidget* Widget, QPoint Local)
{
    // The point is mapped into the top-level widget's coordinates, which are those of its QWindow.
    if (QWindow* Window = WindowOf(Widget))
        QTest::mouseClick(Window, Qt::LeftButton, Qt::NoModifier, Widget->mapTo(Widget->window(), Local));
}

void MouseDoubleClick(QWidget* Widget, QPoint Local)
{
    if (QWindow* Window = WindowOf(Widget))
        QTest::mouseDClick(Window, Qt::LeftButton, Qt::NoModifier, Widget->mapTo(Widget->window(), Local));
}

void MouseWheel(QWidget* Widget, QPoint Local, int Notches)
{
    // Qt offers no way to inject a wheel event at the window as the window system does, so its
    // delivery is followed here: the widget under the pointer first, then its parents up to the
    // window until one accepts it.
    QWidget* Top = Widget->window();
    const QPoint At = Widget->mapTo(Top, Local);
    // The deepest child under the point, or null when the point lies on the window itself.
    QWidget* Target = Top->childAt(At);
    for (QWidget* W = Target != nullptr ? Target : Top; W != nullptr;
         W = W->isWindow() ? nullptr : W->parentWidget()) {
        // Each widget gets a fresh event with the position in its own coordinates; the vertical
        // angle delta is Qt's step per notch times Notches.
        QWheelEvent Event(W->mapFrom(Top, At), Top->mapToGlobal(At), QPoint(),
                          QPoint(0, QWheelEvent::DefaultDeltasPerStep * Notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Starts ignored, so only an accepting handler ends the walk.
        Event.ignore();
        QCoreApplication::sendEvent(W, &Event);
        if (Event.isAccepted())
            break;
    }
    SettleEvents();
}

void FocusWidget(QWidget* Widget)
{
    QWidget* Top = Widget->window();
    if (!Top->isActiveWindow()) {
        Top->activateWindow();
        // Activation is processed before the focus is set.
        SettleEvents();
    }
    Widget->setFocus(Qt::TabFocusReason);
    SettleEvents();
}

void PressKey(QWidget* Widget, TKeyStroke Stroke)
{
    // Sent to the window, not to Widget: whatever holds the focus there receives it.
    if (QWindow* Window = WindowOf(Widget))
        QTest::sendKeyEvent(QTest::Click, Window, Stroke.Key, TextOf(Stroke), Stroke.Modifiers);
    SettleEvents();
}

void TypeText(QWidget* Widget, const QString& Text)
{
    QWindow* Window = WindowOf(Widget);
    if (Window == nullptr)
        return;
    for (QChar C : Text) {
        const char16_t Code = C.unicode();
        Qt::Key Key = Qt::Key_unknown;
        // Lower-case letters map to Key_A to Key_Z. Other printable ASCII uses its upper-case code
        // as the key, which matches Qt's key codes for those characters. Anything else goes as
        // Key_unknown carrying only its text, and no Shift is ever sent.
        if (Code >= u'a' && Code <= u'z')
            Key = static_cast<Qt::Key>(Qt::Key_A + (Code - u'a'));
        else if (Code >= 0x20 && Code < 0x7f)
            Key = static_cast<Qt::Key>(QChar(Code).toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, Window, Key, QString(C), Qt::NoModifier);
    }
    SettleEvents();
}

void SettleEvents()
{
    // Three passes also handle events posted by handlers during the earlier passes.
    for (int I = 0; I < 3; ++I)
        QCoreApplication::processEvents();
}
