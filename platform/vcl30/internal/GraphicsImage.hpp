#pragma once
// Inside the platform only: the pixels and records behind TBitmap, TIcon and TMetafile, for the
// units that paint them. Product code sees Graphics.hpp alone.
//
// A bitmap or icon read from a file keeps the file's bytes (only those its image needs), not its
// name, so it does not depend on the file staying as it was. Its pixels are decoded from those bytes
// when they are asked for: what is painted decodes the part it shows (BitmapRegion) or reduces the
// whole (Thumbnails.hpp), and the whole image is decoded, once, only when its pixels are asked for.

#include "Graphics.hpp"
#include "ImageCodecs.hpp"

#include <QImage>
#include <QRect>

#include <array>
#include <memory>
#include <vector>

// The bytes of a BMP file as a bitmap keeps them, with their header.
struct TBmpFile
{
    std::string Name;
    TBytes Bytes;
    TBmpInfo Info;
    // Decided when first needed: whether the alpha channel is used, and the whole image.
    mutable int AlphaUsed = -1;
    mutable QImage Decoded;
};

// The bytes of an ICO file as an icon keeps them, with its directory.
struct TIconFile
{
    std::string Name;
    TBytes Bytes;
    std::vector<TIcoEntry> Entries;
    // Each entry's image, decoded when first asked for.
    mutable std::vector<QImage> Decoded;
};

struct TMetafileData
{
    // The file's bytes, shared between copies; null when the metafile is empty.
    std::shared_ptr<const std::vector<std::uint8_t>> Bytes;
    TMetafileKind Kind = mkEnhanced;
    std::array<int, 4> Bounds{};
    int Width = 0;
    int Height = 0;
};

// One structure serves the three graphics; each uses its own part. Copies share the file data and
// QImage's pixels until one of them is written, so copying this is cheap.
struct TImageData
{
    // TBitmap: the file it was read from, or (null) its own pixels in Bitmap, QImage::Format_ARGB32.
    std::shared_ptr<const TBmpFile> BitmapFile;
    QImage Bitmap;
    // TIcon: the file it was read from; null when empty.
    std::shared_ptr<const TIconFile> Icon;
    // TMetafile.
    TMetafileData Metafile;
};

// The bitmap's whole image (null when empty), decoded on the first call.
QImage BitmapImage(const TBitmap& Bitmap);
// The part Rect of the bitmap's image (clipped to it), decoding only the rows it covers.
QImage BitmapRegion(const TBitmap& Bitmap, QRect Rect);
// Replaces the bitmap's pixels, converting them to QImage::Format_ARGB32; fires OnChange.
void SetBitmapImage(TBitmap& Bitmap, QImage Image);

// The entry an icon shows in a Size by Size square (BestIconEntry; -1 for an empty icon), and the
// image of an entry, decoded on its first use.
int ShownIconIndex(const TIcon& Icon, int Size);
QImage IconEntryImage(const TIcon& Icon, int Index);
// The image the icon shows in a Size by Size square, or a null QImage for an empty icon.
QImage IconImage(const TIcon& Icon, int Size);
// The image a graphic shows at its own size (an icon's entry nearest PreferredSize); null for none
// and for metafiles.
QImage GraphicImage(const TGraphic* Graphic, int PreferredSize);

// Decodes a whole BMP file; raises EInvalidGraphic naming SourceName.
QImage DecodeBmpImage(TByteSpan Data, const std::string& SourceName);
// Decodes a PNG stream whose header was checked; raises EInvalidGraphic naming SourceName.
QImage DecodePngImage(TByteSpan Data, const std::string& SourceName);

// A colour as an opaque QRgb; system colours take the classic Windows scheme, clNone is transparent.
QRgb ColorToRgb(TColor Color);
