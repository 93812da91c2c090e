/*
 * Reads form text onto TTestForm and checks what the reader builds and reports: property values of
 * each kind, the owner and parent tree, field and handler binding, forward references, Loaded
 * order, and exact error messages with file and line. Table cases each read onto a fresh form,
 * because components created by an earlier read stay owned by the root and would make the next
 * read a duplicate. Beside each read, CheckForm runs on the same data and must report exactly the
 * faults it can find without creating components. Later tests cover UnboundNames, ReadComponent
 * (which binds no fields or handlers), and the nesting, bound and binary-data limits on TForm
 * data.
 */
#include "FormReader.hpp"
#include "ExtCtrls.hpp"
#include "FormReaderTestForm.hpp"
#include "Forms.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Sample form data used by several tests. They expect it to read cleanly, build Widget1 with
// Widget2 nested inside it and Gizmo1 beside it, bind all three fields and all three handlers, and
// give CheckForm nothing to report.
extern const char* const FormReaderTestForm;

namespace {

using namespace FormReaderFixture;

// Each test gets its own TTestForm in Form. Read and ReadError both target it, so two reads in one
// test share one root.
class FormReaderTest : public ::testing::Test
{
protected:
    // LoadedLog is a global that every Loaded override appends to, so it must be emptied before
    // each test for the order checks to see only that test's calls.
    void SetUp() override { LoadedLog.clear(); }

    // Throws EReadError on bad data. It reads with the published table, so Form's fields and
    // handlers get bound.
    void Read(const std::string& Data) { ReadForm(&Form, Data, "test.form", TTestForm::Published()); }
    // The message ReadForm raises for Data, or "" when it reads.
    std::string ReadError(const std::string& Data)
    {
        // Only EReadError is turned into a message; any other exception escapes and fails the
        // test.
        try {
            Read(Data);
        } catch (const EReadError& E) {
            return E.Message();
        }
        return "";
    }

