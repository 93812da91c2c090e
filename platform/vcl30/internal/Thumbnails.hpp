#pragma once
// Inside the platform only: images reduced from a picture's rows, for thumbnails in image lists and
// for a stretched preview.
//
// The fit rule: a thumbnail is a Box-sized QImage::Format_ARGB32 image holding the picture fitted into
// the box: at its own size when it fits, else scaled down with its aspect kept; centred, transparent
// around it. Scaling averages every source pixel into the pixel it falls into (box filter), so the
// result represents the whole picture. A source pixel is transparent when its alpha is 0 or its
// colour is the mask colour; a result pixel whose source pixels are at least half transparent is
// transparent, the others average their other pixels (colour weighted by alpha).

#include "Graphics.hpp"
#include "ImageCodecs.hpp"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <string>
#include <vector>

// Bytes read from a bitmap file at a time (at least one stored row).
constexpr std::size_t ThumbnailReadSize = TFileSource::DefaultBlockSize;

// Bytes read from an icon file at a time: a small icon's directory, its entries' headers and the
// entry a thumbnail shows lie in the first few kilobytes, and its other entries are not read.
// (Copying a whole 15 kB icon of three entries took half as long again as copying the first 8 kB.)
constexpr std::size_t IconReadSize = 8 * 1024;

// Empties Images, keeping those that nothing else shares for the next thumbnails of their size to be
// drawn into (up to a few megabytes).
void RecycleThumbnails(std::vector<QImage>& Images);

// The size an image of size Image takes in Box: its own when it fits, else scaled down with its
// aspect kept, at least 1 pixel each way.
QSize FittedSize(QSize Image, QSize Box);

// The image of Rows reduced to Fitted (at most the image's size each way) and centred in Box, with
// pixels of MaskColor transparent (clNone: no mask). Uncompressed rows are taken from the source a
// block at a time and summed as they come: a large file costs a read buffer and one row, never the
// whole image.
QImage ReducedRows(TBmpRows& Rows, QSize Fitted, QSize Box, TColor MaskColor);

// The thumbnail of the BMP file FileName, read ReadSize bytes at a time. Raises EFOpenError or
// EInOutError when the file cannot be read and EInvalidGraphic when it is no valid bitmap, each naming
// the file.
QImage BitmapFileThumbnail(const std::string& FileName, QSize Box, TColor MaskColor,
                           std::size_t ReadSize = ThumbnailReadSize);

// The thumbnail of the ICO file FileName, read ReadSize bytes at a time: of the entry the icon shows
// in the box (BestIconEntry), with its own transparency. Every entry's header is checked; only the
// chosen one is read and decoded. Raises as BitmapFileThumbnail does.
QImage IconFileThumbnail(const std::string& FileName, QSize Box, std::size_t ReadSize = IconReadSize);

// The thumbnail of a bitmap (its rows, or its own pixels once they were changed) and of an image
// already decoded; pixels of MaskColor are transparent (clNone: none).
QImage BitmapThumbnail(const TBitmap& Bitmap, QSize Box, TColor MaskColor);
QImage ImageThumbnail(const QImage& Image, QSize Box, TColor MaskColor);

// The bitmap reduced to exactly Size (at most its own size each way), aspect not kept: what a
// stretched picture control shows of a large bitmap.
QImage BitmapScaledDown(const TBitmap& Bitmap, QSize Size);
