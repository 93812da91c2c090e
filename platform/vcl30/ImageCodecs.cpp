/*
 * Parses BMP, ICO, PNG and metafile (WMF, placeable WMF, EMF) data and decodes bitmap pixels row
 * by row. Anything malformed raises EInvalidGraphic, with the source's name and a reason. Byte
 * sources give bounds-checked spans; TFileSource reads a file through one cached block, so a span
 * it returns stays valid only until a later fetch misses that block. ReadBmpHeader and
 * ReadIcoDirectory read only headers into TBmpInfo. TBmpRows then turns that info into rows of
 * ARGB pixels, indexing RLE data once and scanning for alpha once before rows need them.
 * AllocateLargeBlock and FreeLargeBlock hand out huge-page-aligned blocks and keep the last freed
 * one for reuse.
 */
#include "ImageCodecs.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

namespace {

// Passed as ReadDib's pixel offset when the pixels follow the colour table directly, with no file
// header stating where they start.
constexpr std::size_t NoOffset = std::numeric_limits<std::size_t>::max();

[[noreturn]] void Fail(const std::string& Source, const std::string& Reason)
{
    throw EInvalidGraphic(Source + ": " + Reason);
}

std::string Hex(std::uint32_t Value)
{
    char Text[16];
    std::snprintf(Text, sizeof Text, "0x%X", static_cast<unsigned>(Value));
    return Text;
}

std::string Num(std::uint64_t Value)
{
    return std::to_string(Value);
}

std::uint16_t Le16(const std::uint8_t* P)
{
    return static_cast<std::uint16_t>(P[0] | P[1] << 8);
}

std::uint32_t Le32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 |
           std::uint32_t(P[3]) << 24;
}

std::uint32_t Be32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) << 24 | std::uint32_t(P[1]) << 16 | std::uint32_t(P[2]) << 8 |
           std::uint32_t(P[3]);
}

// The colour given to an RLE palette index that lies past the end of the colour table.
constexpr std::uint32_t OpaqueBlack = 0xFF000000;

// Components are expected in 0..255; larger values would spill into the neighbouring channel.
std::uint32_t Argb(std::uint32_t A, std::uint32_t R, std::uint32_t G, std::uint32_t B)
{
    return A << 24 | R << 16 | G << 8 | B;
}

// Bounds-checked little-endian fields of a byte span; What names the part read, for the message.
class TFields
{
public:
    // The extent is the data's own size, for data that holds the whole file.
    TFields(TByteSpan Data, const std::string& Source) : TFields(Data, Data.size(), Source) {}
    // Data holds the first bytes of a file of Extent bytes.
    TFields(TByteSpan Data, std::size_t Extent, const std::string& Source)
        : FData(Data), FExtent(Extent), FSource(Source)
    {
    }

    std::size_t Size() const { return FData.size(); }
    // The size of the whole file, of which the data may hold only the start.
    std::size_t Extent() const { return FExtent; }
    const std::string& Source() const { return FSource; }
    bool Has(std::size_t Offset, std::size_t Count) const
    {
        // Written as a subtraction so Offset + Count cannot overflow: Offset = SIZE_MAX with Count
        // 1 fails on the first test instead of wrapping.
        return Offset <= FData.size() && Count <= FData.size() - Offset;
    }
    // Returns a pointer to Count readable bytes, or throws "truncated What" naming the part that
    // was being read.
    const std::uint8_t* Need(std::size_t Offset, std::size_t Count, const char* What) const
    {
        if (!Has(Offset, Count))
            Fail(FSource, std::string("truncated ") + What);
        return FData.data() + Offset;
    }
    std::uint8_t U8(std::size_t Offset, const char* What) const { return *Need(Offset, 1, What); }
    std::uint16_t U16(std::size_t Offset, const char* What) const { return Le16(Need(Offset, 2, What)); }
    std::int16_t I16(std::size_t Offset, const char* What) const
    {
        return static_cast<std::int16_t>(U16(Offset, What));
    }
    std::uint32_t U32(std::size_t Offset, const char* What) const { return Le32(Need(Offset, 4, What)); }
    std::int32_t I32(std::size_t Offset, const char* What) const
    {
        return static_cast<std::int32_t>(U32(Offset, What));
    }

private:
    TByteSpan FData;
    std::size_t FExtent;
    // Held by reference, so a TFields must not outlive the name string it was built with.
    const std::string& FSource;
};

// True when the mask's set bits form one unbroken run, or when the mask is 0. For 0x03E0, shifting
// out five zeros leaves 0x1F, and 0x1F & 0x20 is 0, so it passes. For 0x0500, 0x5 & 0x6 is 4, so
// it fails.
bool Contiguous(std::uint32_t Mask)
{
    std::uint32_t Bits = Mask == 0 ? 0 : Mask >> std::countr_zero(Mask);
    return (Bits & (Bits + 1)) == 0;
}

bool IsRle(std::uint32_t Compression)
{
    return Compression == bcRle8 || Compression == bcRle4;
}

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The bytes read for a file's headers: far more than any writer's headers and colour table take.
constexpr std::size_t HeadSize = 256 * 1024;

// The bytes of a PNG image that hold its signature and its header's size.
constexpr std::size_t PngHeadSize = 24;

// The most bytes that ReadDib reads of an image whose info header states HeaderSize bytes: the header,
// colour masks after a 40-byte one, and a full colour table; at most HeadSize.
std::size_t DibHeadSize(std::uint32_t HeaderSize)
{
    // A 40-byte header gives 40 + 16 + 1024 = 1080 bytes; the 16 cover four masks and the 1024
    // cover 256 four-byte table entries.
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(HeadSize, std::uint64_t(HeaderSize) + 16 + 256 * 4));
}

