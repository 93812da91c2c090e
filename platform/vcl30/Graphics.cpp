#include "Graphics.hpp"

#include "GraphicsImage.hpp"
#include "ImageCodecs.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

// Colours

const TTypeInfo* ColorTypeInfo()
{
    static const TTypeInfo Info = [] {
        TTypeInfo T;
        T.Name = "TColor";
        T.Kind = tkInteger;
        T.Idents = {{"clBlack", clBlack},   {"clMaroon", clMaroon},
                    {"clGreen", clGreen},   {"clNavy", clNavy},
                    {"clGray", clGray},     {"clSilver", clSilver},
                    {"clRed", clRed},       {"clBlue", clBlue},
                    {"clWhite", clWhite},   {"clWindowText", clWindowText},
                    {"clWindow", clWindow}, {"clBtnFace", clBtnFace},
                    {"clNone", clNone}};
        return T;
    }();
    return &Info;
}

const TTypeInfo* FontStylesTypeInfo()
{
    static const TTypeInfo Info = [] {
        TTypeInfo T;
        T.Name = "TFontStyles";
        T.Kind = tkSet;
        T.EnumNames = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
        return T;
    }();
    return &Info;
}

QRgb ColorToRgb(TColor Color)
{
    // The classic Windows scheme, indexed by the low byte of a system colour.
    static constexpr std::array<QRgb, 25> SystemColors = {
        0xC0C0C0, 0x008080, 0x000080, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
        0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x000080, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080,
        0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xDFDFDF, 0x000000, 0xFFFFE1};
    if (Color == clNone)
        return 0;
    const auto Value = static_cast<std::uint32_t>(Color);
    if (Value & 0x80000000u) {
        const std::uint32_t Index = Value & 0xFF;
        return 0xFF000000u | (Index < SystemColors.size() ? SystemColors[Index] : 0);
    }
    return qRgb(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                static_cast<int>((Value >> 16) & 0xFF));
}

namespace {

// Metafiles are kept whole; files past this size are refused rather than read.
constexpr std::size_t MaxMetafileBytes = std::size_t(1) << 28;
// Whole files read as they are (form data, say) are bounded the same way.
constexpr std::size_t MaxReadFileBytes = std::size_t(1) << 28;

TColor RgbToColor(QRgb Rgb)
{
    return static_cast<TColor>(qRed(Rgb) | qGreen(Rgb) << 8 | qBlue(Rgb) << 16);
}

void CheckPixel(const QImage& Image, int X, int Y, const std::string& What)
{
    if (X < 0 || Y < 0 || X >= Image.width() || Y >= Image.height())
        throw EListError("Pixel (" + IntToStr(X) + ", " + IntToStr(Y) + ") lies outside the " +
                         IntToStr(Image.width()) + " x " + IntToStr(Image.height()) + " " + What);
}

// The whole image of Rows.
QImage DecodeRows(TBmpRows& Rows, const std::string& SourceName)
{
    const TBmpInfo& Info = Rows.Info();
    Rows.DataEnd();
    Rows.AlphaUsed();
    QImage Image(Info.Width, Info.Height, QImage::Format_ARGB32);
    if (Image.isNull())
        throw EOutOfMemory(SourceName + ": not enough memory for a " + IntToStr(Info.Width) + " x " +
                           IntToStr(Info.Height) + " image");
    for (int Y = 0; Y < Info.Height; ++Y)
        Rows.Row(Y, reinterpret_cast<std::uint32_t*>(Image.scanLine(Y)));
    return Image;
}

} // namespace

QImage DecodeBmpImage(TByteSpan Data, const std::string& SourceName)
{
    return GuardMemory(SourceName, [&] {
        TMemorySource Source(Data, SourceName);
        const TBmpInfo Info = ReadBmpHeader(Source);
        TBmpRows Rows(Source, Info);
        return DecodeRows(Rows, SourceName);
    });
}

