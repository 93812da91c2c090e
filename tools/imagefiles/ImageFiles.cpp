/*
 * Builds the bytes of image files in memory from a TestImage of 0xAARRGGBB pixels: BMP with core,
 * info, V4 or V5 headers, colour tables, bit fields and RLE8 or RLE4; ICO; PNG through Qt; and
 * minimal EMF and WMF files. BmpFile works out masks and compression from BmpOptions, builds a
 * Palette for indexed depths, and encodes the pixels with PlainRows or RleWriter. It then puts the
 * info header, the colour table and the 14-byte file header in front. IconBitmap reuses PlainRows
 * and Palette for the bitmap entries of IcoFile. Every multi-byte field goes through Add16 and
 * Add32 in little-endian order.
 */
#include "ImageFiles.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <stdexcept>

// Throws std::out_of_range for any coordinate outside Width by Height; pixels are row-major with
// the top row first, so (X, Y) sits at Y * Width + X.
std::uint32_t TestImage::At(int X, int Y) const
{
    if (X < 0 || Y < 0 || X >= Width || Y >= Height)
        throw std::out_of_range("TestImage::At outside the image");
    return Pixels[static_cast<std::size_t>(Y) * Width + X];
}

// Same bounds rule and layout as At.
void TestImage::Set(int X, int Y, std::uint32_t Argb)
{
    if (X < 0 || Y < 0 || X >= Width || Y >= Height)
        throw std::out_of_range("TestImage::Set outside the image");
    Pixels[static_cast<std::size_t>(Y) * Width + X] = Argb;
}

// Swaps the red and blue bytes and drops alpha: 0xFF112233 becomes 0x00332211.
std::int32_t ColorOf(std::uint32_t Argb)
{
    return static_cast<std::int32_t>(((Argb >> 16) & 0xFF) | (Argb & 0xFF00) | ((Argb & 0xFF) << 16));
}

int AlphaOf(std::uint32_t Argb)
{
    return static_cast<int>(Argb >> 24);
}