// Reads an info header at DibOffset and the masks and colour table after it. PixelOffset is where the
// file header puts the pixels, or NoOffset when they follow the colour table (icon images). An icon
// image's header states the height of the colour image and the mask together.
TBmpInfo ReadDib(const TFields& F, std::size_t DibOffset, std::size_t PixelOffset, bool Icon)
{
    const std::string& Source = F.Source();
    TBmpInfo Info;
    Info.HeaderSize = F.U32(DibOffset, "info header");
    // A 12-byte core header has unsigned 16-bit width and height, no compression field and 3-byte
    // table entries.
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
    // RLE8 needs 8 bits per pixel, RLE4 needs 4, bit fields need 16 or 32, and uncompressed data
    // takes any depth accepted above.
    const bool Fits = (Info.Compression == bcRle8 && Bpp == 8) || (Info.Compression == bcRle4 && Bpp == 4) ||
                      (BitFields && (Bpp == 16 || Bpp == 32)) || Info.Compression == bcRgb;
    if (!Fits)
        Fail(Source, "compression " + Num(Info.Compression) + " does not fit " +
                         Num(static_cast<unsigned>(Bpp)) + " bits per pixel");
    if (Info.TopDown && IsRle(Info.Compression))
        Fail(Source, "compressed bitmap stored top-down");

    std::size_t TableOffset = DibOffset + Info.HeaderSize;
    if (BitFields) {
        // A header of 52 bytes or more carries the red, green and blue masks at offset 40, and
        // from 56 bytes also the alpha mask at 52. With a 40-byte header the masks follow the
        // header and push the colour table back.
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
        // A zero mask passes both checks; it marks a channel that is absent.
        for (std::uint32_t Mask : Info.Masks) {
            if (!Contiguous(Mask))
                Fail(Source, "non-contiguous colour mask " + Hex(Mask));
            if (Bpp == 16 && Mask > 0xFFFF)
                Fail(Source, "colour mask " + Hex(Mask) + " exceeds 16 bits per pixel");
        }
    } else if (Bpp == 16) {
        // Without bit fields, 16-bit pixels are 5-5-5 with the top bit unused.
        Info.Masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (Bpp == 32) {
        // The fourth byte is alpha when any pixel sets it (see the decoder).
        Info.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    }

    // Checked before the table is read, which keeps the subtraction that limits the table from
    // wrapping.
    if (PixelOffset != NoOffset && PixelOffset < TableOffset)
        Fail(Source, "pixel data offset (" + Num(PixelOffset) + ") lies inside the header");
    if (Bpp <= 8) {
        // At 8 bits the table holds up to 256 entries; a stated ColorsUsed of 16 cuts it to 16.
        // Core headers have no ColorsUsed field.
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
            // Entries are stored blue, green, red (4-byte entries add one unused byte); every
            // palette colour is made fully opaque.
            Info.Palette[I] = Argb(255, E[2], E[1], E[0]);
        }
        TableOffset += Count * EntrySize;
    }

    Info.Icon = Icon;
    if (PixelOffset == NoOffset) {
        Info.PixelOffset = TableOffset;
    } else {
        // Compared with the whole file's size, not with the head bytes that F holds.
        if (PixelOffset >= F.Extent())
            Fail(Source, "pixel data offset (" + Num(PixelOffset) + ") lies outside the file (" +
                             Num(F.Extent()) + " bytes)");
        Info.PixelOffset = PixelOffset;
    }
    // The bytes from the pixels to the end of the file, or 0 if the pixels start past it.
    Info.PixelSize = F.Extent() - std::min(Info.PixelOffset, F.Extent());
    const std::size_t RowBits = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Bpp);
    // Width 5 at 4 bits is 20 bits, which makes a 4-byte stride.
    Info.Stride = (RowBits + 31) / 32 * 4;
    if (!IsRle(Info.Compression)) {
        // The last row may go without its padding.
        const std::size_t Needed = Info.Stride * static_cast<std::size_t>(Height - 1) + (RowBits + 7) / 8;
        if (Needed > Info.PixelSize)
            Fail(Source, "truncated pixel data (" + Num(Info.PixelSize) + " of " + Num(Needed) + " bytes)");
    }
    return Info;
}

// The size of a metafile's bounds from inclusive edges, as a non-negative int.
int InclusiveExtent(const std::string& Source, std::int32_t Low, std::int32_t High)
{
    // Edges 0 and 99 give 100. A high edge below the low one gives 0.
    const std::int64_t Extent = std::max<std::int64_t>(0, std::int64_t(High) - Low + 1);
    if (Extent > std::numeric_limits<int>::max())
        Fail(Source, "implausible bounds (" + IntToStr(Low) + " to " + IntToStr(High) + ")");
    return static_cast<int>(Extent);
}

TMetafileHeader ReadEmf(const TFields& F)
{
    const std::string& Source = F.Source();
    // The header is the first record. Its signature is at offset 40, its size at 4, and the bounds
    // as left, top, right and bottom from offset 8.
    F.Need(0, 88, "EMF header");
    if (F.U32(40, "EMF header") != 0x464D4520)
        Fail(Source, "not an enhanced metafile (bad signature)");
    const std::uint32_t HeaderSize = F.U32(4, "EMF header");
    if (HeaderSize < 88 || HeaderSize % 4 != 0)
        Fail(Source, "bad EMF header size (" + Num(HeaderSize) + ")");
    TMetafileHeader Header;
    Header.Enhanced = true;
    for (std::size_t I = 0; I < 4; ++I)
        Header.Bounds[I] = F.I32(8 + 4 * I, "EMF header");
    Header.Width = InclusiveExtent(Source, Header.Bounds[0], Header.Bounds[2]);
    Header.Height = InclusiveExtent(Source, Header.Bounds[1], Header.Bounds[3]);

    // The records, the header first, follow one another up to the end-of-file record.
    constexpr std::uint32_t EmrEof = 14;
    std::size_t Pos = 0;
    // Each record must be at least 8 bytes, a multiple of 4, and lie within the data, so Pos
    // advances every time and the walk ends. Bytes after the end-of-file record are not read.
    for (;;) {
        if (!F.Has(Pos, 8))
            Fail(Source, "truncated EMF data (no end-of-file record)");
        const std::uint32_t Type = F.U32(Pos, "EMF record");
        const std::uint32_t Size = F.U32(Pos + 4, "EMF record");
        if (Size < 8 || Size % 4 != 0)
            Fail(Source, "bad EMF record size (" + Num(Size) + ") at offset " + Num(Pos));
        if (!F.Has(Pos, Size))
            Fail(Source, "truncated EMF record at offset " + Num(Pos));
        if (Type == EmrEof)
            return Header;
        Pos += Size;
    }
}

