/*
 * Checks the runtime type information layer: class names and ancestry, published property lists,
 * property access by kind, event binding and the class registry. Three test classes are used.
 * TWidgetPart publishes one integer. TGadget publishes one property of each kind. TGadgetPlus adds
 * nothing, so its properties all come from ancestors. Each class builds its TTypeInfo once in a
 * function-local static and returns it from both TypeInfo() and ClassInfo(), so every lookup
 * compares the same pointer.
 */
#include "Classes.hpp"

#include <gtest/gtest.h>

namespace {

enum TShape : std::uint8_t
{
    stCircle,
    stSquare
};

const TTypeInfo* ShapeTypeInfo()
{
    // The names are listed in declaration order, so their positions match the enum: stCircle is 0
    // and stSquare is 1.
    static const TTypeInfo* Info = MakeEnumTypeInfo("TShape", {"stCircle", "stSquare"});
    return Info;
}

class TWidgetPart : public TPersistent
{
public:
    static const TTypeInfo* TypeInfo()
    {
        // Built on first call and kept for the program's life, with TPersistent's info as ancestor
        // and Size as the only published property.
        static const TTypeInfo Info =
            ClassTypeInfo("TWidgetPart", TPersistent::TypeInfo(),
                          {IntProp("Size", &TWidgetPart::Size, &TWidgetPart::SetSize)});
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    // A TWidgetPart source copies only its size; any other source is passed to the base class.
    void Assign(const TPersistent* Source) override
    {
        if (auto* Other = dynamic_cast<const TWidgetPart*>(Source)) {
            FSize = Other->FSize;
            return;
        }
        TPersistent::Assign(Source);
    }

private:
    int FSize = 0;
};

class TGadget : public TComponent
{
public:
    using TComponent::TComponent;
    static const TTypeInfo* TypeInfo()
    {
        // The order here sets the order GetPropList reports after inherited properties.
        // ReadOnlyCount shares Count's getter and has no setter, so it is not writable.
        static const TTypeInfo Info = ComponentTypeInfo<TGadget>(
            "TGadget", TComponent::TypeInfo(),
            {IntProp("Count", &TGadget::Count, &TGadget::SetCount),
             BoolProp("Active", &TGadget::Active, &TGadget::SetActive),
             OrdProp("Shape", ShapeTypeInfo(), &TGadget::Shape, &TGadget::SetShape),
             StrProp("Caption", &TGadget::Caption, &TGadget::SetCaption),
             IntProp("ReadOnlyCount", &TGadget::Count, nullptr),
             ClassProp("Part", &TGadget::Part, &TGadget::SetPart),
             EventProp("OnPoke", NotifyEventTypeInfo(), &TGadget::OnPoke)});
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    int Count() const { return FCount; }
    void SetCount(int Value) { FCount = Value; }
    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    TShape Shape() const { return FShape; }
    void SetShape(TShape Value) { FShape = Value; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value) { FCaption = Value; }
    TWidgetPart* Part() const { return FPart.get(); }
    // Copies the given part's state into the owned part through Assign instead of keeping the
    // pointer, so Part() keeps returning the same object.
    void SetPart(TWidgetPart* Value) { FPart->Assign(Value); }
    TNotifyEvent OnPoke;

private:
    int FCount = 0;
    bool FActive = false;
    TShape FShape = stCircle;
    std::string FCaption;
    // Allocated with every gadget, so Part() is never null and SetPart can dereference it without
    // a check.
    std::unique_ptr<TWidgetPart> FPart = std::make_unique<TWidgetPart>();
};

class TGadgetPlus : public TGadget
{
public:
    using TGadget::TGadget;
    static const TTypeInfo* TypeInfo()
    {
        // Passing no property list gives it no published properties of its own.
        static const TTypeInfo Info = ClassTypeInfo("TGadgetPlus", TGadget::TypeInfo());
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
};

TEST(TypInfoTest, ClassNamesAndAncestry)
{
    TGadgetPlus G(nullptr);
    EXPECT_EQ(G.ClassName(), "TGadgetPlus");
    EXPECT_TRUE(G.InheritsFrom(TGadget::TypeInfo()));
    EXPECT_TRUE(G.InheritsFrom(TComponent::TypeInfo()));
    EXPECT_FALSE(TGadget::TypeInfo()->InheritsFrom(TGadgetPlus::TypeInfo()));
    EXPECT_EQ(ClassNameOf(nullptr), "nil");
}

TEST(TypInfoTest, PublishedPropertiesIncludeAncestors)
{
    std::vector<std::string> Names;
    for (const TPropInfo* P : GetPropList(TGadgetPlus::TypeInfo()))
        Names.push_back(P->Name);
    // Name is not in TGadget's list, so it comes from an ancestor and is listed before TGadget's
    // own properties.
    EXPECT_EQ(Names, (std::vector<std::string>{"Name", "Count", "Active", "Shape", "Caption", "ReadOnlyCount",
                                               "Part", "OnPoke"}));
    // The lookup ignores case: "caption" finds Caption.
    EXPECT_EQ(GetPropInfo(TGadgetPlus::TypeInfo(), "caption")->Name, "Caption");
    EXPECT_EQ(GetPropInfo(TGadgetPlus::TypeInfo(), "Nothing"), nullptr);
}

TEST(TypInfoTest, OrdinalStringAndObjectAccess)
{
    TGadget G(nullptr);
    const TTypeInfo* C = TGadget::TypeInfo();
    SetOrdProp(&G, GetPropInfo(C, "Count"), std::int64_t{42});
    // Booleans and enums go through the ordinal setter too: 1 sets Active to true, and stSquare is
    // written as 1.
    SetOrdProp(&G, GetPropInfo(C, "Active"), std::int64_t{1});
    SetOrdProp(&G, GetPropInfo(C, "Shape"), std::int64_t{stSquare});
    SetStrProp(&G, GetPropInfo(C, "Caption"), "Hello");
    EXPECT_EQ(G.Count(), 42);
    EXPECT_TRUE(G.Active());
    EXPECT_EQ(G.Shape(), stSquare);
    EXPECT_EQ(GetOrdProp(&G, GetPropInfo(C, "Count")).Ordinal, 42);
    EXPECT_EQ(GetStrProp(&G, GetPropInfo(C, "Caption")), "Hello");
    EXPECT_EQ(GetEnumName(ShapeTypeInfo(), 1), "stSquare");
    // Enum names match without regard to case, and an unknown name gives -1.
    EXPECT_EQ(GetEnumValue(ShapeTypeInfo(), "STCIRCLE"), 0);
    EXPECT_EQ(GetEnumValue(ShapeTypeInfo(), "stTriangle"), -1);
}

TEST(TypInfoTest, ObjectPropertyWriteCopiesTheObject)
{
    TGadget G(nullptr);
    const TPropInfo* Part = GetPropInfo(TGadget::TypeInfo(), "Part");
    TWidgetPart Mine;
    Mine.SetSize(7);
    // This overload writes an object value, which SetPart copies into the gadget's own part.
    SetOrdProp(&G, Part, &Mine);
    EXPECT_NE(GetOrdProp(&G, Part).Object, &Mine);
    EXPECT_EQ(G.Part()->Size(), 7);
    Mine.SetSize(9);
    // The gadget holds its own copy, so changing Mine afterwards leaves its size at 7.
    EXPECT_EQ(G.Part()->Size(), 7);
    TGadget WrongClass(nullptr);
    // A TGadget is not a TWidgetPart, so writing it to Part raises.
    EXPECT_THROW(SetOrdProp(&G, Part, &WrongClass), EPropertyError);
}

TEST(TypInfoTest, WrongKindAndReadOnlyRaise)
{
    TGadget G(nullptr);
    const TTypeInfo* C = TGadget::TypeInfo();
    // Writing a property with no setter raises, and so does reading a property through the
    // accessor for another kind.
    EXPECT_THROW(SetOrdProp(&G, GetPropInfo(C, "ReadOnlyCount"), std::int64_t{1}), EPropertyError);
    EXPECT_THROW(GetStrProp(&G, GetPropInfo(C, "Count")), EPropertyError);
    EXPECT_THROW(GetOrdProp(&G, GetPropInfo(C, "Caption")), EPropertyError);
    EXPECT_THROW(GetOrdProp(&G, nullptr), EPropertyError);
    EXPECT_FALSE(GetPropInfo(C, "ReadOnlyCount")->Writable());
}

TEST(TypInfoTest, EventPropertyBindsAHandler)
{
    TGadget G(nullptr);
    int Pokes = 0;
    // The handler is passed as a std::any holding a TNotifyEvent and is stored in the gadget's
    // OnPoke field.
    GetPropInfo(TGadget::TypeInfo(), "OnPoke")->SetMethod(&G, std::any(TNotifyEvent([&](TObject*) {
        ++Pokes;
    })));
    G.OnPoke(&G);
    EXPECT_EQ(Pokes, 1);
}

TEST(TypInfoTest, ClassRegistryFindsByNameIgnoringCase)
{
    // FindClass finds a class only after it has been registered. Create builds a new component
    // with no owner, which the caller then owns.
    RegisterClass(TGadget::TypeInfo());
    EXPECT_EQ(FindClass("tgadget"), TGadget::TypeInfo());
    EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
    std::unique_ptr<TComponent> Made(FindClass("TGadget")->Create(nullptr));
    EXPECT_EQ(Made->ClassName(), "TGadget");
}

} // namespace
