// Picture facts: the hints of the file list's entries, of the thumbnails and of the preview, and the
// preview's description for screen readers, all from the pictures' headers.

#include "PictureFacts.hpp"

#include "frmTolvane.hpp"

#include <cstdint>
#include <vector>

namespace {

// U+00D7 MULTIPLICATION SIGN, as UTF-8.
const char* const Times = " \xC3\x97 ";

std::string Dimensions(int Width, int Height)
{
    return IntToStr(Width) + Times + IntToStr(Height);
}

// 12345 as "12,345".
std::string Grouped(std::uint64_t Value)
{
    const std::string Digits = std::to_string(Value);
    std::string Text;
    for (std::size_t I = 0; I < Digits.size(); ++I) {
        if (I > 0 && (Digits.size() - I) % 3 == 0)
            Text += ',';
        Text += Digits[I];
    }
    return Text;
}

// The class a property of the ptPicture kind stores its graphic under in form data.
std::string StoredClassName(TPictureFormat Format)
{
    return Format == pfBitmap ? "TBitmap" : Format == pfIcon ? "TIcon" : "TMetafile";
}

// The hex digits a graphic of Bytes bytes takes as a property's value in a saved form: two a byte,
// and in the ptPicture kind the class name that comes first (its length in a byte, then its letters).
std::string SavedText(std::uint64_t Bytes, bool Exact, TPropertyType Kind, TPictureFormat Format)
{
    if (Kind == ptPicture)
        Bytes += 1 + StoredClassName(Format).size();
    return std::string(Exact ? "" : "at most ") + Grouped(2 * Bytes) + " hex digits in a saved form";
}

std::string Alpha(bool Has)
{
    return Has ? "alpha" : "no alpha";
}

// "image 2 (32 × 32)"
std::string ImageText(const TPictureFacts& Facts, int Index)
{
    const TPictureImage& Image = Facts.Images[static_cast<std::size_t>(Index)];
    return "image " + IntToStr(Index + 1) + " (" + Dimensions(Image.Width, Image.Height) + ")";
}

std::string IconLines(const TPictureFacts& Facts, int ThumbnailSize)
{
    const TPictureImage& Shown = Facts.Images[static_cast<std::size_t>(Facts.ShownImage)];
    std::string Text = "Icon, " + Dimensions(Facts.Width, Facts.Height) + " pixels, " +
                       IntToStr(Shown.BitsPerPixel) + " bits per pixel, " + Alpha(Shown.Alpha) + "\n";
    const std::size_t Count = Facts.Images.size();
    Text += IntToStr(static_cast<std::int64_t>(Count)) + (Count == 1 ? " image: " : " images: ");
    for (std::size_t I = 0; I < Count; ++I) {
        const TPictureImage& Image = Facts.Images[I];
        Text += (I > 0 ? ", " : "") + Dimensions(Image.Width, Image.Height) + " at " +
                IntToStr(Image.BitsPerPixel) + " bits" + (Image.Png ? " (PNG)" : "");
    }
    const int Thumbnail = ShownIconImage(Facts, ThumbnailSize);
    if (Thumbnail == Facts.ShownImage)
        return Text + "\nThe preview and the thumbnail show " + ImageText(Facts, Facts.ShownImage);
    return Text + "\nThe preview shows " + ImageText(Facts, Facts.ShownImage) + ", the thumbnail " +
           ImageText(Facts, Thumbnail);
}

// An error's reason, without the file's name that it starts with when the hint names the file anyway.
std::string Reason(const Exception& E, const std::string& FileName)
{
    const std::string& Message = E.Message();
    const std::string Prefix = FileName + ": ";
    return Message.rfind(Prefix, 0) == 0 ? Message.substr(Prefix.size()) : Message;
}

} // namespace

std::string PictureFileHint(const std::string& FileName, TPropertyType Kind, int ThumbnailSize)
{
    TPictureFacts Facts;
    try {
        Facts = ReadPictureFacts(FileName);
    } catch (const Exception& E) {
        return FileName + "\nCannot be read: " + Reason(E, FileName);
    }
    return PictureFileHint(FileName, Facts, Kind, ThumbnailSize);
}