// Checks a WMF header at Offset and the records after it, up to the end-of-file record. Returns the
// window extent of the first SetWindowExt record, if there is one.
std::optional<TImageSize> ReadWmfRecords(const TFields& F, std::size_t Offset)
{
    const std::string& Source = F.Source();
    F.Need(Offset, 18, "WMF header");
    const std::uint16_t Type = F.U16(Offset, "WMF header");
    // Type 1 or 2, followed by the header's size in 16-bit words, which must be 9 (18 bytes).
    if ((Type != 1 && Type != 2) || F.U16(Offset + 2, "WMF header") != 9)
        Fail(Source, "not a Windows metafile (bad header)");
    constexpr std::uint16_t MetaEof = 0x0000;
    constexpr std::uint16_t MetaSetWindowExt = 0x020C;
    std::optional<TImageSize> Extent;
    std::size_t Pos = Offset + 18;
    for (;;) {
        if (!F.Has(Pos, 6))
            Fail(Source, "truncated WMF data (no end-of-file record)");
        // A record's size is stated in 16-bit words, as a 32-bit count; its function number
        // follows at offset 4.
        const std::uint32_t Words = F.U32(Pos, "WMF record");
        const std::uint16_t Function = F.U16(Pos + 4, "WMF record");
        // A record is at least 3 words (6 bytes), so each step moves Pos forward.
        if (Words < 3)
            Fail(Source, "bad WMF record size (" + Num(Words) + " words) at offset " + Num(Pos));
        const std::size_t Bytes = std::size_t(Words) * 2;
        if (!F.Has(Pos, Bytes))
            Fail(Source, "truncated WMF record at offset " + Num(Pos));
        if (Function == MetaEof)
            return Extent;
        // Only the first SetWindowExt counts, and only with both parameters present (5 words). The
        // word at offset 8 is taken as the width and the one at 6 as the height, as magnitudes.
        if (Function == MetaSetWindowExt && Words >= 5 && !Extent)
            Extent =
                TImageSize{std::abs(F.I16(Pos + 8, "WMF record")), std::abs(F.I16(Pos + 6, "WMF record"))};
        Pos += Bytes;
    }
}

TMetafileHeader ReadPlaceableWmf(const TFields& F)
{
    const std::string& Source = F.Source();
    // The 22-byte placeable header holds 16-bit bounds at offset 6 and units per inch at 14. The
    // plain WMF header follows at 22.
    F.Need(0, 22, "placeable header");
    TMetafileHeader Header;
    for (std::size_t I = 0; I < 4; ++I)
        Header.Bounds[I] = F.I16(6 + 2 * I, "placeable header");
    const int UnitsPerInch = F.U16(14, "placeable header");
    if (UnitsPerInch == 0)
        Fail(Source, "bad units per inch (0)");
    // Only checks the records; any window extent they hold is not used, because the size comes
    // from the bounds.
    ReadWmfRecords(F, 22);
    auto Pixels = [UnitsPerInch](int Low, int High) {
        // Converts to 96 pixels per inch, rounded to nearest: bounds 0 to 1440 at 1440 units per
        // inch give (138240 + 720) / 1440 = 96.
        return (std::abs(High - Low) * 96 + UnitsPerInch / 2) / UnitsPerInch;
    };
    Header.Width = Pixels(Header.Bounds[0], Header.Bounds[2]);
    Header.Height = Pixels(Header.Bounds[1], Header.Bounds[3]);
    return Header;
}

// What one operation of RLE data does.
enum TRleOpKind : std::uint8_t
{
    okRun,
    okLiteral,
    okEndOfLine,
    okEndOfBitmap,
    okDelta
};

// One operation of RLE data.
struct TRleOp
{
    TRleOpKind Kind = okEndOfBitmap;
    // Pixels of a run or literal; for a delta the move right.
    int Count = 0;
    // For a delta the move to later rows.
    int Rows = 0;
    // A run's index byte (RLE4: two alternating indices).
    std::uint8_t Value = 0;
    // Where a literal's indices start, and how many bytes they take.
    std::size_t Data = 0;
    std::size_t DataBytes = 0;
    // The offset of the operation after this one, past any literal indices and their padding.
    std::size_t Next = 0;
};

// Reads the operation at Offset; its bytes must lie within the source.
TRleOp ReadRleOp(TByteSource& Source, std::size_t Offset, bool Rle8)
{
    const TByteSpan P = Source.Read(Offset, 2, "RLE data");
    TRleOp Op;
    Op.Next = Offset + 2;
    if (P[0] != 0) {
        Op.Kind = okRun;
        Op.Count = P[0];
        Op.Value = P[1];
    } else if (P[1] == 0) {
        Op.Kind = okEndOfLine;
    } else if (P[1] == 1) {
        Op.Kind = okEndOfBitmap;
    } else if (P[1] == 2) {
        const TByteSpan D = Source.Read(Offset + 2, 2, "RLE data");
        Op.Kind = okDelta;
        Op.Count = D[0];
        Op.Rows = D[1];
        Op.Next = Offset + 4;
    } else {
        Op.Kind = okLiteral;
        Op.Count = P[1];
        Op.Data = Offset + 2;
        Op.DataBytes = Rle8 ? P[1] : (P[1] + 1u) / 2;
        const std::size_t Padded = (Op.DataBytes + 1) & ~std::size_t(1);
        if (!Source.Has(Op.Data, Padded))
            Fail(Source.Name(), "truncated RLE data");
        Op.Next = Op.Data + Padded;
    }
    return Op;
}

} // namespace

void CheckImageSize(const std::string& Source, std::int64_t Width, std::int64_t Height)
{
    // The product is computed only when both sides are within MaxImageSide, because of the
    // short-circuit.
    if (Width > MaxImageSide || Height > MaxImageSide || Width * Height > MaxImagePixels)
        Fail(Source, "image too large (" + Num(Width) + " x " + Num(Height) + ")");
}

