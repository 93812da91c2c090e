#include "Buttons.hpp"

#include "Accelerators.hpp"
#include "ControlImpl.hpp"
#include "Forms.hpp"
#include "Imaging.hpp"
#include "QtConversions.hpp"
#include "Scaling.hpp"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <array>
#include <numeric>

namespace {

struct TKindInfo
{
    TModalResult Result;
    const char* Caption;
    bool Default;
    bool Cancel;
};
// Indexed by TBitBtnKind.
constexpr std::array<TKindInfo, 11> KindInfos = {{
    {mrNone, "", false, false},
    {mrOk, "OK", true, false},
    {mrCancel, "Cancel", false, true},
    {mrNone, "&Help", false, false},
    {mrYes, "&Yes", true, false},
    {mrNo, "&No", false, true},
    {mrNone, "&Close", false, false},
    {mrAbort, "Abort", false, false},
    {mrRetry, "&Retry", false, false},
    {mrIgnore, "&Ignore", false, false},
    {mrAll, "&All", false, false},
}};

constexpr int GlyphSize = 18;
// The background of the standard glyphs; being the bottom-left colour, it is drawn transparent.
const QColor GlyphBackground(128, 128, 0);

enum TGlyphShape : std::uint8_t
{
    gsNone,
    gsCheck,
    gsCross,
    gsQuestion
};

TGlyphShape ShapeOf(TBitBtnKind Kind)
{
    switch (Kind) {
    case bkOK:
    case bkYes:
    case bkAll:
        return gsCheck;
    case bkCancel:
    case bkNo:
    case bkAbort:
        return gsCross;
    case bkHelp:
        return gsQuestion;
    default:
        return gsNone;
    }
}

// The platform's standard glyph of a kind, Size pixels square (drawn at GlyphSize and scaled as a
// drawing, not as pixels): a green check mark, a red cross or a blue question mark on the
// transparent background colour; a null image for kinds without one.
QImage StandardGlyph(TBitBtnKind Kind, int Size)
{
    const TGlyphShape Shape = ShapeOf(Kind);
    if (Shape == gsNone)
        return QImage();
    QImage Image(Size, Size, QImage::Format_ARGB32);
    Image.fill(GlyphBackground);
    QPainter Painter(&Image);
    Painter.scale(double(Size) / GlyphSize, double(Size) / GlyphSize);
    switch (Shape) {
    case gsCheck: {
        Painter.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        const QPoint Points[] = {{3, 9}, {7, 13}, {14, 4}};
        Painter.drawPolyline(Points, 3);
        break;
    }
    case gsCross:
        Painter.setPen(QPen(QColor(192, 0, 0), 3, Qt::SolidLine, Qt::SquareCap));
        Painter.drawLine(4, 4, 13, 13);
        Painter.drawLine(13, 4, 4, 13);
        break;
    default: {
        QFont Font = Painter.font();
        Font.setPixelSize(15);
        Font.setBold(true);
        Painter.setFont(Font);
        Painter.setPen(QColor(0, 0, 160));
        Painter.drawText(QRect(0, 0, GlyphSize, GlyphSize - 1), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
    return Image;
}

// The glyph with every pixel of Key's colour (the whole glyph's bottom-left colour) made transparent.
QImage TransparentGlyph(const QImage& Glyph, QRgb Key)
{
    QImage Image = Glyph.convertToFormat(QImage::Format_ARGB32);
    Key &= RGB_MASK;
    for (int Y = 0; Y < Image.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            if ((Line[X] & RGB_MASK) == Key)
                Line[X] = 0;
    }
    return Image;
}

// The disabled look: the glyph's dark pixels drawn in the shadow colour over a highlight offset by
// one pixel to the bottom right, light pixels left out: an embossed grey shape.
QImage EmbossedGlyph(const QImage& Glyph)
{
    const QImage Source = Glyph.convertToFormat(QImage::Format_ARGB32);
    QImage Image(Source.size(), QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    const QRgb Highlight = qRgb(255, 255, 255);
    const QRgb Shadow = qRgb(128, 128, 128);
    auto Dark = [](QRgb P) { return qAlpha(P) >= 128 && qGray(P) < 192; };
    for (int Y = 0; Y < Source.height(); ++Y) {
        const auto* In = reinterpret_cast<const QRgb*>(Source.constScanLine(Y));
        const auto* Above = Y > 0 ? reinterpret_cast<const QRgb*>(Source.constScanLine(Y - 1)) : nullptr;
        auto* Out = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = 0; X < Source.width(); ++X) {
            if (Dark(In[X]))
                Out[X] = Shadow;
            else if (Above != nullptr && X > 0 && Dark(Above[X - 1]))
                Out[X] = Highlight;
        }
    }
    return Image;
}

// The button's widget: the label, glyph included, is clipped to the face inside the frame, so a
// glyph bigger than the button does not paint over its frame.
class TBitBtnWidget : public TAcceleratedButton<QPushButton>
{
public:
    // Shows Glyph (null: none). Its disabled look is made once the button is disabled, by its own
    // Enabled or a parent's: most glyphs are never shown disabled.
    void SetGlyph(const QImage& Glyph)
    {
        FGlyph = Glyph;
        FDisabledMade = false;
        QIcon Icon;
        if (!Glyph.isNull())
            Icon.addPixmap(QPixmap::fromImage(Glyph), QIcon::Normal);
        setIcon(Icon);
        if (!Glyph.isNull())
            setIconSize(Glyph.size());
        if (!isEnabled())
            MakeDisabledLook();
    }

protected:
    void changeEvent(QEvent* Event) override
    {
        if (Event->type() == QEvent::EnabledChange && !isEnabled())
            MakeDisabledLook();
        TAcceleratedButton<QPushButton>::changeEvent(Event);
    }

    void paintEvent(QPaintEvent* /*Event*/) override
    {
        QStylePainter Painter(this);
        QStyleOptionButton Option;
        initStyleOption(&Option);
        Painter.drawControl(QStyle::CE_PushButtonBevel, Option);
        QStyleOptionButton Label = Option;
        Label.rect = style()->subElementRect(QStyle::SE_PushButtonContents, &Option, this);
        // The frame is the dark edge and the bevel inside it, two pixels at least.
        const int Frame = std::max(2, style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, this));
        Painter.save();
        Painter.setClipRect(Label.rect & Option.rect.adjusted(Frame, Frame, -Frame, -Frame));
        Painter.drawControl(QStyle::CE_PushButtonLabel, Label);
        Painter.restore();
        if (Option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect Focus;
            Focus.QStyleOption::operator=(Option);
            Focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &Option, this);
            Painter.drawPrimitive(QStyle::PE_FrameFocusRect, Focus);
        }
    }

private:
    void MakeDisabledLook()
    {
        if (FDisabledMade || FGlyph.isNull())
            return;
        FDisabledMade = true;
        QIcon Icon = icon();
        Icon.addPixmap(QPixmap::fromImage(EmbossedGlyph(FGlyph)), QIcon::Disabled);
        setIcon(Icon);
    }

    QImage FGlyph;
    bool FDisabledMade = false;
};

} // namespace

const TTypeInfo* BitBtnKindTypeInfo()
{
    static const TTypeInfo* Info =
        MakeEnumTypeInfo("TBitBtnKind", {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose",
                                         "bkAbort", "bkRetry", "bkIgnore", "bkAll"});
    return Info;
}

const TTypeInfo* TBitBtn::TypeInfo()
{
    static const TTypeInfo Info =
        ComponentTypeInfo<TBitBtn>("TBitBtn", TWinControl::TypeInfo(),
                                   // Kind first: it sets the caption, the glyph, the modal result,
                                   // Default and Cancel, which form data then sets as they differ.
                                   {OrdProp("Kind", BitBtnKindTypeInfo(), &TBitBtn::Kind, &TBitBtn::SetKind),
                                    StrProp("Caption", &TBitBtn::Caption, &TBitBtn::SetCaption),
                                    ClassProp("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph),
                                    IntProp("ModalResult", &TBitBtn::ModalResult, &TBitBtn::SetModalResult),
                                    BoolProp("Default", &TBitBtn::Default, &TBitBtn::SetDefault),
                                    BoolProp("Cancel", &TBitBtn::Cancel, &TBitBtn::SetCancel)});
    return &Info;
}

TBitBtn::TBitBtn(TComponent* AOwner) : TWinControl(AOwner), FGlyph(std::make_unique<TBitmap>())
{
    FGlyph->OnChange = [this](TObject*) {
        if (!FSettingKind)
            FKind = bkCustom;
        GlyphChanged();
    };
    auto* Button = new TBitBtnWidget;
    Button->setFocusPolicy(Qt::StrongFocus);
    // A focused button takes Enter itself, as the platform's buttons do.
    Button->setAutoDefault(true);
    QObject::connect(Button, &QPushButton::clicked, Impl().Bridge.get(),
                     [this] { Dispatch(this, [this] { Click(); }); });
    Impl().ColorRole = QPalette::Button;
    Impl().Attach(Button);
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
}

TBitBtn::~TBitBtn()
{
    FGlyph->OnChange = nullptr;
}

void TBitBtn::SetKind(TBitBtnKind Value)
{
    if (static_cast<std::size_t>(Value) >= KindInfos.size())
        throw EInvalidOperation("Button '" + Name() + "': invalid kind " + IntToStr(Value));
    FKind = Value;
    if (Value == bkCustom)
        return;
    const TKindInfo& Info = KindInfos[Value];
    FModalResult = Info.Result;
    SetDefault(Info.Default);
    FCancel = Info.Cancel;
    if (Caption().empty())
        SetCaption(Info.Caption);
    FSettingKind = true;
    const QImage Glyph = StandardGlyph(Value, GlyphSize);
    if (Glyph.isNull())
        FGlyph->Assign(nullptr);
    else
        SetBitmapImage(*FGlyph, Glyph);
    FSettingKind = false;
}

void TBitBtn::ChangeScale(int M, int D)
{
    TWinControl::ChangeScale(M, D);
    const int Divisor = std::gcd(FScaleM * M, FScaleD * D);
    FScaleM = FScaleM * M / Divisor;
    FScaleD = FScaleD * D / Divisor;
    if (FKind != bkCustom)
        GlyphChanged();
}

void TBitBtn::SetGlyph(const TBitmap* Value)
{
    FGlyph->Assign(Value);
    FKind = bkCustom;
}

void TBitBtn::SetDefault(bool Value)
{
    FDefault = Value;
    if (auto* Button = Widget<QPushButton>())
        Button->setDefault(Value);
}

void TBitBtn::GlyphChanged()
{
    auto* Button = Widget<TBitBtnWidget>();
    if (Button == nullptr)
        return;
    FGlyphCropped = false;
    if (FGlyph->Empty()) {
        Button->SetGlyph(QImage());
        return;
    }
    // A kind's standard glyph is drawn afresh at the button's scale, never below its own size; the
    // Glyph property keeps the designed size, so a form saved at any resolution stores the same.
    const QImage Standard =
        FKind == bkCustom ? QImage()
                          : StandardGlyph(FKind, std::max(GlyphSize, MulDiv(GlyphSize, FScaleM, FScaleD)));
    // Only what can show on the button is decoded: a glyph larger than the button shows its middle.
    const QSize Full = Standard.isNull() ? QSize(FGlyph->Width(), FGlyph->Height()) : Standard.size();
    const QSize Face = Full.boundedTo(QSize(std::max(1, Width()), std::max(1, Height())));
    const QRect Shown(QPoint((Full.width() - Face.width()) / 2, (Full.height() - Face.height()) / 2), Face);
    FGlyphCropped = Face != Full;
    const QImage Normal =
        Standard.isNull()
            ? TransparentGlyph(BitmapRegion(*FGlyph, Shown),
                               BitmapRegion(*FGlyph, QRect(0, Full.height() - 1, 1, 1)).pixel(0, 0))
            : TransparentGlyph(Standard.copy(Shown), GlyphBackground.rgb());
    Button->SetGlyph(Normal);
}

void TBitBtn::Resized()
{
    TWinControl::Resized();
    // A cropped glyph shows more, or less, of itself at the new size.
    if (FGlyphCropped)
        Dispatch(this, [this] { GlyphChanged(); });
}

void TBitBtn::CaptionChanged()
{
    if (auto* Button = Widget<QPushButton>())
        Button->setText(ToShownText(Caption()));
}

void TBitBtn::Click()
{
    TForm* Form = GetParentForm(this);
    if (FKind == bkClose && Form != nullptr) {
        Form->Close();
        return;
    }
    TControl::Click();
    if (FModalResult != mrNone && Form != nullptr)
        Form->SetModalResult(FModalResult);
}

namespace {

struct TButtonsRegistration
{
    TButtonsRegistration() { RegisterClass(TBitBtn::TypeInfo()); }
} const ButtonsRegistration;

} // namespace
