#pragma once
// The readers of BMP, ICO, EMF and WMF files: one per format, used by everything that shows a picture
// (a graphic's pixels, a thumbnail, a preview, a glyph).
//
// Bytes come from a TByteSource: a file's bytes in memory, or a regular file read in blocks. Every
// field and region is checked against the source's size before it is read; anything invalid raises
// EInvalidGraphic naming the source and what is wrong. Nothing is read or allocated that the headers
// and the file's size do not justify: an image over the pixel budget is refused before anything is
// allocated for it, compressed data is read only as far as the image needs, and an icon's entries are
// decoded only when asked for.

#include "SysUtils.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using TByteSpan = std::span<const std::uint8_t>;

// The pixel budget of one image: at most 65535 pixels a side and 2^26 pixels (256 MB at 32 bits,
// 8192 by 8192). It bounds what a small, highly compressed file can make a reader allocate.
constexpr int MaxImageSide = 65535;
constexpr std::int64_t MaxImagePixels = std::int64_t(1) << 26;
// The ICO format states an image's size in one byte each way (0 for 256): larger images are refused.
constexpr int MaxIconSide = 256;

// Whether AddressSanitizer watches this build. Memory kept from one picture for the next is then
// given back instead, so that it sees every access past what a picture's own memory holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

// Memory for the bytes of large files: Size bytes in pages the kernel may back with huge pages, so
// that reading tens of megabytes into fresh memory does not take a page fault every 4 kB. The block
// freed last is kept for the next allocation it fits: a user clicking from one large file to the
// next would otherwise have the kernel clear tens of megabytes of fresh memory for every click.
void* AllocateLargeBlock(std::size_t Size);
void FreeLargeBlock(void* Block, std::size_t Size) noexcept;
// Blocks from this size on are large.
constexpr std::size_t LargeBlockSize = std::size_t(4) << 20;

// An allocator whose vectors leave new bytes uninitialised: they are read into at once, and clearing
// tens of megabytes first would cost as much as reading them.
template <class T> struct TUninitialisedAllocator : std::allocator<T>
{
    using value_type = T;
    T* allocate(std::size_t Count)
    {
        if (Count * sizeof(T) >= LargeBlockSize)
            return static_cast<T*>(AllocateLargeBlock(Count * sizeof(T)));
        return std::allocator<T>::allocate(Count);
    }
    void deallocate(T* P, std::size_t Count) noexcept
    {
        if (Count * sizeof(T) >= LargeBlockSize)
            FreeLargeBlock(P, Count * sizeof(T));
        else
            std::allocator<T>::deallocate(P, Count);
    }
    template <class U> struct rebind
    {
        using other = TUninitialisedAllocator<U>;
    };
    TUninitialisedAllocator() = default;
    template <class U> TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept {}
    template <class U> void construct(U* P) noexcept { ::new (static_cast<void*>(P)) U; }
    template <class U, class... TArgs> void construct(U* P, TArgs&&... Args)
    {
        ::new (static_cast<void*>(P)) U(std::forward<TArgs>(Args)...);
    }
};
using TBytes = std::vector<std::uint8_t, TUninitialisedAllocator<std::uint8_t>>;

// Raises EInvalidGraphic naming Source when Width by Height exceeds the pixel budget.
void CheckImageSize(const std::string& Source, std::int64_t Width, std::int64_t Height);

// Bytes of one file, read at given offsets.
class TByteSource
{
public:
    explicit TByteSource(std::string Name) : FName(std::move(Name)) {}
    virtual ~TByteSource() = default;
    TByteSource(const TByteSource&) = delete;
    TByteSource& operator=(const TByteSource&) = delete;