    TTestForm Form;
};

// A property's value as text: ordinals in decimal, a string list joined by '|', a component by name.
std::string ValueText(const TObject* Object, const std::string& Path)
{
    // Walks a dotted path one segment at a time. Every segment but the last must name an object
    // property, which becomes the new Object. For "Part.Size" the loop reads Part from the widget,
    // leaves Rest as "Size" and exits.
    std::string Rest = Path;
    for (std::size_t Dot; (Dot = Rest.find('.')) != std::string::npos; Rest = Rest.substr(Dot + 1))
        Object = GetOrdProp(Object, GetPropInfo(Object->ClassInfo(), Rest.substr(0, Dot))).Object;
    const TPropInfo* P = GetPropInfo(Object->ClassInfo(), Rest);
    if (P->PropType->Kind == tkString)
        return GetStrProp(Object, P);
    // Integers, enumerations, booleans and sets all come back as ordinals, so shDark gives "1",
    // True gives "1" and the set [flA, flC] gives "5".
    if (P->PropType->Kind != tkClass)
        return IntToStr(GetOrdProp(Object, P).Ordinal);
    TObject* Value = GetOrdProp(Object, P).Object;
    // A string list becomes its lines joined by '|', so ( 'a' 'b' + 'c' ) gives "a|bc" and an
    // empty list gives "".
    if (auto* List = dynamic_cast<TStrings*>(Value)) {
        std::string Text;
        for (int I = 0; I < List->Count(); ++I)
            Text += (I ? "|" : "") + List->Strings(I);
        return Text;
    }
    // Any other class value is shown by its component name, and a null reference as "nil".
    return Value ? static_cast<TComponent*>(Value)->Name() : "nil";
}

// One property line set on Widget1, the path ValueText reads back, and the text it must give.
struct GoodCase
{
    const char* Lines;
    const char* Path;
    const char* Expected;
};

// "$1F" is hexadecimal for 31. tiDeep and TIPALE resolve through TTint's named constants to -128
// and 16 regardless of case, while a plain 5 passes through. Set flags sum their bits: flA 1 plus
// flC 4 gives 5. #169 becomes its UTF-8 bytes, and '+' joins strings even across lines. The Items
// cases expect the widget's "seed" line to be gone, so reading a list replaces its contents.
const GoodCase GoodCases[] = {
    {"Count = -13", "Count", "-13"},
    {"Count = +7", "Count", "7"},
    {"Count = $1F", "Count", "31"},
    {"Count = -2147483648", "Count", "-2147483648"},
    {"Tint = tiDeep", "Tint", "-128"},
    {"Tint = TIPALE", "Tint", "16"},
    {"Tint = 5", "Tint", "5"},
    {"Shade = shDark", "Shade", "1"},
    {"sHaDe = SHDARK", "Shade", "1"},
    {"Active = True", "Active", "1"},
    {"Active = false", "Active", "0"},
    {"Flags = [flA, flC]", "Flags", "5"},
    {"Flags = [ flB ]", "Flags", "2"},
    {"Flags = []", "Flags", "0"},
    {"Caption = 'plain'", "Caption", "plain"},
    {"Caption = ''", "Caption", ""},
    {"Caption = 'It''s'", "Caption", "It's"},
    {"Caption = 'a'#13#10'b'", "Caption", "a\r\nb"},
    {"Caption = #$41#66'c'", "Caption", "ABc"},
    {"Caption = '(c) '#169", "Caption", "(c) \xC2\xA9"},
    {"Caption = 'one ' + 'two'", "Caption", "one two"},
    {"Caption = 'one ' +\n      'two' +\n      'three'", "Caption", "one twothree"},
    {"Caption = 'x = ''1'' + 2'", "Caption", "x = '1' + 2"},
    {"Part.Size = 9", "Part.Size", "9"},
    {"Part.Label = 'tag'", "Part.Label", "tag"},
    {"Part.Style = [flB, flC]", "Part.Style", "6"},
    {"Items.Strings = (\n      'a'\n      'b' + 'c'\n      'd'#9'e')", "Items", "a|bc|d\te"},
    {"Items = ( 'only' )", "Items", "only"},
    {"Items.Strings = ( )", "Items", ""},
    {"Buddy = Widget1", "Buddy", "Widget1"},
    {"Buddy = nil", "Buddy", "nil"},
};

TEST_F(FormReaderTest, SetsEveryKindOfValue)
{
    // Each case needs its own form, because reading a second Widget1 onto one root would be a
    // duplicate name.
    for (const GoodCase& C : GoodCases) {
        SCOPED_TRACE(C.Lines);
        TTestForm Fresh;
        std::string Data = std::string("object Form1: TTestForm\n  object Widget1: TWidget\n    ") + C.Lines +
                           "\n  end\nend\n";
        ASSERT_NO_THROW(ReadForm(&Fresh, Data, "test.form", TTestForm::Published()));
        ASSERT_NE(Fresh.Widget1, nullptr);
        EXPECT_EQ(ValueText(Fresh.Widget1, C.Path), C.Expected);
        // Good data must also give CheckForm nothing to report.
        EXPECT_EQ(CheckForm(TTestForm::TypeInfo(), Data, "test.form", TTestForm::Published()),
                  std::vector<std::string>());
    }
}

TEST_F(FormReaderTest, BuildsTheTreeBindsFieldsAndResolvesForwardReferences)
{
    // Gizmo1 comes after Widget1 in the data, yet Widget1's Buddy is expected to point at it, so
    // references are resolved only after the tree is created.
    Read(FormReaderTestForm);

    EXPECT_EQ(Form.Name(), "Form1");
    EXPECT_EQ(Form.Caption(), "Sample form");
    ASSERT_EQ(Form.ComponentCount(), 3);
    EXPECT_EQ(Form.Widget1, Form.FindComponent("Widget1"));
    EXPECT_EQ(Form.Widget2, Form.FindComponent("Widget2"));
    EXPECT_EQ(Form.Gizmo1, Form.FindComponent("Gizmo1"));
    // Ownership is flat: every component, nested ones included, is owned by the root, which is why
    // ComponentCount is 3.
    for (int I = 0; I < Form.ComponentCount(); ++I)
        EXPECT_EQ(Form.Components(I)->Owner(), &Form);
    // The root's direct children are placed into the root, nested ones into their enclosing object.
    EXPECT_EQ(Form.Widget1->ParentComponent(), &Form);
    EXPECT_EQ(Form.Widget2->ParentComponent(), Form.Widget1);
    EXPECT_EQ(Form.Gizmo1->ParentComponent(), &Form);

    EXPECT_EQ(Form.Widget1->Buddy(), Form.Gizmo1);
    EXPECT_EQ(Form.Widget1->Count(), 3);
    EXPECT_EQ(Form.Widget2->Part()->Size(), 9);
    // The "seed" line is absent, so the data replaced the list rather than appending to it.
    EXPECT_EQ(Form.Widget2->Items()->ToVector(), (std::vector<std::string>{"first", "second"}));
    // 5 is flA (1) plus flC (4).
    EXPECT_EQ(Form.Gizmo1->Flags(), 5);
}

TEST_F(FormReaderTest, LoadedRunsInDataOrderAfterReferencesThenOnTheRoot)
{
    Read(FormReaderTestForm);
    // Widget1 logs "->Gizmo1", so its Buddy was already set when its Loaded ran, although Gizmo1
    // comes later in the data. The root's Loaded runs last.
    EXPECT_EQ(LoadedLog, (std::vector<std::string>{"Widget1->Gizmo1", "Widget2", "Gizmo1", "Form1"}));
}

TEST_F(FormReaderTest, BindsHandlersOfEachSignatureToTheForm)
{
    Read(FormReaderTestForm);

    // OnOpen and OnPoke take only a sender, while OnQuery also takes an int reference. Each must
    // call, on Form, the TTestForm method the data names.
    ASSERT_TRUE(Form.OnOpen);
    Form.OnOpen(&Form);
    ASSERT_TRUE(Form.Widget1->OnPoke);
    Form.Widget1->OnPoke(Form.Widget1);
    EXPECT_EQ(Form.Calls, (std::vector<std::string>{"FormOpen", "WidgetPoke Widget1"}));

    ASSERT_TRUE(Form.Widget1->OnQuery);
    int Answer = 0;
    Form.Widget1->OnQuery(Form.Widget1, Answer);
    EXPECT_EQ(Answer, 42);
    // Widget2 names no handler, so its OnPoke stays empty.
    EXPECT_FALSE(Form.Widget2->OnPoke);
}

TEST_F(FormReaderTest, CheckFindsNothingInAFormThatReads)
{
    EXPECT_EQ(CheckForm(TTestForm::TypeInfo(), FormReaderTestForm, "test.form", TTestForm::Published()),
              std::vector<std::string>());
}

struct BadCase
{
    const char* Data;
    // The exact message, in the form file(line): kind: detail.
    const char* Message;
    // Whether CheckForm finds it without creating anything.
    bool FoundByCheck;
};

const BadCase BadCases[] = {
    {"", "test.form(1): syntax error: end of data (expected object)", true},
    {"\n\nobject Form1: TTestForm\nend\nend\n", "test.form(5): syntax error: end (expected end of data)",
     true},
    {"object Form1: TTestForm\n  Caption 'x'\nend", "test.form(2): syntax error: 'x' (expected =)", true},
    {"object Form1: TTestForm\n  Caption = ,\nend", "test.form(2): syntax error: , (expected a value)", true},
    {"object Form1: TTestForm\n  Flags = [flA flB]\nend", "test.form(2): syntax error: flB (expected ,)",
     true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n  end\n  Caption = 'late'\nend",
     "test.form(4): syntax error: Caption (expected object or end)", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Items.Strings = ( 1 )\n  end\nend",
     "test.form(3): syntax error: 1 (expected a string or ))", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Count = 1\n",
     "test.form(2): missing end: Widget1", true},
    {"object Form1: TTestForm\n  Caption = 'abc\nend", "test.form(2): unterminated string: 'abc", true},
    {"object Form1: TTestForm\n  Caption = 'a' + 'b\nend", "test.form(2): unterminated string: 'b", true},
    {"object Form1: TTestForm\n  Caption = #1114112\nend", "test.form(2): invalid character code: #1114112",
     true},
    {"object Form1: TTestForm\n  Caption = #\nend", "test.form(2): invalid character code: #", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Count = 1.5\n  end\nend",
     "test.form(3): invalid number: 1.5", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Count = 99999999999999999999\n  end\nend",
     "test.form(3): invalid number: 99999999999999999999", true},
    {"object Form1: TWidget\nend", "test.form(1): root class mismatch: TWidget (the form is a TTestForm)",
     true},
    {"object Form1: TTestForm\n  object Widget1: TNoSuch\n  end\nend", "test.form(2): unknown class: TNoSuch",
     true},
    {"object Form1: TTestForm\n  object Widget1: TPart\n  end\nend",
     "test.form(2): not a component class: TPart", true},
    {"object Form1: TTestForm\n  object Widget9: TWidget\n  end\nend", "test.form(2): unknown field: Widget9",
     true},
    {"object Form1: TTestForm\n  object Gizmo1: TWidget\n  end\nend",
     "test.form(2): field class mismatch: Gizmo1 (TWidget, expected TGizmo)", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    object Widget1: TWidget\n    end\n  end\nend",
     "test.form(3): duplicate component name: Widget1", true},
    {"object Form1: TTestForm\n  object Widget.1: TWidget\n  end\nend",
     "test.form(2): invalid component name: Widget.1", true},
    {"object Form.1: TTestForm\nend", "test.form(1): invalid component name: Form.1", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Name = 'a-b'\n  end\nend",
     "test.form(3): cannot set Name: 'a-b' ('a-b' is not a valid component name: a name starts with a "
     "letter or an underscore and holds only letters, digits and underscores)",
     false},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Name = ''\n  end\nend",
     "test.form(3): cannot set Name: '' ('' is not a valid component name: a name starts with a letter or "
     "an underscore and holds only letters, digits and underscores)",
     false},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Name = 'form1'\n  end\nend",
     "test.form(3): cannot set Name: 'form1' (A component named form1 already exists)", false},
    {"object Form1: TTestForm\n  Captoin = 'x'\nend", "test.form(2): unknown property: Captoin", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Part.Sise = 1\n  end\nend",
     "test.form(3): unknown property: Part.Sise", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Count.Size = 1\n  end\nend",
     "test.form(3): unknown property: Count.Size", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    ReadOnlyCount = 1\n  end\nend",
     "test.form(3): read-only property: ReadOnlyCount", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Shade = shMedium\n  end\nend",
     "test.form(3): unknown enumeration name: shMedium", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Active = 1\n  end\nend",
     "test.form(3): invalid value for Active: 1", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Flags = [flA, flQ]\n  end\nend",
     "test.form(3): unknown enumeration name: flQ", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Tint = tiPink\n  end\nend",
     "test.form(3): unknown value: tiPink", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Count = 'abc'\n  end\nend",
     "test.form(3): invalid value for Count: 'abc'", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Count = 3000000000\n  end\nend",
     "test.form(3): invalid value for Count: 3000000000 (out of range: -2147483648 to 2147483647)", true},
    {"object Form1: TTestForm\n  Caption = 12\nend", "test.form(2): invalid value for Caption: 12", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Part = Widget1\n  end\nend",
     "test.form(3): invalid value for Part: Widget1", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Count = ( 'a' 'b' )\n  end\nend",
     "test.form(3): invalid value for Count: ( 'a' 'b' )", true},
    {"object Form1: TTestForm\n  OnOpen = FormShut\nend", "test.form(2): unknown handler: FormShut", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    OnPoke = WidgetQuery\n  end\nend",
     "test.form(3): handler signature mismatch: WidgetQuery for OnPoke", false},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Buddy = Widget7\n  end\nend",
     "test.form(3): unknown component reference: Widget7", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Buddy = Form1\n  end\nend",
     "test.form(3): component reference class mismatch: Form1 (TTestForm, expected TPeer)", true},
    {"object Form1: TTestForm\n  object Widget1: TWidget\n    Fails = 'x'\n  end\nend",
     "test.form(3): cannot set Fails: 'x' (refused x)", false},
};

