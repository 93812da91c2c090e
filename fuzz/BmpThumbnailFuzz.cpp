// The thumbnail of a BMP file, read from the file as an image list's FileLoad does, checked against
// the full decode: a file whose thumbnail is made must decode, and the thumbnail must equal that of
// the decoded pixels, for a 32 x 32 box without a mask colour and for a small odd box with the
// bottom-left pixel's colour as the mask colour (scaled down, masked). The second thumbnail is made in
// the memory the first left, as an image list's next one is: nothing of the first may show in it.

#include "FuzzSupport.hpp"
#include "Imaging.hpp"

#include <optional>

namespace {

std::optional<QImage> FileThumbnail(TReductionContext& Context, const std::string& FileName, QSize Box,
                                    TColor MaskColor)
{
    try {
        return BitmapFileThumbnail(Context, FileName, Box, MaskColor);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

void Compare(const std::optional<QImage>& FromFile, const QImage& Decoded, QSize Box, TColor MaskColor)
{
    if (!FromFile)
        return;
    TReductionContext Context;
    if (*FromFile != ImageThumbnail(Context, Decoded, Box, MaskColor))
        FuzzFailure("the thumbnail from the file differs from that of the decoded bitmap (box " +
                    std::to_string(Box.width()) + " x " + std::to_string(Box.height()) + ")");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static TFuzzFile File(".bmp");
    const std::string& FileName = File.Write(Data, Size);
    const QSize Box(32, 32);
    const QSize SmallBox(7, 5);
    TReductionContext Context;
    const std::optional<QImage> Plain = FileThumbnail(Context, FileName, Box, clNone);

    TBitmap Bitmap;
    try {
        Bitmap.LoadFromBytes(InputBytes(Data, Size), FileName);
    } catch (const Exception&) {
        if (Plain)
            FuzzFailure("a thumbnail was made of a bitmap that does not decode");
        return 0;
    }
    const TColor Mask = Bitmap.Pixel(0, Bitmap.Height() - 1);
    const std::optional<QImage> Masked = FileThumbnail(Context, FileName, SmallBox, Mask);
    if (PixelCount(Bitmap.Width(), Bitmap.Height()) > MaxComparedPixels)
        return 0;
    const QImage Decoded = BitmapPixels(Bitmap);
    Compare(Plain, Decoded, Box, clNone);
    Compare(Masked, Decoded, SmallBox, Mask);
    return 0;
}