// Sources

TByteSpan TByteSource::Read(std::size_t Offset, std::size_t Count, const char* What)
{
    if (!Has(Offset, Count))
        Fail(FName, std::string("truncated ") + What);
    return Fetch(Offset, Count);
}

// Returns bytes of its own, which stay valid whatever the source reads later.
TBytes TByteSource::Copy(std::size_t Offset, std::size_t Count, const char* What)
{
    if (!Has(Offset, Count))
        Fail(FName, std::string("truncated ") + What);
    TBytes Bytes(Count);
    CopyOut(Offset, Count, Bytes.data());
    return Bytes;
}

// The default goes through Fetch; TFileSource overrides it to avoid replacing its cached block.
void TByteSource::CopyOut(std::size_t Offset, std::size_t Count, std::uint8_t* Target)
{
    const TByteSpan Bytes = Fetch(Offset, Count);
    std::copy(Bytes.begin(), Bytes.end(), Target);
}

namespace {

// 2 MiB, both the alignment and the rounding unit of large blocks.
constexpr std::size_t HugePage = std::size_t(2) << 20;

std::size_t LargeBlockCapacity(std::size_t Size)
{
    // 3 MiB rounds up to 4 MiB. The result is always a multiple of the alignment, as aligned_alloc
    // requires.
    return (Size + HugePage - 1) / HugePage * HugePage;
}

// The block freed last and its capacity. Under AddressSanitizer blocks are not kept, so that a use
// after free is still found. Never destroyed: a large graphic held by a static object may be freed
// after every function-local static is gone.
struct TKeptBlock
{
    std::mutex Lock;
    void* Block = nullptr;
    std::size_t Capacity = 0;
};

TKeptBlock& KeptBlock()
{
    static TKeptBlock* const Kept = new TKeptBlock;
    return *Kept;
}

constexpr bool KeepBlocks = !AddressSanitizer;

} // namespace

void* AllocateLargeBlock(std::size_t Size)
{
    // The kept block is reused when its capacity is between Capacity and twice Capacity: for a 4
    // MiB need, a kept 6 MiB block is taken, but a 10 MiB block is not.
    const std::size_t Capacity = LargeBlockCapacity(Size);
    if (KeepBlocks) {
        TKeptBlock& Kept = KeptBlock();
        const std::lock_guard<std::mutex> Guard(Kept.Lock);
        // Taken when it fits without wasting more than half of itself.
        if (Kept.Block != nullptr && Kept.Capacity >= Capacity && Kept.Capacity <= 2 * Capacity)
            return std::exchange(Kept.Block, nullptr);
    }
    void* Block = std::aligned_alloc(HugePage, Capacity);
    if (Block == nullptr)
        throw std::bad_alloc();
    ::madvise(Block, Capacity, MADV_HUGEPAGE);
    return Block;
}

// Size must be the size the block was allocated with, since its capacity is worked out again from
// it. The block kept before is freed, so at most one block is ever held.
void FreeLargeBlock(void* Block, std::size_t Size) noexcept
{
    if (KeepBlocks) {
        TKeptBlock& Kept = KeptBlock();
        const std::lock_guard<std::mutex> Guard(Kept.Lock);
        std::free(Kept.Block);
        Kept.Block = Block;
        Kept.Capacity = LargeBlockCapacity(Size);
        return;
    }
    std::free(Block);
}

void TReadBuffer::Reserve(std::size_t Size)
{
    // Never shrinks, and does not preserve contents when it grows.
    if (Size <= FSize)
        return;
    // The old buffer is released before the new one is allocated, so both are never held at once.
    // FSize is zeroed first, so if the allocation throws the buffer reads as empty.
    FBytes.reset();
    FSize = 0;
    FBytes = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
    FSize = Size;
}

namespace {

std::string FileFailure(const std::string& Name, const char* Action, int Error)
{
    // The reason text comes from the error number, through the generic category.
    return "Cannot " + std::string(Action) + " file \"" + Name +
           "\": " + std::generic_category().message(Error);
}

// Opens FileName for reading if it is a regular file; returns the descriptor and sets Size.
int OpenRegularFile(const std::string& FileName, std::size_t& Size)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below as no regular file.
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Fd < 0)
        throw EFOpenError(FileFailure(FileName, "open", errno));
    // Each failure after the open closes the descriptor before throwing. A directory gets the
    // EISDIR message; any other non-regular file is reported as "not a regular file".
    struct stat Status = {};
    if (::fstat(Fd, &Status) != 0) {
        const int Error = errno;
        ::close(Fd);
        throw EFOpenError(FileFailure(FileName, "open", Error));
    }
    if (!S_ISREG(Status.st_mode)) {
        ::close(Fd);
        throw EFOpenError("Cannot open file \"" + FileName + "\": " +
                          (S_ISDIR(Status.st_mode) ? std::generic_category().message(EISDIR)
                                                   : std::string("not a regular file")));
    }
    // The size as seen at open; a file that shrinks later is caught when ReadAt reaches its end.
    Size = static_cast<std::size_t>(Status.st_size);
    return Fd;
}

// Reads exactly Count bytes at Offset; a file that ends before them raises EInOutError.
void ReadAt(int Fd, const std::string& Name, std::size_t Offset, std::uint8_t* Buffer, std::size_t Count,
            std::size_t FileSize)
{
    // pread may return fewer bytes than asked, so the loop continues from where it stopped. Reads
    // interrupted by a signal are retried.
    std::size_t Done = 0;
    while (Done < Count) {
        const ssize_t Got = ::pread(Fd, Buffer + Done, Count - Done, static_cast<off_t>(Offset + Done));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw EInOutError(FileFailure(Name, "read", errno));
        // A zero return means the file ended before Count bytes were read. The message gives the
        // byte reached and the size expected.
        if (Got == 0)
            throw EInOutError("Cannot read file \"" + Name + "\": it ends at byte " +
                              IntToStr(static_cast<std::int64_t>(Offset + Done)) + " of " +
                              IntToStr(static_cast<std::int64_t>(FileSize)));
        Done += static_cast<std::size_t>(Got);
    }
}

} // namespace

