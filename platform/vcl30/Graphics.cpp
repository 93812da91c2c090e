// The Graphics unit's colours, fonts, graphics and pictures. What reads and paints a graphic's
// file lies in imaging/: TBitmap, TIcon and TMetafile's reading and pixels in BitmapGraphic.cpp,
// IconGraphic.cpp and MetafileGraphic.cpp.

#include "Graphics.hpp"

#include "Imaging.hpp"
#include "QtConversions.hpp"

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <filesystem>

// Colours

const TTypeInfo* ColorTypeInfo()
{
    // Built once, on the first call, and the same pointer is returned after that. Idents pairs
    // each colour name with its TColor value.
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
        // The position of each name follows the order of the TFontStyle enum, from fsBold to
        // fsStrikeOut.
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
    // clNone gives 0, which is transparent black because its alpha byte is also 0. Every other
    // colour comes back with alpha 0xFF.
    if (Color == clNone)
        return 0;
    const auto Value = static_cast<std::uint32_t>(Color);
    // A set top bit marks a system colour, and its low byte indexes SystemColors. For example,
    // clWindow (0x80000005) gives index 5. An index of 25 or more gives opaque black.
    if (Value & 0x80000000u) {
        const std::uint32_t Index = Value & 0xFF;
        return 0xFF000000u | (Index < SystemColors.size() ? SystemColors[Index] : 0);
    }
    // A plain colour keeps red in its low byte, so clNavy (0x800000) becomes qRgb(0, 0, 0x80).
    // Bits 24 to 30 are ignored.
    return qRgb(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                static_cast<int>((Value >> 16) & 0xFF));
}

// TFont

TFont::TFont() = default;

const TTypeInfo* TFont::TypeInfo()
{
    static const TTypeInfo Info = [] {
        TPropInfo Style;
        Style.Name = "Style";
        Style.PropType = FontStylesTypeInfo();
        // A set has no single ordinal, so Style is read and written through its bit mask. GetOrd
        // and SetOrd convert between the mask and TFontStyles, and SetOrd goes through SetStyle so
        // that OnChange still fires.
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
    // Like the other setters, this fires OnChange only when the value really differs, so setting
    // the same name twice notifies only once.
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
    // Any TFont source has all five fields copied directly, and Changed fires once even if nothing
    // differed. Assigning a font to itself returns without any notification. Sources of other
    // classes go to TPersistent::Assign.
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

void TGraphic::Changed()
{
    if (OnChange)
        OnChange(this);
}

std::vector<std::uint8_t> TGraphic::SaveToBytes() const
{
    // The base class has no file format, so saving always fails here. Only subclasses that
    // override this can be saved.
    throw EInvalidGraphicOperation("A " + ClassName() + " cannot be saved");
}

void TGraphic::SaveToFile(const std::string& FileName) const
{
    // The bytes are produced before the file is opened, so a graphic that cannot be saved throws
    // without touching FileName.
    const std::vector<std::uint8_t> Bytes = SaveToBytes();
    // QSaveFile writes into a temporary file, and only commit puts it in place of FileName. If
    // open, write or commit fails, the old file stays as it was and Fail reports QSaveFile's error
    // string.
    QSaveFile File(QString::fromStdString(FileName));
    const auto Fail = [&] {
        throw EInOutError("Cannot write " + FileName + ": " + File.errorString().toStdString());
    };
    if (!File.open(QIODevice::WriteOnly))
        Fail();
    if (File.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Bytes.size())) !=
        static_cast<qint64>(Bytes.size()))
        Fail();
    if (!File.commit())
        Fail();
}

// TPicture

namespace {

template <class G> std::unique_ptr<TGraphic> NewGraphic()
{
    return std::make_unique<G>();
}

// The handler a picture installs on its graphic: a change of the graphic is a change of the picture.
TNotifyEvent PictureHook(TPicture* Picture)
{
    // The hook captures a raw pointer to the picture. Each place that installs it stores the
    // graphic in that picture's own FGraphic, so the hook is released together with the picture.
    return [Picture](TObject*) {
        if (Picture->OnChange)
            Picture->OnChange(Picture);
    };
}

} // namespace

const std::vector<TPictureFileKind>& PictureFileKinds()
{
    // Each kind's Create makes an empty graphic of its class through NewGraphic. Metafiles answer
    // to two extensions.
    static const std::vector<TPictureFileKind> Kinds = {
        {TBitmap::TypeInfo(), "Bitmaps", {".bmp"}, &NewGraphic<TBitmap>},
        {TIcon::TypeInfo(), "Icons", {".ico"}, &NewGraphic<TIcon>},
        {TMetafile::TypeInfo(), "Metafiles", {".emf", ".wmf"}, &NewGraphic<TMetafile>},
    };
    return Kinds;
}