TEST_F(FormReaderTest, RaisesANamedErrorForEveryFault)
{
    for (const BadCase& C : BadCases) {
        SCOPED_TRACE(C.Data);
        // A fresh form per case keeps components left by one failed read from clashing with the
        // next.
        TTestForm Fresh;
        // Stays empty if the data reads, which then fails the comparison with the expected
        // message.
        std::string Message;
        try {
            ReadForm(&Fresh, C.Data, "test.form", TTestForm::Published());
        } catch (const EReadError& E) {
            Message = E.Message();
        }
        EXPECT_EQ(Message, C.Message);
        // CheckForm must report just that one message for faults it can find, and nothing for the
        // rest.
        std::vector<std::string> Expected;
        if (C.FoundByCheck)
            Expected.push_back(C.Message);
        EXPECT_EQ(CheckForm(TTestForm::TypeInfo(), C.Data, "test.form", TTestForm::Published()), Expected);
    }
}

TEST_F(FormReaderTest, AMessageShowsALongValueByItsStart)
{
    const std::string Long(1000, 'a');
    const std::string Data =
        "object Form1: TTestForm\n  object Widget1: TWidget\n    Count = ( '" + Long + "' )\n  end\nend";
    TTestForm Fresh;
    try {
        ReadForm(&Fresh, Data, "test.form", TTestForm::Published());
        ADD_FAILURE() << "read";
    } catch (const EReadError& E) {
        // The value text is cut to 200 characters, "( '" plus 197 letters, and followed by "...".
        EXPECT_EQ(E.Message(), "test.form(3): invalid value for Count: ( '" + Long.substr(0, 197) + "...");
    }
}

