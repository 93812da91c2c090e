#include "ExtCtrls.hpp"

#include "Accelerators.hpp"
#include "ControlImpl.hpp"
#include "Imaging.hpp"
#include "QtConversions.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The classic 3-D frame colours.
const QColor BevelHighlight(255, 255, 255);
const QColor BevelShadow(128, 128, 128);

// Draws Width nested one-pixel frames, light on the top and left, dark on the bottom and right,
// and moves Rect inside them.
void DrawFrame(QPainter& Painter, QRect& Rect, const QColor& TopLeft, const QColor& BottomRight, int Width)
{
    for (int I = 0; I < Width && Rect.width() > 0 && Rect.height() > 0; ++I) {
        Painter.setPen(TopLeft);
        Painter.drawLine(Rect.left(), Rect.bottom(), Rect.left(), Rect.top());
        Painter.drawLine(Rect.left(), Rect.top(), Rect.right(), Rect.top());
        Painter.setPen(BottomRight);
        Painter.drawLine(Rect.right(), Rect.top(), Rect.right(), Rect.bottom());
        Painter.drawLine(Rect.right(), Rect.bottom(), Rect.left(), Rect.bottom());
        Rect.adjust(1, 1, -1, -1);
    }
}

void DrawBevel(QPainter& Painter, QRect& Rect, TPanelBevel Bevel, int Width)
{
    if (Bevel == bvRaised)
        DrawFrame(Painter, Rect, BevelHighlight, BevelShadow, Width);
    else if (Bevel == bvLowered)
        DrawFrame(Painter, Rect, BevelShadow, BevelHighlight, Width);
}

} // namespace

// TPanel

// The panel's widget: its background comes from the palette, the bevels and caption from here.
class TPanelWidget : public QWidget
{
public:
    explicit TPanelWidget(TPanel* APanel) : FPanel(APanel) {}

protected:
    void paintEvent(QPaintEvent* /*Event*/) override
    {
        QPainter Painter(this);
        QRect Rect = rect();
        DrawBevel(Painter, Rect, FPanel->BevelOuter(), FPanel->BevelWidth());
        DrawBevel(Painter, Rect, FPanel->BevelInner(), FPanel->BevelWidth());
        if (!FPanel->Caption().empty()) {
            Painter.setPen(palette().color(QPalette::WindowText));
            Painter.drawText(Rect, Qt::AlignCenter, ToShownCaption(FPanel->Caption()));
        }
    }

private:
    TPanel* FPanel;
};

const TTypeInfo* PanelBevelTypeInfo()
{
    static const TTypeInfo* Info = MakeEnumTypeInfo("TPanelBevel", {"bvNone", "bvLowered", "bvRaised"});
    return Info;
}

