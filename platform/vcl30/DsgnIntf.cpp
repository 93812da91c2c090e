/*
 * Provides property editors for a form designer. Each TPropertyEditor reads and writes one
 * property across a selection of components through the property get and set functions, shows it
 * as text, lists its allowed values and may expand into sub-editors. The value getters read the
 * first component only, while the setters write every component and then report one change to the
 * designer through Modified. RegisterPropertyEditor records which editor class serves a property
 * type, optionally narrowed by component class and property name. GetEditorClass picks the most
 * specific matching registration, or falls back to a default per type kind. CreatePropertyEditor
 * instantiates the chosen class and calls Initialize before returning it.
 */
#include "DsgnIntf.hpp"

#include <algorithm>

const TTypeInfo* TPropertyEditor::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TPropertyEditor", TObject::TypeInfo());
    return &Info;
}

TPropertyEditor::TPropertyEditor(IFormDesigner* Designer, std::vector<TPersistent*> Components,
                                 const TPropInfo* PropInfo)
    : FDesigner(Designer), FComponents(std::move(Components)), FPropInfo(PropInfo)
{
    // Every accessor below dereferences FPropInfo, so a null one is refused here.
    if (FPropInfo == nullptr)
        throw EPropertyError("A property editor needs a property");
}

TPropertyEditor::~TPropertyEditor() = default;

void TPropertyEditor::Activate()
{
}

// The base class cannot compare values, so only a selection of at most one component counts as all
// equal.
bool TPropertyEditor::AllEqual()
{
    return FComponents.size() <= 1;
}

void TPropertyEditor::Edit()
{
}

// Subclasses return their own full set; they do not add to this one.
TPropertyAttributes TPropertyEditor::GetAttributes()
{
    return {paMultiSelect, paRevertable};
}

int TPropertyEditor::GetEditLimit()
{
    return 255;
}

std::string TPropertyEditor::GetName()
{
    return FPropInfo->Name;
}

void TPropertyEditor::GetProperties(const TGetPropEditProc& /*Proc*/)
{
}

// Text shown by editors that do not override GetValue.
std::string TPropertyEditor::GetValue()
{
    return "(unknown)";
}

void TPropertyEditor::GetValues(const TGetStrProc& /*Proc*/)
{
}

void TPropertyEditor::Initialize()
{
}

void TPropertyEditor::SetValue(const std::string& /*Value*/)
{
}

TPersistent* TPropertyEditor::GetComponent(int Index) const
{
    // Any index outside [0, PropCount()) throws, so the value getters below throw rather than read
    // past the selection.
    if (Index < 0 || Index >= PropCount())
        throw EListError("Property editor component index out of bounds (" + IntToStr(Index) + ")");
    return FComponents[static_cast<std::size_t>(Index)];
}

std::int64_t TPropertyEditor::GetOrdValue() const
{
    // Reads the first component only; GetObjectValue reads the Object of the same result.
    return GetOrdProp(GetComponent(0), FPropInfo).Ordinal;
}

void TPropertyEditor::SetOrdValue(std::int64_t Value)
{
    // Writes the same value into every selected component, then reports a single modification.
    for (TPersistent* C : FComponents)
        SetOrdProp(C, FPropInfo, Value);
    Modified();
}

std::string TPropertyEditor::GetStrValue() const
{
    return GetStrProp(GetComponent(0), FPropInfo);
}

void TPropertyEditor::SetStrValue(const std::string& Value)
{
    for (TPersistent* C : FComponents)
        SetStrProp(C, FPropInfo, Value);
    Modified();
}

TObject* TPropertyEditor::GetObjectValue() const
{
    return GetOrdProp(GetComponent(0), FPropInfo).Object;
}

void TPropertyEditor::Modified()
{
    // An editor without a designer writes values but notifies no one.
    if (FDesigner)
        FDesigner->Modified();
}

bool TOrdinalProperty::AllEqual()
{
    // Compares each later component's ordinal with the first one's; a single difference gives
    // false.
    std::int64_t First = GetOrdValue();
    for (int I = 1; I < PropCount(); ++I)
        if (GetOrdProp(GetComponent(I), GetPropInfo()).Ordinal != First)
            return false;
    return true;
}

const TPropertyEditorClass* TIntegerProperty::EditorClass()
{
    static const TPropertyEditorClass Class = MakeEditorClass<TIntegerProperty>("TIntegerProperty");
    return &Class;
}

std::string TIntegerProperty::GetValue()
{
    return IntToStr(GetOrdValue());
}