// A BlockSize of 0 becomes 1. Buffer may be a TReadBuffer shared with other sources; without one,
// the source uses its own.
TFileSource::TFileSource(const std::string& FileName, std::size_t BlockSize, TReadBuffer* Buffer)
    : TByteSource(FileName), FBlockSize(std::max<std::size_t>(BlockSize, 1)),
      FBuffer(Buffer ? Buffer : &FOwnBuffer)
{
    FFd = OpenRegularFile(FileName, FSize);
}

TFileSource::~TFileSource()
{
    if (FFd >= 0)
        ::close(FFd);
}

TByteSpan TFileSource::Fetch(std::size_t Offset, std::size_t Count)
{
    // Callers reach this through Read, which has already checked Offset + Count against FSize, so
    // FSize - Offset does not wrap.
    if (Offset < FStart || Offset + Count > FEnd) {
        // A miss reads Count or FBlockSize bytes, whichever is larger, stopping at the file's end.
        // With a 64 KiB block and a 100 KiB file, a 4-byte read at 90 KiB reads the last 10 KiB.
        const std::size_t Length = std::min(std::max(Count, FBlockSize), FSize - Offset);
        // Emptied before reading, so that if Reserve or ReadAt throws, no stale range claims the
        // buffer's contents.
        FStart = FEnd = 0;
        FBuffer->Reserve(Length);
        ReadAt(FFd, Name(), Offset, FBuffer->Data(), Length, FSize);
        FStart = Offset;
        FEnd = Offset + Length;
    }
    return {FBuffer->Data() + (Offset - FStart), Count};
}

void TFileSource::CopyOut(std::size_t Offset, std::size_t Count, std::uint8_t* Target)
{
    // Copies from the cache when the range lies inside it. Otherwise it reads straight into Target
    // and leaves the cached block as it was.
    if (Offset >= FStart && Offset + Count <= FEnd) {
        TByteSource::CopyOut(Offset, Count, Target);
        return;
    }
    ReadAt(FFd, Name(), Offset, Target, Count, FSize);
}

std::vector<std::uint8_t> ReadRegularFile(const std::string& FileName, std::size_t MaxSize)
{
    std::size_t Size = 0;
    const int Fd = OpenRegularFile(FileName, Size);
    // Closes the descriptor on every way out, including the throws below.
    struct TCloser
    {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } Closer{Fd};
    // The size limit is checked before any buffer is allocated.
    if (Size > MaxSize)
        throw EInOutError("Cannot read file \"" + FileName + "\": it holds " +
                          IntToStr(static_cast<std::int64_t>(Size)) + " bytes, more than the " +
                          IntToStr(static_cast<std::int64_t>(MaxSize)) + " it may");
    return GuardMemory(FileName, [&] {
        std::vector<std::uint8_t> Bytes(Size);
        ReadAt(Fd, FileName, 0, Bytes.data(), Size, Size);
        return Bytes;
    });
}

// BMP headers

TBmpInfo ReadBmpHeader(TByteSource& Source)
{
    const std::size_t FileSize = Source.Size();
    const std::string& SourceName = Source.Name();
    if (FileSize == 0)
        Fail(SourceName, "empty file");
    // Reads at most HeadSize bytes for the headers, however large the file.
    const TByteSpan Head = Source.Read(0, std::min(FileSize, HeadSize), "file header");
    if (Head.size() < 2 || Head[0] != 'B' || Head[1] != 'M')
        Fail(SourceName, "not a bitmap file (bad signature)");
    // F is given the full file size as its extent, so pixel offsets are checked against the whole
    // file. The pixel offset is at 10, and the info header starts at 14.
    TFields F(Head, FileSize, SourceName);
    F.Need(0, 14, "file header");
    const std::uint32_t PixelOffset = F.U32(10, "file header");
    return ReadDib(F, 14, PixelOffset, false);
}

TBmpInfo ReadBmpHeader(TByteSpan Data, const std::string& SourceName)
{
    TMemorySource Source(Data, SourceName);
    return ReadBmpHeader(Source);
}

// Pixels

TPixelFormat::TChannel::TChannel(std::uint32_t AMask)
{
    // A zero mask leaves the channel's defaults unchanged.
    if (AMask == 0)
        return;
    Mask = AMask;
    // For 0x03E0, Shift is 5 and Max is 31.
    Shift = std::countr_zero(AMask);
    Max = AMask >> Shift;
}

TPixelFormat::TPixelFormat(const TBmpInfo& Info)
    : FWidth(Info.Width), FBitsPerPixel(Info.BitsPerPixel), FPalette(Info.Palette)
{
    for (std::size_t I = 0; I < 4; ++I)
        FChannels[I] = TChannel(Info.Masks[I]);
    // Standard byte order, with the alpha mask standard or absent, selects the 32-bit fast path in
    // Decode.
    FBgra = FBitsPerPixel == 32 && Info.Masks[0] == 0xFF0000 && Info.Masks[1] == 0xFF00 &&
            Info.Masks[2] == 0xFF && (Info.Masks[3] == 0xFF000000 || Info.Masks[3] == 0);
}

bool TPixelFormat::HasAlphaChannel() const
{
    // Only 16- and 32-bit pixels can carry alpha, and only when the alpha mask is not zero.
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
            // Stored as blue, green, red.
            Out[X] = Argb(255, P[2], P[1], P[0]);
        }
        break;
    case 32:
        if (FBgra) {
            // When alpha is used, the stored alpha is kept. Otherwise every pixel is forced to
            // full alpha.
            const std::uint32_t Opaque = AlphaUsed && FChannels[3].Max != 0 ? 0 : 0xFF000000;
            // On little-endian hosts the stored bytes blue, green, red, alpha read as the word
            // 0xAARRGGBB, the output layout.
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
        [[fallthrough]];
    default:
        // Any other masks: each channel is extracted and scaled through its TChannel. Alpha falls
        // back to 255 when unused.
        for (int X = 0; X < Width; ++X) {
            const std::uint32_t Pixel = RawPixel(Row, X);
            Out[X] = Argb(AlphaUsed ? FChannels[3].Value(Pixel, 255) : 255, FChannels[0].Value(Pixel, 0),
                          FChannels[1].Value(Pixel, 0), FChannels[2].Value(Pixel, 0));
        }
        break;
    }
}

