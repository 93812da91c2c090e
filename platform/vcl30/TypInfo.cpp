/*
 * Reads and writes published properties and looks up types through the TTypeInfo and TPropInfo
 * tables. Each property reader or writer first checks the instance and the entry, then calls
 * whichever accessor function the entry carries, and throws EPropertyError when the needed one is
 * missing. Name lookups walk a class's Parent chain. GetPropList merges that chain root first, so
 * a descendant's property of the same name replaces its ancestor's. Built-in, enumeration and
 * range types are held in function-local statics and live for the whole program, and a registry
 * keyed by upper-cased name maps class names to their type information.
 */
#include "TypInfo.hpp"

#include "Classes.hpp"

#include <limits>
#include <map>
#include <memory>

bool TTypeInfo::InheritsFrom(const TTypeInfo* Class) const
{
    // Walks from this type up the Parent chain, so a type counts as inheriting from itself; a null
    // Class yields false because the loop ends before T could be nullptr.
    for (const TTypeInfo* T = this; T != nullptr; T = T->Parent)
        if (T == Class)
            return true;
    return false;
}

TTypeInfo SimpleTypeInfo(std::string Name, TTypeKind Kind)
{
    TTypeInfo Info;
    Info.Name = std::move(Name);
    Info.Kind = Kind;
    return Info;
}

TPropInfo MakePropInfo(std::string Name, const TTypeInfo* Type)
{
    TPropInfo Info;
    Info.Name = std::move(Name);
    Info.PropType = Type;
    return Info;
}

std::string ClassNameOf(const TObject* Object)
{
    return Object ? Object->ClassName() : std::string("nil");
}

namespace {

// Shared precondition of the four property accessors: a null instance or entry raises
// EPropertyError before anything is dereferenced.
const TPropInfo& Checked(const TObject* Instance, const TPropInfo* PropInfo)
{
    if (Instance == nullptr || PropInfo == nullptr)
        throw EPropertyError("Property access without an instance or property information");
    return *PropInfo;
}

EPropertyError WrongKind(const TPropInfo& P, const char* Access)
{
    // Builds the error without throwing it, so callers write throw WrongKind(...); the message
    // reads PropType->Name, so the entry must have a type.
    return EPropertyError("Property " + P.Name + " of type " + P.PropType->Name + " cannot be " + Access);
}

std::map<std::string, const TTypeInfo*>& ClassRegistry()
{
    // Constructed on first use, so it exists before any RegisterClass call made during static
    // initialisation elsewhere.
    static std::map<std::string, const TTypeInfo*> Registry;
    return Registry;
}

} // namespace

TOrdValue GetOrdProp(const TObject* Instance, const TPropInfo* PropInfo)
{
    const TPropInfo& P = Checked(Instance, PropInfo);
    // GetObj is tried first, so an entry with both an object getter and an ordinal getter reads as
    // an object; the result fills only Object or only Ordinal.
    if (P.GetObj)
        return TOrdValue(P.GetObj(Instance));
    if (P.GetOrd)
        return TOrdValue(P.GetOrd(Instance));
    throw WrongKind(P, "read as an ordinal");
}

void SetOrdProp(TObject* Instance, const TPropInfo* PropInfo, TOrdValue Value)
{
    const TPropInfo& P = Checked(Instance, PropInfo);
    // Class properties are chosen by the type's Kind rather than by which setter exists, and they
    // read only Value.Object.
    if (P.PropType->Kind == tkClass) {
        if (!P.SetObj)
            throw WrongKind(P, "written: it is read-only");
        P.SetObj(Instance, Value.Object);
        return;
    }
    if (!P.SetOrd)
        throw WrongKind(P, "written as an ordinal");
    P.SetOrd(Instance, Value.Ordinal);
}

std::string GetStrProp(const TObject* Instance, const TPropInfo* PropInfo)
{
    const TPropInfo& P = Checked(Instance, PropInfo);
    if (!P.GetStr)
        throw WrongKind(P, "read as a string");
    return P.GetStr(Instance);
}

void SetStrProp(TObject* Instance, const TPropInfo* PropInfo, const std::string& Value)
{
    const TPropInfo& P = Checked(Instance, PropInfo);
    if (!P.SetStr)
        throw WrongKind(P, "written as a string");
    P.SetStr(Instance, Value);
}

const TPropInfo* GetPropInfo(const TTypeInfo* Class, const std::string& Name)
{
    // Searches a class's own properties before its ancestors', so a republished name resolves to
    // the most derived entry. The pointer refers into that type's Properties vector.
    for (const TTypeInfo* T = Class; T != nullptr; T = T->Parent)
        for (const TPropInfo& P : T->Properties)
            if (SameText(P.Name, Name))
                return &P;
    return nullptr;
}