namespace {

// Fixed colours for PatternImage, which picks entry H % Count among the first Count of them.
constexpr std::uint32_t PatternColours[16] = {
    0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF,
    0xFF800000, 0xFF008000, 0xFF000080, 0xFF808080, 0xFFC0C0C0, 0xFFFF8040, 0xFF4080FF, 0xFF123456,
};

// Deterministic hash of a position and a seed, so the same arguments always give the same pattern;
// PatternImage draws both colour and alpha from it.
std::uint32_t Mix(std::uint32_t X, std::uint32_t Y, std::uint32_t Seed)
{
    std::uint32_t H = X * 0x9E3779B1u ^ (Y + 0x7F4A7C15u) * 0x85EBCA77u ^ Seed * 0xC2B2AE3Du;
    H ^= H >> 15;
    H *= 0x2C1B3C6Du;
    H ^= H >> 12;
    H *= 0x297A2D39u;
    H ^= H >> 15;
    return H;
}

// Appends only the low byte, so callers pass shifted values to write the higher bytes.
void AddByte(std::string& Out, std::uint32_t Value)
{
    Out += static_cast<char>(Value & 0xFF);
}

// Appends zero bytes until the row begun at RowStart has a length divisible by 4: a 6-byte row
// gets 2 more.
void PadTo4(std::string& Out, std::size_t RowStart)
{
    while ((Out.size() - RowStart) % 4 != 0)
        Out += '\0';
}

// Only alpha 0 counts; any other alpha, however small, is encoded as a visible pixel.
bool Transparent(std::uint32_t Argb)
{
    return AlphaOf(Argb) == 0;
}

// Colour table of an image: its colours in order of first appearance, leaving out transparent pixels
// when SkipTransparent (RLE skips them), padded with grey when written.
class Palette
{
public:
    // Indexes every pixel, or every non-transparent one, in scan order, and only then checks the
    // count: a 17-colour image into a 4-bit table of 16 throws std::invalid_argument.
    Palette(const TestImage& Image, std::size_t Capacity, bool SkipTransparent)
    {
        for (std::uint32_t P : Image.Pixels) {
            if (!SkipTransparent || !Transparent(P))
                Index(P);
        }
        if (FColours.size() > Capacity)
            throw std::invalid_argument("test image has more colours than the colour table holds");
    }
    // Keys on RGB alone, so pixels that differ only in alpha share an entry; a new colour gets the
    // next index, and a colour already seen keeps its first one.
    std::uint32_t Index(std::uint32_t Argb)
    {
        const std::uint32_t Rgb = Argb & 0xFFFFFF;
        auto [It, Added] = FIndex.emplace(Rgb, static_cast<std::uint32_t>(FColours.size()));
        if (Added)
            FColours.push_back(Rgb);
        return It->second;
    }
    // map::at throws std::out_of_range for a colour that was never indexed.
    std::uint32_t Find(std::uint32_t Argb) const { return FIndex.at(Argb & 0xFFFFFF); }
    // Writes Size entries of 3 or 4 bytes.
    void Write(std::string& Out, std::size_t Size, bool Triples) const
    {
        // Entries past the image's colours are filled with 0x7F7F7F; each entry is written blue,
        // green, red, with a zero fourth byte unless Triples (the core header's 3-byte entries).
        for (std::size_t I = 0; I < Size; ++I) {
            const std::uint32_t Rgb = I < FColours.size() ? FColours[I] : 0x7F7F7F;
            AddByte(Out, Rgb);
            AddByte(Out, Rgb >> 8);
            AddByte(Out, Rgb >> 16);
            if (!Triples)
                Out += '\0';
        }
    }

private:
    // Colours in order of first appearance; a colour's position here is its palette index.
    std::vector<std::uint32_t> FColours;
    // Maps RGB to index for the lookups made during encoding.
    std::map<std::uint32_t, std::uint32_t> FIndex;
};

// Scales an 8-bit value to the width of Mask with rounding and shifts it into place. For 0xF800,
// Shift is 11 and Max is 31, so 200 gives (200 * 31 + 127) / 255 = 24, stored as 24 << 11. A zero
// mask drops the channel.
std::uint32_t Channel(std::uint32_t Value8, std::uint32_t Mask)
{
    if (Mask == 0)
        return 0;
    const int Shift = std::countr_zero(Mask);
    const std::uint64_t Max = Mask >> Shift;
    return static_cast<std::uint32_t>((Value8 * Max + 127) / 255) << Shift;
}

// Packs red, green, blue and alpha into Masks[0..3]; with 8-bit masks Max is 255, so each channel
// passes through unchanged.
std::uint32_t Packed(std::uint32_t Argb, const std::array<std::uint32_t, 4>& Masks)
{
    return Channel((Argb >> 16) & 0xFF, Masks[0]) | Channel((Argb >> 8) & 0xFF, Masks[1]) |
           Channel(Argb & 0xFF, Masks[2]) | Channel(Argb >> 24, Masks[3]);
}

// Uncompressed rows in stored order, each padded to four bytes.
std::string PlainRows(const TestImage& Image, int Bpp, bool TopDown, const Palette* Colours,
                      const std::array<std::uint32_t, 4>& Masks, bool ZeroAlpha)
{
    std::string Out;
    for (int Stored = 0; Stored < Image.Height; ++Stored) {
        // Stored row 0 is the bottom image row unless TopDown, which matches the negative height
        // BmpFile writes for top-down files.
        const int Y = TopDown ? Stored : Image.Height - 1 - Stored;
        const std::size_t RowStart = Out.size();
        std::uint32_t Bits = 0;
        int Count = 0;
        for (int X = 0; X < Image.Width; ++X) {
            const std::uint32_t P = Image.At(X, Y);
            // Indexed depths (1, 2, 4, 8) pack indexes from the high bits down and flush a byte
            // each time 8 bits collect; Colours must be non-null here.
            if (Bpp <= 8) {
                Bits = Bits << Bpp | Colours->Find(P);
                Count += Bpp;
                if (Count == 8) {
                    AddByte(Out, Bits);
                    Bits = 0;
                    Count = 0;
                }
            } else if (Bpp == 16) {
                Add16(Out, Packed(P, Masks));
            } else if (Bpp == 24) {
                // 24 bits is written directly as blue, green, red, and Masks is ignored.
                AddByte(Out, P);
                AddByte(Out, P >> 8);
                AddByte(Out, P >> 16);
            } else {
                // ZeroAlpha clears the alpha mask's bits after packing, so with the default
                // 8-8-8-8 masks the fourth byte of each pixel becomes 0.
                Add32(Out, ZeroAlpha ? Packed(P, Masks) & ~Masks[3] : Packed(P, Masks));
            }
        }
        // A partial last byte is shifted to the high bits. A 3-pixel row at 4 bits flushes one
        // byte, and the third index then becomes the high nibble of a second byte.
        if (Count > 0)
            AddByte(Out, Bits << (8 - Count));
        PadTo4(Out, RowStart);
    }
    return Out;
}

// RLE8 or RLE4 encoding, rows bottom-up. Transparent pixels are skipped by escapes.
class RleWriter
{
public:
    // Holds references to Image and Colours, so both must outlive Encode.
    RleWriter(const TestImage& Image, const Palette& Colours, bool Four)
        : FImage(Image), FColours(Colours), FFour(Four)
    {
    }

