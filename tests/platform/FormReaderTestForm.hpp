/*
 * Fixture types whose class names the form data uses. TTestForm's published table maps data names
 * to its three component fields and three handlers so ReadForm can bind them. The type-info
 * functions of TPart, TWidget and TTestFormBase list properties with the getters and setters the
 * reader calls by name, each table built once in a function-local static and returned by address.
 * Registering TWidget, TGizmo and TPart lets data create them by class name. The Loaded overrides
 * append to the shared LoadedLog, which tests clear before reading.
 */
#pragma once
// The classes of the form reader's tests and of FormReaderTest.form: a form class with fields and
// handlers of two signatures, components with a property of every kind, a persistent sub-object,
// and a log of Loaded calls. Shared with the test of every form file in the tree.

#include "FormReader.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace FormReaderFixture {

// Every Loaded call, in order, with what the component could see at that moment.
inline std::vector<std::string> LoadedLog;

// Ordinals follow declaration order, so shDark reads back as 1; the names in ShadeTypeInfo must
// keep the same order.
enum TShade : std::uint8_t
{
    shLight,
    shDark
};
// Each flag is the bit at its ordinal, flA 1, flB 2 and flC 4, so [flA, flC] is 5.
enum TFlag : std::uint8_t
{
    flA,
    flB,
    flC
};
using TFlags = TSet<TFlag>;
using TQueryEvent = std::function<void(TObject* Sender, int& Answer)>;

inline const TTypeInfo* ShadeTypeInfo()
{
    static const TTypeInfo* Info = MakeEnumTypeInfo("TShade", {"shLight", "shDark"});
    return Info;
}

inline const TTypeInfo* FlagsTypeInfo()
{
    static const TTypeInfo Info = [] {
        TTypeInfo T = SimpleTypeInfo("TFlags", tkSet);
        T.EnumNames = {"flA", "flB", "flC"};
        return T;
    }();
    return &Info;
}

// An integer type with named constants, as colours are.
inline const TTypeInfo* TintTypeInfo()
{
    static const TTypeInfo Info = [] {
        TTypeInfo T = SimpleTypeInfo("TTint", tkInteger);
        // Only these names map to values; an unnamed integer such as 5 is still accepted, but a
        // name not listed, such as tiPink, is refused.
        T.Idents = {{"tiPale", 16}, {"tiDeep", -128}};
        return T;
    }();
    return &Info;
}

inline const TTypeInfo* QueryEventTypeInfo()
{
    static const TTypeInfo Info = SimpleTypeInfo("TQueryEvent", tkMethod);
    return &Info;
}

// A persistent sub-object reached by dotted names, as a font is.
class TPart : public TPersistent
{
public:
    // Reached from a widget as Part.Size, Part.Label and Part.Style.
    static const TTypeInfo* TypeInfo()
    {
        static const TTypeInfo Info =
            ClassTypeInfo("TPart", TPersistent::TypeInfo(),
                          {IntProp("Size", &TPart::Size, &TPart::SetSize),
                           StrProp("Label", &TPart::Label, &TPart::SetLabel),
                           OrdProp("Style", FlagsTypeInfo(), &TPart::Style, &TPart::SetStyle)});
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    const std::string& Label() const { return FLabel; }
    void SetLabel(const std::string& Value) { FLabel = Value; }
    // The set is exposed to the reader as an int64 mask, the form OrdProp reads and writes.
    std::int64_t Style() const { return static_cast<std::int64_t>(FStyle.Mask()); }
    void SetStyle(std::int64_t Value) { FStyle = TFlags::FromMask(static_cast<std::uint64_t>(Value)); }

private:
    int FSize = 0;
    std::string FLabel;
    TFlags FStyle;
};

// The class that widgets refer to each other by.
class TPeer : public TComponent
{
public:
    using TComponent::TComponent;
    static const TTypeInfo* TypeInfo()
    {
        static const TTypeInfo Info = ClassTypeInfo("TPeer", TComponent::TypeInfo());
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
};

class TWidget : public TPeer
{
public:
    using TPeer::TPeer;
    static const TTypeInfo* TypeInfo()
    {
        // ReadOnlyCount has no setter, so data setting it is refused. Items has no setter either,
        // yet the tests expect Items.Strings data to fill the owned list. Fails shares Caption's
        // getter, but its setter throws.
        static const TTypeInfo Info = ComponentTypeInfo<TWidget>(
            "TWidget", TPeer::TypeInfo(),
            {IntProp("Count", &TWidget::Count, &TWidget::SetCount),
             IntProp("ReadOnlyCount", &TWidget::Count, nullptr),
             OrdProp("Tint", TintTypeInfo(), &TWidget::Tint, &TWidget::SetTint),
             OrdProp("Shade", ShadeTypeInfo(), &TWidget::Shade, &TWidget::SetShade),
             BoolProp("Active", &TWidget::Active, &TWidget::SetActive),
             OrdProp("Flags", FlagsTypeInfo(), &TWidget::Flags, &TWidget::SetFlags),
             StrProp("Caption", &TWidget::Caption, &TWidget::SetCaption),
             StrProp("Fails", &TWidget::Caption, &TWidget::SetFails),
             ClassProp("Part", &TWidget::Part, &TWidget::SetPart),
             ClassProp("Items", &TWidget::Items, nullptr),
             ClassProp("Buddy", &TWidget::Buddy, &TWidget::SetBuddy),
             EventProp("OnPoke", NotifyEventTypeInfo(), &TWidget::OnPoke),
             EventProp("OnQuery", QueryEventTypeInfo(), &TWidget::OnQuery)});
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    int Count() const { return FCount; }
    void SetCount(int Value) { FCount = Value; }
    int Tint() const { return FTint; }
    void SetTint(int Value) { FTint = Value; }
    TShade Shade() const { return FShade; }
    void SetShade(TShade Value) { FShade = Value; }
    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    std::int64_t Flags() const { return static_cast<std::int64_t>(FFlags.Mask()); }
    void SetFlags(std::int64_t Value) { FFlags = TFlags::FromMask(static_cast<std::uint64_t>(Value)); }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value) { FCaption = Value; }
    // Throws on every call; the reader shows this text in parentheses after "cannot set Fails:
    // 'x'".
    void SetFails(const std::string& Value) { throw EConvertError("refused " + Value); }
    TPart* Part() const { return FPart.get(); }
    void SetPart(TPart* /*Value*/) {}
    TStrings* Items() const { return FItems.get(); }
    TPeer* Buddy() const { return FBuddy; }
    void SetBuddy(TPeer* Value) { FBuddy = Value; }

