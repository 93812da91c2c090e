// The Graphics unit's writers: each graphic as the bytes of its file, and saving those bytes.

#include "Graphics.hpp"

#include "GraphicsImage.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QSaveFile>

#include <cstring>

namespace {

// Appends the low 16 bits of Value, least significant byte first; any higher bits are dropped,
// which lets PutLe32 pass Value >> 16 unmasked.
void PutLe16(std::vector<std::uint8_t>& Out, std::uint32_t Value)
{
    Out.push_back(static_cast<std::uint8_t>(Value));
    Out.push_back(static_cast<std::uint8_t>(Value >> 8));
}

void PutLe32(std::vector<std::uint8_t>& Out, std::uint32_t Value)
{
    PutLe16(Out, Value & 0xFFFF);
    PutLe16(Out, Value >> 16);
}

// True when every pixel's alpha is 255, and also for an image with no pixels. Each scan line is
// read as QRgb words, so Image must hold 32-bit pixels.
bool Opaque(const QImage& Image)
{
    for (int Y = 0; Y < Image.height(); ++Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            if (qAlpha(Row[X]) != 255)
                return false;
    }
    return true;
}

// A BMP file: 24 bits per pixel when every pixel is opaque, else 32 with alpha in the fourth
// byte; rows bottom-up, each padded to four bytes.
std::vector<std::uint8_t> EncodeBmp(const QImage& Image)
{
    const int BitsPerPixel = Opaque(Image) ? 24 : 32;
    // Rows are padded to a multiple of four bytes. For example, width 3 at 24 bits is 72 bits, so
    // (72 + 31) / 32 * 4 = 12 bytes, of which 3 are padding. At 32 bits the same row is exactly 12
    // bytes.
    const std::uint32_t Stride = (static_cast<std::uint32_t>(Image.width()) * BitsPerPixel + 31) / 32 * 4;
    const std::uint32_t PixelBytes = Stride * static_cast<std::uint32_t>(Image.height());
    // A 14-byte file header followed by a 40-byte info header; the pixels start right after them.
    constexpr std::uint32_t HeadersSize = 14 + 40;
    std::vector<std::uint8_t> Out;
    Out.reserve(HeadersSize + PixelBytes);
    Out.push_back('B');
    Out.push_back('M');
    // The file header holds the total file size, a zero reserved word, and the offset of the
    // pixels.
    PutLe32(Out, HeadersSize + PixelBytes);
    PutLe32(Out, 0);
    PutLe32(Out, HeadersSize);
    PutLe32(Out, 40);
    PutLe32(Out, static_cast<std::uint32_t>(Image.width()));
    // A positive height marks the rows as stored bottom-up, which is why the loop below starts at
    // the image's last row.
    PutLe32(Out, static_cast<std::uint32_t>(Image.height()));
    PutLe16(Out, 1);
    PutLe16(Out, static_cast<std::uint32_t>(BitsPerPixel));
    for (int I = 0; I < 6; ++I) // no compression, image size, resolutions, colours
        PutLe32(Out, 0);
    for (int Y = Image.height() - 1; Y >= 0; --Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        const std::size_t RowStart = Out.size();
        for (int X = 0; X < Image.width(); ++X) {
            Out.push_back(static_cast<std::uint8_t>(qBlue(Row[X])));
            Out.push_back(static_cast<std::uint8_t>(qGreen(Row[X])));
            Out.push_back(static_cast<std::uint8_t>(qRed(Row[X])));
            if (BitsPerPixel == 32)
                Out.push_back(static_cast<std::uint8_t>(qAlpha(Row[X])));
        }
        // Fills the rest of the row up to Stride with zero bytes.
        Out.resize(RowStart + Stride, 0);
    }
    return Out;
}

// An ICO file whose images are PNG-encoded entries, which keep every pixel and its alpha exactly.
std::vector<std::uint8_t> EncodeIco(const std::vector<QImage>& Images)
{
    std::vector<QByteArray> Encoded;
    for (const QImage& Image : Images) {
        QByteArray Png;
        QBuffer Buffer(&Png);
        Buffer.open(QIODevice::WriteOnly);
        // Every image is encoded before any output is written, because the directory needs each
        // entry's size and offset ahead of the image data.
        if (!Image.save(&Buffer, "PNG"))
            throw EInvalidGraphicOperation("An icon image cannot be encoded as PNG");
        Encoded.push_back(std::move(Png));
    }
    std::vector<std::uint8_t> Out;
    PutLe16(Out, 0);
    PutLe16(Out, 1);
    PutLe16(Out, static_cast<std::uint32_t>(Images.size()));
    // The first image starts after the 6-byte header and one 16-byte entry per image; with two
    // images that is 6 + 32 = 38.
    std::uint32_t Offset = 6 + 16 * static_cast<std::uint32_t>(Images.size());
    for (std::size_t I = 0; I < Images.size(); ++I) {
        // 256 and more are written as 0, as the directory's one byte cannot hold them.
        Out.push_back(static_cast<std::uint8_t>(Images[I].width() >= 256 ? 0 : Images[I].width()));
        Out.push_back(static_cast<std::uint8_t>(Images[I].height() >= 256 ? 0 : Images[I].height()));
        // Colour count 0 (no palette) and the reserved byte.
        Out.push_back(0);
        Out.push_back(0);
        // One plane and 32 bits per pixel, whatever the depth of the source image.
        PutLe16(Out, 1);
        PutLe16(Out, 32);
        PutLe32(Out, static_cast<std::uint32_t>(Encoded[I].size()));
        PutLe32(Out, Offset);
        Offset += static_cast<std::uint32_t>(Encoded[I].size());
    }
    for (const QByteArray& Png : Encoded)
        Out.insert(Out.end(), Png.begin(), Png.end());
    return Out;
}

[[noreturn]] void NothingToSave(const TGraphic& Graphic)
{
    throw EInvalidGraphicOperation("An empty " + Graphic.ClassName() + " has no file to save");
}

} // namespace

// Used by any graphic class that does not override it; it always throws.
std::vector<std::uint8_t> TGraphic::SaveToBytes() const
{
    throw EInvalidGraphicOperation("A " + ClassName() + " cannot be saved");
}

void TGraphic::SaveToFile(const std::string& FileName) const
{
    // The bytes are built before the file is opened, so an encoding failure never touches the
    // target file.
    const std::vector<std::uint8_t> Bytes = SaveToBytes();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any failure
    // below leaves the previous contents in place.
    QSaveFile File(QString::fromStdString(FileName));
    // Reads errorString when it is called, so the message describes the step that failed.
    const auto Fail = [&] {
        throw EInOutError("Cannot write " + FileName + ": " + File.errorString().toStdString());
    };
    if (!File.open(QIODevice::WriteOnly))
        Fail();
    if (File.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Bytes.size())) !=
        static_cast<qint64>(Bytes.size()))
        Fail();
    if (!File.commit())
        Fail();
}

std::vector<std::uint8_t> TBitmap::SaveToBytes() const
{
    // An empty bitmap raises instead of producing a BMP with no pixels.
    if (Empty())
        NothingToSave(*this);
    return EncodeBmp(BitmapImage(*this));
}

std::vector<std::uint8_t> TIcon::SaveToBytes() const
{
    if (Empty())
        NothingToSave(*this);
    return EncodeIco(IconImages(*this));
}

std::vector<std::uint8_t> TMetafile::SaveToBytes() const
{
    if (Empty())
        NothingToSave(*this);
    // The metafile's stored bytes are returned without being re-encoded.
    return Bytes();
}
