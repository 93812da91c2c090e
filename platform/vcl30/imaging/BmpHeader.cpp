/*
 * Parses and checks the headers of a BMP image into a TBmpInfo. ReadBmpHeader checks the "BM"
 * signature, takes the pixel offset from the file header and hands the rest to ReadDib at offset
 * 14. ReadDib also reads icon images, which have no file header; for them NoOffset places the
 * pixels right after the colour table. Every field read goes through TFields, which is bounded by
 * the bytes read (Head) and the source's full size (Extent). Every rejection goes through Fail
 * with the source's name.
 */
#include "BmpHeader.hpp"

#include "ByteFields.hpp"

#include <algorithm>
#include <bit>

namespace {

bool Contiguous(std::uint32_t Mask)
{
    // The mask's trailing zeros are shifted out, leaving a run of ones only if the mask is
    // contiguous. A run of ones plus one shares no bit with it: 0x07E0 gives 0x3F, and 0x3F & 0x40
    // is 0, so true; 0x5 gives 0b101 & 0b110 = 0b100, so false. A zero mask counts as contiguous.
    std::uint32_t Bits = Mask == 0 ? 0 : Mask >> std::countr_zero(Mask);
    return (Bits & (Bits + 1)) == 0;
}

bool IsRle(std::uint32_t Compression)
{
    return Compression == bcRle8 || Compression == bcRle4;
}

// The bytes read for a file's headers: far more than any writer's headers and colour table take.
constexpr std::size_t HeadSize = 256 * 1024;

} // namespace

// At most HeadSize.
std::size_t DibHeadSize(std::uint32_t HeaderSize)
{
    // Computed in 64 bits so that a header size near 2^32 cannot wrap. For a 40-byte header: 40 +
    // 16 bytes of masks + 1024 bytes of table = 1080.
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(HeadSize, std::uint64_t(HeaderSize) + 16 + 256 * 4));
}

