#pragma once
// Inside the image room: images reduced from a picture's rows, for thumbnails in image lists and
// for a stretched preview (the entry points are in Imaging.hpp).
//
// The fit rule: a thumbnail is a Box-sized QImage::Format_ARGB32 image holding the picture fitted into
// the box: at its own size when it fits, else scaled down with its aspect kept; centred, transparent
// around it. Scaling averages every source pixel into the pixel it falls into (box filter), so the
// result represents the whole picture. A source pixel is transparent when its alpha is 0 or its
// colour is the mask colour; a result pixel whose source pixels are at least half transparent is
// transparent, the others average their other pixels (colour weighted by alpha).

#include "BmpRows.hpp"
#include "Imaging.hpp"

#include <QImage>
#include <QSize>

// The image of Rows reduced to Fitted (at most the image's size each way) and centred in Box, with
// pixels of MaskColor transparent (clNone: no mask). Uncompressed rows are taken from the source a
// block at a time and summed as they come: a large file costs a read buffer and one row, never the
// whole image.
QImage ReducedRows(TBmpRows& Rows, QSize Fitted, QSize Box, TColor MaskColor);