TEST_F(FormReaderTest, CheckReportsEveryProblemInDataOrder)
{
    const char* Data = "object Form1: TTestForm\n"
                       "  object Widget1: TWidget\n"
                       "    Buddy = Nobody\n"
                       "    Cuont = 1\n"
                       "  end\n"
                       "  object Widget5: TNoSuch\n"
                       "    Anything = 1\n"
                       "    object Widget2: TWidget\n"
                       "      Shade = shNone\n"
                       "    end\n"
                       "  end\n"
                       "end\n";
    EXPECT_EQ(CheckForm(TTestForm::TypeInfo(), Data, "a.form", TTestForm::Published()),
              (std::vector<std::string>{
                  "a.form(3): unknown component reference: Nobody",
                  "a.form(4): unknown property: Cuont",
                  "a.form(6): unknown class: TNoSuch",
                  "a.form(6): unknown field: Widget5",
                  "a.form(9): unknown enumeration name: shNone",
              }));
}

struct UnboundCase
{
    const char* Data;
    std::vector<std::string> Unbound;
};

TEST_F(FormReaderTest, UnboundNamesListsTheFieldsAndHandlersTheDataLeavesUnbound)
{
    // TTestForm's published names in table order, which is also the order UnboundNames is expected
    // to list them in.
    const std::vector<std::string> All = {"Widget1",  "Widget2",    "Gizmo1",
                                          "FormOpen", "WidgetPoke", "WidgetQuery"};
    // The last case is data with no end; UnboundNames is expected to return all six names rather
    // than raise.
    const UnboundCase Cases[] = {
        {FormReaderTestForm, {}},
        // Names compare without case; a handler bound twice is bound.
        {"object Form1: TTestForm\n"
         "  OnOpen = FORMOPEN\n"
         "  object widget1: TWidget\n"
         "    OnPoke = WidgetPoke\n"
         "  end\n"
         "  object Gizmo1: TGizmo\n"
         "    OnPoke = WidgetPoke\n"
         "  end\n"
         "end\n",
         {"Widget2", "WidgetQuery"}},
        // An unnamed object binds no field; a name that is not a handler binds none.
        {"object Form1: TTestForm\n  OnOpen = Widget1\n  object TWidget\n  end\nend\n", All},
        {"object Form1: TTestForm", All},
    };
    for (const UnboundCase& C : Cases) {
        SCOPED_TRACE(C.Data);
        EXPECT_EQ(UnboundNames(TTestForm::TypeInfo(), C.Data, "test.form", TTestForm::Published()),
                  C.Unbound);
    }
    // With NoBindings there is nothing to leave unbound, so the list is empty.
    EXPECT_EQ(UnboundNames(TTestForm::TypeInfo(), FormReaderTestForm, "test.form", NoBindings()),
              std::vector<std::string>());
}