// The row source

TBmpRows::TBmpRows(TByteSource& Source, const TBmpInfo& Info) : FSource(Source), FInfo(Info), FFormat(Info)
{
    // The description is checked again here, whoever produced it.
    if (Info.Width <= 0 || Info.Height <= 0 || Info.PixelOffset > Source.Size())
        Fail(Source.Name(), "bad image description");
    CheckImageSize(Source.Name(), Info.Width, Info.Height);
}

std::size_t TBmpRows::DataEnd()
{
    // The offset just past the last byte the image uses. For RLE this comes from the index walk;
    // for icons it is the end of the mask, and otherwise the end of the last row without its
    // padding.
    if (FInfo.Compressed()) {
        IndexRle();
        return FRleEnd;
    }
    const std::size_t Height = static_cast<std::size_t>(FInfo.Height);
    if (FInfo.MaskOffset != 0)
        return FInfo.MaskOffset + FInfo.MaskStride * Height;
    return FInfo.PixelOffset + FInfo.Stride * (Height - 1) + FInfo.RowBytes();
}

bool TBmpRows::AlphaUsed()
{
    // FAlphaUsed is -1 until the first call, then 0 or 1. The scan stops at the first row that
    // sets alpha, so a 32-bit image whose fourth bytes are all zero shows as opaque.
    if (FAlphaUsed < 0) {
        bool Used = false;
        if (FFormat.HasAlphaChannel())
            for (int Stored = 0; Stored < FInfo.Height && !Used; ++Stored)
                Used = FFormat.RowSetsAlpha(StoredRows(Stored, 1));
        FAlphaUsed = Used ? 1 : 0;
    }
    return FAlphaUsed == 1;
}

const std::uint8_t* TBmpRows::StoredRows(int Stored, int Count)
{
    // Count rows starting at stored row Stored. The last row is read without its padding, matching
    // the size check in ReadDib.
    const std::size_t Bytes = FInfo.Stride * static_cast<std::size_t>(Count - 1) + FInfo.RowBytes();
    return FSource
        .Read(FInfo.PixelOffset + static_cast<std::size_t>(Stored) * FInfo.Stride, Bytes, "pixel data")
        .data();
}

bool TBmpRows::RowPainted(int Y)
{
    // Uncompressed rows always count as painted. An RLE row counts as painted when a run or
    // literal started within its width.
    if (!FInfo.Compressed())
        return true;
    IndexRle();
    return FRleRows[static_cast<std::size_t>(FInfo.StoredRow(Y))].Painted;
}

void TBmpRows::Row(int Y, std::uint32_t* Out)
{
    // Y is the displayed row; StoredRow maps it to the stored order, which is bottom-up unless
    // TopDown.
    const int Stored = FInfo.StoredRow(Y);
    if (FInfo.Compressed()) {
        DecodeRleRow(Stored, Out);
        return;
    }
    const bool Alpha = AlphaUsed();
    FFormat.Decode(StoredRows(Stored, 1), Out, Alpha);
    // The mask applies only when the pixels carry no alpha of their own.
    if (FInfo.MaskOffset != 0 && !Alpha)
        ApplyMask(Stored, Out);
}

void TBmpRows::ApplyMask(int Stored, std::uint32_t* Out)
{
    const TByteSpan Bits =
        FSource.Read(FInfo.MaskOffset + static_cast<std::size_t>(Stored) * FInfo.MaskStride, FInfo.MaskStride,
                     "transparency mask");
    // A set mask bit makes the pixel 0, fully transparent.
    for (int X = 0; X < FInfo.Width; ++X)
        if ((Bits[static_cast<std::size_t>(X >> 3)] >> (7 - (X & 7))) & 1)
            Out[X] = 0;
}

// One pass over the RLE data records, for each stored row, where its operations start and at which
// X. Any row can then be decoded without walking again from the start. The budget for a 100 x 50
// image is 10000 + 400 + 64 = 10464 bytes.
void TBmpRows::IndexRle()
{
    if (FIndexed)
        return;
    const int Width = FInfo.Width;
    const int Height = FInfo.Height;
    const bool Rle8 = FInfo.Compression == bcRle8;
    // The longest data any encoding of the image takes: every pixel in a literal costs at most two
    // bytes, and a row's end marker two more. Data that runs on past it moves nothing forward.
    const std::size_t Budget = 2 * static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) +
                               8 * static_cast<std::size_t>(Height) + 64;
    FRleRows.assign(static_cast<std::size_t>(Height), {});
    std::size_t Pos = FInfo.PixelOffset;
    int X = 0;
    int Y = 0;
    // The entries hold offset, starting X, present and painted. Row 0 always starts at the pixels
    // with X 0.
    FRleRows[0] = {Pos, 0, true, false};
    for (;;) {
        // The walk stops once it passes the last row, without needing an end-of-bitmap marker.
        if (Y >= Height)
            break;
        // Data that ends before an end-of-bitmap marker fails here.
        if (!FSource.Has(Pos, 2))
            Fail(FSource.Name(), "truncated RLE data (no end-of-bitmap marker)");
        if (Pos - FInfo.PixelOffset > Budget)
            Fail(FSource.Name(), "RLE data runs on past what a " + Num(static_cast<unsigned>(Width)) + " x " +
                                     Num(static_cast<unsigned>(Height)) + " image needs");
        const TRleOp Op = ReadRleOp(FSource, Pos, Rle8);
        Pos = Op.Next;
        if (Op.Kind == okEndOfBitmap)
            break;
        const int StartY = Y;
        switch (Op.Kind) {
        case okRun:
        case okLiteral:
            if (X < Width)
                FRleRows[static_cast<std::size_t>(Y)].Painted = true;
            // Past the row's end the pixels are clipped when decoded.
            X = std::min(X + Op.Count, Width);
            break;
        case okEndOfLine:
            X = 0;
            ++Y;
            break;
        case okDelta:
            X = std::min(X + Op.Count, Width);
            // Rows that a delta jumps over are never marked present, so they decode as
            // transparent.
            Y += Op.Rows;
            break;
        default:
            break;
        }
        // Y never decreases, so each row's entry is written at most once, when the walk first
        // enters it.
        if (Y != StartY && Y < Height)
            FRleRows[static_cast<std::size_t>(Y)] = {Pos, X, true, false};
    }
    // Just past the last operation read: the end-of-bitmap marker, or the operation that moved
    // past the last row.
    FRleEnd = Pos;
    FIndexed = true;
}

