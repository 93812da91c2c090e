#pragma once
// Inside the image room: the RLE data of a BMP image (8 or 4 bits per pixel), read row by row.
//
// The rules: runs and literals that pass a row's end are clipped, as are deltas; the rest of the data
// is read on. Pixels the data leaves out are transparent black; palette indices past a short colour
// table are opaque black. Reading stops at the end-of-bitmap marker or once the data has moved past
// the image's last row; data that ends before either, or that runs on beyond what any encoding of the
// image needs, is invalid.

#include "BmpHeader.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

class TRleRows
{
public:
    // Source holds the image described by Info; both must outlive the rows.
    TRleRows(TByteSource& Source, const TBmpInfo& Info) : FSource(Source), FInfo(Info) {}

    // Checks the whole data (the first call walks it) and returns the offset at which it ends.
    std::size_t DataEnd();
    // Whether a run or literal writes into stored row Stored.
    bool Painted(int Stored);
    // Stored row Stored: Info.Width pixels 0xAARRGGBB.
    void Decode(int Stored, std::uint32_t* Out);

private:
    // Where the data of a stored row starts, once the walk has found it.
    struct TRowStart
    {
        std::size_t Offset = 0;
        int X = 0;
        bool Present = false;
        // A run or literal writes into the row.
        bool Painted = false;
    };
    void Index();

    TByteSource& FSource;
    const TBmpInfo& FInfo;
    bool FIndexed = false;
    std::size_t FEnd = 0;
    std::vector<TRowStart> FRows;
};
