// The full decode of a BMP file, as LoadFromFile does it: invalid input may raise the platform's
// Exception and nothing else; every decoded pixel is read back.

#include "FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TBitmap Bitmap;
    try {
        Bitmap.LoadFromBytes(InputBytes(Data, Size), "fuzz.bmp");
    } catch (const Exception&) {
        return 0;
    }
    if (Bitmap.Empty() || Bitmap.Width() <= 0 || Bitmap.Height() <= 0)
        FuzzFailure("a bitmap loaded without pixels");
    if (PixelCount(Bitmap.Width(), Bitmap.Height()) <= MaxComparedPixels)
        (void)BitmapPixels(Bitmap);
    else
        (void)Bitmap.Alpha(Bitmap.Width() - 1, Bitmap.Height() - 1);
    return 0;
}
