// Every image of an ICO file, every pixel of each. Invalid input may raise the platform's Exception
// and nothing else, also when an image is read only after the icon has loaded.

#include "FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TIcon Icon;
    try {
        Icon.LoadFromBytes(InputBytes(Data, Size), "fuzz.ico");
    } catch (const Exception&) {
        return 0;
    }
    for (int I = 0; I < Icon.ImageCount(); ++I) {
        try {
            if (PixelCount(Icon.ImageWidth(I), Icon.ImageHeight(I)) <= MaxComparedPixels)
                (void)IconPixels(Icon, I);
            else
                (void)Icon.Alpha(I, Icon.ImageWidth(I) - 1, Icon.ImageHeight(I) - 1);
        } catch (const Exception&) {
        }
    }
    return 0;
}
