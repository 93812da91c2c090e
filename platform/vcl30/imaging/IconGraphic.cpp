// TIcon: an ICO file's bytes kept, each entry decoded when first shown.

#include "GraphicData.hpp"

#include "PngEntries.hpp"

// TIcon

TIcon::TIcon() : FData(std::make_unique<TImageData>())
{
}

TIcon::~TIcon() = default;

const TTypeInfo* TIcon::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TIcon", TGraphic::TypeInfo());
    return &Info;
}

bool TIcon::Empty() const
{
    return !FData->Icon;
}

int TIcon::Width() const
{
    // Width and Height report the entry shown in a 32 by 32 square, so an icon with 16, 32 and 48
    // pixel entries reports 32; an empty icon reports 0.
    const int Index = ShownIconIndex(*this, 32);
    return Index < 0 ? 0 : FData->Icon->Entries[static_cast<std::size_t>(Index)].Width;
}

int TIcon::Height() const
{
    const int Index = ShownIconIndex(*this, 32);
    return Index < 0 ? 0 : FData->Icon->Entries[static_cast<std::size_t>(Index)].Height;
}

void TIcon::ReadFrom(TByteSource& Source)
{
    // The new file is built completely before FData changes, so a directory that fails to read
    // leaves the icon as it was.
    auto File = std::make_shared<TIconFile>();
    File->Name = Source.Name();
    File->Entries = ReadIcoDirectory(Source);
    // Only the bytes up to the end of the last image are kept: with entries ending at 3000 and
    // 5000, 5000 bytes are copied even from a longer file.
    File->Bytes = Source.Copy(0, IcoDataEnd(File->Entries), "icon image");
    // There is one null slot per entry, and IconEntryImage fills a slot the first time that entry
    // is decoded.
    File->Decoded.resize(File->Entries.size());
    // IconEntryImage reads the file through FData, so the new file is installed first and the old
    // one is held to be put back if decoding throws.
    auto Previous = std::move(FData->Icon);
    FData->Icon = std::move(File);
    // The image the icon shows is decoded now, so that an icon whose image is invalid is not taken.
    try {
        IconEntryImage(*this, ShownIconIndex(*this, 32));
    } catch (...) {
        FData->Icon = std::move(Previous);
        throw;
    }
    Changed();
}

std::unique_ptr<TGraphic> TIcon::Clone() const
{
    auto Copy = std::make_unique<TIcon>();
    *Copy->FData = *FData;
    return Copy;
}

void TIcon::Assign(const TPersistent* Source)
{
    // A null source empties the icon.
    if (Source == nullptr) {
        FData->Icon.reset();
        Changed();
        return;
    }
    if (auto* Other = dynamic_cast<const TIcon*>(Source)) {
        // Assigning another icon shares its file data; assigning an icon to itself makes no
        // Changed call.
        if (Other != this) {
            FData->Icon = Other->FData->Icon;
            Changed();
        }
        return;
    }
    TGraphic::Assign(Source);
}

int TIcon::ImageCount() const
{
    return FData->Icon ? static_cast<int>(FData->Icon->Entries.size()) : 0;
}

namespace {

const TIcoEntry& IconEntry(const TIcon& Icon, int Index)
{
    // ImageCount is 0 for an empty icon, so any index fails here before the null file is touched.
    if (Index < 0 || Index >= Icon.ImageCount())
        throw EListError("Icon image index out of bounds (" + IntToStr(Index) + ")");
    return Icon.Data().Icon->Entries[static_cast<std::size_t>(Index)];
}

} // namespace

int TIcon::ImageWidth(int Index) const
{
    return IconEntry(*this, Index).Width;
}

int TIcon::ImageHeight(int Index) const
{
    return IconEntry(*this, Index).Height;
}

TColor TIcon::Pixel(int Index, int X, int Y) const
{
    // The entry is decoded, or taken from the cache, first; CheckPixel then rejects coordinates
    // outside that entry's image.
    const QImage Image = IconEntryImage(*this, Index);
    CheckPixel(Image, X, Y, "icon image");
    return RgbToColor(Image.pixel(X, Y));
}

int TIcon::Alpha(int Index, int X, int Y) const
{
    const QImage Image = IconEntryImage(*this, Index);
    CheckPixel(Image, X, Y, "icon image");
    return qAlpha(Image.pixel(X, Y));
}

int ShownIconIndex(const TIcon& Icon, int Size)
{
    return Icon.Empty() ? -1 : BestIconEntry(Icon.Data().Icon->Entries, Size, Size);
}

QImage IconEntryImage(const TIcon& Icon, int Index)
{
    const TIcoEntry& Entry = IconEntry(Icon, Index);
    const TIconFile& File = *Icon.Data().Icon;
    // Decoded is mutable, so a const icon can cache its entry, and every icon that shares this
    // file sees the cached image.
    QImage& Decoded = File.Decoded[static_cast<std::size_t>(Index)];
    // A null image means the entry has not been decoded yet.
    if (!Decoded.isNull())
        return Decoded;
    // Messages number entries from one: index 0 of a.ico is named "a.ico: image 1".
    const std::string Name = File.Name + ": image " + IntToStr(Index + 1);
    // ReadIcoDirectory checked Offset and Size against the file, and Bytes holds everything up to
    // IcoDataEnd.
    const TByteSpan Bytes(File.Bytes.Data() + Entry.Offset, Entry.Size);
    Decoded = GuardMemory(Name, [&] {
        if (Entry.Png)
            return DecodePngImage(Bytes, Name);
        TMemorySource Source(Bytes, Name);
        // A BMP entry reuses the header read with the directory instead of parsing it again.
        TBmpRows Rows(Source, Entry.Bitmap);
        return DecodeRows(Rows, Name);
    });
    return Decoded;
}

QImage IconImage(const TIcon& Icon, int Size)
{
    const int Index = ShownIconIndex(Icon, Size);
    return Index < 0 ? QImage() : IconEntryImage(Icon, Index);
}

std::vector<std::uint8_t> TIcon::SaveToBytes() const
{
    // NothingToSave always throws, so an empty icon never reaches the null file below.
    if (Empty())
        NothingToSave(*this);
    // An icon is always read from a file, whose bytes it keeps.
    const TBytes& Bytes = Data().Icon->Bytes;
    return {Bytes.Data(), Bytes.Data() + Bytes.Size()};
}
