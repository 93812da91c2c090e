#include "FormWriter.hpp"

#include "Graphics.hpp"

#include <map>
#include <memory>
#include <vector>

namespace {

// How deep object properties are followed (Font.Name is one level); the platform's own go one deep.
constexpr int MaxObjectDepth = 4;
// Bytes per line of binary data.
constexpr std::size_t BytesPerLine = 32;

std::string QuoteString(const std::string& Text)
{
    std::string Result;
    bool Quoted = false;
    for (char C : Text) {
        const auto Code = static_cast<unsigned char>(C);
        if (Code < 32 || Code == 127) {
            if (Quoted)
                Result += '\'';
            Quoted = false;
            Result += '#' + IntToStr(Code);
            continue;
        }
        if (!Quoted)
            Result += '\'';
        Quoted = true;
        Result += C;
        if (C == '\'')
            Result += '\'';
    }
    if (Quoted)
        Result += '\'';
    return Result.empty() ? "''" : Result;
}

std::string HexLines(const std::vector<std::uint8_t>& Bytes, const std::string& Indent)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Text = "{";
    for (std::size_t I = 0; I < Bytes.size(); ++I) {
        if (I % BytesPerLine == 0)
            Text += "\n" + Indent;
        Text += Digits[Bytes[I] >> 4];
        Text += Digits[Bytes[I] & 15];
    }
    return Text + "}";
}

// A graphic's bytes, or none for an empty graphic. A picture's start with its graphic's class.
std::vector<std::uint8_t> GraphicBytes(const TObject* Object)
{
    if (const auto* Picture = dynamic_cast<const TPicture*>(Object)) {
        const TGraphic* Graphic = Picture->Graphic();
        if (Graphic == nullptr || Graphic->Empty())
            return {};
        // A class derived from a graphic class is stored as the class it derives from.
        const TTypeInfo* Class = Graphic->ClassInfo();
        for (const TTypeInfo* Base : {TBitmap::TypeInfo(), TIcon::TypeInfo(), TMetafile::TypeInfo()})
            if (Class->InheritsFrom(Base))
                Class = Base;
        std::vector<std::uint8_t> Bytes{static_cast<std::uint8_t>(Class->Name.size())};
        Bytes.insert(Bytes.end(), Class->Name.begin(), Class->Name.end());
        const std::vector<std::uint8_t> File = Graphic->SaveToBytes();
        Bytes.insert(Bytes.end(), File.begin(), File.end());
        return Bytes;
    }
    const auto* Graphic = dynamic_cast<const TGraphic*>(Object);
    if (Graphic == nullptr || Graphic->Empty())
        return {};
    return Graphic->SaveToBytes();
}

class TWriter
{
public:
    explicit TWriter(TComponent* Root) : FRoot(Root) {}

    std::string Write(const std::string& ClassName)
    {
        WriteObject(FRoot, ClassName.empty() ? FRoot->ClassName() : ClassName, "");
        return FText;
    }

private:
    void WriteObject(TComponent* Component, const std::string& ClassName, const std::string& Indent)
    {
        FText += Indent + "object " + (Component->Name().empty() ? "" : Component->Name() + ": ") +
                 ClassName + "\n";
        WriteProperties(Component, DefaultOf(Component), "", Indent + "  ", 0);
        for (int I = 0; I < FRoot->ComponentCount(); ++I) {
            TComponent* Child = FRoot->Components(I);
            TComponent* Parent = Child->GetParentComponent();
            if (Parent == Component || (Component == FRoot && Parent == nullptr))
                WriteObject(Child, Child->ClassName(), Indent + "  ");
        }
        FText += Indent + "end\n";
    }

    // A newly created component of Component's class, or nullptr when the class cannot create one.
    const TObject* DefaultOf(const TComponent* Component)
    {
        const TTypeInfo* Class = Component->ClassInfo();
        auto Found = FDefaults.find(Class);
        if (Found == FDefaults.end()) {
            std::unique_ptr<TComponent> Default;
            if (Class->Create)
                Default.reset(Class->Create(nullptr));
            Found = FDefaults.emplace(Class, std::move(Default)).first;
        }
        return Found->second.get();
    }