    // Walks the stored rows bottom-up and splits each into stretches of non-transparent pixels.
    // MoveTo places the cursor at each stretch and Segment encodes it, so transparent gaps are
    // skipped and never written.
    std::string Encode()
    {
        for (int Stored = 0; Stored < FImage.Height; ++Stored) {
            const int Y = FImage.Height - 1 - Stored;
            int X = 0;
            while (X < FImage.Width) {
                if (Transparent(FImage.At(X, Y))) {
                    ++X;
                    continue;
                }
                int End = X;
                std::vector<std::uint32_t> Indices;
                while (End < FImage.Width && !Transparent(FImage.At(End, Y)))
                    Indices.push_back(FColours.Find(FImage.At(End++, Y)));
                MoveTo(X, Stored);
                Segment(Indices);
                // The cursor now stands just past the stretch, which is where MoveTo measures the
                // next gap from.
                FX = End;
                X = End;
            }
        }
        // End-of-bitmap escape, written once after the last row with no end-of-line before it.
        Escape(1);
        return FOut;
    }

private:
    // An escape is a zero byte followed by a code; this writer uses 0 for end of line, 1 for end
    // of bitmap and 2 for a delta.
    void Escape(int Code)
    {
        AddByte(FOut, 0);
        AddByte(FOut, static_cast<std::uint32_t>(Code));
    }

    // Delta offsets are single bytes, so longer moves are split: Dx 300, Dy 0 writes (255, 0) and
    // then (45, 0).
    void Delta(int Dx, int Dy)
    {
        while (Dx > 0 || Dy > 0) {
            const int A = std::min(Dx, 255);
            const int B = std::min(Dy, 255);
            Escape(2);
            AddByte(FOut, static_cast<std::uint32_t>(A));
            AddByte(FOut, static_cast<std::uint32_t>(B));
            Dx -= A;
            Dy -= B;
        }
    }

    // A delta cannot move left, so when the target is on a later row and left of the cursor, an
    // end-of-line escape first goes to column 0 of the next row. From (5, row 0) to (1, row 2)
    // this writes end-of-line and then a delta of (1, 1).
    void MoveTo(int X, int Row)
    {
        if (Row > FRow && X < FX) {
            Escape(0);
            FX = 0;
            ++FRow;
        }
        Delta(X - FX, Row - FRow);
        FX = X;
        FRow = Row;
    }

    // An encoded run repeats one index Count times; at 4 bits the index fills both nibbles, so
    // every pixel of the run gets it.
    void Run(int Count, std::uint32_t Index)
    {
        AddByte(FOut, static_cast<std::uint32_t>(Count));
        AddByte(FOut, FFour ? Index << 4 | Index : Index);
    }