QImage DecodePngImage(TByteSpan Data, const std::string& SourceName)
{
    const TImageSize Size = ReadPngSize(Data, SourceName);
    QByteArray Raw = QByteArray::fromRawData(reinterpret_cast<const char*>(Data.data()),
                                             static_cast<qsizetype>(Data.size()));
    QBuffer Buffer(&Raw);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer, "png");
    Reader.setAllocationLimit(static_cast<int>(MaxImagePixels * 4 / (1024 * 1024)));
    QImage Image = Reader.read();
    if (Image.isNull())
        throw EInvalidGraphic(SourceName + ": invalid PNG data (" + Reader.errorString().toStdString() + ")");
    if (Image.width() != Size.Width || Image.height() != Size.Height)
        throw EInvalidGraphic(SourceName + ": invalid PNG data (size differs from its header)");
    Image = Image.convertToFormat(QImage::Format_ARGB32);
    if (Image.isNull())
        throw EOutOfMemory(SourceName + ": not enough memory for a " + IntToStr(Size.Width) + " x " +
                           IntToStr(Size.Height) + " image");
    return Image;
}

// TFont

TFont::TFont() = default;

const TTypeInfo* TFont::TypeInfo()
{
    static const TTypeInfo Info = [] {
        TPropInfo Style;
        Style.Name = "Style";
        Style.PropType = FontStylesTypeInfo();
        Style.GetOrd = [](const TObject* O) {
            return static_cast<std::int64_t>(static_cast<const TFont*>(O)->Style().Mask());
        };
        Style.SetOrd = [](TObject* O, std::int64_t V) {
            static_cast<TFont*>(O)->SetStyle(TFontStyles::FromMask(static_cast<std::uint64_t>(V)));
        };
        return ClassTypeInfo("TFont", TPersistent::TypeInfo(),
                             {StrProp("Name", &TFont::Name, &TFont::SetName),
                              IntProp("Height", &TFont::Height, &TFont::SetHeight),
                              OrdProp("Color", ColorTypeInfo(), &TFont::Color, &TFont::SetColor),
                              std::move(Style),
                              OrdProp("Charset", MakeRangeTypeInfo("TFontCharset", 0, 255), &TFont::Charset,
                                      &TFont::SetCharset)});
    }();
    return &Info;
}

void TFont::SetName(const std::string& Value)
{
    if (Value != FName) {
        FName = Value;
        Changed();
    }
}

void TFont::SetHeight(int Value)
{
    if (Value != FHeight) {
        FHeight = Value;
        Changed();
    }
}

void TFont::SetColor(TColor Value)
{
    if (Value != FColor) {
        FColor = Value;
        Changed();
    }
}

void TFont::SetStyle(TFontStyles Value)
{
    if (!(Value == FStyle)) {
        FStyle = Value;
        Changed();
    }
}

void TFont::SetCharset(int Value)
{
    if (Value != FCharset) {
        FCharset = Value;
        Changed();
    }
}

void TFont::Assign(const TPersistent* Source)
{
    if (auto* Other = dynamic_cast<const TFont*>(Source)) {
        if (Other == this)
            return;
        FName = Other->FName;
        FHeight = Other->FHeight;
        FColor = Other->FColor;
        FStyle = Other->FStyle;
        FCharset = Other->FCharset;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TFont::Changed()
{
    if (OnChange)
        OnChange(this);
}

// TGraphic

const TTypeInfo* TGraphic::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TGraphic", TPersistent::TypeInfo());
    return &Info;
}

void TGraphic::LoadFromFile(const std::string& FileName)
{
    GuardMemory(FileName, [&] {
        TFileSource Source(FileName);
        ReadFrom(Source);
    });
}

void TGraphic::LoadFromBytes(const std::vector<std::uint8_t>& Data, const std::string& SourceName)
{
    GuardMemory(SourceName, [&] {
        TMemorySource Source(Data, SourceName);
        ReadFrom(Source);
    });
}

void TGraphic::Changed()
{
    if (OnChange)
        OnChange(this);
}

// TBitmap

TBitmap::TBitmap() : FData(std::make_unique<TImageData>())
{
}

TBitmap::~TBitmap() = default;

const TTypeInfo* TBitmap::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TBitmap", TGraphic::TypeInfo());
    return &Info;
}

bool TBitmap::Empty() const
{
    return !FData->BitmapFile && FData->Bitmap.isNull();
}

int TBitmap::Width() const
{
    return FData->BitmapFile ? FData->BitmapFile->Info.Width : FData->Bitmap.width();
}

int TBitmap::Height() const
{
    return FData->BitmapFile ? FData->BitmapFile->Info.Height : FData->Bitmap.height();
}