TEST_F(FormReaderTest, AnErrorLeavesEveryCreatedComponentOwnedByTheRootAndSkipsLoaded)
{
    // Three components exist when the reference fails; the fixture's form frees them.
    EXPECT_EQ(ReadError("object Form1: TTestForm\n"
                        "  object Widget1: TWidget\n"
                        "    Buddy = Missing\n"
                        "    object Widget2: TWidget\n"
                        "    end\n"
                        "  end\n"
                        "  object Gizmo1: TGizmo\n"
                        "  end\n"
                        "end\n"),
              "test.form(3): unknown component reference: Missing");
    ASSERT_EQ(Form.ComponentCount(), 3);
    for (int I = 0; I < Form.ComponentCount(); ++I)
        EXPECT_EQ(Form.Components(I)->Owner(), &Form);
    // No Loaded call runs when reading fails.
    EXPECT_TRUE(LoadedLog.empty());
}

TEST_F(FormReaderTest, AComponentOfTheWrongClassForItsFieldIsStillOwned)
{
    // An object named Gizmo1 but of class TWidget fails the field class check.
    EXPECT_NE(ReadError("object Form1: TTestForm\n  object Widget1: TWidget\n  end\n"
                        "  object Gizmo1: TWidget\n  end\nend\n"),
              "");
    // Both components stay owned by the root even so.
    EXPECT_EQ(Form.ComponentCount(), 2);
    // The mismatched component is not bound to the field.
    EXPECT_EQ(Form.Gizmo1, nullptr);
}