    // Absolute mode puts the pixel count in the escape code, so Segment uses it only for 3 or more
    // pixels and leaves codes 0 to 2 to the other escapes. At 4 bits two indexes share a byte, and
    // an odd last index gets a zero low nibble.
    void Literal(const std::uint32_t* Indices, int Count)
    {
        Escape(Count);
        const std::size_t Start = FOut.size();
        if (FFour) {
            for (int I = 0; I < Count; I += 2)
                AddByte(FOut, Indices[I] << 4 | (I + 1 < Count ? Indices[I + 1] : 0));
        } else {
            for (int I = 0; I < Count; ++I)
                AddByte(FOut, Indices[I]);
        }
        // Literal data must end on an even byte count: five 8-bit indexes get one pad byte.
        if ((FOut.size() - Start) % 2 != 0)
            FOut += '\0';
    }

    // Splits the indexes into runs of 2 to 255 equal values and literal stretches that stop before
    // the next equal pair; stretches shorter than 3 become single-pixel runs. For [3,3,3,5,6,7,7]
    // it writes a run of three 3s, one 5, one 6, then a run of two 7s.
    void Segment(const std::vector<std::uint32_t>& Indices)
    {
        const int N = static_cast<int>(Indices.size());
        int I = 0;
        while (I < N) {
            int Same = 1;
            while (I + Same < N && Same < 255 && Indices[I + Same] == Indices[I])
                ++Same;
            if (Same >= 2) {
                Run(Same, Indices[I]);
                I += Same;
                continue;
            }
            int J = I;
            while (J < N && J - I < 255 && !(J + 1 < N && Indices[J + 1] == Indices[J]))
                ++J;
            if (J - I >= 3) {
                Literal(Indices.data() + I, J - I);
            } else {
                for (int K = I; K < J; ++K)
                    Run(1, Indices[K]);
            }
            I = J;
        }
    }

    const TestImage& FImage;
    const Palette& FColours;
    bool FFour;
    std::string FOut;
    // Cursor in image columns and stored rows, as set by MoveTo or moved past the end of a
    // stretch.
    int FX = 0;
    int FRow = 0;
};

// Header sizes by kind; a value outside the enum falls back to the info header's 40.
std::uint32_t HeaderSize(TBmpHeader Header)
{
    switch (Header) {
    case bhCore:
        return 12;
    case bhInfo:
        return 40;
    case bhV4:
        return 108;
    case bhV5:
        return 124;
    }
    return 40;
}

// 5-6-5 at 16 bits; otherwise 8-8-8-8 with alpha in the top byte.
std::array<std::uint32_t, 4> DefaultMasks(int Bpp)
{
    if (Bpp == 16)
        return {0xF800, 0x07E0, 0x001F, 0};
    return {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}

// A BITMAPINFOHEADER-style header (40 bytes) and, for V4 and V5, the rest.
void InfoHeader(std::string& Out, TBmpHeader Kind, int Width, int Height, int Bpp, std::uint32_t Compression,
                std::uint32_t ImageSize, std::uint32_t ColorsUsed, const std::array<std::uint32_t, 4>& Masks)
{
    // Writes the 40-byte base. V4 appends four masks, the colour-space tag and 48 zero bytes (40 +
    // 16 + 4 + 48 = 108); V5 appends 16 more bytes for 124, which matches HeaderSize.
    Add32(Out, HeaderSize(Kind));
    Add32(Out, static_cast<std::uint32_t>(Width));
    // Height may be negative: BmpFile passes -Height for top-down rows, and IconBitmap passes
    // twice the height.
    Add32(Out, static_cast<std::uint32_t>(Height));
    Add16(Out, 1);
    Add16(Out, static_cast<std::uint32_t>(Bpp));
    Add32(Out, Compression);
    Add32(Out, ImageSize);
    Add32(Out, 2835);
    Add32(Out, 2835);
    Add32(Out, ColorsUsed);
    Add32(Out, 0);
    if (Kind == bhV4 || Kind == bhV5) {
        for (std::uint32_t Mask : Masks)
            Add32(Out, Mask);
        Add32(Out, 0x73524742); // sRGB
        Out.append(36 + 12, '\0');
    }
    if (Kind == bhV5) {
        Add32(Out, 4); // pictures
        Out.append(12, '\0');
    }
}

} // namespace

// Starts from opaque black and fills every pixel. A RunLength below 1 acts as 1, and hashing X /
// RunLength makes each value repeat along the row. Colours is clamped to 0..16, and 0 takes the
// hash's low 24 bits as any colour.
TestImage PatternImage(int Width, int Height, int Colours, int RunLength, bool WithAlpha, std::uint32_t Seed)
{
    TestImage Image = SolidImage(Width, Height, 0xFF000000);
    const int Count = std::clamp(Colours, 0, 16);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const std::uint32_t H = Mix(static_cast<std::uint32_t>(X / std::max(RunLength, 1)),
                                        static_cast<std::uint32_t>(Y), Seed);
            std::uint32_t Argb = Count == 0 ? (0xFF000000 | (H & 0xFFFFFF)) : PatternColours[H % Count];
            if (WithAlpha) {
                const std::uint32_t A =
                    Mix(static_cast<std::uint32_t>(X), static_cast<std::uint32_t>(Y), Seed + 1);
                // A % 4 gives alpha 0 for 0, 255 for 1 and otherwise bits 8 to 15 of a second hash
                // seeded Seed + 1, so alpha does not follow the colour hash.
                const std::uint32_t Alpha = A % 4 == 0 ? 0 : A % 4 == 1 ? 255 : (A >> 8) & 0xFF;
                Argb = (Argb & 0xFFFFFF) | Alpha << 24;
            }
            Image.Set(X, Y, Argb);
        }
    return Image;
}