void TBmpRows::DecodeRleRow(int Stored, std::uint32_t* Out)
{
    IndexRle();
    const int Width = FInfo.Width;
    // The row starts fully transparent; pixels that no operation paints stay so.
    std::fill(Out, Out + Width, 0u);
    const TRleRow& Start = FRleRows[static_cast<std::size_t>(Stored)];
    if (!Start.Present)
        return;
    const bool Rle8 = FInfo.Compression == bcRle8;
    std::size_t Pos = Start.Offset;
    int X = Start.X;
    // The index walk has checked every operation up to FRleEnd.
    while (Pos < FRleEnd && FSource.Has(Pos, 2)) {
        const TRleOp Op = ReadRleOp(FSource, Pos, Rle8);
        if (Op.Kind == okRun || Op.Kind == okLiteral) {
            // Clipped at the row's end: at X = Width - 2 a run of 5 shows 2 pixels.
            const int Shown = std::max(0, std::min(Op.Count, Width - X));
            const std::uint8_t* Literal = Op.Kind == okLiteral && Shown > 0
                                              ? FSource.Read(Op.Data, Op.DataBytes, "RLE data").data()
                                              : nullptr;
            for (int I = 0; I < Shown; ++I) {
                const std::uint8_t Byte = Literal ? Literal[Rle8 ? I : I >> 1] : Op.Value;
                const std::uint32_t Index = Rle8 ? Byte : (I & 1) ? Byte & 15 : Byte >> 4;
                // An index past the colour table gives opaque black.
                Out[X + I] = Index < FInfo.Palette.size() ? FInfo.Palette[Index] : OpaqueBlack;
            }
            X = std::min(X + Op.Count, Width);
        } else if (Op.Kind == okDelta && Op.Rows == 0) {
            X = std::min(X + Op.Count, Width);
        } else {
            // An end of line, end of bitmap, or delta to later rows ends this row.
            return;
        }
        Pos = Op.Next;
    }
}

void DecodeBmpRows(TByteSpan Data, const TBmpInfo& Info, const TBmpRowSink& Sink,
                   const std::string& SourceName)
{
    TMemorySource Source(Data, SourceName);
    TBmpRows Rows(Source, Info);
    // Runs the RLE index walk and the alpha scan up front, so that any failure in them comes
    // before Sink receives a row.
    Rows.DataEnd();
    Rows.AlphaUsed();
    // One buffer serves every row; Sink must copy whatever it keeps before the next row overwrites
    // it.
    std::vector<std::uint32_t> Row(static_cast<std::size_t>(Info.Width));
    for (int Y = 0; Y < Info.Height; ++Y) {
        Rows.Row(Y, Row.data());
        Sink(Y, Row.data());
    }
}

// Icons

bool IsPng(TByteSpan Data)
{
    return Data.size() >= 8 && std::equal(std::begin(PngSignature), std::end(PngSignature), Data.begin());
}

std::vector<TIcoEntry> ReadIcoDirectory(TByteSource& Source)
{
    const std::string& SourceName = Source.Name();
    if (Source.Size() == 0)
        Fail(SourceName, "empty file");
    // The header is a zero word, type 1, and the image count. Each 16-byte entry has the image's
    // size at offset 8 and its file offset at 12.
    const TByteSpan Header = Source.Read(0, 6, "icon header");
    if (Le16(Header.data()) != 0 || Le16(Header.data() + 2) != 1)
        Fail(SourceName, "not an icon file (bad header)");
    const std::size_t Count = Le16(Header.data() + 4);
    if (Count == 0)
        Fail(SourceName, "icon file has no images");
    const std::size_t DirectoryEnd = 6 + 16 * Count;
    // Copied rather than read as a span, because the image reads below may replace a file source's
    // cached block.
    const TBytes Directory = Source.Copy(6, 16 * Count, "icon directory");
    std::vector<TIcoEntry> Entries;
    Entries.reserve(Count);
    // The entry's name in messages: the file's name and the image's number, built in one string that
    // each entry reuses (the names are read only when a check fails).
    std::string Name = SourceName + ": image ";
    const std::size_t NumberAt = Name.size();
    for (std::size_t I = 0; I < Count; ++I) {
        const std::uint8_t* D = Directory.data() + 16 * I;
        Name.resize(NumberAt);
        Name += Num(I + 1);
        // Drops the source name and keeps "image N", because Fail adds the source name itself.
        // Name, with the source name, serves calls that are given only one name.
        const std::string_view Image = std::string_view(Name).substr(NumberAt - 6);
        TIcoEntry Entry;
        Entry.Size = Le32(D + 8);
        Entry.Offset = Le32(D + 12);
        if (Entry.Size == 0)
            Fail(SourceName, std::string(Image) + " is empty");
        if (Entry.Offset < DirectoryEnd)
            Fail(SourceName,
                 std::string(Image) + " overlaps the icon directory (offset " + Num(Entry.Offset) + ")");
        if (!Source.Has(Entry.Offset, Entry.Size))
            Fail(SourceName, std::string(Image) + " lies outside the file (offset " + Num(Entry.Offset) +
                                 ", " + Num(Entry.Size) + " bytes, file " + Num(Source.Size()) + " bytes)");
        // As much of the image as its header can ask for: a PNG's first chunk, or a DIB's header, colour
        // masks and largest colour table (the header states its own size). Reading all of a large image
        // only to look at its header cost more than reading the image a thumbnail shows.
        TByteSpan Head = Source.Read(Entry.Offset, std::min(Entry.Size, PngHeadSize), "icon image");
        Entry.Png = IsPng(Head);
        // A non-PNG image starts with its DIB header size, which decides how far to read again.
        if (!Entry.Png && Head.size() >= 4)
            Head =
                Source.Read(Entry.Offset, std::min(Entry.Size, DibHeadSize(Le32(Head.data()))), "icon image");
        if (Entry.Png) {
            const TImageSize Size = ReadPngSize(Head, Name);
            Entry.Width = Size.Width;
            Entry.Height = Size.Height;
            Entry.BitsPerPixel = 32;
        } else {
            TFields F(Head, Entry.Size, Name);
            // The entry is read as its own file: the header at offset 0, the pixels right after
            // the colour table, and Entry.Size as the extent.
            Entry.Bitmap = ReadDib(F, 0, NoOffset, true);
            Entry.Width = Entry.Bitmap.Width;
            Entry.Height = Entry.Bitmap.Height;
            Entry.BitsPerPixel = Entry.Bitmap.BitsPerPixel;
            TBmpInfo& Info = Entry.Bitmap;
            // The AND mask has one bit per pixel, with rows padded to four bytes; width 48 gives 8
            // bytes.
            const std::size_t MaskStride = (static_cast<std::size_t>(Info.Width) + 31) / 32 * 4;
            const std::size_t MaskOffset =
                Info.PixelOffset + Info.Stride * static_cast<std::size_t>(Info.Height);
            // The subtraction is only reached after MaskOffset <= Entry.Size, so it does not wrap.
            const bool MaskPresent =
                MaskOffset <= Entry.Size &&
                MaskStride * static_cast<std::size_t>(Info.Height) <= Entry.Size - MaskOffset;
            // A 32-bit image may go without a mask when its alpha says what is transparent.
            if (!MaskPresent && Info.BitsPerPixel < 32)
                Fail(Name, "truncated transparency mask");
            if (MaskPresent) {
                Info.MaskOffset = MaskOffset;
                Info.MaskStride = MaskStride;
            }
        }
        // Checked for PNG and DIB entries alike.
        if (Entry.Width > MaxIconSide || Entry.Height > MaxIconSide)
            Fail(Name, "image too large for an icon (" + Num(static_cast<unsigned>(Entry.Width)) + " x " +
                           Num(static_cast<unsigned>(Entry.Height)) + ", at most " +
                           Num(static_cast<unsigned>(MaxIconSide)) + " a side)");
        Entries.push_back(std::move(Entry));
    }
    return Entries;
}

