#include "IcoDirectory.hpp"

#include "ByteFields.hpp"

#include "PngEntries.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>

std::vector<TIcoEntry> ReadIcoDirectory(TByteSource& Source)
{
    const std::string& SourceName = Source.Name();
    if (Source.Size() == 0)
        Fail(SourceName, "empty file");
    const TByteSpan Header = Source.Read(0, 6, "icon header");
    if (Le16(Header.data()) != 0 || Le16(Header.data() + 2) != 1)
        Fail(SourceName, "not an icon file (bad header)");
    const std::size_t Count = Le16(Header.data() + 4);
    if (Count == 0)
        Fail(SourceName, "icon file has no images");
    const std::size_t DirectoryEnd = 6 + 16 * Count;
    const TBytes Directory = Source.Copy(6, 16 * Count, "icon directory");
    std::vector<TIcoEntry> Entries;
    Entries.reserve(Count);
    // The entry's name in messages: the file's name and the image's number, built in one string that
    // each entry reuses (the names are read only when a check fails).
    std::string Name = SourceName + ": image ";
    const std::size_t NumberAt = Name.size();
    for (std::size_t I = 0; I < Count; ++I) {
        const std::uint8_t* D = Directory.Data() + 16 * I;
        Name.resize(NumberAt);
        Name += Num(I + 1);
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
        if (!Entry.Png && Head.size() >= 4)
            Head =
                Source.Read(Entry.Offset, std::min(Entry.Size, DibHeadSize(Le32(Head.data()))), "icon image");
        if (Entry.Png) {
            const TImageSize Size = ReadPngSize(Head, Name);
            Entry.Width = Size.Width;
            Entry.Height = Size.Height;
            Entry.BitsPerPixel = 32;
        } else {
            Entry.Bitmap = ReadDib(Head, Entry.Size, Name, 0, NoOffset, true);
            Entry.Width = Entry.Bitmap.Width;
            Entry.Height = Entry.Bitmap.Height;
            Entry.BitsPerPixel = Entry.Bitmap.BitsPerPixel;
            TBmpInfo& Info = Entry.Bitmap;
            const std::size_t MaskStride = (static_cast<std::size_t>(Info.Width) + 31) / 32 * 4;
            const std::size_t MaskOffset =
                Info.PixelOffset + Info.Stride * static_cast<std::size_t>(Info.Height);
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
    std::size_t End = 0;
    for (const TIcoEntry& E : Entries)
        End = std::max(End, E.Offset + E.Size);
    return End;
}