    // The name errors give, usually the file's.
    const std::string& Name() const { return FName; }
    // The size of the whole file.
    virtual std::size_t Size() const = 0;
    bool Has(std::size_t Offset, std::size_t Count) const
    {
        return Offset <= Size() && Count <= Size() - Offset;
    }
    // Count bytes at Offset, valid until the next Read. Bytes past the end raise EInvalidGraphic
    // "truncated <What>".
    TByteSpan Read(std::size_t Offset, std::size_t Count, const char* What);
    // A copy of Count bytes at Offset.
    TBytes Copy(std::size_t Offset, std::size_t Count, const char* What);
    // How many bytes from Offset are at hand without reading the file again.
    virtual std::size_t Available(std::size_t Offset) const = 0;
    // The bytes one read of the file takes at least.
    virtual std::size_t BlockSize() const = 0;

protected:
    virtual TByteSpan Fetch(std::size_t Offset, std::size_t Count) = 0;
    // Copies Count bytes at Offset, which lie within the source, into Target.
    virtual void CopyOut(std::size_t Offset, std::size_t Count, std::uint8_t* Target);

private:
    std::string FName;
};

// Bytes held in memory; the source does not own them.
class TMemorySource final : public TByteSource
{
public:
    TMemorySource(TByteSpan Data, std::string Name) : TByteSource(std::move(Name)), FData(Data) {}
    std::size_t Size() const override { return FData.size(); }
    std::size_t Available(std::size_t Offset) const override
    {
        return Offset < FData.size() ? FData.size() - Offset : 0;
    }
    std::size_t BlockSize() const override { return FData.size(); }

protected:
    TByteSpan Fetch(std::size_t Offset, std::size_t Count) override { return FData.subspan(Offset, Count); }

private:
    TByteSpan FData;
};

// A buffer that file sources read into; one kept across files saves a page fault for every 4 kB read
// into a fresh one.
class TReadBuffer
{
public:
    std::uint8_t* Data() const { return FBytes.get(); }
    // Makes room for Size bytes; what the buffer held is lost.
    void Reserve(std::size_t Size);

private:
    std::unique_ptr<std::uint8_t[]> FBytes;
    std::size_t FSize = 0;
};

// A regular file, read BlockSize bytes at a time (more when one read asks for more). Anything else
// (a directory, a FIFO, a device) is refused when it is opened, with EFOpenError naming the file; a
// file that shrinks while it is read raises EInOutError.
class TFileSource final : public TByteSource
{
public:
    explicit TFileSource(const std::string& FileName, std::size_t BlockSize = DefaultBlockSize,
                         TReadBuffer* Buffer = nullptr);
    ~TFileSource() override;
    std::size_t Size() const override { return FSize; }
    std::size_t Available(std::size_t Offset) const override
    {
        return Offset >= FStart && Offset < FEnd ? FEnd - Offset : 0;
    }
    std::size_t BlockSize() const override { return FBlockSize; }

    static constexpr std::size_t DefaultBlockSize = 256 * 1024;

protected:
    TByteSpan Fetch(std::size_t Offset, std::size_t Count) override;
    // Straight from the file into the target, past the block buffer.
    void CopyOut(std::size_t Offset, std::size_t Count, std::uint8_t* Target) override;

private:
    int FFd = -1;
    std::size_t FSize = 0;
    std::size_t FBlockSize;
    TReadBuffer FOwnBuffer;
    TReadBuffer* FBuffer;
    std::size_t FStart = 0;
    std::size_t FEnd = 0;
};

// Reads a whole regular file: its bytes, at most MaxSize of them (EInOutError beyond). Raises
// EFOpenError naming the file and the reason when it cannot be read.
std::vector<std::uint8_t> ReadRegularFile(const std::string& FileName, std::size_t MaxSize);

// Compression values of a BMP info header.
enum TBmpCompression : std::uint32_t
{
    bcRgb = 0,
    bcRle8 = 1,
    bcRle4 = 2,
    bcBitFields = 3,
    bcAlphaBitFields = 6,
};

