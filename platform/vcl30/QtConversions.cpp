// The platform's values as Qt has them: text, list entries, colours, fonts and cursors; the scaling
// arithmetic and accelerator marks of captions.

#include "QtConversions.hpp"
#include "Accelerators.hpp"
#include "Scaling.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

QString ToQString(const std::string& S)
{
    return QString::fromStdString(S);
}

std::string FromQString(const QString& S)
{
    return S.toStdString();
}

QVariant EntryBytes(const std::string& S)
{
    if (FromQString(ToQString(S)) == S)
        return {};
    return QByteArray::fromStdString(S);
}

std::string EntryText(const QString& Shown, const QVariant& Bytes)
{
    if (Bytes.isValid()) {
        std::string S = Bytes.toByteArray().toStdString();
        if (ToQString(S) == Shown)
            return S;
    }
    return FromQString(Shown);
}

QColor ToQColor(TColor Color)
{
    return QColor::fromRgba(ColorToRgb(Color));
}

int MulDiv(int A, int M, int D)
{
    if (D == 0)
        return A;
    const long long Product = static_cast<long long>(A) * M;
    const long long Half = std::llabs(static_cast<long long>(D)) / 2;
    const bool Negative = (Product < 0) != (D < 0);
    const long long Quotient = (std::llabs(Product) + Half) / std::llabs(static_cast<long long>(D));
    const long long Result = Negative ? -Quotient : Quotient;
    return static_cast<int>(
        std::clamp<long long>(Result, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

namespace {

// Families that form data asks for by name, and the metric-compatible families that stand in for
// them where they are not installed, so that text keeps its size.
struct TFontSubstitute
{
    const char* Family;
    const char* Substitutes;
};
constexpr TFontSubstitute FontSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans,DejaVu Sans"},     {"Arial", "Liberation Sans,DejaVu Sans"},
    {"Times New Roman", "Liberation Serif,DejaVu Serif"}, {"Courier New", "Liberation Mono,DejaVu Sans Mono"},
    {"MS Serif", "Liberation Serif,DejaVu Serif"},
};

void InstallFontSubstitutes()
{
    static bool Installed = false;
    if (Installed)
        return;
    Installed = true;
    const QStringList Families = QFontDatabase::families();
    for (const TFontSubstitute& S : FontSubstitutes)
        if (!Families.contains(QString::fromLatin1(S.Family), Qt::CaseInsensitive))
            QFont::insertSubstitutions(QString::fromLatin1(S.Family),
                                       QString::fromLatin1(S.Substitutes).split(QLatin1Char(',')));
}

// Default height of a font whose Height is 0.
constexpr int DefaultFontPixels = 11;
// The largest pixel size a font is drawn in: more than any screen is high.
constexpr int MaxFontPixels = 10000;

} // namespace

QFont ToQFont(const TFont& Font)
{
    InstallFontSubstitutes();
    QFont Result(ToQString(Font.Name()));
    // Any int is a height (form data stores what it was given); what reaches Qt is a pixel size
    // from 1 to MaxFontPixels.
    const std::int64_t Height = Font.Height();
    if (Height < 0) {
        Result.setPixelSize(static_cast<int>(std::min<std::int64_t>(-Height, MaxFontPixels)));
    } else if (Height > 0) {
        // A cell height includes the internal leading: find the character height that fills it.
        Result.setPixelSize(100);
        const double Cell = QFontMetricsF(Result).height();
        const double Pixels = static_cast<double>(Height) * 100.0 / (Cell > 0 ? Cell : 100.0) + 0.5;
        Result.setPixelSize(static_cast<int>(std::clamp(Pixels, 1.0, double{MaxFontPixels})));
    } else {
        Result.setPixelSize(DefaultFontPixels);
    }
    const TFontStyles Style = Font.Style();
    Result.setBold(Style.Contains(fsBold));
    Result.setItalic(Style.Contains(fsItalic));
    Result.setUnderline(Style.Contains(fsUnderline));
    Result.setStrikeOut(Style.Contains(fsStrikeOut));
    return Result;
}

void ApplyFontTo(QWidget* Widget, const TFont& Font)
{
    Widget->setFont(ToQFont(Font));
    QPalette Palette = Widget->palette();
    const QColor Text = ToQColor(Font.Color());
    for (QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        Palette.setColor(QPalette::Active, Role, Text);
        Palette.setColor(QPalette::Inactive, Role, Text);
    }
    Widget->setPalette(Palette);
}

bool ToQtCursor(TCursor Cursor, Qt::CursorShape& Shape)
{
    struct TCursorShape
    {
        TCursor Cursor;
        Qt::CursorShape Shape;
    };
    static constexpr TCursorShape Shapes[] = {
        {crNone, Qt::BlankCursor},         {crArrow, Qt::ArrowCursor},
        {crCross, Qt::CrossCursor},        {crIBeam, Qt::IBeamCursor},
        {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor},
        {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},
        {crUpArrow, Qt::UpArrowCursor},    {crHourGlass, Qt::WaitCursor},
        {crNo, Qt::ForbiddenCursor},       {crAppStart, Qt::BusyCursor},
        {crHelp, Qt::WhatsThisCursor},     {crHandPoint, Qt::PointingHandCursor},
        {crSizeAll, Qt::SizeAllCursor},
    };
    for (const TCursorShape& S : Shapes)
        if (S.Cursor == Cursor) {
            Shape = S.Shape;
            return true;
        }
    // crDefault and cursors the platform does not know.
    return false;
}

std::string StripAccelerator(const std::string& Caption)
{
    std::string Result;
    for (std::size_t I = 0; I < Caption.size(); ++I) {
        if (Caption[I] == '&' && I + 1 < Caption.size())
            ++I;
        else if (Caption[I] == '&')
            continue;
        Result += Caption[I];
    }
    return Result;
}

QString ToShownText(const std::string& Caption)
{
    if (Caption.size() <= MaxShownBytes)
        return ToQString(Caption);
    std::size_t End = MaxShownBytes;
    while (End > 0 && (static_cast<unsigned char>(Caption[End]) & 0xC0) == 0x80)
        --End;
    return ToQString(Caption.substr(0, End));
}

QString ToShownCaption(const std::string& Caption)
{
    // Marks take at most half the bytes: twice the shown length still gives all of the shown part.
    if (Caption.size() <= 2 * MaxShownBytes)
        return ToShownText(StripAccelerator(Caption));
    return ToShownText(StripAccelerator(Caption.substr(0, 2 * MaxShownBytes)));
}
