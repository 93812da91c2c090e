// Graphics saved as the bytes of their files and read back, and saving to a file.

#include "Graphics.hpp"
#include "GraphicsFixture.hpp"
#include "ImageFiles.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct TSaveCase
{
    const char* Name;
    TestImage Image;
    // Bits per pixel of the BMP file written.
    int Depth;
};

TEST(GraphicsSaveTest, BitmapsComeBackWithTheSamePixels)
{
    const TSaveCase Cases[] = {
        {"opaque", PatternImage(13, 7), 24},
        {"with alpha", PatternImage(9, 11, 0, 1, true), 32},
        {"one pixel", SolidImage(1, 1, 0xFF102030), 24},
    };
    for (const TSaveCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::unique_ptr<TBitmap> Original = BitmapOf(C.Image);
        // Read from a file, a bitmap saves the bytes it was read from.
        EXPECT_EQ(Original->SaveToBytes(), Bytes(BmpFile(C.Image, {.BitsPerPixel = 32})));
        // Once its pixels are its own, they are written: 24 bits when all are opaque, else 32.
        Original->SetPixel(0, 0, Original->Pixel(0, 0));
        const std::vector<std::uint8_t> File = Original->SaveToBytes();
        EXPECT_EQ(File[0], 'B');
        EXPECT_EQ(File[BmpBitCountField], C.Depth);
        TBitmap Read;
        Read.LoadFromBytes(File, "saved.bmp");
        ExpectSamePixels(*Original, Read);
    }
}

TEST(GraphicsSaveTest, IconsComeBackWithEveryImage)
{
    const std::unique_ptr<TIcon> Original = IconOf({{PatternImage(16, 16, 0, 1, true), 32},
                                                    {PatternImage(32, 32, 16, 1, false, 7), 8},
                                                    {PatternImage(48, 48, 0, 1, true, 3), 32, true}});
    TIcon Read;
    Read.LoadFromBytes(Original->SaveToBytes(), "saved.ico");
    ExpectSamePixels(*Original, Read);
    EXPECT_EQ(Original->Width(), Read.Width());
}

TEST(GraphicsSaveTest, MetafilesKeepTheirBytes)
{
    TMetafile Original;
    Original.LoadFromBytes(Bytes(EmfFile(0, 0, 99, 49)), "shape.emf");
    EXPECT_EQ(Original.SaveToBytes(), Original.Bytes());
}

TEST(GraphicsSaveTest, AnEmptyGraphicHasNoFile)
{
    TBitmap Bitmap;
    TIcon Icon;
    TMetafile Metafile;
    for (const TGraphic* Graphic :
         {static_cast<const TGraphic*>(&Bitmap), static_cast<const TGraphic*>(&Icon),
          static_cast<const TGraphic*>(&Metafile)})
        EXPECT_THROW(Graphic->SaveToBytes(), EInvalidGraphicOperation) << Graphic->ClassName();
}

TEST(GraphicsSaveTest, SaveToFileNamesAFolderItCannotWriteInto)
{
    const std::unique_ptr<TBitmap> Bitmap = BitmapOf(SolidImage(2, 2, 0xFFFFFFFF));
    try {
        Bitmap->SaveToFile("/nonexistent-folder/glyph.bmp");
        FAIL() << "no error";
    } catch (const EInOutError& E) {
        EXPECT_NE(E.Message().find("/nonexistent-folder/glyph.bmp"), std::string::npos) << E.Message();
    }
}

} // namespace