const TPictureFileKind& PictureFileKindOf(const std::string& FileName)
{
    // extension() keeps the dot and takes only the last one. For example, "Photo.Backup.BMP" gives
    // ".BMP", which becomes ".bmp" and matches Bitmaps. A name without an extension gives an empty
    // string, which the error reports as "none".
    const std::string Extension = LowerCase(std::filesystem::path(FileName).extension().string());
    const std::vector<TPictureFileKind>& Kinds = PictureFileKinds();
    const auto Known = std::find_if(Kinds.begin(), Kinds.end(), [&](const TPictureFileKind& Kind) {
        return std::find(Kind.Extensions.begin(), Kind.Extensions.end(), Extension) != Kind.Extensions.end();
    });
    if (Known == Kinds.end())
        throw EInvalidGraphic("Unknown picture file extension (" + (Extension.empty() ? "none" : Extension) +
                              "): " + FileName);
    return *Known;
}

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

const TTypeInfo* TPicture::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TPicture", TPersistent::TypeInfo());
    return &Info;
}

void TPicture::SetGraphic(const TGraphic* Value)
{
    // The copy is made before the old graphic is released, so passing the picture's own graphic
    // still works. Changed fires even when an empty picture is emptied again.
    std::unique_ptr<TGraphic> Copy = Value ? Value->Clone() : nullptr;
    if (Copy)
        Copy->OnChange = PictureHook(this);
    FGraphic = std::move(Copy);
    Changed();
}

template <class G> G* TPicture::As()
{
    // A graphic that already is a G, or derives from one, is returned as it is, without
    // notification.
    if (auto* Typed = dynamic_cast<G*>(FGraphic.get()))
        return Typed;
    const bool Discarded = FGraphic != nullptr;
    auto Fresh = std::make_unique<G>();
    G* Result = Fresh.get();
    Fresh->OnChange = PictureHook(this);
    FGraphic = std::move(Fresh);
    // Going from no graphic to a fresh empty one fires nothing. Only discarding an existing
    // graphic counts as a change.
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
    Load(FileName, nullptr);
}

bool TPicture::LoadFromFile(const std::string& FileName, TPictureFacts& Facts)
{
    return Load(FileName, &Facts);
}

bool TPicture::Load(const std::string& FileName, TPictureFacts* Facts)
{
    // An unknown extension throws here, before anything is created or changed.
    const TPictureFileKind& Kind = PictureFileKindOf(FileName);
    // Loaded into a graphic of its own first, so that a failure leaves the picture as it was.
    std::unique_ptr<TGraphic> Fresh = Kind.Create();
    // FBlocks is created on the first load and is then handed to every graphic the picture loads.
    if (!FBlocks)
        FBlocks = NewBlockStore();
    TPictureFacts Told;
    // Told is requested only when the caller passed Facts. If reading throws, Fresh is destroyed
    // and FGraphic keeps the old graphic.
    const bool HasFacts = Fresh->LoadFromFile(FileName, FBlocks, Facts != nullptr ? &Told : nullptr);
    // The hook is installed only after reading, so changes the graphic makes while loading never
    // reach the picture's OnChange.
    Fresh->OnChange = PictureHook(this);
    FGraphic = std::move(Fresh);
    // Facts is overwritten only when the headers told something. Otherwise the caller's values
    // stay untouched.
    if (HasFacts)
        *Facts = std::move(Told);
    Changed();
    return HasFacts;
}

void TPicture::Assign(const TPersistent* Source)
{
    if (Source == nullptr) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* Other = dynamic_cast<const TPicture*>(Source)) {
        // Assigning a picture to itself does nothing, and Changed does not fire.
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
    // The picture's graphic is copied only into a destination of its own class or a base of it.
    // For example, a picture holding a TBitmap copies into a TBitmap, but for a TIcon destination
    // it falls through to TPersistent::AssignTo. An empty picture passes nullptr to the
    // destination's Assign.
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

namespace {

struct TGraphicsRegistration
{
    TGraphicsRegistration()
    {
        // This namespace-scope object registers the five classes during static initialisation. The
        // abstract TGraphic is not among them.
        for (const TTypeInfo* Class : {TFont::TypeInfo(), TBitmap::TypeInfo(), TIcon::TypeInfo(),
                                       TMetafile::TypeInfo(), TPicture::TypeInfo()})
            RegisterClass(Class);
    }
} const GraphicsRegistration;

} // namespace