void TBitmap::ReadFrom(TByteSource& Source)
{
    auto File = std::make_shared<TBmpFile>();
    File->Name = Source.Name();
    File->Info = ReadBmpHeader(Source);
    TBmpRows Rows(Source, File->Info);
    // Only the bytes the image needs are kept; the rest of the file is never read.
    const std::size_t End = Rows.DataEnd();
    File->Bytes = Source.Copy(0, End, "pixel data");
    File->Info.PixelSize = End - File->Info.PixelOffset;
    FData->BitmapFile = std::move(File);
    FData->Bitmap = QImage();
    Changed();
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    auto Copy = std::make_unique<TBitmap>();
    *Copy->FData = *FData;
    return Copy;
}

void TBitmap::Assign(const TPersistent* Source)
{
    if (Source == nullptr) {
        FData->BitmapFile.reset();
        FData->Bitmap = QImage();
        Changed();
        return;
    }
    if (auto* Other = dynamic_cast<const TBitmap*>(Source)) {
        if (Other != this) {
            FData->BitmapFile = Other->FData->BitmapFile;
            FData->Bitmap = Other->FData->Bitmap;
            Changed();
        }
        return;
    }
    TGraphic::Assign(Source);
}

void TBitmap::OwnPixels()
{
    if (!FData->BitmapFile)
        return;
    QImage Pixels = BitmapImage(*this);
    Pixels.detach();
    FData->Bitmap = std::move(Pixels);
    FData->BitmapFile.reset();
}

void TBitmap::SetSize(int Width, int Height)
{
    if (Width < 0 || Height < 0 || Width > MaxImageSide || Height > MaxImageSide ||
        std::int64_t(Width) * Height > MaxImagePixels)
        throw EInvalidGraphicOperation("Invalid bitmap size (" + IntToStr(Width) + " x " + IntToStr(Height) +
                                       ")");
    QImage Image;
    if (Width > 0 && Height > 0) {
        Image = QImage(Width, Height, QImage::Format_ARGB32);
        if (Image.isNull())
            throw EOutOfMemory("Not enough memory for a " + IntToStr(Width) + " x " + IntToStr(Height) +
                               " bitmap");
        Image.fill(ColorToRgb(clWhite));
    }
    FData->BitmapFile.reset();
    FData->Bitmap = std::move(Image);
    Changed();
}

TColor TBitmap::Pixel(int X, int Y) const
{
    const QImage Image = BitmapImage(*this);
    CheckPixel(Image, X, Y, "bitmap");
    return RgbToColor(Image.pixel(X, Y));
}

int TBitmap::Alpha(int X, int Y) const
{
    const QImage Image = BitmapImage(*this);
    CheckPixel(Image, X, Y, "bitmap");
    return qAlpha(Image.pixel(X, Y));
}

void TBitmap::SetPixel(int X, int Y, TColor Color)
{
    OwnPixels();
    CheckPixel(FData->Bitmap, X, Y, "bitmap");
    FData->Bitmap.setPixel(X, Y, ColorToRgb(Color));
    Changed();
}

namespace {

// The rows of a bitmap's file, with its alpha decision kept for the next use.
class TBitmapRows
{
public:
    explicit TBitmapRows(const TBmpFile& File) : FSource(File.Bytes, File.Name), FRows(FSource, File.Info)
    {
        if (File.AlphaUsed < 0)
            File.AlphaUsed = FRows.AlphaUsed() ? 1 : 0;
        else
            FRows.SetAlphaUsed(File.AlphaUsed == 1);
    }
    TBmpRows& Rows() { return FRows; }

private:
    TMemorySource FSource;
    TBmpRows FRows;
};

} // namespace

QImage BitmapImage(const TBitmap& Bitmap)
{
    const std::shared_ptr<const TBmpFile>& File = Bitmap.Data().BitmapFile;
    if (!File)
        return Bitmap.Data().Bitmap;
    if (File->Decoded.isNull())
        File->Decoded = GuardMemory(File->Name, [&] {
            TBitmapRows Rows(*File);
            return DecodeRows(Rows.Rows(), File->Name);
        });
    return File->Decoded;
}