    TComponent* ParentComponent() const { return FParent; }
    // The reader is expected to pass the root for top-level objects and the enclosing object for
    // nested ones.
    void SetParentComponent(TComponent* Parent) override { FParent = Parent; }
    // Also logs the buddy's name, so tests can tell whether references were resolved before Loaded
    // ran.
    void Loaded() override { LoadedLog.push_back(Name() + (FBuddy ? "->" + FBuddy->Name() : "")); }

    TNotifyEvent OnPoke;
    TQueryEvent OnQuery;

private:
    int FCount = 0;
    int FTint = 0;
    TShade FShade = shLight;
    bool FActive = false;
    TFlags FFlags;
    std::string FCaption;
    std::unique_ptr<TPart> FPart = std::make_unique<TPart>();
    // The seed line lets tests tell a list that data replaced from one it appended to.
    std::unique_ptr<TStringList> FItems =
        std::make_unique<TStringList>(std::initializer_list<std::string>{"seed"});
    // Not owned; it points at another component the data names.
    TPeer* FBuddy = nullptr;
    TComponent* FParent = nullptr;
};

// The Gizmo1 field is typed TGizmo, so a TWidget object named Gizmo1 is a field class mismatch. A
// TGizmo is a TPeer, so it fits Widget1's Buddy.
class TGizmo : public TWidget
{
public:
    using TWidget::TWidget;
    static const TTypeInfo* TypeInfo()
    {
        static const TTypeInfo Info = ComponentTypeInfo<TGizmo>("TGizmo", TWidget::TypeInfo());
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
};

class TTestFormBase : public TComponent
{
public:
    using TComponent::TComponent;
    static const TTypeInfo* TypeInfo()
    {
        static const TTypeInfo Info =
            ClassTypeInfo("TTestFormBase", TComponent::TypeInfo(),
                          {StrProp("Caption", &TTestFormBase::Caption, &TTestFormBase::SetCaption),
                           EventProp("OnOpen", NotifyEventTypeInfo(), &TTestFormBase::OnOpen)});
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value) { FCaption = Value; }
    // Logs only the name, which is why the root appears last in LoadedLog as a bare name.
    void Loaded() override { LoadedLog.push_back(Name()); }
    TNotifyEvent OnOpen;

private:
    std::string FCaption;
};

class TTestForm : public TTestFormBase
{
public:
    // The root has no owner.
    TTestForm() : TTestFormBase(nullptr) {}
    static const TTypeInfo* TypeInfo()
    {
        static const TTypeInfo Info = ClassTypeInfo("TTestForm", TTestFormBase::TypeInfo());
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
    static const TPublished<TTestForm>& Published();

    TWidget* Widget1 = nullptr;
    TWidget* Widget2 = nullptr;
    TGizmo* Gizmo1 = nullptr;
    // Each handler below appends to this, so tests can see which method a bound event called.
    std::vector<std::string> Calls;

    void FormOpen(TObject* /*Sender*/) { Calls.push_back("FormOpen"); }
    void WidgetPoke(TObject* Sender)
    {
        Calls.push_back("WidgetPoke " + static_cast<TComponent*>(Sender)->Name());
    }
    void WidgetQuery(TObject* /*Sender*/, int& Answer) { Answer = 42; }
};

inline const TPublished<TTestForm>& TTestForm::Published()
{
    // The names data uses for fields and handlers; tests expect them matched without regard to
    // case.
    static const TPublished<TTestForm> Table{
        Field("Widget1", &TTestForm::Widget1),         Field("Widget2", &TTestForm::Widget2),
        Field("Gizmo1", &TTestForm::Gizmo1),           Handler("FormOpen", &TTestForm::FormOpen),
        Handler("WidgetPoke", &TTestForm::WidgetPoke), Handler("WidgetQuery", &TTestForm::WidgetQuery),
    };
    return Table;
}

// The component classes, registered for form data to create them by name.
inline const bool ClassesRegistered = [] {
    // TPart is registered although it is not a component, so an object of class TPart is refused
    // as "not a component class" rather than as unknown.
    RegisterClass(TWidget::TypeInfo());
    RegisterClass(TGizmo::TypeInfo());
    RegisterClass(TPart::TypeInfo());
    return true;
}();

} // namespace FormReaderFixture
