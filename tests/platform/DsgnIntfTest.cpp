/*
 * Tests how property editors are chosen for a published property and how the default editors read
 * and write values. Small classes publish properties through static type info: TAlpha and its
 * descendant TBeta serve as property types, THolder publishes one property of each kind, and
 * TSpecialHolder is a descendant component class. Each test starts from an empty editor registry,
 * registers editors by property type, component class or property name, and checks what
 * GetEditorClass returns. Other tests create editors on one or more selected objects and check
 * their text values, refused input, sub-properties and calls to the designer's Modified.
 */
#include "DsgnIntf.hpp"
#include "Graphics.hpp"

#include <gtest/gtest.h>

namespace {

class TAlpha : public TPersistent
{
public:
    static const TTypeInfo* TypeInfo()
    {
        static const TTypeInfo Info = ClassTypeInfo("TAlpha", TPersistent::TypeInfo(),
                                                    {IntProp("Level", &TAlpha::Level, &TAlpha::SetLevel)});
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
    int Level() const { return FLevel; }
    void SetLevel(int Value) { FLevel = Value; }

private:
    // Starts at 3, the value the sub-property test reads back as text.
    int FLevel = 3;
};

class TBeta : public TAlpha
{
public:
    static const TTypeInfo* TypeInfo()
    {
        // TBeta publishes no property of its own and inherits Level, so the Second property
        // expands into that one row.
        static const TTypeInfo Info = ClassTypeInfo("TBeta", TAlpha::TypeInfo());
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
};

const TTypeInfo* ModeTypeInfo()
{
    static const TTypeInfo* Info = MakeEnumTypeInfo("TMode", {"mdOff", "mdOn"});
    return Info;
}

class THolder : public TComponent
{
public:
    using TComponent::TComponent;
    static const TTypeInfo* TypeInfo()
    {
        // First and Second have no setter: the objects are owned by the holder and only their own
        // properties are edited.
        static const TTypeInfo Info = ClassTypeInfo(
            "THolder", TComponent::TypeInfo(),
            {ClassProp("First", &THolder::First, nullptr), ClassProp("Second", &THolder::Second, nullptr),
             IntProp("Count", &THolder::Count, &THolder::SetCount),
             OrdProp("Mode", ModeTypeInfo(), &THolder::Mode, &THolder::SetMode),
             BoolProp("Visible", &THolder::Visible, &THolder::SetVisible)});
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
    TAlpha* First() const { return FFirst.get(); }
    TBeta* Second() const { return FSecond.get(); }
    int Count() const { return FCount; }
    void SetCount(int Value) { FCount = Value; }
    int Mode() const { return FMode; }
    void SetMode(int Value) { FMode = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }

private:
    std::unique_ptr<TAlpha> FFirst = std::make_unique<TAlpha>();
    std::unique_ptr<TBeta> FSecond = std::make_unique<TBeta>();
    int FCount = 0;
    int FMode = 0;
    bool FVisible = false;
};

// A descendant of THolder, used to check that a registration for THolder as component class also
// covers it.
class TSpecialHolder : public THolder
{
public:
    using THolder::THolder;
    static const TTypeInfo* TypeInfo()
    {
        static const TTypeInfo Info = ClassTypeInfo("TSpecialHolder", THolder::TypeInfo());
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
};

class TCountingDesigner : public IFormDesigner
{
public:
    // Counts every change an editor reports to the designer.
    void Modified() override { ++Count; }
    int Count = 0;
};

// Three editor classes with the same behaviour, told apart only by address, so a test can tell
// which registration was picked.
const TPropertyEditorClass EditorA = MakeEditorClass<TClassProperty>("TEditorA");
const TPropertyEditorClass EditorB = MakeEditorClass<TClassProperty>("TEditorB");
const TPropertyEditorClass EditorC = MakeEditorClass<TClassProperty>("TEditorC");

class DsgnIntfTest : public ::testing::Test
{
protected:
    // Registrations are shared by all tests, so they are cleared on both sides of each test.
    void SetUp() override { ClearPropertyEditorRegistrations(); }
    void TearDown() override { ClearPropertyEditorRegistrations(); }
    // The property is always looked up on THolder, while the component class passed for the lookup
    // can differ.
    static const TPropertyEditorClass* For(const char* Prop, const TTypeInfo* Component = THolder::TypeInfo())
    {
        return GetEditorClass(GetPropInfo(THolder::TypeInfo(), Prop), Component);
    }
};

TEST_F(DsgnIntfTest, EditorLookupDefaultsFollowThePropertyKind)
{
    EXPECT_EQ(For("First"), TClassProperty::EditorClass());
    EXPECT_EQ(For("Count"), TIntegerProperty::EditorClass());
    EXPECT_EQ(For("Mode"), TEnumProperty::EditorClass());
    // A bool property gets the enum editor, like Mode.
    EXPECT_EQ(For("Visible"), TEnumProperty::EditorClass());
    // Name is not declared by THolder; it comes from TComponent and gets the string editor.
    EXPECT_EQ(For("Name"), TStringProperty::EditorClass());
}

TEST_F(DsgnIntfTest, EditorLookupClassRegistrationServesDescendants)
{
    RegisterPropertyEditor(TAlpha::TypeInfo(), nullptr, "", &EditorA);
    EXPECT_EQ(For("First"), &EditorA);
    // Second is of type TBeta, a descendant of TAlpha, so the TAlpha registration serves it too.
    EXPECT_EQ(For("Second"), &EditorA);
    EXPECT_EQ(For("Count"), TIntegerProperty::EditorClass());
}

TEST_F(DsgnIntfTest, EditorLookupRegistrationForADescendantLeavesTheAncestor)
{
    RegisterPropertyEditor(TBeta::TypeInfo(), nullptr, "", &EditorA);
    // The TBeta registration does not reach First, whose type is the ancestor TAlpha.
    EXPECT_EQ(For("First"), TClassProperty::EditorClass());
    EXPECT_EQ(For("Second"), &EditorA);
}

TEST_F(DsgnIntfTest, EditorLookupLatestRegistrationWins)
{
    RegisterPropertyEditor(TAlpha::TypeInfo(), nullptr, "", &EditorA);
    RegisterPropertyEditor(TAlpha::TypeInfo(), nullptr, "", &EditorB);
    EXPECT_EQ(For("First"), &EditorB);
}

TEST_F(DsgnIntfTest, EditorLookupComponentClassOrPropertyNameWinsOverGeneral)
{
    RegisterPropertyEditor(TAlpha::TypeInfo(), THolder::TypeInfo(), "", &EditorA);
    RegisterPropertyEditor(TAlpha::TypeInfo(), nullptr, "second", &EditorB);
    RegisterPropertyEditor(TAlpha::TypeInfo(), nullptr, "", &EditorC);
    // The registration for THolder as component class beats the general one registered after it.
    EXPECT_EQ(For("First"), &EditorA);
    // The name "second" matches the property Second despite the case, and beats the general
    // registration.
    EXPECT_EQ(For("Second"), &EditorB);
    EXPECT_EQ(For("First", TSpecialHolder::TypeInfo()), &EditorA);
    // TComponent is an ancestor of THolder, not a descendant, so only the general EditorC applies.
    EXPECT_EQ(For("First", TComponent::TypeInfo()), &EditorC);
}

TEST_F(DsgnIntfTest, EditorLookupFindEditorClassByName)
{
    RegisterPropertyEditor(TAlpha::TypeInfo(), nullptr, "", &EditorA);
    // The lookup by name ignores case.
    EXPECT_EQ(FindEditorClass("teditora"), &EditorA);
    EXPECT_EQ(FindEditorClass("TClassProperty"), TClassProperty::EditorClass());
    // EditorB exists but was not registered in this test, so it is not found.
    EXPECT_EQ(FindEditorClass("TEditorB"), nullptr);
}

TEST_F(DsgnIntfTest, DefaultEditorsValueTextsAndTypedValues)
{
    THolder H(nullptr);
    TCountingDesigner Designer;
    auto Editor = [&](const char* Prop) {
        return CreatePropertyEditor(&Designer, {&H}, GetPropInfo(THolder::TypeInfo(), Prop));
    };
    // Each call makes a new editor on H, so a value read back has gone through H itself.
    Editor("Count")->SetValue("12");
    EXPECT_EQ(Editor("Count")->GetValue(), "12");
    EXPECT_THROW(Editor("Count")->SetValue("twelve"), EConvertError);
    // "MDON" is accepted whatever its case, and is shown back as the declared name mdOn.
    Editor("Mode")->SetValue("MDON");
    EXPECT_EQ(Editor("Mode")->GetValue(), "mdOn");
    EXPECT_THROW(Editor("Mode")->SetValue("mdMaybe"), EPropertyError);
    Editor("Visible")->SetValue("True");
    EXPECT_TRUE(H.Visible());
    Editor("Name")->SetValue("Holder1");
    EXPECT_EQ(H.Name(), "Holder1");
    // Four values were taken (Count, Mode, Visible, Name); the two refused ones did not count.
    EXPECT_EQ(Designer.Count, 4);
    // A class property shows its object's class name in parentheses.
    EXPECT_EQ(Editor("First")->GetValue(), "(TAlpha)");
    EXPECT_TRUE(Editor("First")->GetAttributes().Contains(paSubProperties));
}

TEST_F(DsgnIntfTest, DefaultEditorsClassPropertyExpandsIntoTheObjectsProperties)
{
    THolder H(nullptr);
    std::vector<std::unique_ptr<TPropertyEditor>> Subs;
    // No designer is passed here; the sub-editor still writes through to H's TBeta object.
    CreatePropertyEditor(nullptr, {&H}, GetPropInfo(THolder::TypeInfo(), "Second"))
        ->GetProperties([&](std::unique_ptr<TPropertyEditor> E) { Subs.push_back(std::move(E)); });
    ASSERT_EQ(Subs.size(), 1u);
    EXPECT_EQ(Subs[0]->GetName(), "Level");
    EXPECT_EQ(Subs[0]->GetValue(), "3");
    Subs[0]->SetValue("5");
    EXPECT_EQ(H.Second()->Level(), 5);
}

TEST_F(DsgnIntfTest, DefaultEditorsAllEqualComparesEverySelectedComponent)
{
    THolder A(nullptr), B(nullptr);
    auto E = CreatePropertyEditor(nullptr, {&A, &B}, GetPropInfo(THolder::TypeInfo(), "Count"));
    EXPECT_TRUE(E->AllEqual());
    B.SetCount(1);
    EXPECT_FALSE(E->AllEqual());
    EXPECT_EQ(E->PropCount(), 2);
    // With two components, 0 and 1 are the valid indices and 2 throws.
    EXPECT_THROW(E->GetComponent(2), EListError);
}

} // namespace

namespace {

// The editors of a font's properties, the font's sub-rows as a grid shows them.
std::unique_ptr<TPropertyEditor> FontEditor(std::vector<TPersistent*> Fonts, const char* Prop)
{
    return CreatePropertyEditor(nullptr, std::move(Fonts), GetPropInfo(TFont::TypeInfo(), Prop));
}

std::vector<std::unique_ptr<TPropertyEditor>> Members(TPropertyEditor& Set)
{
    std::vector<std::unique_ptr<TPropertyEditor>> Result;
    // Gathers the sub-editors that GetProperties hands to the callback, in the order given.
    Set.GetProperties([&](std::unique_ptr<TPropertyEditor> E) { Result.push_back(std::move(E)); });
    return Result;
}

} // namespace

TEST_F(DsgnIntfTest, DefaultEditorsSetExpandsIntoOneTrueOrFalseRowPerMember)
{
    TFont A, B;
    A.SetStyle(TFontStyles{fsBold});
    B.SetStyle(TFontStyles{fsUnderline});
    auto Style = FontEditor({&A, &B}, "Style");
    EXPECT_TRUE(Style->GetAttributes().Contains(paSubProperties));
    std::vector<std::unique_ptr<TPropertyEditor>> Rows = Members(*Style);
    ASSERT_EQ(Rows.size(), 4u);
    EXPECT_EQ(Rows[0]->GetName(), "fsBold");
    EXPECT_EQ(Rows[3]->GetName(), "fsStrikeOut");
    // B lacks fsBold, yet the row reads True, so the row shows the first font's value.
    EXPECT_EQ(Rows[0]->GetValue(), "True");
    EXPECT_EQ(Rows[1]->GetValue(), "False");
    EXPECT_TRUE(Rows[1]->GetAttributes().Contains(paValueList));
    // Each font gains the member and keeps the ones it had.
    Rows[1]->SetValue("true");
    EXPECT_EQ(A.Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(B.Style(), (TFontStyles{fsItalic, fsUnderline}));
    // The set reads as the first font's members in declared order.
    EXPECT_EQ(Style->GetValue(), "[fsBold,fsItalic]");
    Rows[0]->SetValue("False");
    EXPECT_EQ(A.Style(), TFontStyles{fsItalic});
    // Text other than true or false is refused, and A's style is left unchanged.
    EXPECT_THROW(Rows[0]->SetValue("maybe"), EPropertyError);
    EXPECT_EQ(A.Style(), TFontStyles{fsItalic});
}

struct RangeCase
{
    const char* Prop;
    const char* Typed;
    // Otherwise a part of the expected error message.
    const char* Error; // nullptr: taken
};

TEST_F(DsgnIntfTest, DefaultEditorsOrdinalsOutsideTheirTypesRangeAreRefused)
{
    // Charset takes 0 to 255; Height takes the 32-bit int range, and 2147483648 is one past its
    // top.
    const RangeCase Cases[] = {
        {"Charset", "-20", "Invalid value -20 for Charset: it must be between 0 and 255 (TFontCharset)"},
        {"Charset", "256", "Invalid value 256 for Charset"},
        {"Charset", "0", nullptr},
        {"Charset", "255", nullptr},
        {"Height", "2147483648",
         "Invalid value 2147483648 for Height: it must be between -2147483648 and 2147483647"},
        {"Height", "-2147483648", nullptr},
    };
    for (const RangeCase& C : Cases) {
        TFont Font;
        // Kept so a refused value can be checked to leave the property as it was.
        const std::string Before = FontEditor({&Font}, C.Prop)->GetValue();
        try {
            FontEditor({&Font}, C.Prop)->SetValue(C.Typed);
            EXPECT_EQ(C.Error, nullptr) << C.Prop << " = " << C.Typed << " was taken";
            // An accepted value reads back exactly as typed, for example "-2147483648".
            EXPECT_EQ(FontEditor({&Font}, C.Prop)->GetValue(), C.Typed);
        } catch (const EPropertyError& E) {
            ASSERT_NE(C.Error, nullptr) << E.Message();
            // A substring match, so the "256" case only checks the start of the message.
            EXPECT_NE(E.Message().find(C.Error), std::string::npos) << E.Message();
            EXPECT_EQ(FontEditor({&Font}, C.Prop)->GetValue(), Before);
        }
    }
}
