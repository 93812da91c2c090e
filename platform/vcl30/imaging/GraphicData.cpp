/*
 * Loads a graphic from a file or a byte vector by wrapping the data in a byte source and handing
 * it to the graphic's ReadFrom, with GuardMemory turning allocation failures into EOutOfMemory.
 * Beside that are helpers the bitmap and icon readers share: decoding BMP rows into an ARGB32
 * QImage, checking that a pixel lies inside an image, converting a QRgb to a TColor, and choosing
 * the image a bitmap or icon shows.
 */
#include "GraphicData.hpp"

#include <algorithm>

namespace {

// Whole files read as they are (form data, say) are bounded.
constexpr std::size_t MaxReadFileBytes = std::size_t(1) << 28;

} // namespace

void TGraphic::LoadFromFile(const std::string& FileName)
{
    // No facts are asked for, so the result, which tells whether facts were read, is dropped.
    LoadFromFile(FileName, nullptr, nullptr);
}

bool TGraphic::LoadFromFile(const std::string& FileName, const std::shared_ptr<TBlockStore>& Blocks,
                            TPictureFacts* Facts)
{
    // Returns true only when Facts was given and SourceFacts filled it. A failure in ReadFrom
    // propagates, but a failure in SourceFacts after a successful load only yields false.
    return GuardMemory(FileName, [&] {
        TFileSource Source(FileName);
        // Passing Blocks lets repeated loads reuse one store of memory for the bytes of large
        // files.
        Source.SetBlockStore(Blocks);
        ReadFrom(Source);
        if (Facts == nullptr)
            return false;
        // The file is still open and its headers are usually still in the source's buffer: telling
        // the facts costs no second opening and reading of the file.
        try {
            *Facts = SourceFacts(Source, ClassInfo());
        } catch (const Exception&) {
            // Loading took the file; ReadPictureFacts tells the caller why its facts cannot be told.
            return false;
        }
        return true;
    });
}

void TGraphic::LoadFromBytes(const std::vector<std::uint8_t>& Data, const std::string& SourceName)
{
    GuardMemory(SourceName, [&] {
        TMemorySource Source(Data, SourceName);
        ReadFrom(Source);
    });
}

std::shared_ptr<TBlockStore> NewBlockStore()
{
    return std::make_shared<TBlockStore>();
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& FileName)
{
    return ReadRegularFile(FileName, MaxReadFileBytes);
}

TColor RgbToColor(QRgb Rgb)
{
    // TColor keeps red in the low byte and blue in bits 16 to 23, and alpha is dropped: a QRgb
    // with red 0x10, green 0x20 and blue 0x30 becomes 0x302010.
    return static_cast<TColor>(qRed(Rgb) | qGreen(Rgb) << 8 | qBlue(Rgb) << 16);
}

void CheckPixel(const QImage& Image, int X, int Y, const std::string& What)
{
    if (X < 0 || Y < 0 || X >= Image.width() || Y >= Image.height())
        throw EListError("Pixel (" + IntToStr(X) + ", " + IntToStr(Y) + ") lies outside the " +
                         IntToStr(Image.width()) + " x " + IntToStr(Image.height()) + " " + What);
}

QImage DecodeRows(TBmpRows& Rows, const std::string& SourceName)
{
    const TBmpInfo& Info = Rows.Info();
    // Both are called before the pixels are allocated, and their returned values are not used
    // here.
    Rows.DataEnd();
    Rows.AlphaUsed();
    QImage Image(Info.Width, Info.Height, QImage::Format_ARGB32);
    // When the pixels cannot be allocated, QImage comes back null instead of throwing, so that
    // case is turned into EOutOfMemory here.
    if (Image.isNull())
        throw EOutOfMemory(SourceName + ": not enough memory for a " + IntToStr(Info.Width) + " x " +
                           IntToStr(Info.Height) + " image");
    for (int Y = 0; Y < Info.Height; ++Y)
        Rows.Row(Y, reinterpret_cast<std::uint32_t*>(Image.scanLine(Y)));
    return Image;
}

QImage DecodeBmpImage(TByteSpan Data, const std::string& SourceName)
{
    return GuardMemory(SourceName, [&] {
        TMemorySource Source(Data, SourceName);
        const TBmpInfo Info = ReadBmpHeader(Source);
        TBmpRows Rows(Source, Info);
        return DecodeRows(Rows, SourceName);
    });
}

QImage GraphicImage(const TGraphic* Graphic, int PreferredSize)
{
    // Only bitmaps and icons give an image; metafiles and any other graphic give a null QImage.
    if (auto* Bitmap = dynamic_cast<const TBitmap*>(Graphic))
        return BitmapImage(*Bitmap);
    if (auto* Icon = dynamic_cast<const TIcon*>(Graphic))
        return IconImage(*Icon, PreferredSize);
    return QImage();
}

void NothingToSave(const TGraphic& Graphic)
{
    throw EInvalidGraphicOperation("An empty " + Graphic.ClassName() + " has no file to save");
}