TestImage SolidImage(int Width, int Height, std::uint32_t Argb)
{
    TestImage Image;
    Image.Width = Width;
    Image.Height = Height;
    // The pixel count is computed in size_t, so Width * Height is not formed in int.
    Image.Pixels.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), Argb);
    return Image;
}

// Set throws std::out_of_range when the rectangle leaves the image, after the pixels before that
// point are already cleared.
void ClearRect(TestImage& Image, int Left, int Top, int Width, int Height)
{
    for (int Y = Top; Y < Top + Height; ++Y)
        for (int X = Left; X < Left + Width; ++X)
            Image.Set(X, Y, 0);
}

std::string BmpFile(const TestImage& Image, const BmpOptions& Options)
{
    const int Bpp = Options.BitsPerPixel;
    const bool Core = Options.Header == bhCore;
    const bool Extended = Options.Header == bhV4 || Options.Header == bhV5;
    std::array<std::uint32_t, 4> Masks = Options.Masks;
    // All-zero Masks selects the defaults for the depth.
    if (Masks == std::array<std::uint32_t, 4>{})
        Masks = DefaultMasks(Bpp);
    // Without bit fields the masks follow the layout the depth implies, 5-5-5 at 16 bits and
    // 8-8-8-8 at 32, whatever Masks holds.
    if (Bpp == 16 && !Options.BitFields)
        Masks = {0x7C00, 0x03E0, 0x001F, 0};
    if (Bpp == 32 && !Options.BitFields)
        Masks = DefaultMasks(32);
    // Without an alpha mask in the header the pixels carry none.
    const bool FourMasks = Options.BitFields && !Extended && Masks[3] != 0;
    if (Options.BitFields && !Extended && !FourMasks)
        Masks[3] = 0;

    // RLE takes priority: 1 at 8 bits, otherwise 2. Bit fields give 3, or 6 when four masks follow
    // the info header; plain pixels give 0.
    std::uint32_t Compression = 0;
    if (Options.Rle)
        Compression = Bpp == 8 ? 1 : 2;
    else if (Options.BitFields)
        Compression = FourMasks ? 6 : 3;

    // Indexed depths get ColorsUsed entries or 2^Bpp (16 at 4 bits). The palette skips transparent
    // pixels only under RLE, where they are never encoded.
    const std::size_t TableSize =
        Bpp <= 8 ? (Options.ColorsUsed ? Options.ColorsUsed : std::size_t(1) << Bpp) : 0;
    std::unique_ptr<Palette> Colours;
    if (Bpp <= 8)
        Colours = std::make_unique<Palette>(Image, TableSize, Options.Rle);

    // RawPixels replaces only the pixel bytes; the palette is still built from Image and must fit
    // TableSize.
    std::string Pixels = Options.RawPixels;
    if (Pixels.empty())
        Pixels = Options.Rle
                     ? RleWriter(Image, *Colours, Bpp == 4).Encode()
                     : PlainRows(Image, Bpp, Options.TopDown, Colours.get(), Masks, Options.ZeroAlpha);

    std::string Header;
    // The core header stores width and height in 16 bits and has no fields for compression, image
    // size or masks.
    if (Core) {
        Add32(Header, 12);
        Add16(Header, static_cast<std::uint32_t>(Image.Width));
        Add16(Header, static_cast<std::uint32_t>(Image.Height));
        Add16(Header, 1);
        Add16(Header, static_cast<std::uint32_t>(Bpp));
    } else {
        const int Height = Options.TopDown ? -Image.Height : Image.Height;
        InfoHeader(Header, Options.Header, Image.Width, Height, Bpp, Compression,
                   static_cast<std::uint32_t>(Pixels.size()), static_cast<std::uint32_t>(Options.ColorsUsed),
                   Options.BitFields ? Masks : std::array<std::uint32_t, 4>{});
        // With the info header, the three or four masks follow the header and come before any
        // colour table.
        if (Options.BitFields && !Extended)
            for (std::size_t I = 0; I < (FourMasks ? 4u : 3u); ++I)
                Add32(Header, Masks[I]);
    }
    if (Colours)
        Colours->Write(Header, TableSize, Core);

    // The 14-byte file header holds the magic, the total size, a zero reserved field and the pixel
    // offset. For a 2x2 24-bit image with the info header, 6-byte rows pad to 8, giving 16 pixel
    // bytes, offset 14 + 40 = 54 and size 70.
    std::string File = "BM";
    const std::uint32_t PixelOffset = static_cast<std::uint32_t>(14 + Header.size());
    Add32(File, static_cast<std::uint32_t>(PixelOffset + Pixels.size()));
    Add32(File, 0);
    Add32(File, PixelOffset);
    return File + Header + Pixels;
}

