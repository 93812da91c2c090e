/*
 * Wraps the application's style in a proxy that, over Qt's fusion or windows style, builds the
 * tool bars' extension arrow icons from Qt's own common-style PNG images, read with the format
 * given and no guessing. Each icon is built on its first request and kept in a mutable member for
 * later calls. Over any other base style, and for every other standard icon, the base style
 * answers.
 */
#include "HostStyle.hpp"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

// Qt's own images of the extension arrows, in the sizes its common style offers.
struct TArrowImage
{
    const char* File;
    int Width;
    int Height;
};

// Three sizes each, with a separate right-to-left set for the horizontal arrow; the vertical arrow
// has one set.
constexpr TArrowImage HorizontalArrows[] = {
    {"toolbar-ext-h-8.png", 8, 5}, {"toolbar-ext-h-16.png", 16, 10}, {"toolbar-ext-h-32.png", 32, 20}};
constexpr TArrowImage HorizontalArrowsRtl[] = {{"toolbar-ext-h-rtl-8.png", 8, 5},
                                               {"toolbar-ext-h-rtl-16.png", 16, 10},
                                               {"toolbar-ext-h-rtl-32.png", 32, 20}};
constexpr TArrowImage VerticalArrows[] = {
    {"toolbar-ext-v-5.png", 5, 8}, {"toolbar-ext-v-10.png", 10, 16}, {"toolbar-ext-v-20.png", 20, 32}};

class THostStyle final : public QProxyStyle
{
public:
    explicit THostStyle(const QString& Base) : QProxyStyle(Base)
    {
        // Qt's own styles draw the arrows from the images above; another style (a desktop's) keeps
        // its own arrows.
        const QString Name = baseStyle()->name();
        // Decided once here, from the base style's name compared without case.
        FOwnArrows = Name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
                     Name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
    }

    QIcon standardIcon(StandardPixmap Which, const QStyleOption* Option, const QWidget* Widget) const override
    {
        if (!FOwnArrows)
            return QProxyStyle::standardIcon(Which, Option, Widget);
        // Without an option, the application's layout direction decides.
        const bool RightToLeft = Option != nullptr ? Option->direction == Qt::RightToLeft
                                                   : QGuiApplication::layoutDirection() == Qt::RightToLeft;
        switch (Which) {
        case SP_ToolBarHorizontalExtensionButton:
            return Arrows(RightToLeft ? FHorizontalRtl : FHorizontal,
                          RightToLeft ? HorizontalArrowsRtl : HorizontalArrows, Which, Option, Widget);
        case SP_ToolBarVerticalExtensionButton:
            return Arrows(FVertical, VerticalArrows, Which, Option, Widget);
        default:
            return QProxyStyle::standardIcon(Which, Option, Widget);
        }
    }

private:
    // The icon of Images, made once; the base style's icon when an image is missing (another Qt
    // build), so that the arrow is never lost.
    QIcon Arrows(QIcon& Kept, const TArrowImage (&Images)[3], StandardPixmap Which,
                 const QStyleOption* Option, const QWidget* Widget) const
    {
        // Only a complete build is kept; a failed one leaves Kept null, so the next request tries
        // again.
        if (!Kept.isNull())
            return Kept;
        QIcon Icon;
        for (const TArrowImage& Image : Images) {
            QImageReader Reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") +
                                    QLatin1String(Image.File),
                                "png");
            Reader.setAutoDetectImageFormat(false);
            const QImage Read = Reader.read();
            // One missing size gives up the whole icon, discarding the pixmaps added so far,
            // rather than showing an arrow with a size missing.
            if (Read.isNull())
                return QProxyStyle::standardIcon(Which, Option, Widget);
            Icon.addPixmap(QPixmap::fromImage(Read));
        }
        Kept = Icon;
        return Kept;
    }

    bool FOwnArrows = false;
    // Mutable because standardIcon is const yet fills these caches.
    mutable QIcon FHorizontal;
    mutable QIcon FHorizontalRtl;
    mutable QIcon FVertical;
};

} // namespace

QStyle* NewHostStyle()
{
    // Built over the current application style's name; the caller makes the result the
    // application's style.
    return new THostStyle(QApplication::style()->name());
}
