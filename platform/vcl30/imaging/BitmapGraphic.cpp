// TBitmap: a BMP file's bytes kept and decoded as they are shown, or pixels of the bitmap's own.

#include "GraphicData.hpp"

#include "BmpWriter.hpp"
#include "QtConversions.hpp"
#include "VectorKernels.hpp"

#include <cstring>

// TBitmap

TBitmap::TBitmap() : FData(std::make_unique<TImageData>())
{
}

TBitmap::~TBitmap() = default;

const TTypeInfo* TBitmap::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TBitmap", TGraphic::TypeInfo());
    return &Info;
}

bool TBitmap::Empty() const
{
    // Empty only when there is neither a kept file nor pixels of its own; SetSize(0, 0) leaves a
    // null QImage and so an empty bitmap.
    return !FData->BitmapFile && FData->Bitmap.isNull();
}

int TBitmap::Width() const
{
    // A kept file answers from its header, so the size is known without decoding any pixels.
    return FData->BitmapFile ? FData->BitmapFile->Info.Width : FData->Bitmap.width();
}

int TBitmap::Height() const
{
    return FData->BitmapFile ? FData->BitmapFile->Info.Height : FData->Bitmap.height();
}

void TBitmap::ReadFrom(TByteSource& Source)
{
    auto File = std::make_shared<TBmpFile>();
    File->Name = Source.Name();
    File->Info = ReadBmpHeader(Source);
    // TBmpRows is built only to learn where the image's data ends, which for run-length data
    // depends on the rows themselves.
    TBmpRows Rows(Source, File->Info);
    // Only the bytes the image needs are kept; the rest of the file is never read.
    const std::size_t End = Rows.DataEnd();
    File->Bytes = Source.Copy(0, End, "pixel data");
    // PixelSize is recomputed against the bytes actually kept, not the whole source, so the header
    // stays true of File->Bytes.
    File->Info.PixelSize = End - File->Info.PixelOffset;
    FData->BitmapFile = std::move(File);
    // The file takes over: own pixels are dropped so that Width, Height and BitmapImage all read
    // from the same place.
    FData->Bitmap = QImage();
    Changed();
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    auto Copy = std::make_unique<TBitmap>();
    *Copy->FData = *FData;
    return Copy;
}

void TBitmap::Assign(const TPersistent* Source)
{
    if (Source == nullptr) {
        FData->BitmapFile.reset();
        FData->Bitmap = QImage();
        Changed();
        return;
    }
    if (auto* Other = dynamic_cast<const TBitmap*>(Source)) {
        // Assigning a bitmap to itself changes nothing, so it skips Changed.
        if (Other != this) {
            // The TBmpFile is shared through its shared_ptr, so a decoded image cached by either
            // bitmap serves both.
            FData->BitmapFile = Other->FData->BitmapFile;
            FData->Bitmap = Other->FData->Bitmap;
            Changed();
        }
        return;
    }
    TGraphic::Assign(Source);
}

void TBitmap::OwnPixels()
{
    if (!FData->BitmapFile)
        return;
    QImage Pixels = BitmapImage(*this);
    // detach gives this bitmap its own copy of the pixels, so edits never reach File->Decoded,
    // which other bitmaps sharing the file still read.
    Pixels.detach();
    FData->Bitmap = std::move(Pixels);
    FData->BitmapFile.reset();
}

void TBitmap::SetSize(int Width, int Height)
{
    // Zero sides are allowed and give an empty bitmap; negative or over-budget sizes throw before
    // anything is allocated.
    if (Width < 0 || Height < 0 || Width > MaxImageSide || Height > MaxImageSide ||
        std::int64_t(Width) * Height > MaxImagePixels)
        throw EInvalidGraphicOperation("Invalid bitmap size (" + IntToStr(Width) + " x " + IntToStr(Height) +
                                       ")");
    QImage Image;
    if (Width > 0 && Height > 0) {
        Image = QImage(Width, Height, QImage::Format_ARGB32);
        // A null QImage after construction means Qt could not allocate the pixels.
        if (Image.isNull())
            throw EOutOfMemory("Not enough memory for a " + IntToStr(Width) + " x " + IntToStr(Height) +
                               " bitmap");
        Image.fill(ColorToRgb(clWhite));
    }
    FData->BitmapFile.reset();
    FData->Bitmap = std::move(Image);
    Changed();
}

TColor TBitmap::Pixel(int X, int Y) const
{
    // For a kept file this decodes the whole image on the first call; later calls reuse the cached
    // decode.
    const QImage Image = BitmapImage(*this);
    CheckPixel(Image, X, Y, "bitmap");
    return RgbToColor(Image.pixel(X, Y));
}

int TBitmap::Alpha(int X, int Y) const
{
    const QImage Image = BitmapImage(*this);
    CheckPixel(Image, X, Y, "bitmap");
    return qAlpha(Image.pixel(X, Y));
}

void TBitmap::SetPixel(int X, int Y, TColor Color)
{
    OwnPixels();
    CheckPixel(FData->Bitmap, X, Y, "bitmap");
    FData->Bitmap.setPixel(X, Y, ColorToRgb(Color));
    Changed();
}

