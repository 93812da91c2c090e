/*
 * Builds form text for the host's tests. TGenerator first plans a tree of objects in FObjects,
 * with the form at index 0 and each child stored as an index in its parent. It then writes that
 * tree depth-first as nested "object ... end" blocks, each with a shuffled, random share of its
 * published properties. Every choice, including the shuffles and image seeds, comes from the one
 * mt19937 seeded by the caller, so a Seed replays the same sequence of choices over the same
 * registered classes. PanelsForm builds fixed text with no randomness.
 */
#include "FormGenerator.hpp"

#include "Classes.hpp"
#include "Controls.hpp"
#include "Forms.hpp"
#include "Graphics.hpp"
#include "ImageFiles.hpp"
#include "TypInfo.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

// Every registered class that form data can create, in name order; a form itself only as the root.
std::vector<const TTypeInfo*> CreatableClasses()
{
    std::vector<const TTypeInfo*> Classes;
    // The order comes from RegisteredClasses(), and Generate picks by index into this vector, so
    // registering another class changes what a given seed produces.
    for (const TTypeInfo* Class : RegisteredClasses())
        if (Class->Create && !Class->InheritsFrom(TForm::TypeInfo()))
            Classes.push_back(Class);
    return Classes;
}

// Children hold indices into FObjects rather than pointers, because FObjects keeps growing while
// the plan is made.
struct TObjectPlan
{
    std::string Name;
    const TTypeInfo* Class = nullptr;
    std::vector<std::size_t> Children;
};

class TGenerator
{
public:
    explicit TGenerator(std::uint32_t Seed) : FRandom(Seed) {}