void TIntegerProperty::SetValue(const std::string& Value)
{
    const std::int64_t Ordinal = StrToInt(Value);
    // The range check runs before SetOrdValue, so no component is written until the value has
    // passed it.
    CheckOrdRange(GetPropType(), Ordinal, GetName());
    SetOrdValue(Ordinal);
}

const TPropertyEditorClass* TIdentProperty::EditorClass()
{
    static const TPropertyEditorClass Class = MakeEditorClass<TIdentProperty>("TIdentProperty");
    return &Class;
}

TPropertyAttributes TIdentProperty::GetAttributes()
{
    return TPropertyAttributes{paMultiSelect, paValueList, paRevertable};
}

std::string TIdentProperty::GetValue()
{
    std::int64_t Value = GetOrdValue();
    // Shows the name of the first identifier with the current value, and the plain number when
    // none has it.
    for (const auto& [Name, IdentValue] : GetPropType()->Idents)
        if (IdentValue == Value)
            return Name;
    return IntToStr(Value);
}

void TIdentProperty::GetValues(const TGetStrProc& Proc)
{
    for (const auto& Ident : GetPropType()->Idents)
        Proc(Ident.first);
}

void TIdentProperty::SetValue(const std::string& Value)
{
    // Identifier names match case-insensitively. Any other text is read as an integer and
    // range-checked, as in TIntegerProperty.
    for (const auto& [Name, IdentValue] : GetPropType()->Idents)
        if (SameText(Name, Value)) {
            SetOrdValue(IdentValue);
            return;
        }
    const std::int64_t Ordinal = StrToInt(Value);
    CheckOrdRange(GetPropType(), Ordinal, GetName());
    SetOrdValue(Ordinal);
}

const TPropertyEditorClass* TEnumProperty::EditorClass()
{
    static const TPropertyEditorClass Class = MakeEditorClass<TEnumProperty>("TEnumProperty");
    return &Class;
}

TPropertyAttributes TEnumProperty::GetAttributes()
{
    return TPropertyAttributes{paMultiSelect, paValueList, paSortList, paRevertable};
}

std::string TEnumProperty::GetValue()
{
    return GetEnumName(GetPropType(), GetOrdValue());
}

void TEnumProperty::GetValues(const TGetStrProc& Proc)
{
    for (const std::string& Name : GetPropType()->EnumNames)
        Proc(Name);
}

void TEnumProperty::SetValue(const std::string& Value)
{
    std::int64_t Ordinal = GetEnumValue(GetPropType(), Value);
    // GetEnumValue gives a negative ordinal for a name the type does not have; the error names the
    // property and its type.
    if (Ordinal < 0)
        throw EPropertyError("Invalid property value '" + Value + "' for " + GetName() + " (" +
                             GetPropType()->Name + ")");
    SetOrdValue(Ordinal);
}

const TPropertyEditorClass* TSetProperty::EditorClass()
{
    static const TPropertyEditorClass Class = MakeEditorClass<TSetProperty>("TSetProperty");
    return &Class;
}

TPropertyAttributes TSetProperty::GetAttributes()
{
    return TPropertyAttributes{paMultiSelect, paSubProperties, paReadOnly, paRevertable};
}

void TSetProperty::GetProperties(const TGetPropEditProc& Proc)
{
    std::vector<TPersistent*> Components;
    for (int I = 0; I < PropCount(); ++I)
        Components.push_back(GetComponent(I));
    // Makes one TSetElementProperty per enumeration name, stopping at 64 because the set is kept
    // in a 64-bit mask. Each sub-editor gets the whole selection.
    const std::size_t Count = std::min<std::size_t>(GetPropType()->EnumNames.size(), 64);
    for (std::size_t I = 0; I < Count; ++I)
        Proc(std::make_unique<TSetElementProperty>(Designer(), Components, GetPropInfo(),
                                                   static_cast<int>(I)));
}

TSetElementProperty::TSetElementProperty(IFormDesigner* Designer, std::vector<TPersistent*> Components,
                                         const TPropInfo* SetProp, int Element)
    : TPropertyEditor(Designer, std::move(Components), SetProp), FElement(Element)
{
}

TPropertyAttributes TSetElementProperty::GetAttributes()
{
    return TPropertyAttributes{paMultiSelect, paValueList, paSortList};
}

std::string TSetElementProperty::GetName()
{
    // A sub-editor is named after its element's enumeration name.
    return GetPropType()->EnumNames[static_cast<std::size_t>(FElement)];
}

std::string TSetElementProperty::GetValue()
{
    // Tests bit FElement of the first component's mask; for example, element 2 with mask 5 (binary
    // 101) shows "True".
    const auto Mask = static_cast<std::uint64_t>(GetOrdValue());
    return Mask & (std::uint64_t{1} << FElement) ? "True" : "False";
}

