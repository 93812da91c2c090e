// TMetafile: an EMF or WMF file's bytes kept whole, with its header.

#include "GraphicData.hpp"

#include "MetafileHeader.hpp"
#include "MetafilePlayer.hpp"

namespace {

// Metafiles are kept whole; files past this size are refused rather than read.
constexpr std::size_t MaxMetafileBytes = std::size_t(1) << 28;

} // namespace

// TMetafile

TMetafile::TMetafile() : FData(std::make_unique<TImageData>())
{
}

TMetafile::~TMetafile() = default;

const TTypeInfo* TMetafile::TypeInfo()
{
    // Built once, on the first call, with TGraphic's type info as its parent; every later call
    // returns the same address.
    static const TTypeInfo Info = ClassTypeInfo("TMetafile", TGraphic::TypeInfo());
    return &Info;
}

bool TMetafile::Empty() const
{
    return !FData->Metafile.Bytes;
}

int TMetafile::Width() const
{
    return FData->Metafile.Width;
}

int TMetafile::Height() const
{
    return FData->Metafile.Height;
}

void TMetafile::ReadFrom(TByteSource& Source)
{
    // The whole file is copied into memory below, so an oversized file is refused before anything
    // is read.
    if (Source.Size() > MaxMetafileBytes)
        throw EInvalidGraphic(Source.Name() + ": metafile too large (" +
                              IntToStr(static_cast<std::int64_t>(Source.Size())) + " bytes)");
    const TByteSpan Whole = Source.Read(0, Source.Size(), "metafile");
    // The bytes go into a shared, read-only buffer. Clone and Assign copy the pointer, so copies
    // share one buffer instead of duplicating the file.
    auto Data = std::make_shared<const std::vector<std::uint8_t>>(Whole.begin(), Whole.end());
    // The header is read, and its records checked, before FData is touched. A file that fails here
    // leaves the current metafile as it was.
    const TMetafileHeader Header = ReadMetafileHeader(*Data, Source.Name());
    TMetafileData Loaded;
    Loaded.Name = Source.Name();
    Loaded.Bytes = std::move(Data);
    Loaded.Kind = Header.Enhanced ? mkEnhanced : mkWindows;
    Loaded.Bounds = Header.Bounds;
    Loaded.Width = Header.Width;
    Loaded.Height = Header.Height;
    FData->Metafile = std::move(Loaded);
    Changed();
}

std::unique_ptr<TGraphic> TMetafile::Clone() const
{
    auto Copy = std::make_unique<TMetafile>();
    *Copy->FData = *FData;
    return Copy;
}

void TMetafile::Assign(const TPersistent* Source)
{
    // A null source clears the metafile, which then reads as Empty.
    if (Source == nullptr) {
        FData->Metafile = {};
        Changed();
        return;
    }
    if (auto* Other = dynamic_cast<const TMetafile*>(Source)) {
        // Assigning an object to itself is skipped, so no needless Changed notification fires.
        if (Other != this) {
            FData->Metafile = Other->FData->Metafile;
            Changed();
        }
        return;
    }
    // Other graphic types go to the base class.
    TGraphic::Assign(Source);
}

TMetafileKind TMetafile::Kind() const
{
    return FData->Metafile.Kind;
}

std::vector<int> TMetafile::Bounds() const
{
    return {FData->Metafile.Bounds.begin(), FData->Metafile.Bounds.end()};
}

const std::vector<std::uint8_t>& TMetafile::Bytes() const
{
    // A static empty vector lets an empty metafile still return a valid reference.
    static const std::vector<std::uint8_t> None;
    return FData->Metafile.Bytes ? *FData->Metafile.Bytes : None;
}

std::vector<std::uint8_t> TMetafile::SaveToBytes() const
{
    if (Empty())
        NothingToSave(*this);
    return Bytes();
}

std::string PlayMetafile(const TMetafile& Metafile, QPainter& Painter, const QRectF& Target)
{
    // An empty metafile returns "", the same result as a play in which every record was drawn.
    if (Metafile.Empty())
        return "";
    const TMetafileData& Data = Metafile.Data().Metafile;
    // Kind, fixed when the file was read, chooses the EMF or WMF player.
    return GuardMemory(Data.Name, [&] {
        return Data.Kind == mkEnhanced ? PlayEmf(*Data.Bytes, Painter, Target, Data.Name)
                                       : PlayWmf(*Data.Bytes, Painter, Target, Data.Name);
    });
}