QImage BitmapRegion(const TBitmap& Bitmap, QRect Rect)
{
    Rect &= QRect(0, 0, Bitmap.Width(), Bitmap.Height());
    if (Rect.isEmpty())
        return QImage();
    const std::shared_ptr<const TBmpFile>& File = Bitmap.Data().BitmapFile;
    if (!File)
        return Bitmap.Data().Bitmap.copy(Rect);
    if (!File->Decoded.isNull())
        return File->Decoded.copy(Rect);
    return GuardMemory(File->Name, [&] {
        TBitmapRows Rows(*File);
        QImage Image(Rect.size(), QImage::Format_ARGB32);
        if (Image.isNull())
            throw EOutOfMemory(File->Name + ": not enough memory for a " + IntToStr(Rect.width()) + " x " +
                               IntToStr(Rect.height()) + " image");
        std::vector<std::uint32_t> Row(static_cast<std::size_t>(Bitmap.Width()));
        const std::size_t Bytes = static_cast<std::size_t>(Rect.width()) * sizeof(std::uint32_t);
        for (int Y = 0; Y < Rect.height(); ++Y) {
            Rows.Rows().Row(Rect.top() + Y, Row.data());
            std::memcpy(Image.scanLine(Y), Row.data() + Rect.left(), Bytes);
        }
        return Image;
    });
}

void SetBitmapImage(TBitmap& Bitmap, QImage Image)
{
    if (!Image.isNull() && Image.format() != QImage::Format_ARGB32)
        Image = Image.convertToFormat(QImage::Format_ARGB32);
    Bitmap.Data().BitmapFile.reset();
    Bitmap.Data().Bitmap = std::move(Image);
    if (Bitmap.OnChange)
        Bitmap.OnChange(&Bitmap);
}

// TIcon

TIcon::TIcon() : FData(std::make_unique<TImageData>())
{
}

TIcon::~TIcon() = default;

const TTypeInfo* TIcon::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TIcon", TGraphic::TypeInfo());
    return &Info;
}

bool TIcon::Empty() const
{
    return !FData->Icon;
}

int TIcon::Width() const
{
    const int Index = ShownIconIndex(*this, 32);
    return Index < 0 ? 0 : FData->Icon->Entries[static_cast<std::size_t>(Index)].Width;
}

int TIcon::Height() const
{
    const int Index = ShownIconIndex(*this, 32);
    return Index < 0 ? 0 : FData->Icon->Entries[static_cast<std::size_t>(Index)].Height;
}

void TIcon::ReadFrom(TByteSource& Source)
{
    auto File = std::make_shared<TIconFile>();
    File->Name = Source.Name();
    File->Entries = ReadIcoDirectory(Source);
    File->Bytes = Source.Copy(0, IcoDataEnd(File->Entries), "icon image");
    File->Decoded.resize(File->Entries.size());
    auto Previous = std::move(FData->Icon);
    FData->Icon = std::move(File);
    // The image the icon shows is decoded now, so that an icon whose image is invalid is not taken.
    try {
        IconEntryImage(*this, ShownIconIndex(*this, 32));
    } catch (...) {
        FData->Icon = std::move(Previous);
        throw;
    }
    Changed();
}

std::unique_ptr<TGraphic> TIcon::Clone() const
{
    auto Copy = std::make_unique<TIcon>();
    *Copy->FData = *FData;
    return Copy;
}

void TIcon::Assign(const TPersistent* Source)
{
    if (Source == nullptr) {
        FData->Icon.reset();
        Changed();
        return;
    }
    if (auto* Other = dynamic_cast<const TIcon*>(Source)) {
        if (Other != this) {
            FData->Icon = Other->FData->Icon;
            Changed();
        }
        return;
    }
    TGraphic::Assign(Source);
}

int TIcon::ImageCount() const
{
    return FData->Icon ? static_cast<int>(FData->Icon->Entries.size()) : 0;
}

namespace {

const TIcoEntry& IconEntry(const TIcon& Icon, int Index)
{
    if (Index < 0 || Index >= Icon.ImageCount())
        throw EListError("Icon image index out of bounds (" + IntToStr(Index) + ")");
    return Icon.Data().Icon->Entries[static_cast<std::size_t>(Index)];
}

} // namespace

int TIcon::ImageWidth(int Index) const
{
    return IconEntry(*this, Index).Width;
}

int TIcon::ImageHeight(int Index) const
{
    return IconEntry(*this, Index).Height;
}

TColor TIcon::Pixel(int Index, int X, int Y) const
{
    const QImage Image = IconEntryImage(*this, Index);
    CheckPixel(Image, X, Y, "icon image");
    return RgbToColor(Image.pixel(X, Y));
}

