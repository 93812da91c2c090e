// Every integer property of every class that form data can create, and of the objects it holds
// (its Font), at the integer extremes and just inside and outside the range of its type: read from
// a form (at the screen's resolution and scaled from one pixel per inch), and typed into the
// property grid. A value outside the range is refused with an error naming it and the range; one
// inside is taken, or refused by its component with an error naming it; a form that opens saves to
// a text that opens as the same form. Built with UndefinedBehaviorSanitizer, nothing overflows.

#include "HostWindowFixture.hpp"

#include "Buttons.hpp"
#include "FormWriter.hpp"
#include "TempDir.hpp"

#include <QLineEdit>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t IntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t IntMax = std::numeric_limits<std::int32_t>::max();

struct IntegerCase
{
    const TTypeInfo* Class;
    // The property's path: "Left", "Font.Height".
    std::string Path;
    std::int64_t Value;
    std::int64_t Min;
    std::int64_t Max;

    bool InRange() const { return Value >= Min && Value <= Max; }
    std::string Name() const { return Class->Name + "." + Path + " = " + IntToStr(Value); }
};

// The integer extremes and the values at either side of each end of the range.
std::set<std::int64_t> ValuesFor(std::int64_t Min, std::int64_t Max)
{
    return {IntMin, IntMax, Min - 1, Min, Max, Max + 1};
}

void AddCases(const TTypeInfo* Class, const TTypeInfo* Holder, const std::string& Prefix,
              std::vector<IntegerCase>& Cases)
{
    for (const TPropInfo* Prop : GetPropList(Holder)) {
        const TTypeInfo* Type = Prop->PropType;
        if (Type->Kind == tkClass && Prefix.empty() && !Type->InheritsFrom(TComponent::TypeInfo()) &&
            !Type->InheritsFrom(TGraphic::TypeInfo()) && !Type->InheritsFrom(TStrings::TypeInfo()))
            AddCases(Class, Type, Prop->Name + ".", Cases);
        if (Type->Kind != tkInteger || !Prop->Writable())
            continue;
        const std::int64_t Min = Type->Ranged ? Type->MinValue : IntMin;
        const std::int64_t Max = Type->Ranged ? Type->MaxValue : IntMax;
        for (std::int64_t Value : ValuesFor(Min, Max))
            Cases.push_back({Class, Prefix + Prop->Name, Value, Min, Max});
    }
}

// Every case of every class that form data can create, the form's own included.
std::vector<IntegerCase> AllCases()
{
    std::vector<IntegerCase> Cases;
    for (const TTypeInfo* Class : RegisteredClasses())
        if (Class->Create)
            AddCases(Class, Class, "", Cases);
    return Cases;
}

// The form data that sets the case's value: on the form itself, or on a component of its class.
std::string FormOf(const IntegerCase& C, int PixelsPerInch)
{
    const std::string Ppi =
        C.Path == "PixelsPerInch" ? "" : "  PixelsPerInch = " + IntToStr(PixelsPerInch) + "\n";
    if (C.Class->InheritsFrom(TForm::TypeInfo()))
        return "object Form1: TForm\n" + Ppi + "  " + C.Path + " = " + IntToStr(C.Value) + "\nend\n";
    return "object Form1: TForm\n" + Ppi + "  object C1: " + C.Class->Name + "\n    " + C.Path + " = " +
           IntToStr(C.Value) + "\n  end\nend\n";
}

class IntegerExtremesTest : public HostWindowFixture
{
protected:
    // Opens Text as the host opens a form file and returns what saving it writes.
    std::string OpenAndSave(const std::string& Text)
    {
        TDesignedForm Designed = OpenDesignedForm(Dir.Write("extreme.form", Text));
        return WriteComponent(Designed.Form.get(), Designed.ClassName);
    }

    TempDir Dir;
};

TEST_F(IntegerExtremesTest, FromAFormEachIsRefusedNamingItOrReadAndSavedToTheSameForm)
{
    const std::vector<IntegerCase> Cases = AllCases();
    // Every class that form data can create has its bounds, and the font its height.
    EXPECT_GT(Cases.size(), 200u);
    for (const IntegerCase& C : Cases)
        for (int PixelsPerInch : {96, 1}) {
            SCOPED_TRACE(C.Name() + " at " + IntToStr(PixelsPerInch) + " ppi");
            std::string Saved;
            try {
                Saved = OpenAndSave(FormOf(C, PixelsPerInch));
            } catch (const EReadError& E) {
                const std::string Expected =
                    C.InRange() ? "cannot set " + C.Path + ": " + IntToStr(C.Value) + " ("
                                : "invalid value for " + C.Path + ": " + IntToStr(C.Value) +
                                      " (out of range: " + IntToStr(C.Min) + " to " + IntToStr(C.Max) + ")";
                EXPECT_NE(E.Message().find(Expected), std::string::npos) << E.Message();
                continue;
            }
            EXPECT_TRUE(C.InRange()) << "read";
            try {
                EXPECT_EQ(OpenAndSave(Saved), Saved);
            } catch (const Exception& E) {
                ADD_FAILURE() << "the saved form does not open: " << E.Message() << "\n" << Saved;
            }
        }
}

TEST_F(IntegerExtremesTest, TypedIntoTheGridEachIsRefusedNamingItOrTakenAndSavedToTheSameForm)
{
    std::vector<IntegerCase> Cases;
    AddCases(TForm::TypeInfo(), TForm::TypeInfo(), "", Cases);
    const std::size_t FormCases = Cases.size();
    AddCases(TBitBtn::TypeInfo(), TBitBtn::TypeInfo(), "", Cases);
    for (std::size_t I = 0; I < Cases.size(); ++I) {
        const IntegerCase& C = Cases[I];
        SCOPED_TRACE(C.Name());
        Errors.clear();
        TPropertyRow* Row = Choose(I < FormCases ? "Form1" : "BitBtn1", C.Path);
        ASSERT_NE(Row, nullptr);
        Press(Qt::Key_F2);
        TypeText(Row->Cell()->Line(), QString::fromStdString(IntToStr(C.Value)));
        Press(Qt::Key_Return);
        if (!C.InRange()) {
            ASSERT_EQ(Errors.size(), 1u);
            EXPECT_NE(Errors[0].find("Invalid value " + IntToStr(C.Value) + " for " +
                                     Row->Editor().GetName() + ": it must be between " + IntToStr(C.Min) +
                                     " and " + IntToStr(C.Max)),
                      std::string::npos)
                << Errors[0];
        } else if (!Errors.empty()) {
            EXPECT_NE(Errors[0].find(IntToStr(C.Value)), std::string::npos) << Errors[0];
        }
        // A form opens scaled from its PixelsPerInch to the screen's: typed, the form's layout is
        // no longer at that resolution. The next case starts from the sample form again.
        if (C.Path == "PixelsPerInch") {
            Window = std::make_unique<THostWindow>(OpenDesignedForm(""), Designer);
            Window->show();
            SettleEvents();
            continue;
        }
        const std::string File = Dir.File("typed.form");
        Window->SaveForm(File);
        const std::string Saved = WriteComponent(&Window->Form(), "TForm1");
        Window->OpenForm(File);
        EXPECT_EQ(WriteComponent(&Window->Form(), "TForm1"), Saved);
    }
}

} // namespace
