#pragma once
// Inside the platform only: accelerators, the letters marked with '&' in a caption.

#include <QEvent>
#include <QShortcutEvent>

#include <string>

// A caption without its accelerator marks ("&&" stays as one "&").
std::string StripAccelerator(const std::string& Caption);

// A button whose accelerator (Alt+letter) presses it at once, as a click does.
template <class TButton> class TAcceleratedButton : public TButton
{
public:
    using TButton::TButton;

protected:
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(Event)->isAmbiguous()) {
            if (this->focusPolicy() & Qt::TabFocus)
                this->setFocus(Qt::ShortcutFocusReason);
            this->click();
            return true;
        }
        return TButton::event(Event);
    }
};
