/*
 * Converts between TestImage and Qt's ARGB32 images pixel by pixel, and says how two images
 * differ. Difference needs every channel within a tolerance at the same place and stops at the
 * first mismatch. DrawingDifference counts, in both directions, the pixels that have no similar
 * colour in a small neighbourhood of the other image. It then compares those counts with a share
 * of the image's area.
 */
#include "QtImages.hpp"

#include <cstdlib>
#include <sstream>

QImage ToQImage(const TestImage& Image)
{
    QImage Result(Image.Width, Image.Height, QImage::Format_ARGB32);
    for (int Y = 0; Y < Image.Height; ++Y)
        for (int X = 0; X < Image.Width; ++X)
            Result.setPixel(X, Y, Image.At(X, Y));
    return Result;
}

TestImage FromQImage(const QImage& Image)
{
    // Converting first lets pixel() give the same 0xAARRGGBB layout whatever the source format.
    // Pixels are pushed row by row, top row first.
    const QImage Argb = Image.convertToFormat(QImage::Format_ARGB32);
    TestImage Result{Argb.width(), Argb.height(), {}};
    Result.Pixels.reserve(static_cast<std::size_t>(Argb.width()) * static_cast<std::size_t>(Argb.height()));
    for (int Y = 0; Y < Argb.height(); ++Y)
        for (int X = 0; X < Argb.width(); ++X)
            Result.Pixels.push_back(Argb.pixel(X, Y));
    return Result;
}

std::string Difference(const TestImage& Actual, const TestImage& Expected, const TPixelMatch& Match)
{
    // Shift picks one byte: 24 is alpha, 16 red, 8 green and 0 blue. With Tolerance 2, 0xFF102030
    // against 0xFF12201F has red near (0x10 and 0x12) but blue far (0x30 and 0x1F).
    auto Near = [&Match](std::uint32_t A, std::uint32_t E, int Shift) {
        return std::abs(int(A >> Shift & 0xFF) - int(E >> Shift & 0xFF)) <= Match.Tolerance;
    };
    if (Actual.Width != Expected.Width || Actual.Height != Expected.Height)
        return "size " + std::to_string(Actual.Width) + " x " + std::to_string(Actual.Height) +
               ", expected " + std::to_string(Expected.Width) + " x " + std::to_string(Expected.Height);
    for (int Y = 0; Y < Actual.Height; ++Y)
        for (int X = 0; X < Actual.Width; ++X) {
            const std::uint32_t A = Actual.At(X, Y);
            const std::uint32_t E = Expected.At(X, Y);
            // If both alphas are zero and AnyTransparentColour is set, the colour bytes are
            // ignored.
            const bool BothTransparent = (A >> 24) == 0 && (E >> 24) == 0;
            const bool Alike = (Match.AnyTransparentColour && BothTransparent) ||
                               (Near(A, E, 24) && Near(A, E, 16) && Near(A, E, 8) && Near(A, E, 0));
            if (!Alike) {
                std::ostringstream Out;
                Out << "pixel (" << X << ", " << Y << ") is 0x" << std::hex << A << ", expected 0x" << E;
                return Out.str();
            }
        }
    return "";
}

std::string Difference(const QImage& Actual, const QImage& Expected, const TPixelMatch& Match)
{
    // The format is checked here because FromQImage converts both images to ARGB32, which would
    // hide a format difference.
    if (Actual.format() != Expected.format())
        return "format " + std::to_string(Actual.format()) + ", expected " +
               std::to_string(Expected.format());
    return Difference(FromQImage(Actual), FromQImage(Expected), Match);
}

namespace {

// Pixels of Image that have no pixel of a colour near their own within Reach in Other.
std::int64_t Unmatched(const QImage& Image, const QImage& Other, const TDrawingMatch& Match,
                       std::string& First)
{
    auto Near = [&Match](QRgb A, QRgb B) {
        return std::abs(qRed(A) - qRed(B)) <= Match.Tolerance &&
               std::abs(qGreen(A) - qGreen(B)) <= Match.Tolerance &&
               std::abs(qBlue(A) - qBlue(B)) <= Match.Tolerance &&
               std::abs(qAlpha(A) - qAlpha(B)) <= Match.Tolerance;
    };
    std::int64_t Count = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb P = Image.pixel(X, Y);
            bool Found = false;
            // The window has (2*Reach+1) squared pixels, for example 9 for Reach 1, and it
            // includes the pixel's own place. valid() skips places outside Other, so border pixels
            // work. The loops stop at the first match.
            for (int DY = -Match.Reach; DY <= Match.Reach && !Found; ++DY)
                for (int DX = -Match.Reach; DX <= Match.Reach && !Found; ++DX)
                    Found = Other.valid(X + DX, Y + DY) && Near(P, Other.pixel(X + DX, Y + DY));
            // Count++ == 0 is true only for the first unmatched pixel in row order, so First
            // describes that pixel and later ones are only counted.
            if (!Found && Count++ == 0) {
                std::ostringstream Out;
                Out << "(" << X << ", " << Y << ") is 0x" << std::hex << P << ", around it 0x"
                    << (Other.valid(X, Y) ? Other.pixel(X, Y) : 0u);
                First = Out.str();
            }
        }
    return Count;
}

} // namespace

std::string DrawingDifference(const QImage& Actual, const QImage& Expected, const TDrawingMatch& Match)
{
    if (Actual.size() != Expected.size())
        return "size " + std::to_string(Actual.width()) + " x " + std::to_string(Actual.height()) +
               ", expected " + std::to_string(Expected.width()) + " x " + std::to_string(Expected.height());
    const QImage A = Actual.convertToFormat(QImage::Format_ARGB32);
    const QImage E = Expected.convertToFormat(QImage::Format_ARGB32);
    std::string FirstActual;
    std::string FirstExpected;
    // Both directions are needed: pixels Actual draws that Expected lacks, and pixels Expected has
    // that Actual lacks. A missing figure only shows in the second count.
    const std::int64_t Extra = Unmatched(A, E, Match, FirstActual);
    const std::int64_t Missing = Unmatched(E, A, Match, FirstExpected);
    // The product is truncated. For 100 x 100 with 0.002, 20 pixels are allowed in each direction.
    const auto Allowed = static_cast<std::int64_t>(Match.Allowed * A.width() * A.height());
    if (Extra <= Allowed && Missing <= Allowed)
        return "";
    std::ostringstream Out;
    Out << Extra << " pixels drawn that the expected image lacks"
        << (Extra > 0 ? " (first " + FirstActual + ")" : "") << ", " << Missing << " expected pixels missing"
        << (Missing > 0 ? " (first " + FirstExpected + ")" : "") << "; at most " << Allowed << " allowed";
    return Out.str();
}
