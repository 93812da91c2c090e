#pragma once
// Colours, fonts and graphics: bitmaps, icons and metafiles read from real files, and the picture
// that holds one of them.

#include "Classes.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A colour: 0x00BBGGRR (red in the lowest byte), or a system colour with the top bit set.
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TColor clWindow = static_cast<TColor>(0x80000005);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
constexpr TColor clNone = 0x1FFFFFFF;

// "TColor": an integer type whose named constants are the colours above.
const TTypeInfo* ColorTypeInfo();

enum TFontStyle : std::uint8_t
{
    fsBold,
    fsItalic,
    fsUnderline,
    fsStrikeOut
};
using TFontStyles = TSet<TFontStyle>;
const TTypeInfo* FontStylesTypeInfo();

// A font as controls ask for it: a family name and a height in pixels (negative: the character
// height without internal leading, as form data stores it).
class TFont : public TPersistent
{
public:
    TFont();
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    int Charset() const { return FCharset; }
    void SetCharset(int Value);

    void Assign(const TPersistent* Source) override;
    TNotifyEvent OnChange;

private:
    void Changed();
    std::string FName = "MS Sans Serif";
    int FHeight = -11;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
    int FCharset = 1;
};

// A graphic's pixels or records, kept by the platform (shared copy-on-write between copies).
struct TImageData;
// Where a graphic reads its file's bytes from, and the memory a picture keeps for the bytes of large
// files; defined by the platform's picture readers.
class TByteSource;
class TBlockStore;

struct TPictureFacts;

class TGraphic : public TPersistent
{
public:
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    // True when the graphic holds no image.
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Reads the file, which must be a regular file. Raises EFOpenError when it cannot be read,
    // EInvalidGraphic when its contents are not valid and EOutOfMemory when memory runs out; in every
    // case the graphic keeps what it held. Only the bytes the image needs are read, and kept: the
    // graphic does not depend on the file afterwards.
    void LoadFromFile(const std::string& FileName);
    // The same from a file's bytes; SourceName names the data in error messages.
    void LoadFromBytes(const std::vector<std::uint8_t>& Data, const std::string& SourceName);
    // A new graphic of the same class holding a copy of this one (pixels shared copy-on-write);
    // a picture keeps its own copy of any graphic handed to it this way.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    // The graphic as the bytes of a file that LoadFromBytes reads back to the same pixels: a BMP
    // for a bitmap, an ICO for an icon, a metafile's own bytes. An empty graphic has no file
    // (EInvalidGraphicOperation), as has a graphic class that does not define one.
    virtual std::vector<std::uint8_t> SaveToBytes() const;
    // Writes SaveToBytes into FileName, replacing it whole or not at all; EInOutError naming the
    // file and the reason when it cannot.
    void SaveToFile(const std::string& FileName) const;

    TNotifyEvent OnChange;

protected:
    // Reads the graphic from Source, raising as LoadFromFile does.
    virtual void ReadFrom(TByteSource& Source) = 0;
    void Changed();

private:
    friend class TPicture;
    // LoadFromFile, the bytes of a large file kept in a block from Blocks; with Facts, also what the
    // file's headers say, from the same reading of the file (false when they tell nothing).
    bool LoadFromFile(const std::string& FileName, const std::shared_ptr<TBlockStore>& Blocks,
                      TPictureFacts* Facts);
};

// A bitmap: 32-bit pixels decoded from a BMP file.
class TBitmap : public TGraphic
{
public:
    TBitmap();
    ~TBitmap() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    std::unique_ptr<TGraphic> Clone() const override;
    std::vector<std::uint8_t> SaveToBytes() const override;
    void Assign(const TPersistent* Source) override;

    // A blank bitmap of the given size (0 by 0 empties it).
    void SetSize(int Width, int Height);
    // The pixel at X, Y as a colour, and its alpha (255 opaque); out of range raises EListError.
    TColor Pixel(int X, int Y) const;
    int Alpha(int X, int Y) const;
    void SetPixel(int X, int Y, TColor Color);

    TImageData& Data() { return *FData; }
    const TImageData& Data() const { return *FData; }

protected:
    void ReadFrom(TByteSource& Source) override;

private:
    // Takes the pixels as the bitmap's own, decoding them from its file first if need be.
    void OwnPixels();
    std::unique_ptr<TImageData> FData;
};

// An icon: the images of an ICO file, BMP-encoded and PNG-encoded entries alike, each decoded when
// first asked for. Width and Height are those of the entry the icon shows at 32 by 32: one of that
// size, else the smallest larger one, else the largest smaller one.
class TIcon : public TGraphic
{
public:
    TIcon();
    ~TIcon() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    std::unique_ptr<TGraphic> Clone() const override;
    std::vector<std::uint8_t> SaveToBytes() const override;
    void Assign(const TPersistent* Source) override;

    // The number of images, and the size, pixels and alpha of image Index.
    int ImageCount() const;
    int ImageWidth(int Index) const;
    int ImageHeight(int Index) const;
    TColor Pixel(int Index, int X, int Y) const;
    int Alpha(int Index, int X, int Y) const;

    TImageData& Data() { return *FData; }
    const TImageData& Data() const { return *FData; }

protected:
    void ReadFrom(TByteSource& Source) override;

private:
    std::unique_ptr<TImageData> FData;
};

enum TMetafileKind : std::uint8_t
{
    mkEnhanced,
    mkWindows
};

// A metafile: the bytes of an EMF or WMF file and its parsed header.
class TMetafile : public TGraphic
{
public:
    TMetafile();
    ~TMetafile() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    bool Empty() const override;
    // The bounds' size in device pixels.
    int Width() const override;
    int Height() const override;
    std::unique_ptr<TGraphic> Clone() const override;
    std::vector<std::uint8_t> SaveToBytes() const override;
    void Assign(const TPersistent* Source) override;