    void WriteProperties(const TObject* Object, const TObject* Default, const std::string& Prefix,
                         const std::string& Indent, int Depth)
    {
        for (const TPropInfo* Prop : GetPropList(Object->ClassInfo())) {
            // The name heads the object; a form is shown by whoever opens it, not by its data.
            if (Depth == 0 &&
                (SameText(Prop->Name, "Name") || (Object == FRoot && SameText(Prop->Name, "Visible"))))
                continue;
            const std::string Path = Prefix + Prop->Name;
            const TObject* DefaultOwner =
                Default != nullptr && Default->ClassInfo()->InheritsFrom(Object->ClassInfo()) ? Default
                                                                                              : nullptr;
            if (Prop->PropType->Kind == tkClass) {
                WriteObjectProperty(Object, DefaultOwner, *Prop, Path, Indent, Depth);
                continue;
            }
            if (!Prop->Writable() || Prop->PropType->Kind == tkMethod)
                continue;
            const std::string Value = ValueText(Object, *Prop);
            if (DefaultOwner != nullptr && ValueText(DefaultOwner, *Prop) == Value)
                continue;
            FText += Indent + Path + " = " + Value + "\n";
        }
    }

    void WriteObjectProperty(const TObject* Object, const TObject* Default, const TPropInfo& Prop,
                             const std::string& Path, const std::string& Indent, int Depth)
    {
        if (!Prop.GetObj)
            return;
        TObject* Value = Prop.GetObj(Object);
        const TObject* DefaultValue = Default != nullptr ? Prop.GetObj(Default) : nullptr;
        const TTypeInfo* Type = Prop.PropType;
        if (Type->InheritsFrom(TComponent::TypeInfo())) {
            const auto* Target = dynamic_cast<const TComponent*>(Value);
            const bool Designed = Target == FRoot || (Target != nullptr && Target->Owner() == FRoot);
            if (Prop.Writable() && Designed && !Target->Name().empty())
                FText += Indent + Path + " = " + Target->Name() + "\n";
            return;
        }
        if (Value == nullptr)
            return;
        if (Type->InheritsFrom(TGraphic::TypeInfo()) || Type->InheritsFrom(TPicture::TypeInfo())) {
            const std::vector<std::uint8_t> Bytes = GraphicBytes(Value);
            if (!Bytes.empty() && (DefaultValue == nullptr || GraphicBytes(DefaultValue) != Bytes))
                FText += Indent + Path + ".Data = " + HexLines(Bytes, Indent + "  ") + "\n";
            return;
        }
        if (const auto* List = dynamic_cast<const TStrings*>(Value)) {
            std::string Items;
            for (int I = 0; I < List->Count(); ++I)
                (Items += ' ') += QuoteString(List->Strings(I));
            const auto* DefaultList = dynamic_cast<const TStrings*>(DefaultValue);
            std::string DefaultItems;
            for (int I = 0; DefaultList != nullptr && I < DefaultList->Count(); ++I)
                (DefaultItems += ' ') += QuoteString(DefaultList->Strings(I));
            if (Items != DefaultItems || (DefaultList == nullptr && !Items.empty()))
                FText += Indent + Path + ".Strings = (" + Items + " )\n";
            return;
        }
        if (Depth + 1 < MaxObjectDepth)
            WriteProperties(Value, DefaultValue, Path + ".", Indent, Depth + 1);
    }

    static std::string ValueText(const TObject* Object, const TPropInfo& Prop)
    {
        const TTypeInfo* Type = Prop.PropType;
        switch (Type->Kind) {
        case tkString:
            return QuoteString(GetStrProp(Object, &Prop));
        case tkEnumeration:
            return GetEnumName(Type, GetOrdProp(Object, &Prop).Ordinal);
        case tkSet: {
            const std::int64_t Mask = GetOrdProp(Object, &Prop).Ordinal;
            std::string Members;
            for (std::size_t I = 0; I < Type->EnumNames.size() && I < 64; ++I)
                if ((static_cast<std::uint64_t>(Mask) >> I) & 1)
                    Members += (Members.empty() ? "" : ", ") + Type->EnumNames[I];
            return "[" + Members + "]";
        }
        default: {
            const std::int64_t Value = GetOrdProp(Object, &Prop).Ordinal;
            for (const auto& [Name, Constant] : Type->Idents)
                if (Constant == Value)
                    return Name;
            return IntToStr(Value);
        }
        }
    }

    TComponent* FRoot;
    std::string FText;
    std::map<const TTypeInfo*, std::unique_ptr<TComponent>> FDefaults;
};

} // namespace

std::string WriteComponent(TComponent* Root, const std::string& ClassName)
{
    return TWriter(Root).Write(ClassName);
}
