#pragma once
// Inside the image room: images reduced from a picture's rows, for thumbnails in image lists and for
// a stretched preview (the entry points are in Imaging.hpp).
//
// The fit rule: a thumbnail is a Box-sized QImage::Format_ARGB32 image holding the picture fitted into
// the box: at its own size when it fits, else scaled down with its aspect kept; centred, transparent
// around it. Scaling averages every source pixel into the pixel it falls into (box filter), so the
// result represents the whole picture; which pixels are transparent and how the others average is
// stated in ReductionRules.hpp. Source row Y falls into the thumbnail row that starts at or before it
// and whose successor starts after it (thumbnail row I starts at source row I x Height / Fitted
// height); columns likewise.
//
// Each case of the reduction takes a route of its own (TReductionRoute); all of them follow those
// rules and work in the memory of a TReductionContext.

#include "BmpRows.hpp"
#include "Imaging.hpp"
#include "ReductionRules.hpp"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

// The routes of the reduction, one per case.
enum TReductionRoute : std::uint8_t
{
    // The picture fits the box: each thumbnail pixel is its source pixel, or transparent.
    rrUnscaled,
    // The picture is less than twice the fitted size each way (an icon's image a size above the
    // thumbnail's, say): each thumbnail pixel comes from one or two source pixels each way, which are
    // averaged at once, a thumbnail row from its one or two source rows.
    rrSmallBlocks,
    // Uncompressed 24-bit rows, the common bitmap: the rows of a thumbnail row are summed byte by byte
    // as they come from the file, and folded into its pixels once it is complete; mask-coloured pixels
    // are only counted, since what they add to the sums is known.
    rrBgrBands,
    // Any other picture: its rows decoded to pixels, each summed into the sums of its thumbnail
    // pixels, which are averaged at the end.
    rrPixelRows
};

// The route that a picture of size Source, reduced to Fitted, takes; Bgr: its rows are uncompressed
// 24-bit rows of a bitmap file.
TReductionRoute ReductionRoute(QSize Source, QSize Fitted, bool Bgr);

// The working memory of the reduction: whoever makes many thumbnails keeps one context from one to the
// next (an image list does), so that a fill does not pay for fresh memory on every file.
struct TReductionContext::TMemory
{
    // Where file sources read their blocks.
    TReadBuffer Blocks;
    // Where each thumbnail column and row starts among the source's, and where the last one ends.
    std::vector<int> Columns;
    std::vector<int> RowStarts;
    // rrPixelRows: the sums of a thumbnail row's pixels; rrBgrBands: of the thumbnail's pixels whose
    // rows come in more than one band.
    std::vector<TSum> Sums;
    // rrBgrBands: the byte sums of the rows of the pending band, the mask-coloured pixels among them
    // per thumbnail column, the key's bytes along a row and the bytes of the band equal to them, and
    // the thumbnail rows already averaged.
    std::vector<std::uint16_t> ByteSums;
    std::vector<std::uint32_t> Masked;
    std::vector<std::uint8_t> KeyRow;
    std::vector<std::uint8_t> Equal;
    std::vector<std::uint8_t> Averaged;
    // Decoded rows: two, the pair of a thumbnail row of rrSmallBlocks.
    std::vector<std::uint32_t> Lines;
    // Thumbnails given back by an image list that was cleared, for the next ones of their size: a
    // fill clears the list and makes as many thumbnails again, and an image of its own for each cost
    // the allocator more than reducing a small icon into it.
    std::vector<QImage> Spare;
    std::size_t SpareBytes = 0;

    // Gives back what one unusual picture made grow past what is worth keeping.
    void Trim();
};

// The image of Rows reduced to Fitted (at most the image's size each way) and centred in Box, with
// pixels of MaskColor transparent (clNone: no mask). Uncompressed rows are taken from the source a
// block at a time as they are stored: a large file costs a read buffer and a few rows, never the
// whole image.
QImage ReducedRows(TReductionContext& Context, TBmpRows& Rows, QSize Fitted, QSize Box, TColor MaskColor);
