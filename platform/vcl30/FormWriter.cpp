#include "FormWriter.hpp"

#include "ControlImpl.hpp"
#include "Graphics.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// How deep object properties are followed (Font.Name is one level); the platform's own go one deep.
constexpr int MaxObjectDepth = 4;
// Bytes per line of binary data.
constexpr std::size_t BytesPerLine = 32;

// Appends Text to Result as form data writes a string.
void AppendQuoted(std::string& Result, std::string_view Text)
{
    const std::size_t Start = Result.size();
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
    if (Result.size() == Start)
        Result += "''";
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
    explicit TWriter(TComponent* Root) : FRoot(Root)
    {
        // Each component is compared with a new one of its class (see Spend).
        DropPolishRequests();
        // Where each component is written, found once: in what it is placed in, or in the root.
        for (int I = 0; I < FRoot->ComponentCount(); ++I) {
            TComponent* Child = FRoot->Components(I);
            TComponent* Parent = Child->GetParentComponent();
            FChildren[Parent != nullptr ? Parent : FRoot].push_back(Child);
        }
    }

    std::string Write(const std::string& ClassName)
    {
        WriteObject(FRoot, ClassName.empty() ? FRoot->ClassName() : ClassName, "");
        ReleaseSpent();
        return std::move(FText);
    }

private:
    void WriteObject(TComponent* Component, const std::string& ClassName, const std::string& Indent)
    {
        FText += Indent + "object " + (Component->Name().empty() ? "" : Component->Name() + ": ") +
                 ClassName + "\n";
        {
            std::unique_ptr<TComponent> Reread = NewLike(Component);
            WriteProperties(Component, Reread.get(), "", Indent + "  ", 0);
            Spend(std::move(Reread));
        }
        const auto Children = FChildren.find(Component);
        if (Children != FChildren.end())
            for (TComponent* Child : Children->second)
                WriteObject(Child, Child->ClassName(), Indent + "  ");
        FText += Indent + "end\n";
    }

    // Deletes the components compared with in batches. A new widget's events (its polish request,
    // its layout's requests) stay pending until the event loop runs, and Qt looks a widget's
    // pending events up in the whole list of posted events when it deletes the widget; inside an
    // event handler that list also keeps the places of every event removed meanwhile. Deleted one
    // by one, the copies of a large form took time in the square of its size; before a full batch
    // is deleted, its events are delivered at once (which empties the list), and before the last
    // one its polish requests are dropped, so a small form's writing delivers nothing.
    void Spend(std::unique_ptr<TComponent> Component)
    {
        FSpent.push_back(std::move(Component));
        if (FSpent.size() >= 1024) {
            DeliverPostedEvents();
            FSpent.clear();
        }
    }

    void ReleaseSpent()
    {
        DropPolishRequests();
        FSpent.clear();
    }

    // A new component of Component's class, or of its nearest ancestor that can be created,
    // loading as the reader's components do; nullptr when none can be created.
    static std::unique_ptr<TComponent> NewLike(const TComponent* Component)
    {
        for (const TTypeInfo* Class = Component->ClassInfo(); Class != nullptr; Class = Class->Parent)
            if (Class->Create) {
                std::unique_ptr<TComponent> Like(Class->Create(nullptr));
                Like->SetLoading(true);
                return Like;
            }
        return nullptr;
    }

    // Writes the properties of Object that reading would not give it; Reread is the object that
    // reading what is written gives (a new component given the properties written so far), or
    // nullptr when there is none to compare with. Every property written is set on it too. All
    // writes every property, as the storage rule psAlways of the object property that holds
    // Object asks.
    void WriteProperties(const TObject* Object, TObject* Reread, const std::string& Prefix,
                         const std::string& Indent, int Depth, bool All = false)
    {
        for (const TPropInfo* Prop : GetPropList(Object->ClassInfo())) {
            // The name heads the object; a form is shown by whoever opens it, not by its data.
            if (Depth == 0 &&
                (SameText(Prop->Name, "Name") || (Object == FRoot && SameText(Prop->Name, "Visible"))))
                continue;
            const TPropStorage Storage = All ? psAlways : Prop->Storage ? Prop->Storage(Object) : psChanged;
            if (Storage == psNever)
                continue;
            TObject* Like = Has(Reread, *Prop, Object) ? Reread : nullptr;
            const std::string Path = Prefix + Prop->Name;
            if (Prop->PropType->Kind == tkClass) {
                WriteObjectProperty(Object, Like, *Prop, Storage, Path, Indent, Depth);
                continue;
            }
            if (!Prop->Writable() || Prop->PropType->Kind == tkMethod)
                continue;
            if (Prop->PropType->Kind == tkString) {
                const std::string Value = GetStrProp(Object, Prop);
                if (Storage == psAlways || Like == nullptr || GetStrProp(Like, Prop) != Value) {
                    FText += Indent + Path + " = ";
                    AppendQuoted(FText, Value);
                    FText += '\n';
                    if (Like != nullptr)
                        SetStrProp(Like, Prop, Value);
                }
                continue;
            }
            const std::int64_t Value = GetOrdProp(Object, Prop).Ordinal;
            if (Storage == psAlways || Like == nullptr || GetOrdProp(Like, Prop).Ordinal != Value)
                Put(Indent + Path + " = ", OrdinalText(*Prop->PropType, Value), Like, [&] {
                    // A new control shown would open a window; Visible sets nothing else.
                    if (!SameText(Prop->Name, "Visible"))
                        SetOrdProp(Like, Prop, TOrdValue(Value));
                });
        }
    }

    // Whether Reread, the object to compare Object with, has Prop.
    static bool Has(const TObject* Reread, const TPropInfo& Prop, const TObject* Object)
    {
        if (Reread == nullptr)
            return false;
        if (Reread->ClassInfo() == Object->ClassInfo())
            return true;
        return GetPropInfo(Reread->ClassInfo(), Prop.Name) == &Prop;
    }

    // Writes Line and Value, and sets the value on Like the way reading it would.
    template <class FSet> void Put(const std::string& Line, const std::string& Value, TObject* Like, FSet Set)
    {
        FText += Line;
        FText += Value;
        FText += '\n';
        if (Like != nullptr)
            Set();
    }

    void WriteObjectProperty(const TObject* Object, TObject* Like, const TPropInfo& Prop,
                             TPropStorage Storage, const std::string& Path, const std::string& Indent,
                             int Depth)
    {
        if (!Prop.GetObj)
            return;
        TObject* Value = Prop.GetObj(Object);
        TObject* LikeValue = Like != nullptr ? Prop.GetObj(Like) : nullptr;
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
            if (Bytes.empty())
                return;
            if (Storage != psAlways && LikeValue != nullptr && !IsEmptyGraphic(LikeValue) &&
                GraphicBytes(LikeValue) == Bytes)
                return;
            Put(Indent + Path + ".Data = ", HexLines(Bytes, Indent + "  "), Like, [&] {
                if (Prop.SetObj)
                    SetOrdProp(Like, &Prop, TOrdValue(Value));
                else if (auto* Target = dynamic_cast<TPersistent*>(LikeValue))
                    Target->Assign(dynamic_cast<const TPersistent*>(Value));
            });
            return;
        }
        if (const auto* List = dynamic_cast<const TStrings*>(Value)) {
            auto* LikeList = dynamic_cast<TStrings*>(LikeValue);
            if (Storage != psAlways && LikeList != nullptr && SameItems(*List, *LikeList))
                return;
            if (Storage != psAlways && LikeList == nullptr && List->Count() == 0)
                return;
            // Written straight into the text, not gathered first: a list of a million strings.
            FText += Indent + Path + ".Strings = (";
            for (int I = 0; I < List->Count(); ++I)
                AppendQuoted(FText += ' ', List->Strings(I));
            FText += " )\n";
            if (LikeList != nullptr)
                LikeList->Assign(List);
            return;
        }
        if (Depth + 1 < MaxObjectDepth)
            WriteProperties(Value, LikeValue, Path + ".", Indent, Depth + 1, Storage == psAlways);
    }

    static bool IsEmptyGraphic(const TObject* Object)
    {
        if (const auto* Picture = dynamic_cast<const TPicture*>(Object))
            return Picture->Graphic() == nullptr || Picture->Graphic()->Empty();
        const auto* Graphic = dynamic_cast<const TGraphic*>(Object);
        return Graphic == nullptr || Graphic->Empty();
    }

    static bool SameItems(const TStrings& A, const TStrings& B)
    {
        if (A.Count() != B.Count())
            return false;
        for (int I = 0; I < A.Count(); ++I)
            if (A.Strings(I) != B.Strings(I))
                return false;
        return true;
    }

    static std::string OrdinalText(const TTypeInfo& Type, std::int64_t Value)
    {
        switch (Type.Kind) {
        case tkEnumeration:
            return GetEnumName(&Type, Value);
        case tkSet: {
            std::string Members;
            for (std::size_t I = 0; I < Type.EnumNames.size() && I < 64; ++I)
                if ((static_cast<std::uint64_t>(Value) >> I) & 1)
                    Members += (Members.empty() ? "" : ", ") + Type.EnumNames[I];
            return "[" + Members + "]";
        }
        default:
            for (const auto& [Name, Constant] : Type.Idents)
                if (Constant == Value)
                    return Name;
            return IntToStr(Value);
        }
    }

    TComponent* FRoot;
    std::string FText;
    std::vector<std::unique_ptr<TComponent>> FSpent;
    // The components written inside each component, in the order the root owns them.
    std::unordered_map<const TComponent*, std::vector<TComponent*>> FChildren;
};

} // namespace

std::string WriteComponent(TComponent* Root, const std::string& ClassName)
{
    return TWriter(Root).Write(ClassName);
}