TEST_F(FormReaderTest, ReadingTheSameNamesTwiceOntoOneRootIsADuplicate)
{
    // After the first read Form owns Widget1, so the second read's first object is already a
    // duplicate. The expected line is where the sample data declares Widget1.
    Read(FormReaderTestForm);
    EXPECT_EQ(ReadError(FormReaderTestForm), "test.form(5): duplicate component name: Widget1");
}

TEST_F(FormReaderTest, RootLineMayNameAnAncestorOfTheRootsClass)
{
    // TTestFormBase is an ancestor of TTestForm, so the root line is accepted, and the data's name
    // Main replaces the form's name.
    Read("object Main: TTestFormBase\n  Caption = 'base'\nend\n");
    EXPECT_EQ(Form.Name(), "Main");
    EXPECT_EQ(Form.Caption(), "base");
}

TEST_F(FormReaderTest, ReadComponentCreatesAndNamesComponentsButBindsNothing)
{
    LoadedLog.clear();
    // A local form that shadows the fixture's Form, read with no published table.
    TTestForm Form;
    // A designed form's own class is not compiled in; its fields and handlers are not known.
    ReadComponent(&Form,
                  "object Designed1: TDesigned1\n"
                  "  OnOpen = AnyHandler\n"
                  "  object Extra: TWidget\n"
                  "    OnPoke = OtherHandler\n"
                  "    Buddy = Widget1\n"
                  "  end\n"
                  "  object Widget1: TWidget\n"
                  "  end\n"
                  "end\n",
                  "designed.form");
    EXPECT_EQ(Form.Name(), "Designed1");
    ASSERT_EQ(Form.ComponentCount(), 2);
    auto* Extra = dynamic_cast<TWidget*>(Form.FindComponent("Extra"));
    ASSERT_NE(Extra, nullptr);
    // Component references still resolve by name among the root's components, here forward to
    // Widget1.
    EXPECT_EQ(Extra->Buddy(), Form.FindComponent("Widget1"));
    EXPECT_FALSE(Extra->OnPoke);
    EXPECT_FALSE(Form.OnOpen);
    // A component named Widget1 exists, but the field of that name is not bound.
    EXPECT_EQ(Form.Widget1, nullptr);
    // Loaded still runs in data order after references are set, then on the root.
    EXPECT_EQ(LoadedLog, (std::vector<std::string>{"Extra->Widget1", "Widget1", "Designed1"}));
}

TEST_F(FormReaderTest, ReadComponentStillRejectsARegisteredRootClassThatDoesNotFit)
{
    TTestForm Form;
    try {
        // TDesigned1 is unknown and is accepted as the root, but TWidget is registered and is not
        // a TTestForm class, so it is refused.
        ReadComponent(&Form, "object Form1: TWidget\nend\n", "designed.form");
        ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), "designed.form(1): root class mismatch: TWidget (the form is a TTestForm)");
    }
}

// A form whose objects nest Depth deep, the root included.
std::string NestedForm(int Depth)
{
    // For Depth 3 the text is the root, Panel1 and Panel2, each on its own line, followed by three
    // end lines.
    std::string Text = "object Form1: TForm\n";
    for (int I = 1; I < Depth; ++I)
        Text += "object Panel" + std::to_string(I) + ": TPanel\n";
    for (int I = 0; I < Depth; ++I)
        Text += "end\n";
    return Text;
}

