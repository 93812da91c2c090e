/*
 * Turns uncompressed BMP rows into 0xAARRGGBB words. The constructor derives a mask, shift and
 * largest value for each of the header's four channel masks, and it flags the standard 32-bit
 * blue, green, red, alpha layout. Decode then branches on bits per pixel. At 1, 4 and 8 bits it
 * looks indices up in the palette. At 24 bits it reads byte triples. At 16 and 32 bits it scales
 * each masked channel. AlphaUsed must be decided before Decode, as TBmpRows does by running
 * RowSetsAlpha over the rows.
 */
#include "BmpPixels.hpp"

#include "ByteFields.hpp"

#include <cstring>

TPixelFormat::TChannel::TChannel(std::uint32_t AMask)
{
    // A zero mask leaves Mask, Shift and Max at 0, so Value returns its default; countr_zero(0)
    // would give 32, a shift the width of the word.
    if (AMask == 0)
        return;
    Mask = AMask;
    // Example: the green mask 0x7E0 of a 5-6-5 pixel gives Shift 5 and Max 63, which Value scales
    // to 0..255.
    Shift = std::countr_zero(AMask);
    Max = AMask >> Shift;
}

TPixelFormat::TPixelFormat(const TBmpInfo& Info)
    : FWidth(Info.Width), FBitsPerPixel(Info.BitsPerPixel), FPalette(Info.Palette)
{
    for (std::size_t I = 0; I < 4; ++I)
        FChannels[I] = TChannel(Info.Masks[I]);
    // The fast path needs exactly these masks; an alpha mask of 0 also qualifies, and Decode then
    // forces opacity.
    FBgra = FBitsPerPixel == 32 && Info.Masks[0] == 0xFF0000 && Info.Masks[1] == 0xFF00 &&
            Info.Masks[2] == 0xFF && (Info.Masks[3] == 0xFF000000 || Info.Masks[3] == 0);
}

bool TPixelFormat::HasAlphaChannel() const
{
    // Max is nonzero only when the alpha mask is nonzero.
    return (FBitsPerPixel == 16 || FBitsPerPixel == 32) && FChannels[3].Max != 0;
}

bool TPixelFormat::RowSetsAlpha(const std::uint8_t* Stored) const
{
    if (!HasAlphaChannel())
        return false;
    for (int X = 0; X < FWidth; ++X)
        if ((RawPixel(Stored, X) & FChannels[3].Mask) != 0)
            return true;
    return false;
}

void TPixelFormat::Decode(const std::uint8_t* Row, std::uint32_t* Out, bool AlphaUsed) const
{
    const int Width = FWidth;
    switch (FBitsPerPixel) {
    case 1:
        for (int X = 0; X < Width; ++X)
            Out[X] = Colour((Row[X >> 3] >> (7 - (X & 7))) & 1);
        break;
    case 4:
        for (int X = 0; X < Width; ++X)
            Out[X] = Colour((Row[X >> 1] >> ((X & 1) ? 0 : 4)) & 15);
        break;
    case 8:
        for (int X = 0; X < Width; ++X)
            Out[X] = Colour(Row[X]);
        break;
    case 24:
        for (int X = 0; X < Width; ++X) {
            const std::uint8_t* P = Row + 3 * X;
            // Stored bytes are blue, green, red.
            Out[X] = Argb(255, P[2], P[1], P[0]);
        }
        break;
    case 32:
        if (FBgra) {
            // When Opaque is 0 the stored fourth byte stays as alpha; otherwise ORing 0xFF000000
            // overrides it.
            const std::uint32_t Opaque = AlphaUsed && FChannels[3].Max != 0 ? 0 : 0xFF000000;
            if constexpr (std::endian::native == std::endian::little) {
                // The stored words are the pixels: copied whole, then made opaque in one loop.
                std::memcpy(Out, Row, 4 * static_cast<std::size_t>(Width));
                if (Opaque != 0)
                    for (int X = 0; X < Width; ++X)
                        Out[X] |= Opaque;
            } else {
                for (int X = 0; X < Width; ++X)
                    Out[X] = RawPixel(Row, X) | Opaque;
            }
            break;
        }
        // 32-bit pixels with other masks take the generic masked path.
        [[fallthrough]];
    default:
        for (int X = 0; X < Width; ++X) {
            const std::uint32_t Pixel = RawPixel(Row, X);
            // Absent colour channels read as 0, and the alpha of an image whose alpha is unused is
            // 255.
            Out[X] = Argb(AlphaUsed ? FChannels[3].Value(Pixel, 255) : 255, FChannels[0].Value(Pixel, 0),
                          FChannels[1].Value(Pixel, 0), FChannels[2].Value(Pixel, 0));
        }
        break;
    }
}
