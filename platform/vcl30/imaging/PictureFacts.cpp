// What a picture file's headers say, read without decoding a pixel: for the hints and descriptions
// that tell a user what a file holds before it is loaded.

#include "BmpHeader.hpp"
#include "BmpPixels.hpp"
#include "BmpRows.hpp"
#include "ByteSources.hpp"
#include "GraphicData.hpp"
#include "Graphics.hpp"
#include "IcoDirectory.hpp"
#include "MetafileHeader.hpp"

#include <algorithm>

namespace {

// Read at a time: a bitmap's headers and colour table, or a small icon's directory and its images'
// headers, lie in the first few kilobytes.
constexpr std::size_t FactsReadSize = 4 * 1024;
// Metafiles are checked whole, as loading checks them; larger ones are refused as loading does.
constexpr std::size_t MaxMetafileBytes = std::size_t(1) << 28;

TPictureFacts BitmapFacts(TByteSource& Source)
{
    const TBmpInfo Info = ReadBmpHeader(Source);
    TBmpRows Rows(Source, Info);
    TPictureFacts Facts;
    Facts.Format = pfBitmap;
    Facts.Width = Info.Width;
    Facts.Height = Info.Height;
    TPictureImage Image;
    Image.Width = Info.Width;
    Image.Height = Info.Height;
    Image.BitsPerPixel = Info.BitsPerPixel;
    Image.Alpha = TPixelFormat(Info).HasAlphaChannel();
    Image.Compressed = Info.Compressed();
    Facts.Images.push_back(Image);
    Facts.ShownImage = 0;
    // An uncompressed image ends where its header says; a compressed one where its data does, which
    // only reading all of it tells.
    Facts.SavedSizeExact = !Info.Compressed();
    Facts.SavedSize = Facts.SavedSizeExact ? Rows.DataEnd() : Source.Size();
    return Facts;
}

TPictureFacts IconFacts(TByteSource& Source)
{
    const std::vector<TIcoEntry> Entries = ReadIcoDirectory(Source);
    TPictureFacts Facts;
    Facts.Format = pfIcon;
    for (const TIcoEntry& Entry : Entries) {
        TPictureImage Image;
        Image.Width = Entry.Width;
        Image.Height = Entry.Height;
        Image.BitsPerPixel = Entry.BitsPerPixel;
        Image.Png = Entry.Png;
        Image.Alpha = Entry.Png || Entry.BitsPerPixel == 32;
        Facts.Images.push_back(Image);
    }
    // As TIcon shows it: the image for 32 by 32.
    Facts.ShownImage = BestIconEntry(Entries, 32, 32);
    Facts.Width = Facts.Images[static_cast<std::size_t>(Facts.ShownImage)].Width;
    Facts.Height = Facts.Images[static_cast<std::size_t>(Facts.ShownImage)].Height;
    Facts.SavedSize = IcoDataEnd(Entries);
    return Facts;
}

TPictureFacts MetafileFacts(TByteSource& Source)
{
    if (Source.Size() > MaxMetafileBytes)
        throw EInvalidGraphic(Source.Name() + ": metafile too large (" +
                              IntToStr(static_cast<std::int64_t>(Source.Size())) + " bytes)");
    const TMetafileHeader Header =
        ReadMetafileHeader(Source.Read(0, Source.Size(), "metafile"), Source.Name());
    TPictureFacts Facts;
    Facts.Format = Header.Enhanced ? pfEnhancedMetafile : pfWindowsMetafile;
    Facts.Width = Header.Width;
    Facts.Height = Header.Height;
    Facts.SavedSize = Source.Size();
    return Facts;
}

} // namespace

TPictureFacts SourceFacts(TByteSource& Source, const TTypeInfo* GraphicClass)
{
    TPictureFacts Facts = GraphicClass == TBitmap::TypeInfo() ? BitmapFacts(Source)
                          : GraphicClass == TIcon::TypeInfo() ? IconFacts(Source)
                                                              : MetafileFacts(Source);
    Facts.FileSize = Source.Size();
    return Facts;
}

TPictureFacts ReadPictureFacts(const std::string& FileName)
{
    const TTypeInfo* Class = PictureFileKindOf(FileName).GraphicClass;
    return GuardMemory(FileName, [&] {
        TFileSource Source(FileName, FactsReadSize);
        return SourceFacts(Source, Class);
    });
}

int ShownIconImage(const TPictureFacts& Facts, int Size)
{
    if (Facts.Format != pfIcon)
        return -1;
    std::vector<TIcoEntry> Entries(Facts.Images.size());
    for (std::size_t I = 0; I < Entries.size(); ++I) {
        Entries[I].Width = Facts.Images[I].Width;
        Entries[I].Height = Facts.Images[I].Height;
        Entries[I].BitsPerPixel = Facts.Images[I].BitsPerPixel;
    }
    return BestIconEntry(Entries, Size, Size);
}
