#pragma once
// Inside the image room: the row source of a BMP image, the one reader of BMP pixels.

#include "BmpPixels.hpp"
#include "BmpRle.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The row source of a BMP image: the one reader of BMP pixels. It yields decoded rows on demand, in
// any order, reading from its source only the rows asked for.
//
// The rules, in one place:
// - Row order: stored bottom row first unless the header's height is negative (top-down).
// - Palettes: indices past a short colour table are opaque black.
// - Alpha: 16 and 32 bit pixels take alpha from their alpha channel only when some pixel of the image
//   sets it; otherwise every pixel is opaque (many writers leave the fourth byte 0).
// - Icon images: unless their alpha is used, pixels whose bit in the transparency mask is set are
//   transparent black.
// - RLE: see BmpRle.hpp.
// - Uncompressed pixel data shorter than the image is invalid (checked with the header).
class TBmpRows
{
public:
    // Source holds the image described by Info (from ReadBmpHeader or ReadIcoDirectory); both
    // must outlive the rows.
    TBmpRows(TByteSource& Source, const TBmpInfo& Info);

    const TBmpInfo& Info() const { return FInfo; }
    const TPixelFormat& Format() const { return FFormat; }
    TByteSource& Source() const { return FSource; }

    // Checks the whole image's data (RLE: walks the compressed data) and returns the offset at which
    // it ends: the bytes the image needs.
    std::size_t DataEnd();
    // Whether the pixels' alpha channel is used (see the rules); decided on the first call, by reading
    // the rows' alpha.
    bool AlphaUsed();
    // Takes a decision made before, by an earlier reader of the same bytes.
    void SetAlphaUsed(bool Used) { FAlphaUsed = Used ? 1 : 0; }
    // True when the uncompressed stored rows, read as little-endian words, are the decoded rows (no
    // mask, no conversion): StoredRows then serves every row.
    bool StoredAsPixels() { return !FInfo.Compressed() && FFormat.StoredAsPixels(AlphaUsed()); }
    // Image row Y (counted from the top): Info.Width pixels 0xAARRGGBB, alpha not premultiplied.
    void Row(int Y, std::uint32_t* Out);
    // False when the row holds no pixel for sure (compressed data that leaves it out), else true.
    bool RowPainted(int Y);
    // Uncompressed images only: Count stored rows from Stored, Info.Stride bytes apart, valid until
    // the next read (the last row may lack its padding).
    const std::uint8_t* StoredRows(int Stored, int Count);

private:
    void ApplyMask(int Stored, std::uint32_t* Out);

    TByteSource& FSource;
    const TBmpInfo& FInfo;
    TPixelFormat FFormat;
    TRleRows FRle;
    int FAlphaUsed = -1;
};

// Decodes every row of a BMP file, top row first, handing each to Sink; the data is checked in full
// before the first row is delivered, so an invalid file delivers none. The row buffer is reused.
using TBmpRowSink = std::function<void(int Y, const std::uint32_t* Row)>;
void DecodeBmpRows(TByteSpan Data, const TBmpInfo& Info, const TBmpRowSink& Sink,
                   const std::string& SourceName);