int TIcon::Alpha(int Index, int X, int Y) const
{
    const QImage Image = IconEntryImage(*this, Index);
    CheckPixel(Image, X, Y, "icon image");
    return qAlpha(Image.pixel(X, Y));
}

int ShownIconIndex(const TIcon& Icon, int Size)
{
    return Icon.Empty() ? -1 : BestIconEntry(Icon.Data().Icon->Entries, Size, Size);
}

QImage IconEntryImage(const TIcon& Icon, int Index)
{
    const TIcoEntry& Entry = IconEntry(Icon, Index);
    const TIconFile& File = *Icon.Data().Icon;
    QImage& Decoded = File.Decoded[static_cast<std::size_t>(Index)];
    if (!Decoded.isNull())
        return Decoded;
    const std::string Name = File.Name + ": image " + IntToStr(Index + 1);
    const TByteSpan Bytes(File.Bytes.data() + Entry.Offset, Entry.Size);
    Decoded = GuardMemory(Name, [&] {
        if (Entry.Png)
            return DecodePngImage(Bytes, Name);
        TMemorySource Source(Bytes, Name);
        TBmpRows Rows(Source, Entry.Bitmap);
        return DecodeRows(Rows, Name);
    });
    return Decoded;
}

QImage IconImage(const TIcon& Icon, int Size)
{
    const int Index = ShownIconIndex(Icon, Size);
    return Index < 0 ? QImage() : IconEntryImage(Icon, Index);
}

QImage GraphicImage(const TGraphic* Graphic, int PreferredSize)
{
    if (auto* Bitmap = dynamic_cast<const TBitmap*>(Graphic))
        return BitmapImage(*Bitmap);
    if (auto* Icon = dynamic_cast<const TIcon*>(Graphic))
        return IconImage(*Icon, PreferredSize);
    return QImage();
}

// TMetafile

TMetafile::TMetafile() : FData(std::make_unique<TImageData>())
{
}

TMetafile::~TMetafile() = default;

const TTypeInfo* TMetafile::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TMetafile", TGraphic::TypeInfo());
    return &Info;
}

bool TMetafile::Empty() const
{
    return !FData->Metafile.Bytes;
}

int TMetafile::Width() const
{
    return FData->Metafile.Width;
}

int TMetafile::Height() const
{
    return FData->Metafile.Height;
}

void TMetafile::ReadFrom(TByteSource& Source)
{
    if (Source.Size() > MaxMetafileBytes)
        throw EInvalidGraphic(Source.Name() + ": metafile too large (" +
                              IntToStr(static_cast<std::int64_t>(Source.Size())) + " bytes)");
    const TByteSpan Whole = Source.Read(0, Source.Size(), "metafile");
    auto Data = std::make_shared<const std::vector<std::uint8_t>>(Whole.begin(), Whole.end());
    const TMetafileHeader Header = ReadMetafileHeader(*Data, Source.Name());
    TMetafileData Loaded;
    Loaded.Bytes = std::move(Data);
    Loaded.Kind = Header.Enhanced ? mkEnhanced : mkWindows;
    Loaded.Bounds = Header.Bounds;
    Loaded.Width = Header.Width;
    Loaded.Height = Header.Height;
    FData->Metafile = std::move(Loaded);
    Changed();
}

std::unique_ptr<TGraphic> TMetafile::Clone() const
{
    auto Copy = std::make_unique<TMetafile>();
    *Copy->FData = *FData;
    return Copy;
}

void TMetafile::Assign(const TPersistent* Source)
{
    if (Source == nullptr) {
        FData->Metafile = {};
        Changed();
        return;
    }
    if (auto* Other = dynamic_cast<const TMetafile*>(Source)) {
        if (Other != this) {
            FData->Metafile = Other->FData->Metafile;
            Changed();
        }
        return;
    }
    TGraphic::Assign(Source);
}

TMetafileKind TMetafile::Kind() const
{
    return FData->Metafile.Kind;
}

std::vector<int> TMetafile::Bounds() const
{
    return {FData->Metafile.Bounds.begin(), FData->Metafile.Bounds.end()};
}

const std::vector<std::uint8_t>& TMetafile::Bytes() const
{
    static const std::vector<std::uint8_t> None;
    return FData->Metafile.Bytes ? *FData->Metafile.Bytes : None;
}

