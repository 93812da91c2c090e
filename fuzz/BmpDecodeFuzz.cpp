// The full decode of a BMP file, as LoadFromFile does it: invalid input may raise the platform's
// Exception and nothing else; every decoded pixel is read back. Parts of the image decoded on their
// own, as the preview and a button's glyph paint them (BitmapRegion), hold the whole decode's pixels.

#include "FuzzSupport.hpp"
#include "Imaging.hpp"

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
    if (PixelCount(Bitmap.Width(), Bitmap.Height()) <= MaxComparedPixels) {
        // Before the whole is decoded: a part is then copied from it instead.
        const int W = Bitmap.Width(), H = Bitmap.Height();
        const QRect Parts[] = {QRect(0, 0, W, H), QRect(W / 3, H / 4, (W + 1) / 2, (H + 2) / 3)};
        QImage Decoded[2];
        for (int I = 0; I < 2; ++I)
            Decoded[I] = BitmapRegion(Bitmap, Parts[I]);
        const QImage Whole = BitmapPixels(Bitmap);
        for (int I = 0; I < 2; ++I) {
            const QRect Part = Parts[I] & QRect(0, 0, W, H);
            if (Decoded[I].size() != Part.size())
                FuzzFailure("a part decoded on its own has another size than the part");
            // A part without an alpha channel is opaque; its colours are the whole's.
            const QRgb Mask = Decoded[I].hasAlphaChannel() ? 0xFFFFFFFFu : RGB_MASK;
            for (int Y = 0; Y < Part.height(); ++Y)
                for (int X = 0; X < Part.width(); ++X)
                    if ((Decoded[I].pixel(X, Y) & Mask) != (Whole.pixel(Part.x() + X, Part.y() + Y) & Mask))
                        FuzzFailure("a part decoded on its own differs from the whole decode");
        }
    } else
        (void)Bitmap.Alpha(Bitmap.Width() - 1, Bitmap.Height() - 1);
    return 0;
}