// A BMP image as its headers describe it. Offsets are from the start of its source.
struct TBmpInfo
{
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
    std::uint32_t Compression = bcRgb;
    // Rows stored top row first (a negative height in the header).
    bool TopDown = false;
    // 12 for the old core header, else the info header's size (40, 108, 124, ...).
    std::uint32_t HeaderSize = 0;
    // The colour table as 0xAARRGGBB, for 1, 4 and 8 bits per pixel; may be shorter than 2^bpp.
    std::vector<std::uint32_t> Palette;
    // Red, green, blue and alpha masks of 16 and 32 bit pixels (alpha 0: none).
    std::array<std::uint32_t, 4> Masks{};
    std::size_t PixelOffset = 0;
    // Bytes from PixelOffset to the end of the source.
    std::size_t PixelSize = 0;
    // Bytes per stored row of uncompressed pixels, padding included.
    std::size_t Stride = 0;
    // An icon's image: the colour rows are followed by a 1-bit transparency mask (MaskOffset 0: none).
    bool Icon = false;
    std::size_t MaskOffset = 0;
    std::size_t MaskStride = 0;

    bool Compressed() const { return Compression == bcRle8 || Compression == bcRle4; }
    // Bytes of a stored row without its padding.
    std::size_t RowBytes() const
    {
        return (static_cast<std::size_t>(Width) * static_cast<std::size_t>(BitsPerPixel) + 7) / 8;
    }
    // The stored row that holds image row Y (counted from the top), and back.
    int StoredRow(int Y) const { return TopDown ? Y : Height - 1 - Y; }
};

// Reads and checks the file header, info header and colour table of a BMP file.
TBmpInfo ReadBmpHeader(TByteSource& Source);
TBmpInfo ReadBmpHeader(TByteSpan Data, const std::string& SourceName);

// Decodes uncompressed stored rows of 1 to 32 bits per pixel into 0xAARRGGBB pixels (alpha not
// premultiplied). Palette indices past the colour table are opaque black.
class TPixelFormat
{
public:
    explicit TPixelFormat(const TBmpInfo& Info);
    // True when 16 and 32 bit pixels have an alpha channel.
    bool HasAlphaChannel() const;
    // True when a pixel of the stored row sets the alpha channel.
    bool RowSetsAlpha(const std::uint8_t* Stored) const;
    // Info.Width pixels of a stored row. AlphaUsed: 16 and 32 bit pixels take their alpha from the
    // alpha channel, else they are opaque.
    void Decode(const std::uint8_t* Stored, std::uint32_t* Out, bool AlphaUsed) const;
    // True when Decode with AlphaUsed copies the stored row as it is: 32-bit pixels stored blue,
    // green, red, alpha, on a little-endian machine.
    bool StoredAsPixels(bool AlphaUsed) const
    {
        return std::endian::native == std::endian::little && FBgra && AlphaUsed && FChannels[3].Max != 0;
    }

private:
    // One colour channel of 16 and 32 bit pixels: its mask, where it starts and its largest value.
    struct TChannel
    {
        TChannel() = default;
        explicit TChannel(std::uint32_t AMask);
        std::uint32_t Mask = 0;
        int Shift = 0;
        std::uint64_t Max = 0;
        // The channel scaled to 0..255, or Default when the channel is absent.
        std::uint32_t Value(std::uint32_t Pixel, std::uint32_t Default) const
        {
            if (Max == 0)
                return Default;
            const std::uint64_t V = (Pixel & Mask) >> Shift;
            return static_cast<std::uint32_t>(Max == 255 ? V : (V * 255 + Max / 2) / Max);
        }
    };
    std::uint32_t Colour(std::uint32_t Index) const
    {
        return Index < FPalette.size() ? FPalette[Index] : 0xFF000000;
    }
    std::uint32_t RawPixel(const std::uint8_t* Row, int X) const
    {
        const std::uint8_t* P = Row + (FBitsPerPixel == 16 ? 2 : 4) * static_cast<std::size_t>(X);
        return FBitsPerPixel == 16 ? std::uint32_t(P[0] | P[1] << 8)
                                   : std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 |
                                         std::uint32_t(P[2]) << 16 | std::uint32_t(P[3]) << 24;
    }
    int FWidth;
    int FBitsPerPixel;
    std::vector<std::uint32_t> FPalette;
    std::array<TChannel, 4> FChannels;
    // 32-bit pixels stored blue, green, red and alpha (or nothing) in their bytes: a stored pixel
    // read as a little-endian word is already 0xAARRGGBB.
    bool FBgra = false;
};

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
// - RLE: runs and literals that pass a row's end are clipped, as are deltas; the rest of the data is
//   read on. Pixels the data leaves out are transparent black. Reading stops at the end-of-bitmap
//   marker or once the data has moved past the image's last row; data that ends before either, or
//   that runs on beyond what any encoding of the image needs, is invalid.
// - Uncompressed pixel data shorter than the image is invalid (checked with the header).
class TBmpRows
{
public:
    // Source holds the image described by Info (from ReadBmpHeader or ReadIconImageHeader); both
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
    struct TRleRow
    {
        std::size_t Offset = 0;
        int X = 0;
        bool Present = false;
        // A run or literal writes into the row.
        bool Painted = false;
    };
    void IndexRle();
    void DecodeRleRow(int Stored, std::uint32_t* Out);
    void ApplyMask(int Stored, std::uint32_t* Out);

