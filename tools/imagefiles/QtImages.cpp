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
    if (Actual.format() != Expected.format())
        return "format " + std::to_string(Actual.format()) + ", expected " +
               std::to_string(Expected.format());
    return Difference(FromQImage(Actual), FromQImage(Expected), Match);
}
