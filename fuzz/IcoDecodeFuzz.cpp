// An ICO file loaded as an icon property is: its images, the size it reports and the pixels of the
// image that size comes from. Invalid input may raise the platform's Exception and nothing else.

#include "FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TIcon Icon;
    try {
        Icon.LoadFromBytes(InputBytes(Data, Size), "fuzz.ico");
        if (Icon.Empty() || Icon.ImageCount() <= 0)
            FuzzFailure("an icon loaded without images");
        const int Width = Icon.Width();
        const int Height = Icon.Height();
        for (int I = 0; I < Icon.ImageCount(); ++I)
            if (Icon.ImageWidth(I) == Width && Icon.ImageHeight(I) == Height) {
                if (PixelCount(Width, Height) <= MaxComparedPixels)
                    (void)IconPixels(Icon, I);
                return 0;
            }
        FuzzFailure("the icon's size is that of none of its images");
    } catch (const Exception&) {
    }
    return 0;
}
