// The thumbnail of an ICO file, read from the file as an image list's FileLoad does, checked against
// the full decode: when the icon decodes, the thumbnail must be that of one of its decoded images,
// for a 32 x 32 box and for a small odd box. Read a few hundred bytes at a time, the file gives the
// same thumbnail, or fails as well. Each thumbnail is made in the memory the one before left, as an
// image list's are.

#include "FuzzSupport.hpp"
#include "Imaging.hpp"

#include <optional>

namespace {

std::optional<QImage> FileThumbnail(TReductionContext& Context, const std::string& FileName, QSize Box,
                                    std::size_t ReadSize = IconReadSize)
{
    try {
        return IconFileThumbnail(Context, FileName, Box, ReadSize);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static TFuzzFile File(".ico");
    const std::string& FileName = File.Write(Data, Size);
    const QSize Boxes[] = {QSize(32, 32), QSize(7, 5)};
    TReductionContext Context;
    std::optional<QImage> Thumbnails[2];
    for (int B = 0; B < 2; ++B)
        Thumbnails[B] = FileThumbnail(Context, FileName, Boxes[B]);
    if (FileThumbnail(Context, FileName, Boxes[0], 300) != Thumbnails[0])
        FuzzFailure("the thumbnail read 300 bytes at a time differs from the one read whole");

    // Entries the thumbnail does not show may fail to decode, so a thumbnail of an icon that does
    // not load whole is no fault.
    TIcon Icon;
    try {
        Icon.LoadFromBytes(InputBytes(Data, Size), FileName);
    } catch (const Exception&) {
        return 0;
    }
    for (int B = 0; B < 2; ++B) {
        if (!Thumbnails[B])
            continue;
        bool Found = false;
        for (int I = 0; I < Icon.ImageCount() && !Found; ++I) {
            try {
                if (PixelCount(Icon.ImageWidth(I), Icon.ImageHeight(I)) > MaxComparedPixels)
                    return 0;
                TReductionContext Fresh;
                Found = *Thumbnails[B] == ImageThumbnail(Fresh, IconPixels(Icon, I), Boxes[B], clNone);
            } catch (const Exception&) {
            }
        }
        if (!Found)
            FuzzFailure("the thumbnail from the file is that of none of the icon's decoded images");
    }
    return 0;
}