namespace {

// The rows of a bitmap's file, with its alpha decision kept for the next use.
class TBitmapRows
{
public:
    explicit TBitmapRows(const TBmpFile& File)
        : FSource(File.Bytes.Span(), File.Name), FRows(FSource, File.Info)
    {
        // AlphaUsed below 0 means not yet decided: the first use asks the rows and stores 1 or 0,
        // and later uses pass the stored answer back instead of deciding again.
        if (File.AlphaUsed < 0)
            File.AlphaUsed = FRows.AlphaUsed() ? 1 : 0;
        else
            FRows.SetAlphaUsed(File.AlphaUsed == 1);
    }
    TBmpRows& Rows() { return FRows; }

private:
    TMemorySource FSource;
    TBmpRows FRows;
};

} // namespace

QImage BitmapImage(const TBitmap& Bitmap)
{
    const std::shared_ptr<const TBmpFile>& File = Bitmap.Data().BitmapFile;
    if (!File)
        return Bitmap.Data().Bitmap;
    // The first call decodes every row and caches the result in the file; later calls return that
    // cached image.
    if (File->Decoded.isNull())
        File->Decoded = GuardMemory(File->Name, [&] {
            TBitmapRows Rows(*File);
            return DecodeRows(Rows.Rows(), File->Name);
        });
    return File->Decoded;
}

QImage BitmapRegion(const TBitmap& Bitmap, QRect Rect)
{
    // The rectangle is clipped to the bitmap first; nothing left gives a null QImage.
    Rect &= QRect(0, 0, Bitmap.Width(), Bitmap.Height());
    if (Rect.isEmpty())
        return QImage();
    const std::shared_ptr<const TBmpFile>& File = Bitmap.Data().BitmapFile;
    if (!File)
        return Bitmap.Data().Bitmap.copy(Rect);
    // An image already decoded is cheaper to copy from than decoding the rows again.
    if (!File->Decoded.isNull())
        return File->Decoded.copy(Rect);
    return GuardMemory(File->Name, [&] {
        // Rows must be built before Opaque is computed: its constructor is what settles
        // File->AlphaUsed.
        TBitmapRows Rows(*File);
        const TBmpInfo& Info = File->Info;
        // Without alpha the part is opaque: Format_RGB32 paints as a plain copy.
        const bool Opaque = File->AlphaUsed == 0;
        QImage Image(Rect.size(), Opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        if (Image.isNull())
            throw EOutOfMemory(File->Name + ": not enough memory for a " + IntToStr(Rect.width()) + " x " +
                               IntToStr(Rect.height()) + " image");
        // Uncompressed 24-bit rows are converted straight from the stored bytes, only the part's
        // columns, rather than decoding whole rows.
        if (Info.BitsPerPixel == 24 && !Info.Compressed()) {
            // The part's columns straight from the stored rows.
            for (int Y = 0; Y < Rect.height(); ++Y) {
                const std::uint8_t* In =
                    Rows.Rows().StoredRows(Info.StoredRow(Rect.top() + Y), 1) + 3 * std::size_t(Rect.left());
                BgrToRgb32(In, reinterpret_cast<std::uint32_t*>(Image.scanLine(Y)), Rect.width());
            }
            return Image;
        }
        // Row() fills a whole image row, so the buffer has the bitmap's full width even though
        // only the part's columns are copied.
        std::vector<std::uint32_t> Row(static_cast<std::size_t>(Bitmap.Width()));
        const std::size_t Bytes = static_cast<std::size_t>(Rect.width()) * sizeof(std::uint32_t);
        for (int Y = 0; Y < Rect.height(); ++Y) {
            Rows.Rows().Row(Rect.top() + Y, Row.data());
            std::memcpy(Image.scanLine(Y), Row.data() + Rect.left(), Bytes);
        }
        return Image;
    });
}

bool BitmapOpaque(const TBitmap& Bitmap)
{
    // Bitmaps with pixels of their own give false, so false means "not known to be opaque". An
    // undecided AlphaUsed (-1) falls back on whether the pixel format has an alpha channel.
    const std::shared_ptr<const TBmpFile>& File = Bitmap.Data().BitmapFile;
    // Run-length data may leave pixels out, and those are transparent.
    return File && !File->Info.Compressed() &&
           (File->AlphaUsed == 0 || !TPixelFormat(File->Info).HasAlphaChannel());
}

void SetBitmapImage(TBitmap& Bitmap, QImage Image)
{
    // Converted to Format_ARGB32, the format SetSize creates, so own pixels keep a single format.
    if (!Image.isNull() && Image.format() != QImage::Format_ARGB32)
        Image = Image.convertToFormat(QImage::Format_ARGB32);
    Bitmap.Data().BitmapFile.reset();
    Bitmap.Data().Bitmap = std::move(Image);
    if (Bitmap.OnChange)
        Bitmap.OnChange(&Bitmap);
}

std::vector<std::uint8_t> TBitmap::SaveToBytes() const
{
    // An empty bitmap is handed to NothingToSave rather than encoded.
    if (Empty())
        NothingToSave(*this);
    // A bitmap read from a file keeps the bytes its image needs: saved as they are, it reads back
    // exactly as it was read.
    if (const std::shared_ptr<const TBmpFile>& File = Data().BitmapFile)
        return {File->Bytes.Data(), File->Bytes.Data() + File->Bytes.Size()};
    // Pixels of the bitmap's own are encoded anew.
    return EncodeBmp(BitmapImage(*this));
}
