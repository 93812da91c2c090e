// Form data's values against type information: what a written value becomes for the type of the
// property it sets, and graphic data loaded into a graphic or picture property.

#include "FormValues.hpp"

#include "Graphics.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Graphics and pictures take binary data: the bytes of a file (Glyph.Data = {...}).
bool IsGraphicClass(const TTypeInfo* Class)
{
    return Class->Kind == tkClass &&
           (Class->InheritsFrom(TGraphic::TypeInfo()) || Class->InheritsFrom(TPicture::TypeInfo()));
}

// A new empty graphic of the graphic class Type or of the class it derives from.
std::unique_ptr<TGraphic> NewGraphic(const TTypeInfo* Type, const std::string& SourceName)
{
    if (Type->InheritsFrom(TBitmap::TypeInfo()))
        return std::make_unique<TBitmap>();
    if (Type->InheritsFrom(TIcon::TypeInfo()))
        return std::make_unique<TIcon>();
    if (Type->InheritsFrom(TMetafile::TypeInfo()))
        return std::make_unique<TMetafile>();
    throw EInvalidGraphic(SourceName + ": no graphic class " + Type->Name);
}

} // namespace

// Maps a written value onto a TSetting for the declared type of the property. A mismatch is passed
// to Report with the node's line, and the function returns an empty optional instead of throwing,
// so a caller can keep going and gather every problem.
std::optional<TSetting> Convert(const TPropertyNode& Node, const TPropInfo& Prop, const TReport& Report)
{
    const TValue& V = Node.Value;
    const TTypeInfo* Type = Prop.PropType;
    auto Make = [](TSettingKind Kind, std::int64_t Ordinal, std::string Text) {
        TSetting S;
        S.Kind = Kind;
        S.Ordinal = Ordinal;
        S.Text = std::move(Text);
        return std::optional<TSetting>(std::move(S));
    };
    auto Fail = [&](const std::string& What, const std::string& Name) {
        Report(Node.Line, What, Name);
        return std::optional<TSetting>();
    };
    switch (Type->Kind) {
    case tkInteger:
        if (V.Kind == vkNumber) {
            // The type's own range (a subrange such as 0..255), else that of 32-bit integers.
            const std::int64_t Min = Type->Ranged ? Type->MinValue : std::numeric_limits<std::int32_t>::min();
            const std::int64_t Max = Type->Ranged ? Type->MaxValue : std::numeric_limits<std::int32_t>::max();
            if (V.Number < Min || V.Number > Max)
                return Fail("invalid value for " + Node.Path,
                            V.Source + " (out of range: " + IntToStr(Min) + " to " + IntToStr(Max) + ")");
            return Make(skOrdinal, V.Number, "");
        }
        if (V.Kind == vkName) {
            // Named constants such as clBtnFace are matched against the type's Idents, ignoring
            // case, and the first match wins.
            for (const auto& [Name, Value] : Type->Idents)
                if (SameText(Name, V.Text))
                    return Make(skOrdinal, Value, "");
            return Fail("unknown value", V.Text);
        }
        break;
    case tkEnumeration:
        if (V.Kind == vkName) {
            // GetEnumValue returns a negative value for a name that the type does not list.
            std::int64_t Value = GetEnumValue(Type, V.Text);
            if (Value < 0)
                return Fail("unknown enumeration name", V.Text);
            return Make(skOrdinal, Value, "");
        }
        break;
    case tkSet:
        if (V.Kind == vkSet) {
            std::uint64_t Mask = 0;
            for (const std::string& Name : V.Items) {
                std::int64_t Value = GetEnumValue(Type, Name);
                // Each member becomes one bit of a 64-bit mask, so an ordinal of 64 or more cannot
                // be stored. For example, [fsBold, fsItalic] at ordinals 0 and 1 gives the mask 3,
                // and [] gives 0. A name written twice sets its bit once.
                if (Value < 0 || Value >= 64)
                    return Fail("unknown enumeration name", Name);
                Mask |= std::uint64_t{1} << Value;
            }
            return Make(skOrdinal, static_cast<std::int64_t>(Mask), "");
        }
        break;
    case tkString:
        if (V.Kind == vkString) {
            std::optional<TSetting> Text = Make(skString, 0, "");
            // The setting points at the node's own text rather than holding a copy, so the node
            // must outlive the setting.
            Text->Value = &V.Text;
            return Text;
        }
        break;
    case tkClass:
        if (V.Kind == vkBinary && IsGraphicClass(Type)) {
            std::optional<TSetting> Bytes = Make(skBinary, 0, "");
            Bytes->Value = &V.Text;
            return Bytes;
        }
        // nil is tested before the component-reference case, so a component property written as
        // nil is cleared rather than resolved as a component named nil.
        if (V.Kind == vkName && SameText(V.Text, "nil"))
            return Make(skNil, 0, "");
        // A name in an object property refers to a component; other objects are set by their
        // own properties (Font.Name).
        if (V.Kind == vkName && Type->InheritsFrom(TComponent::TypeInfo()))
            return Make(skReference, 0, V.Text);
        break;
    case tkMethod:
        // Only the handler's name is kept here; whether it fits the event shows when the form is
        // read.
        if (V.Kind == vkName)
            return Make(skHandler, 0, V.Text);
        break;
    default:
        break;
    }
    // Any other pairing of type and value ends here, for example a quoted string for an integer
    // property. The value is quoted as it was written.
    return Fail("invalid value for " + Node.Path, V.Source);
}