const TTypeInfo* TPanel::TypeInfo()
{
    static const TTypeInfo Info = ComponentTypeInfo<TPanel>(
        "TPanel", TWinControl::TypeInfo(),
        {StrProp("Caption", &TPanel::Caption, &TPanel::SetCaption),
         OrdProp("BevelOuter", PanelBevelTypeInfo(), &TPanel::BevelOuter, &TPanel::SetBevelOuter),
         OrdProp("BevelInner", PanelBevelTypeInfo(), &TPanel::BevelInner, &TPanel::SetBevelInner),
         IntProp("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth)});
    return &Info;
}

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner)
{
    Impl().MouseClicks = true;
    Impl().FillBackground = true;
    Impl().Attach(new TPanelWidget(this));
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TPanelBevel Value)
{
    FBevelOuter = Value;
    BevelChanged();
}

void TPanel::SetBevelInner(TPanelBevel Value)
{
    FBevelInner = Value;
    BevelChanged();
}

void TPanel::SetBevelWidth(int Value)
{
    if (Value < 1)
        throw EInvalidOperation("Panel '" + Name() + "': invalid bevel width " + IntToStr(Value));
    FBevelWidth = Value;
    BevelChanged();
}

void TPanel::BevelChanged()
{
    if (QWidget* W = ControlWidget(this))
        W->update();
    Realign();
}

void TPanel::AdjustClientRect(TRect& Rect) const
{
    // Bevels wider than the largest control leave no room, and their sum cannot overflow.
    const std::int64_t Bevels = std::int64_t{FBevelOuter != bvNone ? FBevelWidth : 0} +
                                std::int64_t{FBevelInner != bvNone ? FBevelWidth : 0};
    const int Margin = static_cast<int>(std::min<std::int64_t>(Bevels, MaxControlBound));
    Rect.Left += Margin;
    Rect.Top += Margin;
    Rect.Right -= Margin;
    Rect.Bottom -= Margin;
}

void TPanel::CaptionChanged()
{
    if (QWidget* W = ControlWidget(this))
        W->update();
}

// TImage

// The checkerboard under transparent pixels: squares of this size, in these two colours.
constexpr int CheckerSquare = 8;
constexpr QRgb CheckerLight = 0xFFFFFFFF;
constexpr QRgb CheckerDark = 0xFFCCCCCC;

// Source scaled to Size as QPainter::drawImage paints a 32-bit image into a rectangle of that size at
// the device's own pixels, without smooth transformation: each pixel takes the source pixel that
// Qt's raster engine takes for it (16.16 fixed-point steps, the first from half a step in), and a row
// that takes the same source row as the one above is copied. Painted at its own size, such an image
// costs a copy of its rows; scaling it at every paint costs several times that. Null for a format
// whose scaled painting takes another path (alpha not premultiplied, fewer bits), and for a source
// of 32768 pixels or more a side, whose steps would not fit.
QImage ScaledAsPainted(const QImage& Source, QSize Size)
{
    if ((Source.format() != QImage::Format_RGB32 && Source.format() != QImage::Format_ARGB32_Premultiplied) ||
        Source.isNull() || Size.isEmpty() || Source.width() >= 0x8000 || Source.height() >= 0x8000)
        return QImage();
    QImage Scaled(Size, Source.format());
    if (Scaled.isNull())
        throw EOutOfMemory("Not enough memory to show a picture at " + IntToStr(Size.width()) + " x " +
                           IntToStr(Size.height()));
    const double StretchX = double(Size.width()) / Source.width();
    const double StretchY = double(Size.height()) / Source.height();
    const auto StepX = static_cast<std::uint32_t>(0x10000 / StretchX);
    const auto StepY = static_cast<std::uint32_t>(0x10000 / StretchY);
    const auto FirstX = static_cast<std::uint32_t>(std::ceil(0.5 * StepX) - 1);
    auto SourceY = static_cast<std::uint32_t>(std::ceil(0.5 * StepY) - 1);
    const std::size_t RowBytes = std::size_t(Size.width()) * sizeof(QRgb);
    int Above = -1;
    for (int Y = 0; Y < Size.height(); ++Y, SourceY += StepY) {
        const int Row = static_cast<int>(SourceY >> 16);
        auto* Out = reinterpret_cast<QRgb*>(Scaled.scanLine(Y));
        if (Row == Above) {
            std::memcpy(Out, Scaled.constScanLine(Y - 1), RowBytes);
            continue;
        }
        Above = Row;
        const auto* In = reinterpret_cast<const QRgb*>(Source.constScanLine(Row));
        std::uint32_t SourceX = FirstX;
        for (int X = 0; X < Size.width(); ++X, SourceX += StepX)
            Out[X] = In[SourceX >> 16];
    }
    return Scaled;
}

// The image's widget: paints the picture, stretched or at its own size. What it paints is made once
// for the picture and the widget's size: the part of a bitmap that shows, or a large bitmap reduced
// to the widget's size, never more than that.
class TImageWidget : public QWidget
{
public:
    explicit TImageWidget(TImage* AImage) : FImage(AImage) {}
    // The picture changed: what was made for it is out of date.
    void PictureChanged()
    {
        FValid = false;
        Refresh();
    }
    // The picture is shown another way (stretched or not, squares under it or not).
    void Refresh()
    {
        SetOpaque(Covered());
        update();
    }

protected:
    void resizeEvent(QResizeEvent* Event) override
    {
        SetOpaque(Covered());
        QWidget::resizeEvent(Event);
    }

    void paintEvent(QPaintEvent* /*Event*/) override
    {
        const TGraphic* Graphic = FImage->Picture()->Graphic();
        // A picture that was to cover the control failed to paint: what lies under it shows instead.
        const auto Uncovered = qScopeGuard([this] {
            if (testAttribute(Qt::WA_OpaquePaintEvent) && FShown.isNull()) {
                SetOpaque(false);
                update();
            }
        });
        if (Graphic == nullptr || Graphic->Empty())
            return;
        QPainter Painter(this);
        const QRect Own(0, 0, Graphic->Width(), Graphic->Height());
        const QRect Target = FImage->Stretch() ? rect() : Own;
        const qreal Ratio = devicePixelRatioF();
        if (!FValid || FSize != size() || FStretched != FImage->Stretch() || FRatio != Ratio) {
            FValid = true;
            FSize = size();
            FStretched = FImage->Stretch();
            FRatio = Ratio;
            FShown = QImage();
            // Painting must not throw into Qt's event loop: a failure is reported once per change.
            Dispatch(FImage, [&] {
                FShown = ShownImage(Graphic);
                // Stretched, the picture is scaled once to the device pixels the control covers (at a
                // whole ratio of them to its own), not at every paint.
                const QSize Pixels = size() * static_cast<int>(Ratio);
                if (FImage->Stretch() && Ratio == std::floor(Ratio) && FShown.size() != Pixels)
                    if (QImage Scaled = ScaledAsPainted(FShown, Pixels); !Scaled.isNull()) {
                        Scaled.setDevicePixelRatio(Ratio);
                        FShown = std::move(Scaled);
                    }
            });
        }
        if (FShown.isNull())
            return;
        // Under an opaque picture the squares would be painted over at once.
        if (FImage->Checkerboard() && FShown.hasAlphaChannel()) {
            const QRect Squares = Target & rect();
            Painter.drawImage(Squares.topLeft(), Checkerboard(), Squares.translated(-Target.topLeft()));
        }
        if (FImage->Stretch() && FShown.deviceIndependentSize() != QSizeF(size()))
            Painter.drawImage(Target, FShown);
        else
            Painter.drawImage(0, 0, FShown);
    }

private:
    // Whether the picture paints every pixel of the control opaque: a bitmap known to be opaque,
    // stretched or at least as large as the control.
    bool Covered() const
    {
        const auto* Bitmap = dynamic_cast<const TBitmap*>(FImage->Picture()->Graphic());
        if (Bitmap == nullptr || Bitmap->Empty() || !BitmapOpaque(*Bitmap))
            return false;
        return FImage->Stretch() || (Bitmap->Width() >= width() && Bitmap->Height() >= height());
    }

    // An opaque control paints all of itself, so Qt paints nothing of its parent under it first.
    void SetOpaque(bool Opaque) { setAttribute(Qt::WA_OpaquePaintEvent, Opaque); }

    // Squares of CheckerSquare pixels, white and light grey, the first white at the top left, as
    // large as the control: made again only when the control's size changes, and blitted where it
    // shows (a brush of one square pair hands large fills to Qt's thread pool, whose wake-ups cost
    // more than the fill).
    const QImage& Checkerboard()
    {
        if (FChecker.size() == size())
            return FChecker;
        FChecker = QImage(size(), QImage::Format_RGB32);
        if (FChecker.isNull())
            return FChecker;
        for (int Y = 0; Y < FChecker.height(); ++Y) {
            auto* Line = reinterpret_cast<QRgb*>(FChecker.scanLine(Y));
            for (int X = 0; X < FChecker.width(); ++X)
                Line[X] = (X / CheckerSquare + Y / CheckerSquare) % 2 == 1 ? CheckerDark : CheckerLight;
        }
        return FChecker;
    }

    QImage ShownImage(const TGraphic* Graphic)
    {
        if (auto* Metafile = dynamic_cast<const TMetafile*>(Graphic))
            return MetafileShown(*Metafile);
        // Premultiplied pixels paint without a conversion at every paint.
        if (auto* Icon = dynamic_cast<const TIcon*>(Graphic))
            return IconImage(*Icon, 32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        auto* Bitmap = dynamic_cast<const TBitmap*>(Graphic);
        if (Bitmap == nullptr)
            return QImage();
        const QSize Own(Bitmap->Width(), Bitmap->Height());
        if (!FImage->Stretch())
            return BitmapRegion(*Bitmap, QRect(QPoint(0, 0), Own.boundedTo(size())));
        if (Own.width() > width() || Own.height() > height())
            return BitmapScaledDown(*Bitmap, Own.boundedTo(size()).expandedTo(QSize(1, 1)));
        // Enlarged: the whole bitmap, decoded for the control without keeping it in the graphic.
        return BitmapRegion(*Bitmap, QRect(QPoint(0, 0), Own));
    }

    // The metafile played into an image of the part that shows: the control's size when stretched,
    // else its own size from the top-left corner, cut to the control. A record skipped or a budget
    // that stopped the play is reported once the image holds what could be drawn.
    QImage MetafileShown(const TMetafile& Metafile)
    {
        const QSize Own(Metafile.Width(), Metafile.Height());
        const QRect Target = FImage->Stretch() ? rect() : QRect(QPoint(0, 0), Own);
        const QSize Shown = Target.size().boundedTo(size());
        if (Shown.isEmpty())
            return QImage();
        QImage Image(Shown, QImage::Format_ARGB32_Premultiplied);
        if (Image.isNull())
            throw EOutOfMemory("Not enough memory to draw the metafile at " + IntToStr(Shown.width()) +
                               " x " + IntToStr(Shown.height()));
        Image.fill(Qt::transparent);
        std::string Problem;
        {
            QPainter Painter(&Image);
            Problem = PlayMetafile(Metafile, Painter, Target);
        }
        FShown = Image;
        if (!Problem.empty())
            throw EInvalidGraphic(Problem);
        return Image;
    }

    TImage* FImage;
    bool FValid = false;
    bool FStretched = false;
    QSize FSize;
    qreal FRatio = 0;
    QImage FShown;
    QImage FChecker;
};

const TTypeInfo* TImage::TypeInfo()
{
    static const TTypeInfo Info = ComponentTypeInfo<TImage>(
        "TImage", TGraphicControl::TypeInfo(),
        {ClassProp("Picture", &TImage::Picture, &TImage::SetPicture),
         BoolProp("Stretch", &TImage::Stretch, &TImage::SetStretch),
         BoolProp("Checkerboard", &TImage::Checkerboard, &TImage::SetCheckerboard)});
    return &Info;
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>())
{
    FPicture->OnChange = [this](TObject*) {
        if (auto* W = Widget<TImageWidget>())
            W->PictureChanged();
    };
    Impl().Attach(new TImageWidget(this));
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage()
{
    FPicture->OnChange = nullptr;
}

void TImage::SetPicture(const TPicture* Value)
{
    FPicture->Assign(Value);
}

void TImage::SetStretch(bool Value)
{
    if (Value == FStretch)
        return;
    FStretch = Value;
    if (auto* W = Widget<TImageWidget>())
        W->Refresh();
}

void TImage::SetCheckerboard(bool Value)
{
    FCheckerboard = Value;
    if (QWidget* W = ControlWidget(this))
        W->update();
}

namespace {

struct TExtCtrlsRegistration
{
    TExtCtrlsRegistration()
    {
        RegisterClass(TPanel::TypeInfo());
        RegisterClass(TImage::TypeInfo());
    }
} const ExtCtrlsRegistration;

} // namespace