void TSetElementProperty::GetValues(const TGetStrProc& Proc)
{
    Proc("False");
    Proc("True");
}

void TSetElementProperty::SetValue(const std::string& Value)
{
    // Only "True" and "False" are accepted, in any case.
    if (!SameText(Value, "True") && !SameText(Value, "False"))
        throw EPropertyError("Invalid property value '" + Value + "' for " + GetName() + ": True or False");
    const std::uint64_t Bit = std::uint64_t{1} << FElement;
    const bool In = SameText(Value, "True");
    // Each component keeps its other members.
    for (int I = 0; I < PropCount(); ++I) {
        TPersistent* Component = GetComponent(I);
        const auto Mask = static_cast<std::uint64_t>(GetOrdProp(Component, GetPropInfo()).Ordinal);
        // For example, setting element 1 to True turns mask 5 into 7, and setting element 0 to
        // False turns it into 4.
        SetOrdProp(Component, GetPropInfo(), static_cast<std::int64_t>(In ? Mask | Bit : Mask & ~Bit));
    }
    Modified();
}

std::string TSetProperty::GetValue()
{
    // Lists the names of the set bits in enumeration order, comma-separated and bracketed: mask 5
    // over names A, B, C gives "[A,C]", and mask 0 gives "[]".
    std::uint64_t Mask = static_cast<std::uint64_t>(GetOrdValue());
    std::string Text;
    const std::vector<std::string>& Names = GetPropType()->EnumNames;
    for (std::size_t I = 0; I < Names.size() && I < 64; ++I)
        if (Mask & (std::uint64_t{1} << I))
            Text += (Text.empty() ? "" : ",") + Names[I];
    return "[" + Text + "]";
}

const TPropertyEditorClass* TStringProperty::EditorClass()
{
    static const TPropertyEditorClass Class = MakeEditorClass<TStringProperty>("TStringProperty");
    return &Class;
}

bool TStringProperty::AllEqual()
{
    // Compares each later component's string with the first one's.
    std::string First = GetStrValue();
    for (int I = 1; I < PropCount(); ++I)
        if (GetStrProp(GetComponent(I), GetPropInfo()) != First)
            return false;
    return true;
}

std::string TStringProperty::GetValue()
{
    return GetStrValue();
}

void TStringProperty::SetValue(const std::string& Value)
{
    SetStrValue(Value);
}

const TPropertyEditorClass* TClassProperty::EditorClass()
{
    static const TPropertyEditorClass Class = MakeEditorClass<TClassProperty>("TClassProperty");
    return &Class;
}

TPropertyAttributes TClassProperty::GetAttributes()
{
    return TPropertyAttributes{paMultiSelect, paSubProperties, paReadOnly};
}

void TClassProperty::GetProperties(const TGetPropEditProc& Proc)
{
    // Collects the object each component holds in this property. If any component holds null or an
    // object that is not a TPersistent, no sub-editors are offered at all.
    std::vector<TPersistent*> Objects;
    for (int I = 0; I < PropCount(); ++I) {
        auto* Object = dynamic_cast<TPersistent*>(GetOrdProp(GetComponent(I), GetPropInfo()).Object);
        if (Object == nullptr)
            return;
        Objects.push_back(Object);
    }
    if (Objects.empty())
        return;
    // Sub-properties come from the first object's class, and each sub-editor covers every
    // collected object.
    for (const TPropInfo* Sub : GetPropList(Objects.front()->ClassInfo()))
        Proc(CreatePropertyEditor(Designer(), Objects, Sub));
}

std::string TClassProperty::GetValue()
{
    // Shows the property type's name in parentheses instead of the object.
    return "(" + GetPropType()->Name + ")";
}

const TPropertyEditorClass* TMethodProperty::EditorClass()
{
    static const TPropertyEditorClass Class = MakeEditorClass<TMethodProperty>("TMethodProperty");
    return &Class;
}

TPropertyAttributes TMethodProperty::GetAttributes()
{
    return TPropertyAttributes{paMultiSelect, paReadOnly};
}

std::string TMethodProperty::GetValue()
{
    // A method property always shows empty text.
    return "";
}