// Copies the pixels one by one into an ARGB32 QImage, which has the same 0xAARRGGBB layout, and
// lets Qt's PNG writer encode into a memory buffer; a failed save throws std::runtime_error.
std::string PngFile(const TestImage& Image)
{
    QImage Q(Image.Width, Image.Height, QImage::Format_ARGB32);
    for (int Y = 0; Y < Image.Height; ++Y)
        for (int X = 0; X < Image.Width; ++X)
            Q.setPixel(X, Y, Image.At(X, Y));
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    if (!Q.save(&Buffer, "PNG"))
        throw std::runtime_error("cannot encode a PNG image");
    return Bytes.toStdString();
}

namespace {

// An ICO bitmap entry is an info header with doubled height, a colour table, the colour rows and
// then a 1-bit mask where 1 marks a transparent pixel; it has no 14-byte file header.
std::string IconBitmap(const IconEntry& Entry)
{
    const TestImage& Image = Entry.Image;
    const int Bpp = Entry.BitsPerPixel;
    std::string Out;
    // The colour image shows black where the mask makes it transparent, as icon editors write it.
    TestImage Xor = Image;
    // Below 32 bits every pixel is made opaque, so the palette sees only RGB; at 32 bits Xor keeps
    // each pixel's alpha.
    if (Bpp < 32)
        for (std::uint32_t& P : Xor.Pixels)
            P = Transparent(P) ? 0xFF000000 : P | 0xFF000000;
    const std::size_t TableSize = Bpp <= 8 ? std::size_t(1) << Bpp : 0;
    std::unique_ptr<Palette> Colours;
    if (Bpp <= 8)
        Colours = std::make_unique<Palette>(Xor, TableSize, false);
    // Bottom-up rows; at 32 bits the default 8-8-8-8 masks pass every channel unchanged.
    const std::string Colour = PlainRows(Xor, Bpp, false, Colours.get(), DefaultMasks(32), Entry.ZeroAlpha);
    std::string Mask;
    for (int Stored = 0; Stored < Image.Height; ++Stored) {
        const int Y = Image.Height - 1 - Stored;
        const std::size_t RowStart = Mask.size();
        // Eight pixels per byte, high bit first, with bits past the width left at 0; each row pads
        // to 4 bytes, so a 20-pixel row takes 3 bytes plus 1 pad byte.
        for (int X = 0; X < Image.Width; X += 8) {
            std::uint32_t Bits = 0;
            for (int B = 0; B < 8; ++B)
                Bits = Bits << 1 | (X + B < Image.Width && Transparent(Image.At(X + B, Y)) ? 1 : 0);
            AddByte(Mask, Bits);
        }
        PadTo4(Mask, RowStart);
    }
    // The height counts the colour rows and mask rows stacked together; compression and colours
    // used are 0.
    InfoHeader(Out, bhInfo, Image.Width, 2 * Image.Height, Bpp, 0,
               static_cast<std::uint32_t>(Colour.size() + Mask.size()), 0, {});
    if (Colours)
        Colours->Write(Out, TableSize, false);
    return Out + Colour + Mask;
}

} // namespace