    TMetafileKind Kind() const;
    // The bounds as the header gives them: left, top, right, bottom.
    std::vector<int> Bounds() const;
    const std::vector<std::uint8_t>& Bytes() const;

    const TImageData& Data() const { return *FData; }

protected:
    void ReadFrom(TByteSource& Source) override;

private:
    std::unique_ptr<TImageData> FData;
};

// A picture holds at most one graphic, a bitmap, an icon or a metafile.
class TPicture : public TPersistent
{
public:
    TPicture();
    ~TPicture() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    // The graphic held, or nullptr.
    TGraphic* Graphic() const { return FGraphic.get(); }
    // Replaces the graphic by a copy of Value (nullptr empties the picture).
    void SetGraphic(const TGraphic* Value);

    // The graphic as a bitmap (likewise icon, metafile). A graphic of another class, or none, is
    // first replaced by a new empty graphic of the requested class.
    TBitmap* Bitmap();
    TIcon* Icon();
    TMetafile* Metafile();
    // Replace the graphic by the picture's own copy of Value.
    void SetBitmap(const TBitmap* Value) { SetGraphic(Value); }
    void SetIcon(const TIcon* Value) { SetGraphic(Value); }
    void SetMetafile(const TMetafile* Value) { SetGraphic(Value); }

    // The graphic's size in pixels, 0 without one.
    int Width() const;
    int Height() const;

    // Loads a file; the graphic class follows the extension, compared without regard to case:
    // BMP a bitmap, ICO an icon, EMF and WMF a metafile. An unknown extension, a file that cannot
    // be read and invalid contents raise an Exception naming the file; the picture keeps its graphic.
    void LoadFromFile(const std::string& FileName);
    // The same, and what the file's headers say into Facts, as ReadPictureFacts tells it, from the
    // same reading of the file. False when the file loads but its facts cannot be told: Facts is then
    // left as it was, and ReadPictureFacts raises the reason.
    bool LoadFromFile(const std::string& FileName, TPictureFacts& Facts);

    // Copies a picture or a graphic (nullptr empties the picture).
    void Assign(const TPersistent* Source) override;

    TNotifyEvent OnChange;

protected:
    void AssignTo(TPersistent* Dest) const override;

private:
    template <class G> G* As();
    void Changed();
    bool Load(const std::string& FileName, TPictureFacts* Facts);
    std::unique_ptr<TGraphic> FGraphic;
    // The block of a large file's bytes that the graphic loaded before gave back, for the next one.
    std::shared_ptr<TBlockStore> FBlocks;
};

// A kind of picture file: the class of graphic it holds, a name for such files in file dialogs
// ("Bitmaps"), and the extensions that name it (lower case, with their dot), compared without regard
// to letter case.
struct TPictureFileKind
{
    const TTypeInfo* GraphicClass;
    const char* Description;
    std::vector<std::string> Extensions;
    std::unique_ptr<TGraphic> (*Create)();
};
// The picture files TPicture::LoadFromFile reads: bitmaps, icons, metafiles.
const std::vector<TPictureFileKind>& PictureFileKinds();
// The kind of picture file that FileName's extension names; raises EInvalidGraphic "Unknown picture
// file extension (<extension or none>): <FileName>" for any other.
const TPictureFileKind& PictureFileKindOf(const std::string& FileName);

// Reads a whole regular file, raising EFOpenError naming it and the reason when it cannot (anything
// but a regular file included).
std::vector<std::uint8_t> ReadFileBytes(const std::string& FileName);

// What a picture file's headers tell about it (ReadPictureFacts).
enum TPictureFormat : std::uint8_t
{
    pfBitmap,
    pfIcon,
    pfEnhancedMetafile,
    pfWindowsMetafile
};

// One image of a picture file: a bitmap's, or one of an icon's.
struct TPictureImage
{
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
    // Its pixels have an alpha channel (16 and 32 bit pixels with one; an icon's PNG images).
    bool Alpha = false;
    // An icon's image stored as PNG.
    bool Png = false;
    // A bitmap's pixels run-length encoded.
    bool Compressed = false;
};

struct TPictureFacts
{
    TPictureFormat Format = pfBitmap;
    // The picture's size: a bitmap's, that of the image an icon shows at its own size (ShownImage,
    // whose size TIcon's Width and Height give), a metafile's bounds.
    int Width = 0;
    int Height = 0;
    // A bitmap's image, or an icon's images in the file's order; none for a metafile.
    std::vector<TPictureImage> Images;
    // The image shown at the picture's own size, -1 for a metafile.
    int ShownImage = -1;
    std::uint64_t FileSize = 0;
    // The bytes a graphic read from the file keeps and saving it writes (SaveToBytes, form data).
    // For a run-length encoded bitmap only its data tells where it ends: SavedSize is then at most
    // that (SavedSizeExact false).
    std::uint64_t SavedSize = 0;
    bool SavedSizeExact = true;
};

// What the headers of the picture file FileName say, its format told by its extension as
// TPicture::LoadFromFile tells it. No pixel is read: a bitmap's and an icon's headers are read, a
// metafile's records are checked as loading checks them. Raises what loading raises for a file that
// cannot be read or whose headers are invalid, naming the file.
TPictureFacts ReadPictureFacts(const std::string& FileName);
// The image of an icon (Facts of an icon file) that it shows in a Size by Size square, as its
// thumbnail there: -1 for any other picture.
int ShownIconImage(const TPictureFacts& Facts, int Size);