namespace {

// A null ComponentClass or an empty PropertyName matches any component class or property name.
struct TRegistration
{
    const TTypeInfo* PropertyType;
    const TTypeInfo* ComponentClass;
    std::string PropertyName;
    const TPropertyEditorClass* EditorClass;
};

// A function-local static, so it is constructed on first use, whichever initializer registers
// first.
std::vector<TRegistration>& Registrations()
{
    static std::vector<TRegistration> List;
    return List;
}

bool Serves(const TRegistration& R, const TPropInfo* PropInfo, const TTypeInfo* ComponentClass)
{
    const TTypeInfo* Type = PropInfo->PropType;
    // The type fits when it is the same, or when both are classes and the property's class
    // inherits from the registered one.
    bool TypeFits = R.PropertyType == Type || (Type->Kind == tkClass && R.PropertyType->Kind == tkClass &&
                                               Type->InheritsFrom(R.PropertyType));
    // A null ComponentClass argument fits only registrations without a component class. Names are
    // compared case-insensitively.
    bool ComponentFits = R.ComponentClass == nullptr ||
                         (ComponentClass != nullptr && ComponentClass->InheritsFrom(R.ComponentClass));
    bool NameFits = R.PropertyName.empty() || SameText(R.PropertyName, PropInfo->Name);
    return TypeFits && ComponentFits && NameFits;
}

int Specificity(const TRegistration& R)
{
    // Scores 0 to 2, one point each for a component class and a property name. An exact type and
    // an ancestor class score the same.
    return (R.ComponentClass != nullptr ? 1 : 0) + (R.PropertyName.empty() ? 0 : 1);
}

const TPropertyEditorClass* DefaultEditorClass(const TTypeInfo* Type)
{
    switch (Type->Kind) {
    case tkInteger:
        // An integer type with an identifier list gets TIdentProperty.
        return Type->Idents.empty() ? TIntegerProperty::EditorClass() : TIdentProperty::EditorClass();
    case tkEnumeration:
        return TEnumProperty::EditorClass();
    case tkSet:
        return TSetProperty::EditorClass();
    case tkString:
        return TStringProperty::EditorClass();
    case tkClass:
        return TClassProperty::EditorClass();
    case tkMethod:
        return TMethodProperty::EditorClass();
    case tkUnknown:
        break;
    }
    // tkUnknown has no editor; CreatePropertyEditor reports that as an error.
    return nullptr;
}

} // namespace

void RegisterPropertyEditor(const TTypeInfo* PropertyType, const TTypeInfo* ComponentClass,
                            const std::string& PropertyName, const TPropertyEditorClass* EditorClass)
{
    if (PropertyType == nullptr || EditorClass == nullptr)
        throw EPropertyError("RegisterPropertyEditor needs a property type and an editor class");
    // Registrations are kept in order and duplicates are not removed.
    Registrations().push_back({PropertyType, ComponentClass, PropertyName, EditorClass});
}

const TPropertyEditorClass* GetEditorClass(const TPropInfo* PropInfo, const TTypeInfo* ComponentClass)
{
    // The >= lets a later registration of equal specificity override an earlier one.
    const TRegistration* Best = nullptr;
    for (const TRegistration& R : Registrations())
        if (Serves(R, PropInfo, ComponentClass) && (Best == nullptr || Specificity(R) >= Specificity(*Best)))
            Best = &R;
    return Best ? Best->EditorClass : DefaultEditorClass(PropInfo->PropType);
}

const TPropertyEditorClass* FindEditorClass(const std::string& Name)
{
    // Registered classes are searched first, in registration order, then the built-in classes;
    // names match case-insensitively, and nullptr means none.
    for (const TRegistration& R : Registrations())
        if (SameText(R.EditorClass->Name, Name))
            return R.EditorClass;
    for (const TPropertyEditorClass* C :
         {TIntegerProperty::EditorClass(), TIdentProperty::EditorClass(), TEnumProperty::EditorClass(),
          TSetProperty::EditorClass(), TStringProperty::EditorClass(), TClassProperty::EditorClass(),
          TMethodProperty::EditorClass()})
        if (SameText(C->Name, Name))
            return C;
    return nullptr;
}

std::unique_ptr<TPropertyEditor>
CreatePropertyEditor(IFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo* PropInfo)
{
    // The first component's class chooses the editor, so an empty selection is refused.
    if (Components.empty())
        throw EPropertyError("No component selected for property " + PropInfo->Name);
    const TPropertyEditorClass* Class = GetEditorClass(PropInfo, Components.front()->ClassInfo());
    if (Class == nullptr)
        throw EPropertyError("No editor for property " + PropInfo->Name + " of type " +
                             PropInfo->PropType->Name);
    std::unique_ptr<TPropertyEditor> Editor = Class->Create(Designer, std::move(Components), PropInfo);
    // Initialize runs after construction, so a derived class's override takes part, which a
    // virtual call from the base constructor would not do.
    Editor->Initialize();
    return Editor;
}

void ClearPropertyEditorRegistrations()
{
    // After clearing, every property falls back to the default editor for its type kind.
    Registrations().clear();
}