// A 6-byte directory header, 16 bytes per entry, then the entries' data in order; each offset is
// DataStart plus the bytes collected so far, so with two entries the first image starts at 38.
std::string IcoFile(const std::vector<IconEntry>& Entries)
{
    std::string Directory;
    Add16(Directory, 0);
    Add16(Directory, 1);
    Add16(Directory, static_cast<std::uint32_t>(Entries.size()));
    std::string Images;
    const std::size_t DataStart = 6 + 16 * Entries.size();
    for (const IconEntry& Entry : Entries) {
        const std::string Body = Entry.Png ? PngFile(Entry.Image) : IconBitmap(Entry);
        const int Bpp = Entry.Png ? 32 : Entry.BitsPerPixel;
        // Sizes of 256 or more are stored as 0 in these one-byte fields.
        AddByte(Directory, Entry.Image.Width >= 256 ? 0 : static_cast<std::uint32_t>(Entry.Image.Width));
        AddByte(Directory, Entry.Image.Height >= 256 ? 0 : static_cast<std::uint32_t>(Entry.Image.Height));
        // The palette count byte is 2^Bpp below 8 bits; 8 bits and above give 0.
        AddByte(Directory, Bpp < 8 ? 1u << Bpp : 0);
        AddByte(Directory, 0);
        Add16(Directory, 1);
        Add16(Directory, static_cast<std::uint32_t>(Bpp));
        Add32(Directory, static_cast<std::uint32_t>(Body.size()));
        Add32(Directory, static_cast<std::uint32_t>(DataStart + Images.size()));
        Images += Body;
    }
    return Directory + Images;
}

// An 88-byte header record and a 20-byte end record, so the stated total is 108 bytes in 2
// records, with one handle.
std::string EmfFile(int Left, int Top, int Right, int Bottom)
{
    std::string Out;
    Add32(Out, 1); // EMR_HEADER
    Add32(Out, 88);
    // Bounds in pixels; the frame below truncates, so 100 becomes 254000 / 96 = 2645.
    for (int V : {Left, Top, Right, Bottom})
        Add32(Out, static_cast<std::uint32_t>(V));
    // The frame in hundredths of a millimetre, at 96 pixels per inch.
    for (int V : {Left, Top, Right, Bottom})
        Add32(Out, static_cast<std::uint32_t>(V * 2540 / 96));
    Add32(Out, 0x464D4520); // " EMF"
    Add32(Out, 0x10000);
    Add32(Out, 88 + 20);
    Add32(Out, 2);
    Add16(Out, 1);
    Add16(Out, 0);
    Add32(Out, 0);
    Add32(Out, 0);
    Add32(Out, 0);
    for (int V : {1920, 1080, 508, 286}) // device size in pixels and millimetres
        Add32(Out, static_cast<std::uint32_t>(V));
    // End record: type, size 20, no palette entries, palette offset 16, and the record size
    // repeated at its end.
    Add32(Out, 14); // EMR_EOF
    Add32(Out, 20);
    Add32(Out, 0);
    Add32(Out, 16);
    Add32(Out, 20);
    return Out;
}