    std::string Generate()
    {
        const std::vector<const TTypeInfo*> Classes = CreatableClasses();
        // The form is planned first at index 0, so Parent defaults to it and WriteObject starts
        // from it.
        FObjects.push_back({"Form1", TForm::TypeInfo(), {}});
        // Between 0 and 12 components are added below the form.
        const int Count = Pick(0, 12);
        for (int I = 0; I < Count; ++I) {
            const TTypeInfo* Class =
                Classes[static_cast<std::size_t>(Pick(0, static_cast<int>(Classes.size()) - 1))];
            // Controls go into a control that holds controls (the form or one made before);
            // anything else into the form.
            std::size_t Parent = 0;
            if (Class->InheritsFrom(TControl::TypeInfo()) && Chance(50)) {
                // Only objects planned before this one are candidates, so a parent always comes
                // before its child in FObjects and the tree has no cycles.
                std::vector<std::size_t> Holders;
                for (std::size_t J = 0; J < FObjects.size(); ++J)
                    if (FObjects[J].Class->InheritsFrom(TWinControl::TypeInfo()))
                        Holders.push_back(J);
                Parent = Holders[static_cast<std::size_t>(Pick(0, static_cast<int>(Holders.size()) - 1))];
            }
            // A few are unnamed; names vary in the case of their letters.
            const std::string Name = Chance(5) ? "" : (Chance(50) ? "c" : "C") + std::to_string(I) + "_x";
            // For example, I = 3 gives "c3_x" or "C3_x", and one time in twenty an empty name.
            FObjects.push_back({Name, Class, {}});
            // The new object is linked after the push, so its index is size() - 1.
            FObjects[Parent].Children.push_back(FObjects.size() - 1);
        }
        // Only the written class name of the root varies; its properties still come from TForm's
        // type info.
        const std::string ClassName = Chance(50) ? "TForm" : "TForm1";
        std::string Text;
        WriteObject(0, ClassName, "", Text);
        return Text;
    }

private:
    // Both ends are inclusive, and a new distribution draws from the shared engine on each call.
    int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }
    // Draws 1 to 100, so Chance(45) holds for 45 of the 100 outcomes.
    bool Chance(int Percent) { return Pick(1, 100) <= Percent; }

    void WriteObject(std::size_t Index, const std::string& ClassName, const std::string& Indent,
                     std::string& Text)
    {
        const TObjectPlan& Object = FObjects[Index];
        // Writes a header such as "  object C3_x: TButton", or "  object TButton" when the object
        // is unnamed.
        Text += Indent + "object " + (Object.Name.empty() ? "" : Object.Name + ": ") + ClassName + "\n";
        std::vector<const TPropInfo*> Props = GetPropList(Object.Class);
        // The shuffle draws from FRandom, so the property order is part of what a seed repeats.
        std::shuffle(Props.begin(), Props.end(), FRandom);
        for (const TPropInfo* Prop : Props)
            if (Chance(45))
                WriteProperty(*Prop, Prop->Name, Indent + "  ", Text, 0, Object.Name.empty());
        for (std::size_t Child : Object.Children)
            WriteObject(Child, FObjects[Child].Class->Name, Indent + "  ", Text);
        Text += Indent + "end\n";
    }

    void WriteProperty(const TPropInfo& Prop, const std::string& Path, const std::string& Indent,
                       std::string& Text, int Depth, bool Unnamed = false)
    {
        const TTypeInfo* Type = Prop.PropType;
        // The name heads the object; now and then it is set as a property too.
        if (SameText(Prop.Name, "Name") && Depth == 0) {
            // Only an unnamed object is named so: references name the others by their first name.
            if (Unnamed && Chance(50))
                Text += Indent + "Name = 'n" + std::to_string(FNames++) + "'\n";
            // FNames counts across the whole form, so the names set this way are 'n0', 'n1' and so
            // on, each one different.
            return;
        }
        // A property named Name at Depth 1 or 2 is not caught above and is written like any other
        // string.
        switch (Type->Kind) {
        case tkInteger:
            Text += Indent + Path + " = " + IntegerValue(*Type, Prop.Name) + "\n";
            break;
        case tkEnumeration:
            // An enumeration without names writes no line at all.
            if (!Type->EnumNames.empty())
                Text += Indent + Path + " = " +
                        Type->EnumNames[static_cast<std::size_t>(
                            Pick(0, static_cast<int>(Type->EnumNames.size()) - 1))] +
                        "\n";
            break;
        // Each name joins with a 40% chance, so "[]" is a possible value.
        case tkSet: {
            std::string Members;
            for (const std::string& Name : Type->EnumNames)
                if (Chance(40))
                    Members += (Members.empty() ? "" : ", ") + Name;
            Text += Indent + Path + " = [" + Members + "]\n";
            break;
        }
        case tkString:
            Text += Indent + Path + " = " + StringValue() + "\n";
            break;
        case tkClass:
            WriteObjectProperty(Prop, Path, Indent, Text, Depth);
            break;
        case tkMethod:
            // A designed form binds no handlers: their names are read and dropped.
            if (Chance(20))
                Text += Indent + Path + " = Handler" + std::to_string(Pick(1, 3)) + "\n";
            break;
        default:
            break;
        }
    }

    void WriteObjectProperty(const TPropInfo& Prop, const std::string& Path, const std::string& Indent,
                             std::string& Text, int Depth)
    {
        const TTypeInfo* Type = Prop.PropType;
        // Zero to five items, written as "( 'a' 'b' )"; with none, the value is "( )".
        if (Type->InheritsFrom(TStrings::TypeInfo())) {
            std::string Items;
            for (int I = Pick(0, 5); I > 0; --I)
                Items += " " + StringValue();
            Text += Indent + Path + ".Strings = (" + Items + " )\n";
        } else if (Type->InheritsFrom(TGraphic::TypeInfo()) || Type->InheritsFrom(TPicture::TypeInfo())) {
            // Hex puts the bytes 32 to a line, and the first line break comes before the first
            // byte.
            Text += Indent + Path + ".Data = {" + Hex(GraphicBytes(Type)) + "}\n";
        } else if (Type->InheritsFrom(TComponent::TypeInfo())) {
            // Only objects with a name are listed, including ones written later in the tree and
            // the object itself. Without a fitting name and without a nil, no line is written.
            std::vector<std::string> Fitting;
            for (const TObjectPlan& Object : FObjects)
                if (!Object.Name.empty() && Object.Class->InheritsFrom(Type))
                    Fitting.push_back(Object.Name);
            if (Chance(15))
                Text += Indent + Path + " = nil\n";
            else if (!Fitting.empty())
                Text += Indent + Path + " = " +
                        Fitting[static_cast<std::size_t>(Pick(0, static_cast<int>(Fitting.size()) - 1))] +
                        "\n";
        } else if (Depth < 2) {
            for (const TPropInfo* Inner : GetPropList(Type))
                if (Chance(50))
                    WriteProperty(*Inner, Path + "." + Inner->Name, Indent, Text, Depth + 1);
        }
    }

    std::string IntegerValue(const TTypeInfo& Type, const std::string& Name)
    {
        // Each entry's first element is the identifier written in place of a number.
        if (!Type.Idents.empty() && Chance(40))
            return Type.Idents[static_cast<std::size_t>(Pick(0, static_cast<int>(Type.Idents.size()) - 1))]
                .first;
        // An unranged type falls back to the 32-bit range.
        const std::int64_t Min = Type.Ranged ? Type.MinValue : std::numeric_limits<std::int32_t>::min();
        const std::int64_t Max = Type.Ranged ? Type.MaxValue : std::numeric_limits<std::int32_t>::max();
        std::int64_t Value = 0;
        // Kinds 1 to 3 (0.3%) give an end of the range, 4 to 6 any value in it, and the rest a
        // small value.
        const int Kind = Pick(1, 1000);
        if (Kind <= 3)
            Value = Chance(50) ? Min : Max;
        else if (Kind <= 6)
            Value = std::uniform_int_distribution<std::int64_t>(Min, Max)(FRandom);
        else if (SameText(Name, "PixelsPerInch"))
            Value = Pick(48, 240);
        else
            Value = Pick(-20, 600);
        // Keeps the small draws in range: with a range of 0 to 255, a draw of -20 becomes 0.
        Value = std::clamp(Value, Min, Max);
        // Only values of zero or more are written in hex, since the shift in Hex reaches zero only
        // for those.
        if (Chance(10) && Value >= 0)
            return "$" + Hex(Value);
        return std::to_string(Value);
    }

    // The do-while writes at least one digit: 0 becomes "0" and 300 becomes "12C".
    static std::string Hex(std::int64_t Value)
    {
        static constexpr char Digits[] = "0123456789ABCDEF";
        std::string Text;
        do {
            Text.insert(Text.begin(), Digits[Value & 15]);
            Value >>= 4;
        } while (Value != 0);
        return Text;
    }

    static std::string Hex(const std::string& Bytes)
    {
        static constexpr char Digits[] = "0123456789ABCDEF";
        std::string Text;
        for (std::size_t I = 0; I < Bytes.size(); ++I) {
            if (I % 32 == 0)
                Text += "\n    ";
            Text += Digits[static_cast<unsigned char>(Bytes[I]) >> 4];
            Text += Digits[static_cast<unsigned char>(Bytes[I]) & 15];
        }
        return Text;
    }

    // A quoted string of a few characters: letters, quotes, spaces, control characters as #codes,
    // and UTF-8 text; now and then an empty one or one joined with +.
    std::string StringValue()
    {
        static const char* const Pieces[] = {"a",   "Z",    "''", " ", "#13",  "#10",  "#0",
                                             "#9",  "#127", "é",  "€", "日本", "#233", "#8364",
                                             "x y", "\\",   "{",  "}", "(",    "#39"};
        if (Chance(10))
            return "''";
        std::string Text;
        bool Quoted = false;
        for (int I = Pick(1, 8); I > 0; --I) {
            const std::string Piece = Pieces[Pick(0, static_cast<int>(std::size(Pieces)) - 1)];
            // The quote opens or closes only where a #code meets quoted text. For example, "a",
            // "#13", "Z" gives 'a'#13'Z', and "#13", "#10" gives #13#10 with no quotes. The "''"
            // piece is a doubled quote inside quoted text.
            const bool Code = Piece[0] == '#';
            if (Code == Quoted)
                Text += '\'';
            Quoted = !Code;
            Text += Piece;
        }
        if (Quoted)
            Text += '\'';
        if (Chance(10))
            Text += " + 'more'";
        return Text;
    }

    // The bytes of a small picture file for a property of class Type: a picture's begin with the
    // graphic's class name.
    std::string GraphicBytes(const TTypeInfo* Type)
    {
        // The choice is 0 for a bitmap, 1 for an icon and 2 for a metafile. TBitmap and TIcon are
        // tested before the general TGraphic, and a TPicture draws any of the three.
        const int Which = Type->InheritsFrom(TBitmap::TypeInfo())    ? 0
                          : Type->InheritsFrom(TIcon::TypeInfo())    ? 1
                          : Type->InheritsFrom(TGraphic::TypeInfo()) ? 2
                                                                     : Pick(0, 2);
        const TestImage Image = PatternImage(Pick(1, 9), Pick(1, 9), 16, 1, Which == 1, FRandom());
        std::string File;
        std::string Class;
        if (Which == 0) {
            BmpOptions Options;
            // Either 24 or 8 bits per pixel, each with an even chance.
            Options.BitsPerPixel = Chance(50) ? 24 : 8;
            File = BmpFile(Image, Options);
            Class = "TBitmap";
        } else if (Which == 1) {
            File = IcoFile({IconEntry{Image}});
            Class = "TIcon";
        } else {
            File = EmfFile(0, 0, Pick(1, 200), Pick(1, 200));
            Class = "TMetafile";
        }
        if (Type->InheritsFrom(TPicture::TypeInfo()))
            return static_cast<char>(Class.size()) + Class + File;
        return File;
    }

    // Every random draw of the generator comes from this engine, so the order of the draws decides
    // the text.
    std::mt19937 FRandom;
    std::vector<TObjectPlan> FObjects;
    // Counts the names given through the Name property, so each one is new.
    int FNames = 0;
};

} // namespace

