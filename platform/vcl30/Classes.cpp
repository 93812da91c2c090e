/*
 * Implements the object model declared in Classes.hpp. Class type information is built once per
 * class in function-local statics, and each record links to its ancestor. Assign hands the work to
 * the source's AssignTo, which raises unless a class overrides it. Each component sits in its
 * owner's list and, once named, in the owner's upper-cased name index; the two destructor paths
 * keep that list and index consistent. TStrings builds Add, IndexOf and Assign on the abstract
 * Insert, Strings and Count, and TStringList stores the strings in a vector.
 */
#include "Classes.hpp"

#include "ListErase.hpp"

#include <algorithm>
#include <iterator>

// Leaves Create empty; ComponentTypeInfo adds it for classes that form data creates by name.
TTypeInfo ClassTypeInfo(std::string Name, const TTypeInfo* Parent, std::vector<TPropInfo> Properties)
{
    TTypeInfo Info;
    Info.Name = std::move(Name);
    Info.Kind = tkClass;
    Info.Parent = Parent;
    Info.Properties = std::move(Properties);
    return Info;
}

const TTypeInfo* NotifyEventTypeInfo()
{
    // Built on the first call only; every later call returns the same address.
    static const TTypeInfo Info = SimpleTypeInfo("TNotifyEvent", tkMethod);
    return &Info;
}

const TTypeInfo* TObject::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TObject", nullptr);
    return &Info;
}

const TTypeInfo* TPersistent::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TPersistent", TObject::TypeInfo());
    return &Info;
}

void TPersistent::Assign(const TPersistent* Source)
{
    if (Source == nullptr)
        throw EConvertError("Cannot assign nil to a " + ClassName());
    // Copying works only if Source's class overrides AssignTo for this destination, or this class
    // overrides Assign; otherwise the base AssignTo raises EConvertError.
    Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) const
{
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + Dest->ClassName());
}

const TTypeInfo* TComponent::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TComponent", TPersistent::TypeInfo(),
                                                {StrProp("Name", &TComponent::Name, &TComponent::SetName)});
    return &Info;
}

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner)
{
    if (FOwner)
        FOwner->FComponents.push_back(this);
}

TComponent::~TComponent()
{
    // Pops each child before deleting it and clears its FOwner, so the child's destructor skips
    // its owner branch and leaves this list and name index alone. The children go newest first.
    while (!FComponents.empty()) {
        TComponent* Last = FComponents.back();
        FComponents.pop_back();
        if (!Last->FName.empty())
            FNamed.erase(UpperCase(Last->FName));
        Last->FOwner = nullptr;
        delete Last;
    }
    if (FOwner) {
        // Controls go oldest first with their parent, the rest newest first with their owner.
        EraseOne(FOwner->FComponents, this);
        if (!FName.empty())
            FOwner->FNamed.erase(UpperCase(FName));
    }
}

void TComponent::SetName(const std::string& Value)
{
    // Setting the identical name is a no-op, even before the identifier check.
    if (Value == FName)
        return;
    if (!IsValidIdent(Value))
        throw EComponentError("'" + Value +
                              "' is not a valid component name: a name starts with a letter or an underscore "
                              "and holds only letters, digits and underscores");
    const std::string Key = UpperCase(Value);
    // The same name in other letters is no new name.
    if (Key != UpperCase(FName)) {
        // Taken when a sibling has the name, when the owner itself is called that, or when a
        // component this one owns has it.
        const bool Taken =
            (FOwner != nullptr && (FOwner->FNamed.contains(Key) || SameText(FOwner->FName, Value))) ||
            FNamed.contains(Key);
        if (Taken)
            throw EComponentError("A component named " + Value + " already exists");
    }
    // The owner's index drops the old key before adding the new one; a component without an owner
    // keeps its name only in FName.
    if (FOwner != nullptr) {
        if (!FName.empty())
            FOwner->FNamed.erase(UpperCase(FName));
        FOwner->FNamed[Key] = this;
    }
    FName = Value;
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw EListError("Component index out of bounds (" + IntToStr(Index) + ")");
    return FComponents[static_cast<std::size_t>(Index)];
}

TComponent* TComponent::FindComponent(const std::string& Name) const
{
    // Unnamed components are never indexed, so an empty name finds nothing.
    if (Name.empty())
        return nullptr;
    const auto Found = FNamed.find(UpperCase(Name));
    return Found != FNamed.end() ? Found->second : nullptr;
}

const TTypeInfo* TStrings::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TStrings", TPersistent::TypeInfo());
    return &Info;
}

int TStrings::Add(const std::string& S)
{
    // Inserting at Count appends, so the returned index is the old count.
    int Index = Count();
    Insert(Index, S);
    return Index;
}

int TStrings::IndexOf(const std::string& S) const
{
    // A linear scan; the lowest matching index wins.
    for (int I = 0; I < Count(); ++I)
        if (AnsiSameText(Strings(I), S))
            return I;
    return -1;
}

std::vector<std::string> TStrings::ToVector() const
{
    std::vector<std::string> Result;
    for (int I = 0; I < Count(); ++I)
        Result.push_back(Strings(I));
    return Result;
}

void TStrings::Assign(const TPersistent* Source)
{
    if (auto* Other = dynamic_cast<const TStrings*>(Source)) {
        if (Other == this)
            return;
        // The strings are copied into Items before SetTexts clears this list, and the string views
        // in Texts point into that copy.
        const std::vector<std::string> Items = Other->ToVector();
        const std::vector<std::string_view> Texts(Items.begin(), Items.end());
        SetTexts(Texts);
        return;
    }
    // A source that is not a TStrings goes to TPersistent::Assign, which raises on null and
    // otherwise calls the source's AssignTo.
    TPersistent::Assign(Source);
}

void TStrings::SetTexts(std::span<const std::string_view> Items)
{
    // The base version clears and then adds each entry; lists that can reset in one step override
    // it.
    Clear();
    for (const std::string_view S : Items)
        Add(std::string(S));
}

void TStrings::CheckIndex(int Index, int Limit)
{
    if (Index < 0 || Index >= Limit)
        throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
}

const TTypeInfo* TStringList::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TStringList", TStrings::TypeInfo());
    return &Info;
}

std::string TStringList::Strings(int Index) const
{
    CheckIndex(Index, Count());
    return FItems[static_cast<std::size_t>(Index)];
}

void TStringList::Insert(int Index, const std::string& S)
{
    // Allows Index equal to Count, which appends at the end.
    CheckIndex(Index, Count() + 1);
    FItems.insert(FItems.begin() + Index, S);
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index, Count());
    FItems.erase(FItems.begin() + Index);
}