// TPicture

namespace {

template <class G> std::unique_ptr<TGraphic> NewGraphic()
{
    return std::make_unique<G>();
}

struct TPictureExtension
{
    const char* Extension;
    std::unique_ptr<TGraphic> (*Create)();
};

constexpr TPictureExtension PictureExtensions[] = {
    {".bmp", &NewGraphic<TBitmap>},
    {".ico", &NewGraphic<TIcon>},
    {".emf", &NewGraphic<TMetafile>},
    {".wmf", &NewGraphic<TMetafile>},
};

// The handler a picture installs on its graphic: a change of the graphic is a change of the picture.
TNotifyEvent PictureHook(TPicture* Picture)
{
    return [Picture](TObject*) {
        if (Picture->OnChange)
            Picture->OnChange(Picture);
    };
}

} // namespace

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

const TTypeInfo* TPicture::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TPicture", TPersistent::TypeInfo());
    return &Info;
}

void TPicture::SetGraphic(const TGraphic* Value)
{
    std::unique_ptr<TGraphic> Copy = Value ? Value->Clone() : nullptr;
    if (Copy)
        Copy->OnChange = PictureHook(this);
    FGraphic = std::move(Copy);
    Changed();
}

template <class G> G* TPicture::As()
{
    if (auto* Typed = dynamic_cast<G*>(FGraphic.get()))
        return Typed;
    const bool Discarded = FGraphic != nullptr;
    auto Fresh = std::make_unique<G>();
    G* Result = Fresh.get();
    Fresh->OnChange = PictureHook(this);
    FGraphic = std::move(Fresh);
    if (Discarded)
        Changed();
    return Result;
}

TBitmap* TPicture::Bitmap()
{
    return As<TBitmap>();
}

TIcon* TPicture::Icon()
{
    return As<TIcon>();
}

TMetafile* TPicture::Metafile()
{
    return As<TMetafile>();
}

int TPicture::Width() const
{
    return FGraphic ? FGraphic->Width() : 0;
}

int TPicture::Height() const
{
    return FGraphic ? FGraphic->Height() : 0;
}

void TPicture::LoadFromFile(const std::string& FileName)
{
    const std::string Extension = LowerCase(std::filesystem::path(FileName).extension().string());
    const auto Known = std::find_if(std::begin(PictureExtensions), std::end(PictureExtensions),
                                    [&](const TPictureExtension& E) { return Extension == E.Extension; });
    if (Known == std::end(PictureExtensions))
        throw EInvalidGraphic("Unknown picture file extension (" + (Extension.empty() ? "none" : Extension) +
                              "): " + FileName);
    // Loaded into a graphic of its own first, so that a failure leaves the picture as it was.
    std::unique_ptr<TGraphic> Fresh = Known->Create();
    Fresh->LoadFromFile(FileName);
    Fresh->OnChange = PictureHook(this);
    FGraphic = std::move(Fresh);
    Changed();
}

void TPicture::Assign(const TPersistent* Source)
{
    if (Source == nullptr) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* Other = dynamic_cast<const TPicture*>(Source)) {
        if (Other != this)
            SetGraphic(Other->Graphic());
        return;
    }
    if (auto* Graphic = dynamic_cast<const TGraphic*>(Source)) {
        SetGraphic(Graphic);
        return;
    }
    TPersistent::Assign(Source);
}

void TPicture::AssignTo(TPersistent* Dest) const
{
    if (auto* Graphic = dynamic_cast<TGraphic*>(Dest)) {
        if (!FGraphic) {
            Graphic->Assign(nullptr);
            return;
        }
        if (FGraphic->InheritsFrom(Graphic->ClassInfo())) {
            Graphic->Assign(FGraphic.get());
            return;
        }
    }
    TPersistent::AssignTo(Dest);
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Files

std::vector<std::uint8_t> ReadFileBytes(const std::string& FileName)
{
    return ReadRegularFile(FileName, MaxReadFileBytes);
}

namespace {

struct TGraphicsRegistration
{
    TGraphicsRegistration()
    {
        for (const TTypeInfo* Class : {TFont::TypeInfo(), TBitmap::TypeInfo(), TIcon::TypeInfo(),
                                       TMetafile::TypeInfo(), TPicture::TypeInfo()})
            RegisterClass(Class);
    }
} const GraphicsRegistration;

} // namespace
