#include "BmpRle.hpp"

#include "ByteFields.hpp"

#include <algorithm>

namespace {

constexpr std::uint32_t OpaqueBlack = 0xFF000000;

// What one operation of RLE data does.
enum TRleStep : std::uint8_t
{
    rsRun,
    rsLiteral,
    rsEndOfLine,
    rsEndOfBitmap,
    rsDelta
};

// One operation of RLE data.
struct TRleOp
{
    TRleStep Kind = rsEndOfBitmap;
    // Pixels of a run or literal; for a delta the move right.
    int Count = 0;
    // For a delta the move to later rows.
    int Rows = 0;
    // A run's index byte (RLE4: two alternating indices).
    std::uint8_t Value = 0;
    // Where a literal's indices start, and how many bytes they take.
    std::size_t Data = 0;
    std::size_t DataBytes = 0;
    std::size_t Next = 0;
};

// Reads the operation at Offset; its bytes must lie within the source.
TRleOp ReadRleOp(TByteSource& Source, std::size_t Offset, bool Rle8)
{
    const TByteSpan P = Source.Read(Offset, 2, "RLE data");
    TRleOp Op;
    Op.Next = Offset + 2;
    if (P[0] != 0) {
        Op.Kind = rsRun;
        Op.Count = P[0];
        Op.Value = P[1];
    } else if (P[1] == 0) {
        Op.Kind = rsEndOfLine;
    } else if (P[1] == 1) {
        Op.Kind = rsEndOfBitmap;
    } else if (P[1] == 2) {
        const TByteSpan D = Source.Read(Offset + 2, 2, "RLE data");
        Op.Kind = rsDelta;
        Op.Count = D[0];
        Op.Rows = D[1];
        Op.Next = Offset + 4;
    } else {
        Op.Kind = rsLiteral;
        Op.Count = P[1];
        Op.Data = Offset + 2;
        Op.DataBytes = Rle8 ? P[1] : (P[1] + 1u) / 2;
        const std::size_t Padded = (Op.DataBytes + 1) & ~std::size_t(1);
        if (!Source.Has(Op.Data, Padded))
            Fail(Source.Name(), "truncated RLE data");
        Op.Next = Op.Data + Padded;
    }
    return Op;
}

} // namespace

std::size_t TRleRows::DataEnd()
{
    Index();
    return FEnd;
}

bool TRleRows::Painted(int Stored)
{
    Index();
    return FRows[static_cast<std::size_t>(Stored)].Painted;
}

void TRleRows::Index()
{
    if (FIndexed)
        return;
    const int Width = FInfo.Width;
    const int Height = FInfo.Height;
    const bool Rle8 = FInfo.Compression == bcRle8;
    // The longest data any encoding of the image takes: every pixel in a literal costs at most two
    // bytes, and a row's end marker two more. Data that runs on past it moves nothing forward.
    const std::size_t Budget = 2 * static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) +
                               8 * static_cast<std::size_t>(Height) + 64;
    FRows.assign(static_cast<std::size_t>(Height), {});
    std::size_t Pos = FInfo.PixelOffset;
    int X = 0;
    int Y = 0;
    FRows[0] = {Pos, 0, true, false};
    for (;;) {
        if (Y >= Height)
            break;
        if (!FSource.Has(Pos, 2))
            Fail(FSource.Name(), "truncated RLE data (no end-of-bitmap marker)");
        if (Pos - FInfo.PixelOffset > Budget)
            Fail(FSource.Name(), "RLE data runs on past what a " + Num(static_cast<unsigned>(Width)) + " x " +
                                     Num(static_cast<unsigned>(Height)) + " image needs");
        const TRleOp Op = ReadRleOp(FSource, Pos, Rle8);
        Pos = Op.Next;
        if (Op.Kind == rsEndOfBitmap)
            break;
        const int StartY = Y;
        switch (Op.Kind) {
        case rsRun:
        case rsLiteral:
            if (X < Width)
                FRows[static_cast<std::size_t>(Y)].Painted = true;
            // Past the row's end the pixels are clipped when decoded.
            X = std::min(X + Op.Count, Width);
            break;
        case rsEndOfLine:
            X = 0;
            ++Y;
            break;
        case rsDelta:
            X = std::min(X + Op.Count, Width);
            Y += Op.Rows;
            break;
        default:
            break;
        }
        if (Y != StartY && Y < Height)
            FRows[static_cast<std::size_t>(Y)] = {Pos, X, true, false};
    }
    FEnd = Pos;
    FIndexed = true;
}

void TRleRows::Decode(int Stored, std::uint32_t* Out)
{
    Index();
    const int Width = FInfo.Width;
    std::fill(Out, Out + Width, 0u);
    const TRowStart& Start = FRows[static_cast<std::size_t>(Stored)];
    if (!Start.Present)
        return;
    const bool Rle8 = FInfo.Compression == bcRle8;
    std::size_t Pos = Start.Offset;
    int X = Start.X;
    // The index walk has checked every operation up to FEnd.
    while (Pos < FEnd && FSource.Has(Pos, 2)) {
        const TRleOp Op = ReadRleOp(FSource, Pos, Rle8);
        if (Op.Kind == rsRun || Op.Kind == rsLiteral) {
            const int Shown = std::max(0, std::min(Op.Count, Width - X));
            const std::uint8_t* Literal = Op.Kind == rsLiteral && Shown > 0
                                              ? FSource.Read(Op.Data, Op.DataBytes, "RLE data").data()
                                              : nullptr;
            for (int I = 0; I < Shown; ++I) {
                const std::uint8_t Byte = Literal ? Literal[Rle8 ? I : I >> 1] : Op.Value;
                const std::uint32_t Index = Rle8 ? Byte : (I & 1) ? Byte & 15 : Byte >> 4;
                Out[X + I] = Index < FInfo.Palette.size() ? FInfo.Palette[Index] : OpaqueBlack;
            }
            X = std::min(X + Op.Count, Width);
        } else if (Op.Kind == rsDelta && Op.Rows == 0) {
            X = std::min(X + Op.Count, Width);
        } else {
            return;
        }
        Pos = Op.Next;
    }
}