int BestIconEntry(const std::vector<TIcoEntry>& Entries, int BoxWidth, int BoxHeight)
{
    // Smaller keys are better: the class (exact, larger, smaller), the area within the class
    // (smallest of the larger ones, largest of the smaller ones), then the deeper colour.
    auto Key = [&](const TIcoEntry& E) {
        // For a 32 x 32 box, an exact 32 x 32 entry wins. For a 24 x 24 box, 48 x 48 (larger)
        // beats 16 x 16 (smaller). Ties keep the earlier entry, and no entries give -1.
        const std::int64_t Area = std::int64_t(E.Width) * E.Height;
        const int Class = E.Width == BoxWidth && E.Height == BoxHeight ? 0
                          : E.Width > BoxWidth || E.Height > BoxHeight ? 1
                                                                       : 2;
        return std::tuple(Class, Class == 1 ? Area : -Area, -E.BitsPerPixel);
    };
    int Best = -1;
    for (std::size_t I = 0; I < Entries.size(); ++I)
        if (Best < 0 || Key(Entries[I]) < Key(Entries[static_cast<std::size_t>(Best)]))
            Best = static_cast<int>(I);
    return Best;
}

std::size_t IcoDataEnd(const std::vector<TIcoEntry>& Entries)
{
    // 0 when there are no entries.
    std::size_t End = 0;
    for (const TIcoEntry& E : Entries)
        End = std::max(End, E.Offset + E.Size);
    return End;
}

TImageSize ReadPngSize(TByteSpan Data, const std::string& SourceName)
{
    TFields F(Data, SourceName);
    // Eight signature bytes, the first chunk's length, "IHDR" at 12, then big-endian width at 16
    // and height at 20.
    const std::uint8_t* P = F.Need(0, 24, "PNG header");
    if (!std::equal(std::begin(PngSignature), std::end(PngSignature), P) ||
        std::memcmp(P + 12, "IHDR", 4) != 0)
        Fail(SourceName, "not a PNG image (bad signature)");
    const std::uint32_t Width = Be32(P + 16);
    const std::uint32_t Height = Be32(P + 20);
    if (Width == 0 || Height == 0)
        Fail(SourceName, "bad image size (" + Num(Width) + " x " + Num(Height) + ")");
    // Checked as 64-bit values, before the narrowing to int.
    CheckImageSize(SourceName, Width, Height);
    return {static_cast<int>(Width), static_cast<int>(Height)};
}

TMetafileHeader ReadMetafileHeader(TByteSpan Data, const std::string& SourceName)
{
    if (Data.empty())
        Fail(SourceName, "empty file");
    TFields F(Data, SourceName);
    constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
    // The first four bytes decide the kind: the placeable key, an EMF header record of type 1, or
    // a plain WMF header of type 1 or 2 with a 9-word header size.
    if (F.Has(0, 4) && F.U32(0, "header") == PlaceableKey)
        return ReadPlaceableWmf(F);
    if (F.Has(0, 4) && F.U32(0, "header") == 1)
        return ReadEmf(F);
    if (F.Has(0, 4) && (F.U16(0, "header") == 1 || F.U16(0, "header") == 2) && F.U16(2, "header") == 9) {
        TMetafileHeader Header;
        if (std::optional<TImageSize> Extent = ReadWmfRecords(F, 0)) {
            Header.Width = Extent->Width;
            Header.Height = Extent->Height;
        }
        // A plain WMF's bounds are its window extent, placed at the origin.
        Header.Bounds = {0, 0, Header.Width, Header.Height};
        return Header;
    }
    Fail(SourceName, "not a metafile (unknown header)");
}
