// What screen readers are told of the platform's controls, beyond what Qt tells of their widgets: a
// panel is a pane and an image a graphic (Qt takes plain widgets for client areas), and a combo box
// that has an accessible name is called by it (Qt names a combo box by its current text on Linux,
// where a label's relation names it instead: the dialogs here have no such labels; without one it is
// still called by its text).

#include "ControlImpl.hpp"
#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace {

// A combo box called by its accessible name, its current text as its value; its list is its child
// and can be opened and closed as Qt's own combo boxes can.
class TAccessibleComboBox final : public QAccessibleWidget
{
public:
    explicit TAccessibleComboBox(QComboBox* Box) : QAccessibleWidget(Box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text Text) const override
    {
        if (Text == QAccessible::Value)
            return Box()->currentText();
        if (Text == QAccessible::Name)
            return Box()->accessibleName().isEmpty() ? Box()->currentText() : Box()->accessibleName();
        return QAccessibleWidget::text(Text);
    }

    int childCount() const override { return 1; }

    QAccessibleInterface* child(int Index) const override
    {
        return Index == 0 ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        return Child != nullptr && Child->object() == Box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& Action) override
    {
        if (Action == showMenuAction() || Action == pressAction()) {
            if (Box()->view()->isVisible())
                Box()->hidePopup();
            else
                Box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(Action);
    }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* AccessibleOf(const QString& /*ClassName*/, QObject* Object)
{
    auto* Widget = qobject_cast<QWidget*>(Object);
    const TControl* Control = ControlOf(Widget);
    if (Control == nullptr || ControlWidget(Control) != Widget)
        return nullptr;
    if (dynamic_cast<const TImage*>(Control) != nullptr)
        return new QAccessibleWidget(Widget, QAccessible::Graphic);
    if (dynamic_cast<const TPanel*>(Control) != nullptr)
        return new QAccessibleWidget(Widget, QAccessible::Pane);
    if (auto* Box = qobject_cast<QComboBox*>(Widget))
        return new TAccessibleComboBox(Box);
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    static const bool Installed = [] {
        QAccessible::installFactory(AccessibleOf);
        return true;
    }();
    (void)Installed;
}
