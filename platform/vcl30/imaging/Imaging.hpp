#pragma once
// The image room's face to the rest of the platform: what a control paints of a graphic, and the
// thumbnails an image list keeps. Everything else in imaging/ is the room's own: the readers of each
// format (byte sources, BMP, ICO, PNG entries, metafile headers), the reduction that makes
// thumbnails, and its vector kernels. Product code sees Graphics.hpp alone.
//
// A bitmap or icon read from a file keeps the file's bytes (only those its image needs), not its
// name, so it does not depend on the file staying as it was. Its pixels are decoded from those bytes
// when they are asked for: what is painted decodes the part it shows (BitmapRegion) or reduces the
// whole (the thumbnails below), and the whole image is decoded, once, only when its pixels are asked
// for.

#include "Graphics.hpp"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Graphics' pixels (BitmapGraphic.cpp, IconGraphic.cpp)

// The memory a picture keeps for the bytes of the next large file it loads (ByteSources.hpp).
std::shared_ptr<TBlockStore> NewBlockStore();

// The bitmap's whole image (null when empty), decoded on the first call.
QImage BitmapImage(const TBitmap& Bitmap);
// The part Rect of the bitmap's image (clipped to it), decoding only the rows it covers.
QImage BitmapRegion(const TBitmap& Bitmap, QRect Rect);
// True when every pixel of the bitmap is opaque, as its file's header tells without decoding: an
// uncompressed BMP whose pixels have no alpha channel. False when that is not known.
bool BitmapOpaque(const TBitmap& Bitmap);
// Replaces the bitmap's pixels, converting them to QImage::Format_ARGB32; fires OnChange.
void SetBitmapImage(TBitmap& Bitmap, QImage Image);

// The entry an icon shows in a Size by Size square (-1 for an empty icon; IcoDirectory.hpp says which),
// and the image of an entry, decoded on its first use.
int ShownIconIndex(const TIcon& Icon, int Size);
QImage IconEntryImage(const TIcon& Icon, int Index);
// The image the icon shows in a Size by Size square, or a null QImage for an empty icon.
QImage IconImage(const TIcon& Icon, int Size);
// The image a graphic shows at its own size (an icon's entry nearest PreferredSize); null for none
// and for metafiles.
QImage GraphicImage(const TGraphic* Graphic, int PreferredSize);

// Metafiles (MetafileGraphic.cpp; the players and their budgets in MetafilePlayer.hpp)

// Plays the metafile's records onto Painter, its picture mapped onto Target (in the painter's
// coordinates). Returns "" when every record played, else the first problem, naming the file: a
// malformed record skipped, or the budget that stopped the play. What could be drawn is drawn.
std::string PlayMetafile(const TMetafile& Metafile, QPainter& Painter, const QRectF& Target);

// Thumbnails (Thumbnails.cpp; the fit rule in Thumbnails.hpp)

// What a maker of many thumbnails keeps from one to the next: the buffer that files are read into,
// the reduction's working memory and the images of a cleared list. An image list owns one; anything
// else that makes a thumbnail makes a context for it.
class TReductionContext
{
public:
    TReductionContext();
    ~TReductionContext();
    TReductionContext(const TReductionContext&) = delete;
    TReductionContext& operator=(const TReductionContext&) = delete;

    struct TMemory;
    TMemory& Memory() { return *FMemory; }

private:
    std::unique_ptr<TMemory> FMemory;
};

// Bytes read from a bitmap file at a time (at least one stored row).
constexpr std::size_t ThumbnailReadSize = 256 * 1024;
// Bytes read from an icon file at a time: a small icon's directory, its entries' headers and the
// entry a thumbnail shows lie in the first few kilobytes, and its other entries are not read.
constexpr std::size_t IconReadSize = 8 * 1024;

// Empties Images, keeping in Context those that nothing else shares for the next thumbnails of their
// size to be drawn into (up to a few megabytes).
void RecycleThumbnails(TReductionContext& Context, std::vector<QImage>& Images);

// The size an image of size Image takes in Box: its own when it fits, else scaled down with its
// aspect kept, at least 1 pixel each way.
QSize FittedSize(QSize Image, QSize Box);

// The thumbnail of the BMP file FileName, read ReadSize bytes at a time. Raises EFOpenError or
// EInOutError when the file cannot be read and EInvalidGraphic when it is no valid bitmap, each naming
// the file.
QImage BitmapFileThumbnail(TReductionContext& Context, const std::string& FileName, QSize Box,
                           TColor MaskColor, std::size_t ReadSize = ThumbnailReadSize);

// The thumbnail of the ICO file FileName, read ReadSize bytes at a time: of the entry the icon shows
// in the box, with its own transparency. Every entry's header is checked; only the chosen one is read
// and decoded. Raises as BitmapFileThumbnail does.
QImage IconFileThumbnail(TReductionContext& Context, const std::string& FileName, QSize Box,
                         std::size_t ReadSize = IconReadSize);

// The thumbnail of a bitmap (its rows, or its own pixels once they were changed) and of an image
// already decoded; pixels of MaskColor are transparent (clNone: none).
QImage BitmapThumbnail(TReductionContext& Context, const TBitmap& Bitmap, QSize Box, TColor MaskColor);
QImage ImageThumbnail(TReductionContext& Context, const QImage& Image, QSize Box, TColor MaskColor);

// The bitmap reduced to exactly Size (at most its own size each way), aspect not kept: what a
// stretched picture control shows of a large bitmap.
QImage BitmapScaledDown(const TBitmap& Bitmap, QSize Size);
