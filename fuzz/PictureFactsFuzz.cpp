// What a picture file's headers say (ReadPictureFacts, the dialog's hints), from a file named .bmp or
// .ico (one source, named by FUZZ_EXTENSION), held against loading the same bytes: headers that are
// refused are refused by loading too, and a file that loads has the size, the images and the saved
// bytes its facts tell. A picture loading the file and telling its facts from the same reading (the
// preview's hint) loads what the bytes load and tells the facts read on their own.

#include "FuzzSupport.hpp"

#include <memory>
#include <optional>

namespace {

bool SameFacts(const TPictureFacts& A, const TPictureFacts& B)
{
    if (A.Format != B.Format || A.Width != B.Width || A.Height != B.Height || A.ShownImage != B.ShownImage ||
        A.FileSize != B.FileSize || A.SavedSize != B.SavedSize || A.SavedSizeExact != B.SavedSizeExact ||
        A.Images.size() != B.Images.size())
        return false;
    for (std::size_t I = 0; I < A.Images.size(); ++I) {
        const TPictureImage &X = A.Images[I], &Y = B.Images[I];
        if (X.Width != Y.Width || X.Height != Y.Height || X.BitsPerPixel != Y.BitsPerPixel ||
            X.Alpha != Y.Alpha || X.Png != Y.Png || X.Compressed != Y.Compressed)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static TFuzzFile File(FUZZ_EXTENSION);
    const std::string& FileName = File.Write(Data, Size);
    std::optional<TPictureFacts> Facts;
    try {
        Facts = ReadPictureFacts(FileName);
    } catch (const Exception&) {
    }
    const bool Icon = std::string(FUZZ_EXTENSION) == ".ico";
    std::unique_ptr<TGraphic> Graphic;
    if (Icon)
        Graphic = std::make_unique<TIcon>();
    else
        Graphic = std::make_unique<TBitmap>();
    TPicture Picture;
    TPictureFacts Told;
    bool PictureLoaded = false;
    bool HasTold = false;
    try {
        HasTold = Picture.LoadFromFile(FileName, Told);
        PictureLoaded = true;
    } catch (const Exception&) {
    }
    try {
        Graphic->LoadFromBytes(InputBytes(Data, Size), FileName);
    } catch (const Exception&) {
        if (PictureLoaded)
            FuzzFailure("a picture loaded the file whose bytes do not load");
        return 0;
    }
    if (!PictureLoaded)
        FuzzFailure("a picture did not load the file whose bytes load");
    if (HasTold != Facts.has_value())
        FuzzFailure(HasTold ? "a picture told the facts of a file whose headers are refused"
                            : "a picture told no facts of a file whose headers are read");
    if (HasTold && !SameFacts(Told, *Facts))
        FuzzFailure("the facts a picture told differ from those read on their own");
    if (!Facts)
        FuzzFailure("the headers of a file that loads were refused");
    if (Facts->Format != (Icon ? pfIcon : pfBitmap) || Facts->Width != Graphic->Width() ||
        Facts->Height != Graphic->Height())
        FuzzFailure("the facts' size differs from the loaded picture's");
    if (Facts->FileSize != Size)
        FuzzFailure("the facts' file size differs from the file's");
    if (Facts->ShownImage < 0 || Facts->ShownImage >= static_cast<int>(Facts->Images.size()))
        FuzzFailure("the facts' shown image is none of its images");
    const std::uint64_t Saved = Graphic->SaveToBytes().size();
    if (Facts->SavedSizeExact ? Facts->SavedSize != Saved : Facts->SavedSize < Saved)
        FuzzFailure("the facts' saved size differs from what saving writes");
    if (const auto* Loaded = dynamic_cast<const TIcon*>(Graphic.get())) {
        if (static_cast<int>(Facts->Images.size()) != Loaded->ImageCount())
            FuzzFailure("the facts' images differ from the icon's");
        for (int I = 0; I < Loaded->ImageCount(); ++I)
            if (Facts->Images[static_cast<std::size_t>(I)].Width != Loaded->ImageWidth(I) ||
                Facts->Images[static_cast<std::size_t>(I)].Height != Loaded->ImageHeight(I))
                FuzzFailure("the facts' image " + std::to_string(I) + " differs from the icon's");
        for (int Box : {16, 32, 48, 51, 64})
            if (ShownIconImage(*Facts, Box) < 0)
                FuzzFailure("an icon shows none of its images at " + std::to_string(Box));
    }
    return 0;
}