struct TRefusedCase
{
    const char* Name;
    std::string Data;
    std::string Message;
};

TEST_F(FormReaderTest, FormDataFromAnywhereIsRefusedWithTheFileTheLineAndTheLimit)
{
    const std::string Limit = "(the limit is 1000000 either way)";
    const TRefusedCase Cases[] = {
        {"deep", NestedForm(20000), "any.form(101): objects nested too deeply: more than 100 levels"},
        {"left", "object Form1: TForm\n  object P: TPanel\n    Left = 2147483647\n    Width = 2\n  end\nend",
         "any.form(3): cannot set Left: 2147483647 (Control 'P': Left 2147483647 is out of range " + Limit +
             ")"},
        {"width", "object Form1: TForm\n  Width = -2147483648\nend",
         "any.form(2): cannot set Width: -2147483648 (Control 'Form1': Width -2147483648 is out of range " +
             Limit + ")"},
        {"client width", "object Form1: TForm\n  ClientWidth = 2147483647\nend",
         "any.form(2): cannot set ClientWidth: 2147483647 (Form 'Form1': ClientWidth 2147483647 is out of "
         "range (the form with its frame would be 2147483655 pixels; the limit is 1000000 either way))"},
        {"odd hex", "object Form1: TForm\n  Icon.Data = {\n  424}\nend",
         "any.form(3): invalid binary data: an odd number of hexadecimal digits"},
        {"bad hex", "object Form1: TForm\n  Icon.Data = {\n  42\n  4X}\nend",
         "any.form(4): invalid binary data: X"},
        {"open hex", "object Form1: TForm\n  Icon.Data = {\n  42\n",
         "any.form(2): unterminated binary data: {"},
        {"not a graphic", "object Form1: TForm\n  Font.Data = {00}\nend",
         "any.form(2): invalid value for Font.Data: {1 bytes}"},
        {"no data name", "object Form1: TForm\n  Icon = {00}\nend",
         "any.form(2): invalid value for Icon: {1 bytes}"},
        {"not an icon", "object Form1: TForm\n  Icon.Data = {424D00000000}\nend",
         "any.form(2): cannot set Icon.Data: {6 bytes} (Icon.Data: not an icon file (bad header))"},
        {"picture class",
         "object Form1: TForm\n  object I: TImage\n    Picture.Data = {04544A6F6B}\n  end\nend",
         "any.form(3): cannot set Picture.Data: {5 bytes} (Picture.Data: unknown graphic class TJok)"},
        {"picture short", "object Form1: TForm\n  object I: TImage\n    Picture.Data = {09}\n  end\nend",
         "any.form(3): cannot set Picture.Data: {1 bytes} (Picture.Data: the picture's data lacks its "
         "graphic class)"},
    };
    for (const TRefusedCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A plain TForm with no owner, read through ReadComponent with no bindings.
        TForm Form(nullptr);
        try {
            ReadComponent(&Form, C.Data, "any.form");
            ADD_FAILURE() << "read without error";
        } catch (const EReadError& E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
}

TEST_F(FormReaderTest, FormDataFromAnywhereNestsUpToTheLimit)
{
    TForm Form(nullptr);
    ReadComponent(&Form, NestedForm(MaxFormNesting), "deep.form");
    // The root does not count among its own components, so a depth of MaxFormNesting creates one
    // fewer.
    EXPECT_EQ(Form.ComponentCount(), MaxFormNesting - 1);
}

TEST_F(FormReaderTest, FormDataFromAnywhereScalingTheLargestBoundsStaysInRange)
{
    TForm Form(nullptr);
    ReadComponent(&Form,
                  "object Form1: TForm\n  PixelsPerInch = 1\n  object P: TPanel\n    Left = 1000000\n"
                  "    Width = 1000000\n  end\nend",
                  "large.form");
    // Scaling by 1000 would take Left and Width from 1000000 to 1000000000; the panel is expected
    // to hold MaxControlBound instead.
    Form.ScaleBy(1000, 1);
    const auto* Panel = dynamic_cast<TPanel*>(Form.FindComponent("P"));
    EXPECT_EQ(Panel->Left(), MaxControlBound);
    EXPECT_EQ(Panel->Width(), MaxControlBound);
}

} // namespace
