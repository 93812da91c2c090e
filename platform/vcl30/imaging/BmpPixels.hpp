#pragma once
// Inside the image room: the pixels of a BMP image's uncompressed stored rows, decoded.

#include "BmpHeader.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes uncompressed stored rows of 1 to 32 bits per pixel into 0xAARRGGBB pixels (alpha not
// premultiplied). Palette indices past the colour table are opaque black.
class TPixelFormat
{
public:
    explicit TPixelFormat(const TBmpInfo& Info);
    // True when 16 and 32 bit pixels have an alpha channel.
    bool HasAlphaChannel() const;
    // True when a pixel of the stored row sets the alpha channel.
    bool RowSetsAlpha(const std::uint8_t* Stored) const;
    // Info.Width pixels of a stored row. AlphaUsed: 16 and 32 bit pixels take their alpha from the
    // alpha channel, else they are opaque.
    void Decode(const std::uint8_t* Stored, std::uint32_t* Out, bool AlphaUsed) const;
    // True when Decode with AlphaUsed copies the stored row as it is: 32-bit pixels stored blue,
    // green, red, alpha, on a little-endian machine.
    bool StoredAsPixels(bool AlphaUsed) const
    {
        return std::endian::native == std::endian::little && FBgra && AlphaUsed && FChannels[3].Max != 0;
    }

private:
    // One colour channel of 16 and 32 bit pixels: its mask, where it starts and its largest value.
    struct TChannel
    {
        TChannel() = default;
        explicit TChannel(std::uint32_t AMask);
        std::uint32_t Mask = 0;
        int Shift = 0;
        std::uint64_t Max = 0;
        // The channel scaled to 0..255, or Default when the channel is absent.
        std::uint32_t Value(std::uint32_t Pixel, std::uint32_t Default) const
        {
            if (Max == 0)
                return Default;
            const std::uint64_t V = (Pixel & Mask) >> Shift;
            return static_cast<std::uint32_t>(Max == 255 ? V : (V * 255 + Max / 2) / Max);
        }
    };
    std::uint32_t Colour(std::uint32_t Index) const
    {
        return Index < FPalette.size() ? FPalette[Index] : 0xFF000000;
    }
    std::uint32_t RawPixel(const std::uint8_t* Row, int X) const
    {
        const std::uint8_t* P = Row + (FBitsPerPixel == 16 ? 2 : 4) * static_cast<std::size_t>(X);
        return FBitsPerPixel == 16 ? std::uint32_t(P[0] | P[1] << 8)
                                   : std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 |
                                         std::uint32_t(P[2]) << 16 | std::uint32_t(P[3]) << 24;
    }
    int FWidth;
    int FBitsPerPixel;
    std::vector<std::uint32_t> FPalette;
    std::array<TChannel, 4> FChannels;
    // 32-bit pixels stored blue, green, red and alpha (or nothing) in their bytes: a stored pixel
    // read as a little-endian word is already 0xAARRGGBB.
    bool FBgra = false;
};