std::string GenerateForm(std::uint32_t Seed)
{
    // A new generator for each call starts with an empty FObjects.
    return TGenerator(Seed).Generate();
}

std::string PanelsForm(int Count)
{
    std::string Text = "object Form1: TForm1\n  Width = 800\n  Height = 600\n  PixelsPerInch = 96\n";
    // Each panel holds four components, making five in all, so Count 3000 gives 600 panels; any
    // remainder of Count / 5 is dropped.
    for (int I = 0; I < Count / 5; ++I) {
        const std::string N = std::to_string(I);
        // Twenty panels to a row on a 40-pixel grid: I = 25 gives Left 200 and Top 40.
        const int Left = I % 20 * 40;
        const int Top = I / 20 * 40;
        Text += "  object Panel" + N + ": TPanel\n";
        // A Left or Top of zero is left out, like in the saved text this must match.
        if (Left != 0)
            Text += "    Left = " + std::to_string(Left) + "\n";
        if (Top != 0)
            Text += "    Top = " + std::to_string(Top) + "\n";
        Text +=
            "    Width = 40\n    Height = 40\n    TabOrder = " + N + "\n    object Button" + N +
            ": TBitBtn\n      Width = 20\n      Height = 10\n      TabOrder = 0\n      Caption = 'OK'\n    "
            "end\n    object Check" +
            N +
            ": TCheckBox\n      Top = 10\n      Width = 20\n      Height = 10\n      TabOrder = 1\n    "
            "end\n" +
            "    object Label" + N + ": TLabel\n      Top = 20\n      Width = 20\n      Height = 10\n" +
            "      Caption = 'L" + N + "'\n    end\n    object List" + N +
            ": TListBox\n      Top = 30\n      Width = 20\n      Height = 10\n      TabOrder = 2\n" +
            "      Items.Strings = ( 'a" + N + "' 'b' )\n    end\n  end\n";
    }
    return Text + "end\n";
}
