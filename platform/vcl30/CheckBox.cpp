// The check box of StdCtrls: its toggles, its caption, and its indicator and caption drawn to the
// screen's scale and on the line of the buttons beside it.

#include "StdCtrls.hpp"

#include "Accelerators.hpp"
#include "Buttons.hpp"
#include "ControlImpl.hpp"
#include "QtConversions.hpp"
#include "Scaling.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QProxyStyle>
#include <QSignalBlocker>

#include <algorithm>
#include <numeric>

// TCheckBox

namespace {

// The application's style with a check box's indicator scaled by M/D.
class TScaledIndicatorStyle final : public QProxyStyle
{
public:
    // Keeps the scale as a ratio, so that each scaled metric is the style's own value times M over
    // D.
    TScaledIndicatorStyle(int AM, int AD) : FM(AM), FD(AD) {}

    int pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const override
    {
        const int Own = QProxyStyle::pixelMetric(Metric, Option, Widget);
        // Only the indicator's width and height and the gap to the label grow; every other metric
        // stays the application style's. At 3/2 a 16-pixel indicator becomes 24 pixels.
        if (Metric == PM_IndicatorWidth || Metric == PM_IndicatorHeight || Metric == PM_CheckBoxLabelSpacing)
            return MulDiv(Own, FM, FD);
        return Own;
    }

private:
    int FM;
    int FD;
};

} // namespace

const TTypeInfo* TCheckBox::TypeInfo()
{
    static const TTypeInfo Info =
        ComponentTypeInfo<TCheckBox>("TCheckBox", TWinControl::TypeInfo(),
                                     {StrProp("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption),
                                      BoolProp("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked)});
    return &Info;
}

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* Box = new TAcceleratedButton<QCheckBox>;
    Box->setFocusPolicy(Qt::StrongFocus);
    // A user's toggle only: setChecked does not emit clicked.
    QObject::connect(Box, &QCheckBox::clicked, Impl().Bridge.get(),
                     [this] { Dispatch(this, [this] { Click(); }); });
    Impl().Attach(Box);
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

bool TCheckBox::Checked() const
{
    auto* Box = Widget<QCheckBox>();
    // A check box whose widget is gone reads as unchecked.
    return Box != nullptr && Box->isChecked();
}

void TCheckBox::SetChecked(bool Value)
{
    if (auto* Box = Widget<QCheckBox>()) {
        // Blocks every signal of the box for this call, so setting Checked from code raises no
        // handler connected to its signals.
        const QSignalBlocker Quiet(Box);
        Box->setChecked(Value);
    }
}

void TCheckBox::CaptionChanged()
{
    if (auto* Box = Widget<QCheckBox>())
        Box->setText(ToShownText(Caption()));
}

void TCheckBox::ChangeScale(int M, int D)
{
    TWinControl::ChangeScale(M, D);
    // Folds this scaling into the total and reduces it by the greatest common divisor so the
    // numbers stay small. From 1/1, scaling by 3/2 and then 4/3 gives 12/6, which is kept as 2/1.
    const int Divisor = std::gcd(FScaleM * M, FScaleD * D);
    FScaleM = FScaleM * M / Divisor;
    FScaleD = FScaleD * D / Divisor;
    auto* Box = Widget<QCheckBox>();
    if (Box == nullptr)
        return;
    // Only a style this method gave the box earlier is deleted, never the application's. It is
    // deleted after setStyle so the box no longer refers to it.
    QStyle* Old = Box->style() != QApplication::style() ? Box->style() : nullptr;
    // A proxy style is used only when the total scale is above one. At or below one the box goes
    // back to the application's style, so the indicator is never drawn smaller.
    if (FScaleM > FScaleD) {
        auto* Scaled = new TScaledIndicatorStyle(FScaleM, FScaleD);
        Scaled->setParent(Box);
        Box->setStyle(Scaled);
    } else {
        Box->setStyle(nullptr);
    }
    delete Old;
}

TRect TCheckBox::WidgetBounds() const
{
    TRect Bounds = TWinControl::WidgetBounds();
    if (Parent() == nullptr)
        return Bounds;
    // Stretches the widget down to the tallest visible TBitBtn in the same parent whose Top equals
    // this one's. A 17-pixel check box beside a 25-pixel button gets a 25-pixel widget, while
    // Height() stays 17.
    int RowHeight = Height();
    for (int I = 0; I < Parent()->ControlCount(); ++I) {
        const auto* Button = dynamic_cast<const TBitBtn*>(Parent()->Controls(I));
        if (Button != nullptr && Button->Visible() && Button->Top() == Top())
            RowHeight = std::max(RowHeight, Button->Height());
    }
    Bounds.Bottom = Bounds.Top + RowHeight;
    return Bounds;
}
