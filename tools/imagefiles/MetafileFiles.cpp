/*
 * Builds enhanced and Windows metafiles record by record. In EmfWriter and WmfWriter, Add pads
 * each record and stores its size, and Bytes wraps the collected records in the format's headers
 * and an end record. The typed helpers (fonts, text, pens, brushes, stretched bitmaps) lay out
 * parameter lists and pass them to Add, and calls chain. Both StretchDib helpers take their bitmap
 * from Dib, which reuses BmpFile's 24-bit output. Bytes builds from copies, so it can be called
 * more than once.
 */
#include "MetafileFiles.hpp"

#include <algorithm>

namespace {

// The BITMAPINFO and the bits of a 24-bit BMP of Image.
struct DibParts
{
    std::string Info;
    std::string Bits;
};

// Reads the pixel offset from bytes 10 and 11 and drops the 14-byte file header: Info is the
// 40-byte info header, since 24 bits has no colour table, and Bits holds the rows.
DibParts Dib(const TestImage& Image)
{
    const std::string File = BmpFile(Image, {.BitsPerPixel = 24});
    const std::size_t PixelOffset = static_cast<std::uint8_t>(File[10]) | static_cast<std::uint8_t>(File[11])
                                                                              << 8;
    return {File.substr(14, PixelOffset - 14), File.substr(PixelOffset)};
}

} // namespace

// Turns 0x00RRGGBB into 0x00BBGGRR; the top byte is dropped.
std::int32_t ColorRef(std::uint32_t Rgb)
{
    return static_cast<std::int32_t>((Rgb >> 16 & 0xFF) | (Rgb & 0xFF00) | (Rgb & 0xFF) << 16);
}

EmfWriter::EmfWriter(int Left, int Top, int Right, int Bottom, int Handles)
    : FBounds{Left, Top, Right, Bottom}, FHandles(Handles)
{
}

// Writes the type and a zero size, then the values and the tail, pads to 4 bytes and patches the
// size at offset 4: three values and no tail give 8 + 12 = 20.
EmfWriter& EmfWriter::Add(std::uint32_t Type, std::initializer_list<std::int32_t> Values,
                          const std::string& Tail)
{
    std::string Record;
    Add32(Record, Type);
    Add32(Record, 0);
    for (std::int32_t V : Values)
        Add32(Record, static_cast<std::uint32_t>(V));
    Record += Tail;
    while (Record.size() % 4 != 0)
        Record += '\0';
    PutU32(Record, 4, static_cast<std::uint32_t>(Record.size()));
    FBody += Record;
    ++FRecords;
    return *this;
}

EmfWriter& EmfWriter::Font(int Handle, int Height, int Weight, const std::u16string& Face, int Escapement)
{
    std::string Tail;
    // Height, width 0, escapement and orientation both set to Escapement, and weight; then eight
    // flag bytes and the face in 32 UTF-16 units, cut or zero-padded.
    Add32(Tail, static_cast<std::uint32_t>(Height));
    Add32(Tail, 0);
    Add32(Tail, static_cast<std::uint32_t>(Escapement));
    Add32(Tail, static_cast<std::uint32_t>(Escapement));
    Add32(Tail, static_cast<std::uint32_t>(Weight));
    Tail += std::string(8, '\0'); // italic, underline, strike-out, charset, precisions, quality, pitch
    for (std::size_t I = 0; I < 32; ++I)
        Add16(Tail, I < Face.size() ? Face[I] : 0);
    return Add(etExtCreateFont, {Handle}, Tail);
}

EmfWriter& EmfWriter::Text(int X, int Y, const std::u16string& Text)
{
    // Bounds, graphics mode, scales; reference, length, offset of the string, options, rectangle,
    // offset of the advances (none); the string.
    const std::int32_t StringOffset = 76;
    std::string Tail;
    for (char16_t C : Text)
        Add16(Tail, C);
    // The scale fields are floats; copy_n puts the bit pattern of 1.0f into an integer value.
    const float One = 1;
    std::uint32_t OneBits = 0;
    std::copy_n(reinterpret_cast<const char*>(&One), 4, reinterpret_cast<char*>(&OneBits));
    // 17 four-byte values after the 8-byte record header end at 8 + 68 = 76, where StringOffset
    // places the string; Add pads the string to 4 bytes.
    return Add(etExtTextOutW,
               {0, 0, -1, -1, 1, static_cast<std::int32_t>(OneBits), static_cast<std::int32_t>(OneBits), X, Y,
                static_cast<std::int32_t>(Text.size()), StringOffset, 0, 0, 0, -1, -1, 0},
               Tail);
}

EmfWriter& EmfWriter::StretchDib(int X, int Y, int Width, int Height, const TestImage& Image)
{
    const DibParts Parts = Dib(Image);
    const auto InfoSize = static_cast<std::int32_t>(Parts.Info.size());
    const auto BitsSize = static_cast<std::int32_t>(Parts.Bits.size());
    // 18 values after the 8-byte header end at 80, so the bitmap info starts at 80 and the bits at
    // 80 + InfoSize.
    return Add(etStretchDiBits,
               {X, Y, X + Width - 1, Y + Height - 1, X, Y, 0, 0, Image.Width, Image.Height, 80, InfoSize,
                80 + InfoSize, BitsSize, 0, 0x00CC0020, Width, Height},
               Parts.Info + Parts.Bits);
}