TBmpInfo ReadDib(TByteSpan Head, std::size_t Extent, const std::string& Source, std::size_t DibOffset,
                 std::size_t PixelOffset, bool Icon)
{
    const TFields F(Head, Extent, Source);
    TBmpInfo Info;
    Info.HeaderSize = F.U32(DibOffset, "info header");
    // The 12-byte core header has 16-bit unsigned sizes and no compression or colours-used fields.
    const bool Core = Info.HeaderSize == 12;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    std::uint32_t ColorsUsed = 0;
    if (Core) {
        F.Need(DibOffset, 12, "info header");
        Width = F.U16(DibOffset + 4, "info header");
        Height = F.U16(DibOffset + 6, "info header");
        Info.BitsPerPixel = F.U16(DibOffset + 10, "info header");
    } else if (Info.HeaderSize >= 40) {
        F.Need(DibOffset, Info.HeaderSize, "info header");
        Width = F.I32(DibOffset + 4, "info header");
        Height = F.I32(DibOffset + 8, "info header");
        Info.BitsPerPixel = F.U16(DibOffset + 14, "info header");
        Info.Compression = F.U32(DibOffset + 16, "info header");
        ColorsUsed = F.U32(DibOffset + 32, "info header");
    } else {
        Fail(Source, "unsupported info header size (" + Num(Info.HeaderSize) + ")");
    }

    const std::int64_t StatedHeight = Height;
    // An icon's stated height covers the colour rows and the mask, so 64 gives 32. A height below
    // 2, negative included, becomes 0 and fails below, so icon images are never top-down.
    if (Icon)
        Height = Height >= 2 ? Height / 2 : 0;
    if (Height < 0) {
        Info.TopDown = true;
        Height = -Height;
    }
    if (Width <= 0 || Height <= 0)
        Fail(Source, "bad image size (" + IntToStr(Width) + " x " + IntToStr(StatedHeight) + ")");
    CheckImageSize(Source, Width, Height);
    Info.Width = static_cast<int>(Width);
    Info.Height = static_cast<int>(Height);

    const int Bpp = Info.BitsPerPixel;
    const bool ValidDepth = Core ? (Bpp == 1 || Bpp == 4 || Bpp == 8 || Bpp == 24)
                                 : (Bpp == 1 || Bpp == 4 || Bpp == 8 || Bpp == 16 || Bpp == 24 || Bpp == 32);
    if (!ValidDepth)
        Fail(Source, "unsupported bits per pixel (" + Num(static_cast<unsigned>(Bpp)) + ")");

    const bool BitFields = Info.Compression == bcBitFields || Info.Compression == bcAlphaBitFields;
    // OS/2 2.x headers (64 bytes) give 3 and 4 other meanings, which are not supported.
    const bool Known =
        Info.Compression == bcRgb || IsRle(Info.Compression) || (BitFields && Info.HeaderSize != 64);
    if (!Known || (Icon && IsRle(Info.Compression)))
        Fail(Source, "unsupported compression (" + Num(Info.Compression) + ")");
    const bool Fits = (Info.Compression == bcRle8 && Bpp == 8) || (Info.Compression == bcRle4 && Bpp == 4) ||
                      (BitFields && (Bpp == 16 || Bpp == 32)) || Info.Compression == bcRgb;
    if (!Fits)
        Fail(Source, "compression " + Num(Info.Compression) + " does not fit " +
                         Num(static_cast<unsigned>(Bpp)) + " bits per pixel");
    if (Info.TopDown && IsRle(Info.Compression))
        Fail(Source, "compressed bitmap stored top-down");

    std::size_t TableOffset = DibOffset + Info.HeaderSize;
    if (BitFields) {
        // Headers of 52 bytes or more hold the masks themselves; after a 40-byte header the masks
        // follow it and push the colour table back.
        if (Info.HeaderSize >= 52) {
            for (std::size_t I = 0; I < 3; ++I)
                Info.Masks[I] = F.U32(DibOffset + 40 + 4 * I, "colour masks");
            if (Info.HeaderSize >= 56)
                Info.Masks[3] = F.U32(DibOffset + 52, "colour masks");
        } else {
            const std::size_t Count = Info.Compression == bcAlphaBitFields ? 4 : 3;
            for (std::size_t I = 0; I < Count; ++I)
                Info.Masks[I] = F.U32(TableOffset + 4 * I, "colour masks");
            TableOffset += 4 * Count;
        }
        // All four masks are checked, the unused zero ones included.
        for (std::uint32_t Mask : Info.Masks) {
            if (!Contiguous(Mask))
                Fail(Source, "non-contiguous colour mask " + Hex(Mask));
            if (Bpp == 16 && Mask > 0xFFFF)
                Fail(Source, "colour mask " + Hex(Mask) + " exceeds 16 bits per pixel");
        }
    } else if (Bpp == 16) {
        // Without masks, 16-bit pixels are 5-5-5.
        Info.Masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (Bpp == 32) {
        // The fourth byte is alpha when any pixel sets it (see the decoder).
        Info.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    }

    if (PixelOffset != NoOffset && PixelOffset < TableOffset)
        Fail(Source, "pixel data offset (" + Num(PixelOffset) + ") lies inside the header");
    if (Bpp <= 8) {
        // Example: 8 bits per pixel, ColorsUsed 16, but only 40 bytes between the table and the
        // pixels: min(256, 16) = 16, then min(16, 10) = 10 entries. The subtraction cannot wrap,
        // since the offset was checked against TableOffset above.
        std::size_t Count = std::size_t(1) << Bpp;
        if (!Core && ColorsUsed != 0)
            Count = std::min<std::size_t>(Count, ColorsUsed);
        const std::size_t EntrySize = Core ? 3 : 4;
        // Some writers leave the table shorter than stated and start the pixels where it ends.
        if (PixelOffset != NoOffset)
            Count = std::min(Count, (PixelOffset - TableOffset) / EntrySize);
        if (Count == 0)
            Fail(Source, "missing colour table");
        const std::uint8_t* Table = F.Need(TableOffset, Count * EntrySize, "colour table");
        Info.Palette.resize(Count);
        for (std::size_t I = 0; I < Count; ++I) {
            const std::uint8_t* E = Table + I * EntrySize;
            // The fourth byte of a 4-byte entry is ignored; every palette entry is opaque.
            Info.Palette[I] = Argb(255, E[2], E[1], E[0]);
        }
        TableOffset += Count * EntrySize;
    }

    Info.Icon = Icon;
    if (PixelOffset == NoOffset) {
        Info.PixelOffset = TableOffset;
    } else {
        if (PixelOffset >= F.Extent())
            Fail(Source, "pixel data offset (" + Num(PixelOffset) + ") lies outside the file (" +
                             Num(F.Extent()) + " bytes)");
        Info.PixelOffset = PixelOffset;
    }
    // PixelSize is 0 when the pixels would start past the end of the source.
    Info.PixelSize = F.Extent() - std::min(Info.PixelOffset, F.Extent());
    const std::size_t RowBits = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Bpp);
    // Rows are padded to 4 bytes: 5 pixels at 24 bits is 120 bits, (120 + 31) / 32 * 4 = 16 bytes.
    Info.Stride = (RowBits + 31) / 32 * 4;
    if (!IsRle(Info.Compression)) {
        // The last row may go without its padding.
        const std::size_t Needed = Info.Stride * static_cast<std::size_t>(Height - 1) + (RowBits + 7) / 8;
        if (Needed > Info.PixelSize)
            Fail(Source, "truncated pixel data (" + Num(Info.PixelSize) + " of " + Num(Needed) + " bytes)");
    }
    return Info;
}

TBmpInfo ReadBmpHeader(TByteSource& Source)
{
    const std::size_t FileSize = Source.Size();
    const std::string& SourceName = Source.Name();
    if (FileSize == 0)
        Fail(SourceName, "empty file");
    // Only the first HeadSize bytes are read; the header fields are still checked against the
    // whole file's size.
    const TByteSpan Head = Source.Read(0, std::min(FileSize, HeadSize), "file header");
    if (Head.size() < 2 || Head[0] != 'B' || Head[1] != 'M')
        Fail(SourceName, "not a bitmap file (bad signature)");
    const TFields F(Head, FileSize, SourceName);
    // The pixel offset sits at byte 10 of the 14-byte file header.
    const std::uint32_t PixelOffset = F.U32(10, "file header");
    return ReadDib(Head, FileSize, SourceName, 14, PixelOffset, false);
}

TBmpInfo ReadBmpHeader(TByteSpan Data, const std::string& SourceName)
{
    TMemorySource Source(Data, SourceName);
    return ReadBmpHeader(Source);
}