// Builds a fresh graphic or picture from Data, then sets it through the property's setter, or
// otherwise copies it into the object the property already holds.
void LoadGraphicData(TObject* Instance, const TPropInfo& Prop, const std::string& Data,
                     const std::string& SourceName)
{
    TObject* Current = Prop.GetObj ? Prop.GetObj(Instance) : nullptr;
    std::unique_ptr<TPersistent> Value;
    if (Prop.PropType->InheritsFrom(TPicture::TypeInfo())) {
        // Picture data starts with one byte giving the length of a class name, followed by the
        // name and then the file's bytes. For example, the byte 7, then TBitmap, then a bitmap
        // file. A length byte of 7 therefore needs at least 8 bytes of data.
        const std::size_t NameLength = Data.empty() ? 0 : static_cast<unsigned char>(Data[0]);
        if (Data.empty() || Data.size() < 1 + NameLength)
            throw EInvalidGraphic(SourceName + ": the picture's data lacks its graphic class");
        const std::string ClassName = Data.substr(1, NameLength);
        const TTypeInfo* Class = FindClass(ClassName);
        if (Class == nullptr || !Class->InheritsFrom(TGraphic::TypeInfo()))
            throw EInvalidGraphic(SourceName + ": unknown graphic class " + ClassName);
        std::unique_ptr<TGraphic> Graphic = NewGraphic(Class, SourceName);
        Graphic->LoadFromBytes(std::vector<std::uint8_t>(Data.begin() + 1 + NameLength, Data.end()),
                               SourceName);
        auto Picture = std::make_unique<TPicture>();
        Picture->SetGraphic(Graphic.get());
        Value = std::move(Picture);
    } else {
        // A graphic keeps its own class (a class derived from TBitmap stays one).
        auto* CurrentGraphic = dynamic_cast<TGraphic*>(Current);
        // Cloning the current graphic keeps a derived class. Without a current graphic, the new
        // one is made from the property's type, and a type that derives from no known graphic
        // class throws.
        std::unique_ptr<TGraphic> Graphic =
            CurrentGraphic != nullptr ? CurrentGraphic->Clone() : NewGraphic(Prop.PropType, SourceName);
        Graphic->LoadFromBytes(std::vector<std::uint8_t>(Data.begin(), Data.end()), SourceName);
        Value = std::move(Graphic);
    }
    // A property with neither a setter nor a held object to assign into raises an error.
    if (Prop.SetObj)
        SetOrdProp(Instance, &Prop, TOrdValue(static_cast<TObject*>(Value.get())));
    else if (auto* Target = dynamic_cast<TPersistent*>(Current))
        Target->Assign(Value.get());
    else
        throw EInvalidGraphic(SourceName + ": the property holds no object to load into");
}