std::vector<const TPropInfo*> GetPropList(const TTypeInfo* Class)
{
    std::vector<const TTypeInfo*> Chain;
    // Inserting at the front builds the chain root first: for C derived from B derived from A,
    // Chain becomes A, B, C.
    for (const TTypeInfo* T = Class; T != nullptr; T = T->Parent)
        Chain.insert(Chain.begin(), T);
    std::vector<const TPropInfo*> List;
    for (const TTypeInfo* T : Chain)
        for (const TPropInfo& P : T->Properties) {
            // A descendant may republish a property under the same name; it replaces the ancestor's.
            auto Same = [&P](const TPropInfo* Q) { return SameText(Q->Name, P.Name); };
            // Dropping the earlier entry of the same name before appending moves a republished
            // property to the descendant's position. For example, if A publishes Left and Top and
            // B republishes Left, the result is Top followed by B's Left.
            std::erase_if(List, Same);
            List.push_back(&P);
        }
    return List;
}

std::string GetEnumName(const TTypeInfo* Type, std::int64_t Value)
{
    // Values outside the name table, including negatives, come back as decimal text; for example,
    // 5 in a two-name type gives "5".
    if (Value < 0 || Value >= static_cast<std::int64_t>(Type->EnumNames.size()))
        return IntToStr(Value);
    return Type->EnumNames[static_cast<std::size_t>(Value)];
}

std::int64_t GetEnumValue(const TTypeInfo* Type, const std::string& Name)
{
    for (std::size_t I = 0; I < Type->EnumNames.size(); ++I)
        if (SameText(Type->EnumNames[I], Name))
            return static_cast<std::int64_t>(I);
    // -1 signals no match, since valid values start at 0.
    return -1;
}

const TTypeInfo* IntegerTypeInfo()
{
    static const TTypeInfo Info = [] {
        TTypeInfo Type = SimpleTypeInfo("Integer", tkInteger);
        Type.Ranged = true;
        Type.MinValue = std::numeric_limits<std::int32_t>::min();
        Type.MaxValue = std::numeric_limits<std::int32_t>::max();
        return Type;
    }();
    return &Info;
}

const TTypeInfo* BooleanTypeInfo()
{
    // Created once on first call; ordinal 0 is False and ordinal 1 is True.
    static const TTypeInfo* Info = MakeEnumTypeInfo("Boolean", {"False", "True"});
    return Info;
}

const TTypeInfo* StringTypeInfo()
{
    static const TTypeInfo Info = SimpleTypeInfo("string", tkString);
    return &Info;
}

const TTypeInfo* MakeEnumTypeInfo(std::string Name, std::vector<std::string> Names)
{
    // Enumeration types live as long as the program, as compiled type information does.
    static std::vector<std::unique_ptr<TTypeInfo>> Types;
    auto Info = std::make_unique<TTypeInfo>();
    Info->Name = std::move(Name);
    Info->Kind = tkEnumeration;
    Info->EnumNames = std::move(Names);
    // The unique_ptr keeps the TTypeInfo at a fixed address, so the returned pointer stays valid
    // as the vector grows.
    Types.push_back(std::move(Info));
    return Types.back().get();
}

const TTypeInfo* MakeRangeTypeInfo(std::string Name, std::int64_t Min, std::int64_t Max)
{
    // Like enumerations, range types live as long as the program.
    static std::vector<std::unique_ptr<TTypeInfo>> Types;
    auto Info = std::make_unique<TTypeInfo>(SimpleTypeInfo(std::move(Name), tkInteger));
    Info->Ranged = true;
    Info->MinValue = Min;
    Info->MaxValue = Max;
    Types.push_back(std::move(Info));
    return Types.back().get();
}

void CheckOrdRange(const TTypeInfo* Type, std::int64_t Value, const std::string& Property)
{
    // Enumerations and other kinds pass unchecked.
    if (Type->Kind != tkInteger)
        return;
    // Unranged integer types fall back to the 32-bit range. For example, a type ranged 0..255
    // given 300 throws a message naming 300, 0 and 255.
    const std::int64_t Min = Type->Ranged ? Type->MinValue : std::numeric_limits<std::int32_t>::min();
    const std::int64_t Max = Type->Ranged ? Type->MaxValue : std::numeric_limits<std::int32_t>::max();
    if (Value < Min || Value > Max)
        throw EPropertyError("Invalid value " + IntToStr(Value) + " for " + Property +
                             ": it must be between " + IntToStr(Min) + " and " + IntToStr(Max) + " (" +
                             Type->Name + ")");
}

void RegisterClass(const TTypeInfo* Class)
{
    // Upper-casing the key makes lookup ignore letter case; a later class whose name differs only
    // in case replaces the earlier one.
    ClassRegistry()[UpperCase(Class->Name)] = Class;
}

const TTypeInfo* FindClass(const std::string& Name)
{
    auto& Registry = ClassRegistry();
    auto It = Registry.find(UpperCase(Name));
    return It == Registry.end() ? nullptr : It->second;
}

std::vector<const TTypeInfo*> RegisteredClasses()
{
    std::vector<const TTypeInfo*> Classes;
    // std::map iterates in key order, so the classes come out sorted by upper-cased name.
    for (const auto& Entry : ClassRegistry())
        Classes.push_back(Entry.second);
    return Classes;
}
