/*
 * Recognises a metafile from its first bytes as a placeable WMF, an EMF or a bare WMF, and reads
 * its bounds and size in pixels. Each reader walks the records from the start to the end-of-file
 * record. Every record's size must be plausible and lie within the data, otherwise Fail is called
 * with the source name. EMF takes its size from inclusive device bounds. A placeable WMF converts
 * its box at 96 pixels per inch, and a bare WMF uses its first SetWindowExt record.
 */
#include "MetafileHeader.hpp"

#include "ByteFields.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// The size of a metafile's bounds from inclusive edges, as a non-negative int.
int InclusiveExtent(const std::string& Source, std::int32_t Low, std::int32_t High)
{
    // Computed in 64 bits so extreme edges cannot overflow. Low 0 and High 99 give 100, and High
    // below Low gives 0. INT32_MIN to INT32_MAX gives 2^32, which is refused.
    const std::int64_t Extent = std::max<std::int64_t>(0, std::int64_t(High) - Low + 1);
    if (Extent > std::numeric_limits<int>::max())
        Fail(Source, "implausible bounds (" + IntToStr(Low) + " to " + IntToStr(High) + ")");
    return static_cast<int>(Extent);
}

TMetafileHeader ReadEmf(const TFields& F)
{
    const std::string& Source = F.Source();
    // The signature at offset 40 and the bounds at offsets 8 to 23 both lie within these 88 bytes.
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
    // Indexes 0 and 2 give the horizontal edges, and 1 and 3 the vertical ones.
    Header.Width = InclusiveExtent(Source, Header.Bounds[0], Header.Bounds[2]);
    Header.Height = InclusiveExtent(Source, Header.Bounds[1], Header.Bounds[3]);

    // The records, the header first, follow one another up to the end-of-file record.
    constexpr std::uint32_t EmrEof = 14;
    // Starts at 0, so the header is checked as the first record.
    std::size_t Pos = 0;
    for (;;) {
        if (!F.Has(Pos, 8))
            Fail(Source, "truncated EMF data (no end-of-file record)");
        const std::uint32_t Type = F.U32(Pos, "EMF record");
        const std::uint32_t Size = F.U32(Pos + 4, "EMF record");
        // A size of at least 8 that is a multiple of 4 always moves Pos forward, so the walk
        // cannot loop forever.
        if (Size < 8 || Size % 4 != 0)
            Fail(Source, "bad EMF record size (" + Num(Size) + ") at offset " + Num(Pos));
        if (!F.Has(Pos, Size))
            Fail(Source, "truncated EMF record at offset " + Num(Pos));
        // Bytes after the end-of-file record are not examined.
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
    if ((Type != 1 && Type != 2) || F.U16(Offset + 2, "WMF header") != 9)
        Fail(Source, "not a Windows metafile (bad header)");
    constexpr std::uint16_t MetaEof = 0x0000;
    constexpr std::uint16_t MetaSetWindowExt = 0x020C;
    std::optional<TImageSize> Extent;
    std::size_t Pos = Offset + 18;
    for (;;) {
        if (!F.Has(Pos, 6))
            Fail(Source, "truncated WMF data (no end-of-file record)");
        // The size is counted in 16-bit words. For example, 5 words make a 10-byte record.
        const std::uint32_t Words = F.U32(Pos, "WMF record");
        const std::uint16_t Function = F.U16(Pos + 4, "WMF record");
        // Three words cover the size and function fields themselves, so Pos always advances.
        if (Words < 3)
            Fail(Source, "bad WMF record size (" + Num(Words) + " words) at offset " + Num(Pos));
        const std::size_t Bytes = std::size_t(Words) * 2;
        if (!F.Has(Pos, Bytes))
            Fail(Source, "truncated WMF record at offset " + Num(Pos));
        if (Function == MetaEof)
            return Extent;
        // With 5 or more words, both 16-bit parameters lie inside the record. The one at offset 8
        // becomes the width and the one at 6 the height. Only the first such record counts.
        if (Function == MetaSetWindowExt && Words >= 5 && !Extent)
            Extent =
                TImageSize{std::abs(F.I16(Pos + 8, "WMF record")), std::abs(F.I16(Pos + 6, "WMF record"))};
        Pos += Bytes;
    }
}

TMetafileHeader ReadPlaceableWmf(const TFields& F)
{
    const std::string& Source = F.Source();
    F.Need(0, 22, "placeable header");
    TMetafileHeader Header;
    for (std::size_t I = 0; I < 4; ++I)
        Header.Bounds[I] = F.I16(6 + 2 * I, "placeable header");
    const int UnitsPerInch = F.U16(14, "placeable header");
    // Zero is refused because Pixels divides by it.
    if (UnitsPerInch == 0)
        Fail(Source, "bad units per inch (0)");
    // Checks the records. Their window extent is not used, because the placeable box gives the
    // size.
    ReadWmfRecords(F, 22);
    auto Pixels = [UnitsPerInch](int Low, int High) {
        // Rounds to the nearest pixel at 96 per inch. For example, 0 to 1440 at 1440 units per
        // inch gives (138240 + 720) / 1440 = 96.
        return (std::abs(High - Low) * 96 + UnitsPerInch / 2) / UnitsPerInch;
    };
    Header.Width = Pixels(Header.Bounds[0], Header.Bounds[2]);
    Header.Height = Pixels(Header.Bounds[1], Header.Bounds[3]);
    return Header;
}

} // namespace

TMetafileHeader ReadMetafileHeader(TByteSpan Data, const std::string& SourceName)
{
    if (Data.empty())
        Fail(SourceName, "empty file");
    TFields F(Data, SourceName);
    constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
    // Files under 4 bytes match none of the three layouts and reach the final Fail.
    if (F.Has(0, 4) && F.U32(0, "header") == PlaceableKey)
        return ReadPlaceableWmf(F);
    if (F.Has(0, 4) && F.U32(0, "header") == 1)
        return ReadEmf(F);
    if (F.Has(0, 4) && (F.U16(0, "header") == 1 || F.U16(0, "header") == 2) && F.U16(2, "header") == 9) {
        TMetafileHeader Header;
        // Without a SetWindowExt record, the width and height stay 0.
        if (std::optional<TImageSize> Extent = ReadWmfRecords(F, 0)) {
            Header.Width = Extent->Width;
            Header.Height = Extent->Height;
        }
        Header.Bounds = {0, 0, Header.Width, Header.Height};
        return Header;
    }
    Fail(SourceName, "not a metafile (unknown header)");
}