    TByteSource& FSource;
    const TBmpInfo& FInfo;
    TPixelFormat FFormat;
    int FAlphaUsed = -1;
    bool FIndexed = false;
    std::size_t FRleEnd = 0;
    std::vector<TRleRow> FRleRows;
};

// Decodes every row of a BMP file, top row first, handing each to Sink; the data is checked in full
// before the first row is delivered, so an invalid file delivers none. The row buffer is reused.
using TBmpRowSink = std::function<void(int Y, const std::uint32_t* Row)>;
void DecodeBmpRows(TByteSpan Data, const TBmpInfo& Info, const TBmpRowSink& Sink,
                   const std::string& SourceName);

// One image of an ICO file, as its directory entry and its own header describe it.
struct TIcoEntry
{
    // The size and depth from the image's own header (the directory's may differ).
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
    bool Png = false;
    // Where the image's bytes lie in the file.
    std::size_t Offset = 0;
    std::size_t Size = 0;
    // A BMP-encoded image's header, offsets from Offset.
    TBmpInfo Bitmap;
};

// Reads and checks an ICO file's header, directory and the header of every image (each at most
// MaxIconSide a side, a PNG image's stated size included); no image is decoded.
std::vector<TIcoEntry> ReadIcoDirectory(TByteSource& Source);

// The entry an icon shows in a Box by Box square: one of exactly that size, else the smallest larger
// one (scaled down), else the largest smaller one; the deeper colour among equals, then the first.
// -1 for no entries. The icon's Width and Height, its preview and its thumbnail all follow it.
int BestIconEntry(const std::vector<TIcoEntry>& Entries, int BoxWidth, int BoxHeight);

// The end of the last image in the file: the bytes an icon needs.
std::size_t IcoDataEnd(const std::vector<TIcoEntry>& Entries);

// The size that a PNG stream's header states, checked against the pixel budget.
struct TImageSize
{
    int Width = 0;
    int Height = 0;
};
TImageSize ReadPngSize(TByteSpan Data, const std::string& SourceName);
bool IsPng(TByteSpan Data);

// The header of an enhanced (EMF) or Windows (WMF) metafile.
struct TMetafileHeader
{
    bool Enhanced = false;
    // EMF: the bounds rectangle in device pixels, inclusive. WMF with a placeable header: its bounding
    // box in metafile units; without: 0, 0 and the window extent.
    std::array<int, 4> Bounds{};
    // The size in pixels (96 per inch for a placeable WMF).
    int Width = 0;
    int Height = 0;
};

// Recognises an EMF or WMF file, reads its header and checks that its records lie within the data
// up to the end-of-file record.
TMetafileHeader ReadMetafileHeader(TByteSpan Data, const std::string& SourceName);

// Runs Read, turning a failed allocation into EOutOfMemory naming Source: no std::bad_alloc leaves
// the graphics unit.
template <class TRead> auto GuardMemory(const std::string& Source, TRead&& Read) -> decltype(Read())
{
    try {
        return Read();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(Source + ": not enough memory to read the image");
    } catch (const std::length_error&) {
        throw EOutOfMemory(Source + ": not enough memory to read the image");
    }
}