// Header record: bounds, frame, signature, version, total size including the 20-byte end record,
// record count and handles, then zeroed fields and the device size; the body and the end record
// follow.
std::string EmfWriter::Bytes() const
{
    std::string Out;
    Add32(Out, 1);
    Add32(Out, 88);
    for (int V : FBounds)
        Add32(Out, static_cast<std::uint32_t>(V));
    // The frame in hundredths of a millimetre, at 96 pixels per inch.
    for (int V : FBounds)
        Add32(Out, static_cast<std::uint32_t>(V * 2540 / 96));
    Add32(Out, 0x464D4520); // " EMF"
    Add32(Out, 0x10000);
    Add32(Out, static_cast<std::uint32_t>(88 + FBody.size() + 20));
    Add32(Out, static_cast<std::uint32_t>(FRecords + 1));
    Add16(Out, static_cast<std::uint32_t>(FHandles));
    Add16(Out, 0);
    Add32(Out, 0);
    Add32(Out, 0);
    Add32(Out, 0);
    for (int V : {1920, 1080, 508, 286}) // device size in pixels and millimetres
        Add32(Out, static_cast<std::uint32_t>(V));
    Out += FBody;
    Add32(Out, 14); // EMR_EOF
    Add32(Out, 20);
    Add32(Out, 0);
    Add32(Out, 16);
    Add32(Out, 20);
    return Out;
}

WmfWriter::WmfWriter(int Objects) : FObjects(Objects)
{
}

WmfWriter& WmfWriter::Placeable(int Left, int Top, int Right, int Bottom, int UnitsPerInch)
{
    // Makes Bytes write the placeable header with this box and scale.
    FPlaceable = true;
    FBox[0] = Left;
    FBox[1] = Top;
    FBox[2] = Right;
    FBox[3] = Bottom;
    FUnitsPerInch = UnitsPerInch;
    return *this;
}

// Parameters are 16-bit words, and an odd tail gets a pad byte. The size in words adds 3 for size
// and function: two words and a 3-byte tail pad to 8 bytes, giving 3 + 4 = 7. The largest size is
// kept for the header.
WmfWriter& WmfWriter::Add(std::uint16_t Function, std::initializer_list<int> Words, const std::string& Tail)
{
    std::string Params;
    for (int W : Words)
        Add16(Params, static_cast<std::uint32_t>(W));
    Params += Tail;
    if (Params.size() % 2 != 0)
        Params += '\0';
    const std::size_t Size = 3 + Params.size() / 2;
    Add32(FRecords, static_cast<std::uint32_t>(Size));
    Add16(FRecords, Function);
    FRecords += Params;
    FLargest = std::max(FLargest, Size);
    return *this;
}

WmfWriter& WmfWriter::AddColor(std::uint16_t Function, std::uint32_t Rgb, std::initializer_list<int> Words)
{
    std::string Tail;
    for (int W : Words)
        Add16(Tail, static_cast<std::uint32_t>(W));
    const auto Ref = static_cast<std::uint32_t>(ColorRef(Rgb));
    // The colour reference goes first as its low and then its high word, followed by Words.
    return Add(Function, {static_cast<int>(Ref & 0xFFFF), static_cast<int>(Ref >> 16)}, Tail);
}

WmfWriter& WmfWriter::Pen(int Style, int Width, std::uint32_t Rgb)
{
    const auto Ref = static_cast<std::uint32_t>(ColorRef(Rgb));
    // Style, then the width as a point with y 0, then the colour.
    return Add(wfCreatePen, {Style, Width, 0, static_cast<int>(Ref & 0xFFFF), static_cast<int>(Ref >> 16)});
}

WmfWriter& WmfWriter::Brush(int Style, std::uint32_t Rgb, int Hatch)
{
    const auto Ref = static_cast<std::uint32_t>(ColorRef(Rgb));
    return Add(wfCreateBrush, {Style, static_cast<int>(Ref & 0xFFFF), static_cast<int>(Ref >> 16), Hatch});
}

WmfWriter& WmfWriter::Font(int Height, int Weight, const std::string& Face)
{
    // The face is cut to 31 bytes and zero-padded to 32, so it always ends in a zero byte.
    std::string Tail(8, '\0'); // italic, underline, strike-out, charset, precisions, quality, pitch
    std::string Name = Face.substr(0, 31);
    Name.resize(32, '\0');
    return Add(wfCreateFont, {Height, 0, 0, 0, Weight}, Tail + Name);
}

// The string bytes pad to an even length with y and x after them; the count word keeps the
// unpadded length.
WmfWriter& WmfWriter::Text(int X, int Y, const std::string& Text)
{
    std::string Tail = Text;
    if (Tail.size() % 2 != 0)
        Tail += '\0';
    Add16(Tail, static_cast<std::uint32_t>(Y));
    Add16(Tail, static_cast<std::uint32_t>(X));
    return Add(wfTextOut, {static_cast<int>(Text.size())}, Tail);
}

WmfWriter& WmfWriter::StretchDib(int X, int Y, int Width, int Height, const TestImage& Image)
{
    const DibParts Parts = Dib(Image);
    // Raster operation (SRCCOPY), colour use, source height, width, y, x, destination height, width,
    // y, x; the bitmap.
    return Add(wfStretchDib, {0x0020, 0x00CC, 0, Image.Height, Image.Width, 0, 0, Height, Width, Y, X},
               Parts.Info + Parts.Bits);
}

// Works on a copy, so the end record (3 words, function 0) is added on every call without changing
// FRecords; the object count and the largest record size go into the standard header.
std::string WmfWriter::Bytes() const
{
    std::string Records = FRecords;
    Add32(Records, 3); // end of file
    Add16(Records, 0);
    return WmfHeaders(FPlaceable, FBox, FUnitsPerInch, Records.size(), FObjects,
                      static_cast<std::uint32_t>(FLargest)) +
           Records;
}
