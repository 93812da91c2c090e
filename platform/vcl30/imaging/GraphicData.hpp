#pragma once
// Inside the image room: the file data behind TBitmap, TIcon and TMetafile, and what their readers
// share.

#include "BmpRows.hpp"
#include "ByteSources.hpp"
#include "IcoDirectory.hpp"
#include "Imaging.hpp"

#include <QImage>

#include <array>
#include <memory>
#include <string>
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
    // The name of the file or data it was read from, for the player's problems.
    std::string Name;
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

// The whole image of Rows, every row checked first; raises EOutOfMemory naming SourceName when there
// is no memory for it.
QImage DecodeRows(TBmpRows& Rows, const std::string& SourceName);
// Decodes a whole BMP file; raises EInvalidGraphic naming SourceName.
QImage DecodeBmpImage(TByteSpan Data, const std::string& SourceName);

// Raises EListError when X, Y lies outside Image, naming What the image is.
void CheckPixel(const QImage& Image, int X, int Y, const std::string& What);
// A pixel's colour as a TColor.
TColor RgbToColor(QRgb Rgb);
// Raises EInvalidGraphicOperation: an empty graphic has no file to save.
[[noreturn]] void NothingToSave(const TGraphic& Graphic);

// What the headers of the picture in Source say, read as a graphic of GraphicClass reads them
// (PictureFacts.cpp); ReadPictureFacts for a file already open.
TPictureFacts SourceFacts(TByteSource& Source, const TTypeInfo* GraphicClass);