// Each record is a 32-bit size in 16-bit words, then the function and the parameters; the size
// counts the 3 words of size and function. SetWindowOrg with two parameters takes 5 words, the
// largest record, which is passed to WmfHeaders.
std::string WmfFile(const WmfOptions& Options)
{
    std::string Records;
    auto Record = [&Records](std::uint32_t Function, std::initializer_list<int> Params) {
        Add32(Records, static_cast<std::uint32_t>(3 + Params.size()));
        Add16(Records, Function);
        for (int P : Params)
            Add16(Records, static_cast<std::uint32_t>(P));
    };
    Record(0x020B, {Options.Top, Options.Left}); // SetWindowOrg: y, x
    // SetWindowExt is written only when some extent is set.
    if (Options.WindowWidth != 0 || Options.WindowHeight != 0)
        Record(0x020C, {Options.WindowHeight, Options.WindowWidth}); // SetWindowExt: y, x
    Record(0x0000, {});                                              // end of file

    const int Box[4] = {Options.Left, Options.Top, Options.Right, Options.Bottom};
    return WmfHeaders(Options.Placeable, Box, Options.UnitsPerInch, Records.size(), 0, 5) + Records;
}

std::string WmfHeaders(bool Placeable, const int (&Box)[4], int UnitsPerInch, std::size_t RecordBytes,
                       int Objects, std::uint32_t LargestRecordWords)
{
    std::string Out;
    // Placeable header: key, zero handle, box, units per inch, reserved field, then a checksum
    // that XORs the first ten 16-bit words, 22 bytes in all.
    if (Placeable) {
        Add32(Out, 0x9AC6CDD7);
        Add16(Out, 0);
        for (int V : Box)
            Add16(Out, static_cast<std::uint32_t>(V));
        Add16(Out, static_cast<std::uint32_t>(UnitsPerInch));
        Add32(Out, 0);
        std::uint32_t Sum = 0;
        for (std::size_t I = 0; I < 20; I += 2)
            Sum ^= static_cast<std::uint8_t>(Out[I]) | static_cast<std::uint8_t>(Out[I + 1]) << 8;
        Add16(Out, Sum);
    }
    // Standard 9-word header. The file size in words counts this header and the records but not
    // the placeable header: 20 record bytes give (18 + 20) / 2 = 19.
    Add16(Out, 1); // in memory
    Add16(Out, 9);
    Add16(Out, 0x0300);
    Add32(Out, static_cast<std::uint32_t>((18 + RecordBytes) / 2));
    Add16(Out, static_cast<std::uint32_t>(Objects));
    Add32(Out, LargestRecordWords);
    Add16(Out, 0);
    return Out;
}

// Overwrites two bytes, low byte first; at() throws std::out_of_range when the field runs past the
// end.
void PutU16(std::string& Bytes, std::size_t Offset, std::uint16_t Value)
{
    Bytes.at(Offset) = static_cast<char>(Value & 0xFF);
    Bytes.at(Offset + 1) = static_cast<char>(Value >> 8);
}

// Low half at Offset, high half at Offset + 2.
void PutU32(std::string& Bytes, std::size_t Offset, std::uint32_t Value)
{
    PutU16(Bytes, Offset, static_cast<std::uint16_t>(Value & 0xFFFF));
    PutU16(Bytes, Offset + 2, static_cast<std::uint16_t>(Value >> 16));
}

// Only the low 16 bits of Value are written, so larger values lose their high bits.
void Add16(std::string& Out, std::uint32_t Value)
{
    Out += static_cast<char>(Value & 0xFF);
    Out += static_cast<char>((Value >> 8) & 0xFF);
}

void Add32(std::string& Out, std::uint32_t Value)
{
    Add16(Out, Value & 0xFFFF);
    Add16(Out, Value >> 16);
}
