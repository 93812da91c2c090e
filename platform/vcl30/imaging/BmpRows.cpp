/*
 * Joins the pixel format and the RLE reader behind one row interface. Row maps image row Y to a
 * stored row through StoredRow. It then either decodes the RLE data, or fetches that row's bytes,
 * decodes them with TPixelFormat and, when alpha is unused, clears the pixels set in the
 * transparency mask. FAlphaUsed caches the alpha decision (-1 until decided). DecodeBmpRows calls
 * DataEnd and AlphaUsed before any row, so invalid data throws before Sink runs.
 */
#include "BmpRows.hpp"

#include "ByteFields.hpp"

#include <vector>

TBmpRows::TBmpRows(TByteSource& Source, const TBmpInfo& Info)
    : FSource(Source), FInfo(Info), FFormat(Info), FRle(Source, Info)
{
    // A PixelOffset inside the source passes here; data ending early fails later, in Read.
    if (Info.Width <= 0 || Info.Height <= 0 || Info.PixelOffset > Source.Size())
        Fail(Source.Name(), "bad image description");
    CheckImageSize(Source.Name(), Info.Width, Info.Height);
}

std::size_t TBmpRows::DataEnd()
{
    if (FInfo.Compressed())
        return FRle.DataEnd();
    const std::size_t Height = static_cast<std::size_t>(FInfo.Height);
    // A nonzero MaskOffset means the mask's rows end the data.
    if (FInfo.MaskOffset != 0)
        return FInfo.MaskOffset + FInfo.MaskStride * Height;
    // The last row counts only RowBytes, not a full Stride, as in StoredRows.
    return FInfo.PixelOffset + FInfo.Stride * (Height - 1) + FInfo.RowBytes();
}

bool TBmpRows::AlphaUsed()
{
    if (FAlphaUsed < 0) {
        bool Used = false;
        // The scan stops at the first row that sets any alpha bit.
        if (FFormat.HasAlphaChannel())
            for (int Stored = 0; Stored < FInfo.Height && !Used; ++Stored)
                Used = FFormat.RowSetsAlpha(StoredRows(Stored, 1));
        FAlphaUsed = Used ? 1 : 0;
    }
    return FAlphaUsed == 1;
}

const std::uint8_t* TBmpRows::StoredRows(int Stored, int Count)
{
    // Count rows span Count - 1 full strides plus the last row's bytes.
    const std::size_t Bytes = FInfo.Stride * static_cast<std::size_t>(Count - 1) + FInfo.RowBytes();
    return FSource
        .Read(FInfo.PixelOffset + static_cast<std::size_t>(Stored) * FInfo.Stride, Bytes, "pixel data")
        .data();
}

bool TBmpRows::RowPainted(int Y)
{
    if (!FInfo.Compressed())
        return true;
    return FRle.Painted(FInfo.StoredRow(Y));
}

void TBmpRows::Row(int Y, std::uint32_t* Out)
{
    const int Stored = FInfo.StoredRow(Y);
    if (FInfo.Compressed()) {
        FRle.Decode(Stored, Out);
        return;
    }
    const bool Alpha = AlphaUsed();
    FFormat.Decode(StoredRows(Stored, 1), Out, Alpha);
    // A set mask bit turns the pixel transparent black.
    if (FInfo.MaskOffset != 0 && !Alpha)
        ApplyMask(Stored, Out);
}

void TBmpRows::ApplyMask(int Stored, std::uint32_t* Out)
{
    const TByteSpan Bits =
        FSource.Read(FInfo.MaskOffset + static_cast<std::size_t>(Stored) * FInfo.MaskStride, FInfo.MaskStride,
                     "transparency mask");
    for (int X = 0; X < FInfo.Width; ++X)
        if ((Bits[static_cast<std::size_t>(X >> 3)] >> (7 - (X & 7))) & 1)
            Out[X] = 0;
}

void DecodeBmpRows(TByteSpan Data, const TBmpInfo& Info, const TBmpRowSink& Sink,
                   const std::string& SourceName)
{
    TMemorySource Source(Data, SourceName);
    TBmpRows Rows(Source, Info);
    // Walks and checks the whole data, then fixes the alpha decision, before the first Sink call.
    Rows.DataEnd();
    Rows.AlphaUsed();
    std::vector<std::uint32_t> Row(static_cast<std::size_t>(Info.Width));
    for (int Y = 0; Y < Info.Height; ++Y) {
        Rows.Row(Y, Row.data());
        Sink(Y, Row.data());
    }
}
