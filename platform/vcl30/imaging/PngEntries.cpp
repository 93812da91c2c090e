#include "PngEntries.hpp"

#include "ByteFields.hpp"
#include "PngDecoder.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// libpng allocates the length a chunk states before it finds the stream short: such a stream is
// refused here, as Qt's reader refuses it in the end, without the allocation (an icon of a few hundred
// bytes could ask for gigabytes).
void CheckChunkLengths(TByteSpan Data, const std::string& SourceName)
{
    // A chunk's length and name are enough for the allocation.
    for (std::size_t Pos = 8; Data.size() - Pos >= 8;) {
        const std::uint32_t Length = Be32(Data.data() + Pos);
        if (std::memcmp(Data.data() + Pos + 4, "IEND", 4) == 0)
            return;
        if (std::uint64_t(Length) + 12 > Data.size() - Pos)
            Fail(SourceName, "invalid PNG data (a chunk at byte " + Num(Pos) + " states " + Num(Length) +
                                 " bytes, past the end of the " + Num(Data.size()) + " bytes)");
        Pos += 12 + std::size_t(Length);
    }
}

} // namespace

bool IsPng(TByteSpan Data)
{
    return Data.size() >= 8 && std::equal(std::begin(PngSignature), std::end(PngSignature), Data.begin());
}

TImageSize ReadPngSize(TByteSpan Data, const std::string& SourceName)
{
    TFields F(Data, SourceName);
    const std::uint8_t* P = F.Need(0, 24, "PNG header");
    if (!std::equal(std::begin(PngSignature), std::end(PngSignature), P) ||
        std::memcmp(P + 12, "IHDR", 4) != 0)
        Fail(SourceName, "not a PNG image (bad signature)");
    const std::uint32_t Width = Be32(P + 16);
    const std::uint32_t Height = Be32(P + 20);
    if (Width == 0 || Height == 0)
        Fail(SourceName, "bad image size (" + Num(Width) + " x " + Num(Height) + ")");
    CheckImageSize(SourceName, Width, Height);
    return {static_cast<int>(Width), static_cast<int>(Height)};
}

QImage DecodePngImage(TByteSpan Data, const std::string& SourceName)
{
    const TImageSize Size = ReadPngSize(Data, SourceName);
    // The kinds icons hold are decoded here; the rest by Qt's reader.
    QImage Own = DecodeOwnPng(Data, MaxIconSide, SourceName);
    if (!Own.isNull())
        return Own;
    CheckChunkLengths(Data, SourceName);
    QByteArray Raw = QByteArray::fromRawData(reinterpret_cast<const char*>(Data.data()),
                                             static_cast<qsizetype>(Data.size()));
    QBuffer Buffer(&Raw);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer, "png");
    Reader.setAllocationLimit(static_cast<int>(MaxImagePixels * 4 / (1024 * 1024)));
    QImage Image = Reader.read();
    if (Image.isNull())
        throw EInvalidGraphic(SourceName + ": invalid PNG data (" + Reader.errorString().toStdString() + ")");
    if (Image.width() != Size.Width || Image.height() != Size.Height)
        throw EInvalidGraphic(SourceName + ": invalid PNG data (size differs from its header)");
    Image = Image.convertToFormat(QImage::Format_ARGB32);
    if (Image.isNull())
        throw EOutOfMemory(SourceName + ": not enough memory for a " + IntToStr(Size.Width) + " x " +
                           IntToStr(Size.Height) + " image");
    return Image;
}