std::string PictureFileHint(const std::string& FileName, const TPictureFacts& Facts, TPropertyType Kind,
                            int ThumbnailSize)
{
    std::string Hint = FileName + "\n";
    switch (Facts.Format) {
    case pfBitmap: {
        const TPictureImage& Image = Facts.Images.front();
        Hint += "Bitmap, " + Dimensions(Facts.Width, Facts.Height) + " pixels, " +
                IntToStr(Image.BitsPerPixel) + " bits per pixel, " +
                (Image.Compressed ? "run-length encoded, " : "") + Alpha(Image.Alpha);
        break;
    }
    case pfIcon:
        Hint += IconLines(Facts, ThumbnailSize);
        break;
    case pfEnhancedMetafile:
    case pfWindowsMetafile:
        Hint += std::string(Facts.Format == pfEnhancedMetafile ? "Enhanced" : "Windows") + " metafile, " +
                Dimensions(Facts.Width, Facts.Height) + " pixels";
        break;
    }
    return Hint + "\n" + Grouped(Facts.FileSize) + " bytes; " +
           SavedText(Facts.SavedSize, Facts.SavedSizeExact, Kind, Facts.Format);
}

std::string GraphicHint(const TGraphic* Graphic, TPropertyType Kind)
{
    if (Graphic == nullptr || Graphic->Empty())
        return "The property has no picture";
    std::string Hint = "The property's current picture\n";
    TPictureFormat Format = pfBitmap;
    if (const auto* Icon = dynamic_cast<const TIcon*>(Graphic)) {
        Format = pfIcon;
        Hint += "Icon, " + Dimensions(Icon->Width(), Icon->Height()) + " pixels\n";
        const int Count = Icon->ImageCount();
        Hint += IntToStr(Count) + (Count == 1 ? " image: " : " images: ");
        for (int I = 0; I < Count; ++I)
            Hint += (I > 0 ? ", " : "") + Dimensions(Icon->ImageWidth(I), Icon->ImageHeight(I));
    } else if (const auto* Metafile = dynamic_cast<const TMetafile*>(Graphic)) {
        Format = Metafile->Kind() == mkEnhanced ? pfEnhancedMetafile : pfWindowsMetafile;
        Hint += std::string(Format == pfEnhancedMetafile ? "Enhanced" : "Windows") + " metafile, " +
                Dimensions(Graphic->Width(), Graphic->Height()) + " pixels";
    } else {
        Hint += "Bitmap, " + Dimensions(Graphic->Width(), Graphic->Height()) + " pixels";
    }
    return Hint + "\n" + SavedText(Graphic->SaveToBytes().size(), true, Kind, Format);
}

// The dialog's side

namespace {

// The file entry Name of the file list stands for.
std::string EntryPath(const TFileListBox& List, const std::string& Name)
{
    return List.Directory() == "/" ? "/" + Name : List.Directory() + "/" + Name;
}

} // namespace

void TfrmTolvane::cbxFileShowHint(TObject* /*Sender*/, THintInfo& HintInfo)
{
    const int Index = cbxFile->ItemAtPos(HintInfo.CursorPos, true);
    if (Index < 0) {
        HintInfo.HintStr.clear();
        return;
    }
    HintInfo.HintStr = PictureFileHint(EntryPath(*cbxFile, cbxFile->Items()->Strings(Index)), PropertyType,
                                       iltImages->PixelWidth());
    HintInfo.CursorRect = cbxFile->ItemRect(Index);
}

void TfrmTolvane::lsvImagesShowHint(TObject* /*Sender*/, THintInfo& HintInfo)
{
    const TListItem* Item = lsvImages->GetItemAt(HintInfo.CursorPos.X, HintInfo.CursorPos.Y);
    if (Item == nullptr) {
        HintInfo.HintStr.clear();
        return;
    }
    // The thumbnails stand for the file list's entries.
    HintInfo.HintStr =
        PictureFileHint(EntryPath(*cbxFile, Item->Caption()), PropertyType, iltImages->PixelWidth());
    HintInfo.CursorRect = Item->DisplayRect();
}

void TfrmTolvane::LoadPreview(const std::string& FileName)
{
    // The facts come from the loading's own reading of the file's headers.
    TPictureFacts Facts;
    const bool Told = imgView->Picture()->LoadFromFile(FileName, Facts);
    PreviewFile = FileName;
    PreviewFacts.reset();
    if (Told)
        PreviewFacts = std::move(Facts);
    DescribePreview();
}

void TfrmTolvane::DescribePreview()
{
    const int ThumbnailSize = iltImages->PixelWidth();
    const std::string Text = PreviewFile.empty() ? GraphicHint(imgView->Picture()->Graphic(), PropertyType)
                             : PreviewFacts
                                 ? PictureFileHint(PreviewFile, *PreviewFacts, PropertyType, ThumbnailSize)
                                 : PictureFileHint(PreviewFile, PropertyType, ThumbnailSize);
    imgView->SetHint(Text);
    imgView->SetAccessibleDescription(Text);
}
