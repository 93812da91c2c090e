#include "FormReader.hpp"

#include "Graphics.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

const TPublishedBase::TEntry* TPublishedBase::FindField(const std::string& Name) const
{
    for (const TEntry& E : FEntries)
        if (E.Assign && SameText(E.Name, Name))
            return &E;
    return nullptr;
}

const TPublishedBase::TEntry* TPublishedBase::FindHandler(const std::string& Name) const
{
    for (const TEntry& E : FEntries)
        if (E.Bind && SameText(E.Name, Name))
            return &E;
    return nullptr;
}

namespace {

class TNoBindings : public TPublishedBase
{
public:
    TNoBindings() : TPublishedBase({}) {}
    bool Accepts(const TComponent* /*Form*/) const override { return true; }
    bool Binds() const override { return false; }
};

// Where problems go: reading raises the first one, checking collects them all with their lines.
class TReport
{
public:
    TReport(const std::string& Source, std::vector<std::pair<int, std::string>>* Collected = nullptr)
        : FSource(Source), FCollected(Collected)
    {
    }

    // Raises the problem, or records it when collecting.
    void operator()(int Line, const std::string& What, const std::string& Name) const
    {
        if (FCollected == nullptr)
            Raise(Line, What, Name);
        FCollected->emplace_back(Line, Format(Line, What, Name));
    }

    // For problems that end reading whatever is done with the rest.
    [[noreturn]] void Raise(int Line, const std::string& What, const std::string& Name) const
    {
        throw EReadError(Format(Line, What, Name));
    }

private:
    std::string Format(int Line, const std::string& What, const std::string& Name) const
    {
        return FSource + "(" + IntToStr(Line) + "): " + What + ": " + Name;
    }

    const std::string& FSource;
    std::vector<std::pair<int, std::string>>* FCollected;
};

// ---- Text to tree ----

enum TTokenKind : std::uint8_t
{
    ttName,
    ttString,
    ttNumber,
    ttSymbol,
    ttBinary,
    ttEndOfData
};

struct TToken
{
    TTokenKind Kind = ttEndOfData;
    // A name or symbol as written; a string's decoded value; binary data's bytes.
    std::string Text;
    std::int64_t Number = 0;
    int Line = 1;
    // Where the token stands in the data.
    std::size_t Start = 0;
    std::size_t End = 0;
};

bool IsNameStart(char C)
{
    return std::isalpha(static_cast<unsigned char>(C)) || C == '_';
}

bool IsNamePart(char C)
{
    return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '.';
}

void AppendUtf8(std::string& S, std::uint32_t Code)
{
    auto Byte = [&S](std::uint32_t B) { S += static_cast<char>(B); };
    if (Code < 0x80) {
        Byte(Code);
    } else if (Code < 0x800) {
        Byte(0xC0 | (Code >> 6));
        Byte(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Byte(0xE0 | (Code >> 12));
        Byte(0x80 | ((Code >> 6) & 0x3F));
        Byte(0x80 | (Code & 0x3F));
    } else {
        Byte(0xF0 | (Code >> 18));
        Byte(0x80 | ((Code >> 12) & 0x3F));
        Byte(0x80 | ((Code >> 6) & 0x3F));
        Byte(0x80 | (Code & 0x3F));
    }
}

class TLexer
{
public:
    TLexer(const std::string& Data, const TReport& Report) : FData(Data), FReport(Report) { Scan(); }

    const TToken& Peek() const { return FToken; }
    TToken Next()
    {
        TToken T = std::move(FToken);
        Scan();
        return T;
    }
    // The token as written, for messages.
    std::string Describe(const TToken& T) const
    {
        if (T.Kind == ttEndOfData)
            return "end of data";
        return FData.substr(T.Start, T.End - T.Start);
    }
    std::string Span(std::size_t Start, std::size_t End) const
    {
        // Values continued on further lines read as one line in messages.
        std::string Text;
        for (std::size_t I = Start; I < End; ++I) {
            bool Space = std::isspace(static_cast<unsigned char>(FData[I]));
            if (!Space)
                Text += FData[I];
            else if (!Text.empty() && Text.back() != ' ')
                Text += ' ';
        }
        return Text;
    }

private:
    char At(std::size_t I) const { return I < FData.size() ? FData[I] : '\0'; }

    void Scan()
    {
        while (FPos < FData.size() && std::isspace(static_cast<unsigned char>(FData[FPos]))) {
            if (FData[FPos] == '\n')
                ++FLine;
            ++FPos;
        }
        FToken = TToken();
        FToken.Start = FPos;
        // The end of the data is reported on the line of the last text before it.
        FToken.Line = FPos < FData.size() ? FLine : FLastTextLine;
        char C = At(FPos);
        if (FPos >= FData.size()) {
            FToken.Kind = ttEndOfData;
        } else if (IsNameStart(C)) {
            FToken.Kind = ttName;
            while (FPos < FData.size() && IsNamePart(FData[FPos]))
                ++FPos;
            FToken.Text = FData.substr(FToken.Start, FPos - FToken.Start);
        } else if (std::isdigit(static_cast<unsigned char>(C)) || C == '$' ||
                   ((C == '-' || C == '+') &&
                    (std::isdigit(static_cast<unsigned char>(At(FPos + 1))) || At(FPos + 1) == '$'))) {
            ScanNumber();
        } else if (C == '\'' || C == '#') {
            ScanString();
        } else if (C == '{') {
            ScanBinary();
        } else {
            FToken.Kind = ttSymbol;
            FToken.Text = std::string(1, C);
            ++FPos;
        }
        FToken.End = FPos;
        if (FToken.Kind != ttEndOfData)
            FLastTextLine = FLine;
    }

    // Decimal or $-hexadecimal digits from FPos; nullopt when there are none or they overflow.
    std::optional<std::int64_t> ScanDigits(bool Negative)
    {
        int Base = 10;
        if (At(FPos) == '$') {
            Base = 16;
            ++FPos;
        }
        std::size_t First = FPos;
        while (FPos < FData.size() && std::isxdigit(static_cast<unsigned char>(FData[FPos])) &&
               (Base == 16 || std::isdigit(static_cast<unsigned char>(FData[FPos]))))
            ++FPos;
        std::uint64_t Magnitude = 0;
        auto [Ptr, Error] = std::from_chars(FData.data() + First, FData.data() + FPos, Magnitude, Base);
        const auto Limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (First == FPos || Error != std::errc() || Magnitude > Limit + (Negative ? 1 : 0))
            return std::nullopt;
        return Negative ? static_cast<std::int64_t>(0 - Magnitude) : static_cast<std::int64_t>(Magnitude);
    }

    void ScanNumber()
    {
        FToken.Kind = ttNumber;
        bool Negative = At(FPos) == '-';
        if (At(FPos) == '-' || At(FPos) == '+')
            ++FPos;
        std::optional<std::int64_t> Value = ScanDigits(Negative);
        bool Trailing = IsNamePart(At(FPos));
        while (IsNamePart(At(FPos)))
            ++FPos;
        if (!Value || Trailing)
            FReport.Raise(FLine, "invalid number", FData.substr(FToken.Start, FPos - FToken.Start));
        FToken.Number = *Value;
        FToken.Text = FData.substr(FToken.Start, FPos - FToken.Start);
    }

    // A run of quoted parts and #character codes written without space between them.
    void ScanString()
    {
        FToken.Kind = ttString;
        for (;;) {
            if (At(FPos) == '\'') {
                ++FPos;
                for (;;) {
                    if (FPos >= FData.size() || FData[FPos] == '\n' || FData[FPos] == '\r')
                        FReport.Raise(FLine, "unterminated string",
                                      FData.substr(FToken.Start, FPos - FToken.Start));
                    if (FData[FPos] == '\'') {
                        ++FPos;
                        if (At(FPos) != '\'')
                            break;
                    }
                    FToken.Text += FData[FPos++];
                }
            } else if (At(FPos) == '#') {
                std::size_t Hash = FPos++;
                std::optional<std::int64_t> Code = ScanDigits(false);
                bool Surrogate = Code && *Code >= 0xD800 && *Code <= 0xDFFF;
                if (!Code || *Code > 0x10FFFF || Surrogate)
                    FReport.Raise(FLine, "invalid character code",
                                  FData.substr(Hash, std::max(FPos - Hash, std::size_t{1})));
                AppendUtf8(FToken.Text, static_cast<std::uint32_t>(*Code));
            } else {
                return;
            }
        }
    }

    static int HexDigit(char C)
    {
        if (C >= '0' && C <= '9')
            return C - '0';
        if (C >= 'A' && C <= 'F')
            return C - 'A' + 10;
        if (C >= 'a' && C <= 'f')
            return C - 'a' + 10;
        return -1;
    }

    // Binary data: pairs of hexadecimal digits between braces, over as many lines as it takes.
    void ScanBinary()
    {
        FToken.Kind = ttBinary;
        const int FirstLine = FLine;
        int High = -1;
        for (++FPos;; ++FPos) {
            if (FPos >= FData.size())
                FReport.Raise(FirstLine, "unterminated binary data", "{");
            const char C = FData[FPos];
            if (C == '}')
                break;
            if (C == '\n')
                ++FLine;
            if (std::isspace(static_cast<unsigned char>(C)))
                continue;
            const int Digit = HexDigit(C);
            if (Digit < 0)
                FReport.Raise(FLine, "invalid binary data", std::string(1, C));
            if (High < 0) {
                High = Digit;
            } else {
                FToken.Text += static_cast<char>(High << 4 | Digit);
                High = -1;
            }
        }
        ++FPos;
        if (High >= 0)
            FReport.Raise(FLine, "invalid binary data", "an odd number of hexadecimal digits");
    }

    const std::string& FData;
    const TReport& FReport;
    std::size_t FPos = 0;
    int FLine = 1;
    int FLastTextLine = 1;
    TToken FToken;
};

// What a property value in form data is written as.
enum TValueKind : std::uint8_t
{
    vkNumber,
    vkString,
    vkName,
    vkSet,
    vkList,
    vkBinary
};

struct TValue
{
    TValueKind Kind = vkNumber;
    std::int64_t Number = 0;
    // A string's text, a name, or binary data's bytes.
    std::string Text;
    // A set's element names, or a list's strings.
    std::vector<std::string> Items;
    // As written, for messages.
    std::string Source;
};

struct TPropertyNode
{
    std::string Path;
    int Line = 0;
    TValue Value;
};

struct TObjectNode
{
    std::string Name;
    std::string ClassName;
    int Line = 0;
    std::vector<TPropertyNode> Properties;
    std::vector<TObjectNode> Children;

    // The object's name for messages: unnamed objects go by their class.
    const std::string& Title() const { return Name.empty() ? ClassName : Name; }
};

// Parses the whole text before anything is created; a syntax error always ends it.
class TParser
{
public:
    TParser(const std::string& Data, const std::string& Source) : FReport(Source), FLexer(Data, FReport) {}

    TObjectNode Parse()
    {
        if (!IsKeyword(FLexer.Peek(), "object"))
            SyntaxError("object");
        TObjectNode Root = ParseObject(1);
        if (FLexer.Peek().Kind != ttEndOfData)
            SyntaxError("end of data");
        return Root;
    }

private:
    static bool IsKeyword(const TToken& T, const char* Keyword)
    {
        return T.Kind == ttName && SameText(T.Text, Keyword);
    }
    static bool IsSymbol(const TToken& T, char Symbol) { return T.Kind == ttSymbol && T.Text[0] == Symbol; }

    [[noreturn]] void SyntaxError(const std::string& Expected)
    {
        const TToken& T = FLexer.Peek();
        FReport.Raise(T.Line, "syntax error", FLexer.Describe(T) + " (expected " + Expected + ")");
    }

    std::string ExpectName(const char* What)
    {
        if (FLexer.Peek().Kind != ttName)
            SyntaxError(What);
        return FLexer.Next().Text;
    }

    void ExpectSymbol(char Symbol)
    {
        if (!IsSymbol(FLexer.Peek(), Symbol))
            SyntaxError(std::string(1, Symbol));
        FLexer.Next();
    }

    // Depth counts the objects this one is nested in, itself included; a limit on it keeps hostile
    // data from exhausting the stack of the reader's recursion.
    TObjectNode ParseObject(int Depth)
    {
        TObjectNode Node;
        Node.Line = FLexer.Next().Line;
        if (Depth > MaxFormNesting)
            FReport.Raise(Node.Line, "objects nested too deeply",
                          "more than " + IntToStr(MaxFormNesting) + " levels");
        std::string First = ExpectName("a component name");
        if (IsSymbol(FLexer.Peek(), ':')) {
            FLexer.Next();
            Node.Name = First;
            Node.ClassName = ExpectName("a class name");
        } else {
            Node.ClassName = First;
        }
        for (;;) {
            const TToken& T = FLexer.Peek();
            if (T.Kind == ttEndOfData)
                FReport.Raise(Node.Line, "missing end", Node.Title());
            if (IsKeyword(T, "end")) {
                FLexer.Next();
                return Node;
            }
            if (IsKeyword(T, "object"))
                Node.Children.push_back(ParseObject(Depth + 1));
            else if (T.Kind == ttName && Node.Children.empty())
                Node.Properties.push_back(ParseProperty());
            else
                SyntaxError(Node.Children.empty() ? "a property, object or end" : "object or end");
        }
    }

    TPropertyNode ParseProperty()
    {
        TPropertyNode Node;
        Node.Line = FLexer.Peek().Line;
        Node.Path = FLexer.Next().Text;
        ExpectSymbol('=');
        Node.Value = ParseValue();
        return Node;
    }

    TValue ParseValue()
    {
        std::size_t Start = FLexer.Peek().Start;
        std::size_t End = FLexer.Peek().End;
        TValue V;
        const TToken& T = FLexer.Peek();
        if (T.Kind == ttNumber) {
            V.Kind = vkNumber;
            V.Number = FLexer.Next().Number;
        } else if (T.Kind == ttString) {
            V.Kind = vkString;
            V.Text = ParseString(End);
        } else if (T.Kind == ttName) {
            V.Kind = vkName;
            V.Text = FLexer.Next().Text;
        } else if (T.Kind == ttBinary) {
            V.Kind = vkBinary;
            V.Text = FLexer.Next().Text;
            // Appended, not prefixed: g++ 12 warns wrongly of an overlapping copy for "{" + a string.
            V.Source = "{";
            V.Source += IntToStr(static_cast<std::int64_t>(V.Text.size()));
            V.Source += " bytes}";
            return V;
        } else if (IsSymbol(T, '[')) {
            V.Kind = vkSet;
            FLexer.Next();
            while (!IsSymbol(FLexer.Peek(), ']')) {
                if (!V.Items.empty())
                    ExpectSymbol(',');
                V.Items.push_back(ExpectName("a set element or ]"));
            }
            End = FLexer.Next().End;
        } else if (IsSymbol(T, '(')) {
            V.Kind = vkList;
            FLexer.Next();
            while (!IsSymbol(FLexer.Peek(), ')')) {
                if (FLexer.Peek().Kind != ttString)
                    SyntaxError("a string or )");
                V.Items.push_back(ParseString(End));
            }
            End = FLexer.Next().End;
        } else {
            SyntaxError("a value");
        }
        V.Source = FLexer.Span(Start, End);
        return V;
    }

    // A string, or strings joined with +; End becomes the end of the last one.
    std::string ParseString(std::size_t& End)
    {
        TToken First = FLexer.Next();
        std::string Text = First.Text;
        End = First.End;
        while (IsSymbol(FLexer.Peek(), '+')) {
            FLexer.Next();
            if (FLexer.Peek().Kind != ttString)
                SyntaxError("a string");
            TToken Part = FLexer.Next();
            Text += Part.Text;
            End = Part.End;
        }
        return Text;
    }

    TReport FReport;
    TLexer FLexer;
};

// ---- Names and values against type information ----

bool ClassNamed(const TTypeInfo* Class, const std::string& Name)
{
    for (const TTypeInfo* T = Class; T != nullptr; T = T->Parent)
        if (SameText(T->Name, Name))
            return true;
    return false;
}

bool IsStringsClass(const TTypeInfo* Class)
{
    return Class != nullptr && Class->InheritsFrom(TStrings::TypeInfo());
}

// Graphics and pictures take binary data: the bytes of a file (Glyph.Data = {...}).
bool IsGraphicClass(const TTypeInfo* Class)
{
    return Class->Kind == tkClass &&
           (Class->InheritsFrom(TGraphic::TypeInfo()) || Class->InheritsFrom(TPicture::TypeInfo()));
}

std::vector<std::string> SplitPath(const std::string& Path)
{
    std::vector<std::string> Names(1);
    for (char C : Path)
        if (C == '.')
            Names.emplace_back();
        else
            Names.back() += C;
    return Names;
}

// What a property value becomes for the type of its property.
enum TSettingKind : std::uint8_t
{
    skOrdinal,
    skString,
    skNil,
    skReference,
    skHandler,
    skBinary
};

// A property value converted for the type of its property.
struct TSetting
{
    TSettingKind Kind = skOrdinal;
    std::int64_t Ordinal = 0;
    // A string's text, or the name of a component or handler.
    std::string Text;
};

std::optional<TSetting> Convert(const TPropertyNode& Node, const TPropInfo& Prop, const TReport& Report)
{
    const TValue& V = Node.Value;
    const TTypeInfo* Type = Prop.PropType;
    auto Make = [](TSettingKind Kind, std::int64_t Ordinal, std::string Text) {
        TSetting S;
        S.Kind = Kind;
        S.Ordinal = Ordinal;
        S.Text = std::move(Text);
        return std::optional<TSetting>(std::move(S));
    };
    auto Fail = [&](const std::string& What, const std::string& Name) {
        Report(Node.Line, What, Name);
        return std::optional<TSetting>();
    };
    switch (Type->Kind) {
    case tkInteger:
        if (V.Kind == vkNumber) {
            if (V.Number < std::numeric_limits<std::int32_t>::min() ||
                V.Number > std::numeric_limits<std::int32_t>::max())
                return Fail("invalid value for " + Node.Path, V.Source + " (out of range)");
            return Make(skOrdinal, V.Number, "");
        }
        if (V.Kind == vkName) {
            for (const auto& [Name, Value] : Type->Idents)
                if (SameText(Name, V.Text))
                    return Make(skOrdinal, Value, "");
            return Fail("unknown value", V.Text);
        }
        break;
    case tkEnumeration:
        if (V.Kind == vkName) {
            std::int64_t Value = GetEnumValue(Type, V.Text);
            if (Value < 0)
                return Fail("unknown enumeration name", V.Text);
            return Make(skOrdinal, Value, "");
        }
        break;
    case tkSet:
        if (V.Kind == vkSet) {
            std::uint64_t Mask = 0;
            for (const std::string& Name : V.Items) {
                std::int64_t Value = GetEnumValue(Type, Name);
                if (Value < 0 || Value >= 64)
                    return Fail("unknown enumeration name", Name);
                Mask |= std::uint64_t{1} << Value;
            }
            return Make(skOrdinal, static_cast<std::int64_t>(Mask), "");
        }
        break;
    case tkString:
        if (V.Kind == vkString)
            return Make(skString, 0, V.Text);
        break;
    case tkClass:
        if (V.Kind == vkBinary && IsGraphicClass(Type))
            return Make(skBinary, 0, V.Text);
        if (V.Kind == vkName && SameText(V.Text, "nil"))
            return Make(skNil, 0, "");
        // A name in an object property refers to a component; other objects are set by their
        // own properties (Font.Name).
        if (V.Kind == vkName && Type->InheritsFrom(TComponent::TypeInfo()))
            return Make(skReference, 0, V.Text);
        break;
    case tkMethod:
        if (V.Kind == vkName)
            return Make(skHandler, 0, V.Text);
        break;
    default:
        break;
    }
    return Fail("invalid value for " + Node.Path, V.Source);
}

// Where a property path ends: the object that holds its last property. Prop is nullptr when the
// path names a string list itself, as "Items.Strings" does.
template <class TPlace> struct TPathEnd
{
    TPlace Place;
    const TPropInfo* Prop = nullptr;
};

// Follows Node's dotted path from Start. Places are objects when reading and classes when checking:
// ClassOf gives a place's class, Inner the place an object property leads to (nullopt after it has
// reported why there is none).
template <class TPlace, class FClassOf, class FInner>
std::optional<TPathEnd<TPlace>> ResolvePath(TPlace Start, const TPropertyNode& Node, FClassOf ClassOf,
                                            FInner Inner, const TReport& Report)
{
    std::vector<std::string> Names = SplitPath(Node.Path);
    bool IsList = Node.Value.Kind == vkList;
    // Binary data names the graphic property followed by ".Data", and sets that property.
    if (Node.Value.Kind == vkBinary) {
        if (Names.size() < 2 || !SameText(Names.back(), "Data")) {
            Report(Node.Line, "invalid value for " + Node.Path, Node.Value.Source);
            return std::nullopt;
        }
        Names.pop_back();
    }
    TPlace Place = Start;
    for (std::size_t I = 0; I < Names.size(); ++I) {
        bool Last = I + 1 == Names.size();
        if (Last && IsList && I > 0 && SameText(Names[I], "Strings") && IsStringsClass(ClassOf(Place)))
            return TPathEnd<TPlace>{Place, nullptr};
        const TPropInfo* P = GetPropInfo(ClassOf(Place), Names[I]);
        if (P == nullptr || (!Last && P->PropType->Kind != tkClass)) {
            Report(Node.Line, "unknown property", Node.Path);
            return std::nullopt;
        }
        if (Last && !IsList)
            return TPathEnd<TPlace>{Place, P};
        if (Last && !IsStringsClass(P->PropType)) {
            Report(Node.Line, "invalid value for " + Node.Path, Node.Value.Source);
            return std::nullopt;
        }
        std::optional<TPlace> Next = Inner(Place, *P);
        if (!Next)
            return std::nullopt;
        Place = *Next;
    }
    return TPathEnd<TPlace>{Place, nullptr};
}

bool RootClassFits(const TTypeInfo* RootClass, const TObjectNode& Node, const TPublishedBase& Published)
{
    // A designed form's own class need not exist: it is read onto the class it was designed from.
    return ClassNamed(RootClass, Node.ClassName) ||
           (!Published.Binds() && FindClass(Node.ClassName) == nullptr);
}

std::string ClassMismatch(const std::string& Name, const std::string& Actual, const std::string& Expected)
{
    return Name + " (" + Actual + ", expected " + Expected + ")";
}

// A new empty graphic of the graphic class Type or of the class it derives from.
std::unique_ptr<TGraphic> NewGraphic(const TTypeInfo* Type, const std::string& SourceName)
{
    if (Type->InheritsFrom(TBitmap::TypeInfo()))
        return std::make_unique<TBitmap>();
    if (Type->InheritsFrom(TIcon::TypeInfo()))
        return std::make_unique<TIcon>();
    if (Type->InheritsFrom(TMetafile::TypeInfo()))
        return std::make_unique<TMetafile>();
    throw EInvalidGraphic(SourceName + ": no graphic class " + Type->Name);
}

// Sets the graphic or picture property Prop of Instance from the bytes of a file (a picture's
// begin with the graphic's class name, one byte of length and the name).
void LoadGraphicData(TObject* Instance, const TPropInfo& Prop, const std::string& Data,
                     const std::string& SourceName)
{
    TObject* Current = Prop.GetObj ? Prop.GetObj(Instance) : nullptr;
    std::unique_ptr<TPersistent> Value;
    if (Prop.PropType->InheritsFrom(TPicture::TypeInfo())) {
        const std::size_t NameLength = Data.empty() ? 0 : static_cast<unsigned char>(Data[0]);
        if (Data.empty() || Data.size() < 1 + NameLength)
            throw EInvalidGraphic(SourceName + ": the picture's data lacks its graphic class");
        const std::string ClassName = Data.substr(1, NameLength);
        const TTypeInfo* Class = FindClass(ClassName);
        if (Class == nullptr || !Class->InheritsFrom(TGraphic::TypeInfo()))
            throw EInvalidGraphic(SourceName + ": unknown graphic class " + ClassName);
        std::unique_ptr<TGraphic> Graphic = NewGraphic(Class, SourceName);
        Graphic->LoadFromBytes(std::vector<std::uint8_t>(Data.begin() + 1 + NameLength, Data.end()),
                               SourceName);
        auto Picture = std::make_unique<TPicture>();
        Picture->SetGraphic(Graphic.get());
        Value = std::move(Picture);
    } else {
        // A graphic keeps its own class (a class derived from TBitmap stays one).
        auto* CurrentGraphic = dynamic_cast<TGraphic*>(Current);
        std::unique_ptr<TGraphic> Graphic =
            CurrentGraphic != nullptr ? CurrentGraphic->Clone() : NewGraphic(Prop.PropType, SourceName);
        Graphic->LoadFromBytes(std::vector<std::uint8_t>(Data.begin(), Data.end()), SourceName);
        Value = std::move(Graphic);
    }
    if (Prop.SetObj)
        SetOrdProp(Instance, &Prop, TOrdValue(static_cast<TObject*>(Value.get())));
    else if (auto* Target = dynamic_cast<TPersistent*>(Current))
        Target->Assign(Value.get());
    else
        throw EInvalidGraphic(SourceName + ": the property holds no object to load into");
}

// ---- One walk over the tree ----

// The rules that tie form data to classes, stated once for reading and for checking: which class
// an object names, which field its name binds, where it is placed, which property a dotted name
// reaches and what its value converts to, which handler an event names, and which component a
// reference names. What is done at each step is TBuild's: TCreateAndSet creates the components and
// sets their properties, TCheckOnly follows the classes alone and creates nothing.
//
// TBuild::TInstance is a component of the form and TBuild::TPlace what holds a property: objects
// when reading, classes when checking. A problem goes to the report, which raises it when reading;
// when checking, the walk goes on past it with whatever is left to check.
template <class TBuild> class TFormWalk
{
public:
    using TInstance = typename TBuild::TInstance;
    using TPlace = typename TBuild::TPlace;

    TFormWalk(TBuild& Build, const TPublishedBase& Published, const TReport& Report)
        : FBuild(Build), FPublished(Published), FReport(Report)
    {
    }

    void Walk(const TObjectNode& Node)
    {
        const TInstance Root = FBuild.Root();
        if (!RootClassFits(FBuild.ClassOf(Root), Node, FPublished))
            FReport(Node.Line, "root class mismatch",
                    Node.ClassName + " (the form is a " + FBuild.ClassOf(Root)->Name + ")");
        FBuild.BeginRoot(Node);
        try {
            WalkObject(Node, Root);
            ResolveReferences();
        } catch (...) {
            FBuild.Abandon();
            throw;
        }
        FBuild.Finish(Node);
    }

    // The fields and handlers of the published table that the data named.
    const std::vector<const TPublishedBase::TEntry*>& Bound() const { return FBound; }

private:
    struct TReference
    {
        TPlace Place;
        const TPropInfo* Prop;
        const TPropertyNode* Node;
    };

    void WalkObject(const TObjectNode& Node, TInstance Instance)
    {
        // A check goes on past a component of an unknown class; it has no properties to follow.
        if (FBuild.ClassOf(Instance) != nullptr)
            for (const TPropertyNode& P : Node.Properties)
                WalkProperty(Instance, P);
        for (const TObjectNode& Child : Node.Children)
            WalkObject(Child, WalkChild(Child, Instance));
    }

    TInstance WalkChild(const TObjectNode& Node, TInstance Parent)
    {
        const TTypeInfo* Class = FindClass(Node.ClassName);
        if (Class == nullptr) {
            FReport(Node.Line, "unknown class", Node.ClassName);
        } else if (!Class->Create) {
            FReport(Node.Line, "not a component class", Node.ClassName);
            Class = nullptr;
        }
        const TPublishedBase::TEntry* FieldEntry = nullptr;
        if (!Node.Name.empty()) {
            if (FBuild.FindNamed(Node.Name))
                FReport(Node.Line, "duplicate component name", Node.Name);
            FieldEntry = FPublished.FindField(Node.Name);
            if (FieldEntry == nullptr && FPublished.Binds())
                FReport(Node.Line, "unknown field", Node.Name);
            if (FieldEntry != nullptr)
                FBound.push_back(FieldEntry);
        }
        const TInstance Component = FBuild.Create(Class, Node);
        const TTypeInfo* Created = FBuild.ClassOf(Component);
        if (FieldEntry != nullptr && Created != nullptr && !FBuild.AssignField(*FieldEntry, Component))
            FReport(Node.Line, "field class mismatch",
                    ClassMismatch(Node.Name, Created->Name, FieldEntry->FieldClass->Name));
        FBuild.Place(Component, Parent, Node);
        return Component;
    }

    void WalkProperty(TPlace Instance, const TPropertyNode& Node)
    {
        auto ClassOf = [this](TPlace Place) { return FBuild.ClassOf(Place); };
        auto Inner = [this, &Node](TPlace Place, const TPropInfo& P) { return FBuild.Inner(Place, P, Node); };
        std::optional<TPathEnd<TPlace>> End = ResolvePath<TPlace>(Instance, Node, ClassOf, Inner, FReport);
        if (!End)
            return;
        if (End->Prop == nullptr) {
            FBuild.SetStrings(End->Place, Node);
            return;
        }
        const TPropInfo& Prop = *End->Prop;
        if (!Prop.Writable() && Node.Value.Kind != vkBinary) {
            FReport(Node.Line, "read-only property", Node.Path);
            return;
        }
        std::optional<TSetting> Setting = Convert(Node, Prop, FReport);
        if (!Setting)
            return;
        if (Setting->Kind == skReference)
            FReferences.push_back(TReference{End->Place, &Prop, &Node});
        else if (Setting->Kind == skHandler)
            WalkHandler(End->Place, Prop, Node, Setting->Text);
        else
            FBuild.Set(End->Place, Prop, *Setting, Node);
    }

    void WalkHandler(TPlace Instance, const TPropInfo& Prop, const TPropertyNode& Node,
                     const std::string& Name)
    {
        if (!FPublished.Binds())
            return;
        const TPublishedBase::TEntry* Entry = FPublished.FindHandler(Name);
        if (Entry == nullptr) {
            FReport(Node.Line, "unknown handler", Name);
            return;
        }
        FBound.push_back(Entry);
        if (!Prop.SetMethod) {
            FReport(Node.Line, "read-only property", Node.Path);
            return;
        }
        FBuild.Bind(Instance, Prop, *Entry, Node);
    }

    // References are resolved once every component is known, so they may name later ones.
    void ResolveReferences()
    {
        for (const TReference& R : FReferences) {
            const std::string& Name = R.Node->Value.Text;
            std::optional<TInstance> Target = FBuild.FindNamed(Name);
            if (!Target) {
                FReport(R.Node->Line, "unknown component reference", Name);
                continue;
            }
            const TTypeInfo* Class = FBuild.ClassOf(*Target);
            if (Class != nullptr && !Class->InheritsFrom(R.Prop->PropType)) {
                FReport(R.Node->Line, "component reference class mismatch",
                        ClassMismatch(Name, Class->Name, R.Prop->PropType->Name));
                continue;
            }
            FBuild.SetReference(R.Place, *R.Prop, *Target, *R.Node);
        }
    }

    TBuild& FBuild;
    const TPublishedBase& FPublished;
    const TReport& FReport;
    std::vector<TReference> FReferences;
    std::vector<const TPublishedBase::TEntry*> FBound;
};

// Reading: components created, named, bound to their fields and placed; properties set; handlers
// bound; Loaded run once all is read.
class TCreateAndSet
{
public:
    using TInstance = TComponent*;
    using TPlace = TObject*;

    TCreateAndSet(TComponent* Root, const TPublishedBase& Published, const TReport& Report)
        : FRoot(Root), FPublished(Published), FReport(Report)
    {
    }

    TComponent* Root() const { return FRoot; }
    static const TTypeInfo* ClassOf(const TObject* Object) { return Object->ClassInfo(); }

    std::optional<TObject*> Inner(TObject* Object, const TPropInfo& Prop, const TPropertyNode& Node) const
    {
        TObject* Inner = Prop.GetObj ? Prop.GetObj(Object) : nullptr;
        if (Inner == nullptr)
            FReport.Raise(Node.Line, "no object in property", Node.Path);
        return Inner;
    }

    std::optional<TComponent*> FindNamed(const std::string& Name) const
    {
        TComponent* Found = SameText(Name, FRoot->Name()) ? FRoot : FRoot->FindComponent(Name);
        return Found != nullptr ? std::optional<TComponent*>(Found) : std::nullopt;
    }

    void BeginRoot(const TObjectNode& Node)
    {
        if (!FPublished.Accepts(FRoot))
            FReport.Raise(Node.Line, "published table is for another class", FRoot->ClassName());
        if (!Node.Name.empty())
            FRoot->SetName(Node.Name);
        FRoot->SetLoading(true);
    }

    TComponent* Create(const TTypeInfo* Class, const TObjectNode& Node)
    {
        // Owned by the root from here on, so an error below leaves nothing unowned.
        TComponent* Component = nullptr;
        Guard(Node.Line, "cannot create", Node.ClassName, [&] { Component = Class->Create(FRoot); });
        FCreated.emplace_back(Component, &Node);
        Component->SetLoading(true);
        Component->SetName(Node.Name);
        return Component;
    }

    bool AssignField(const TPublishedBase::TEntry& Field, TComponent* Component) const
    {
        return Field.Assign(FRoot, Component);
    }

    void Place(TComponent* Component, TComponent* Parent, const TObjectNode& Node) const
    {
        Guard(Node.Line, "cannot place", Node.Title(), [&] { Component->SetParentComponent(Parent); });
    }

    void SetStrings(TObject* Object, const TPropertyNode& Node) const
    {
        auto* List = dynamic_cast<TStrings*>(Object);
        if (List == nullptr)
            FReport.Raise(Node.Line, "invalid value for " + Node.Path, Node.Value.Source);
        Guard(Node.Line, "cannot set " + Node.Path, Node.Value.Source, [&] {
            List->Clear();
            for (const std::string& S : Node.Value.Items)
                List->Add(S);
        });
    }

    void Set(TObject* Object, const TPropInfo& Prop, const TSetting& Setting, const TPropertyNode& Node) const
    {
        Guard(Node.Line, "cannot set " + Node.Path, Node.Value.Source, [&] {
            switch (Setting.Kind) {
            case skOrdinal:
                SetOrdProp(Object, &Prop, TOrdValue(Setting.Ordinal));
                break;
            case skString:
                SetStrProp(Object, &Prop, Setting.Text);
                break;
            case skNil:
                SetOrdProp(Object, &Prop, TOrdValue(static_cast<TObject*>(nullptr)));
                break;
            case skBinary:
                LoadGraphicData(Object, Prop, Setting.Text, Node.Path);
                break;
            case skReference:
            case skHandler:
                // Set by SetReference and Bind.
                break;
            }
        });
    }

    void Bind(TObject* Object, const TPropInfo& Prop, const TPublishedBase::TEntry& Handler,
              const TPropertyNode& Node) const
    {
        const std::string& Name = Node.Value.Text;
        std::any Bound = Handler.Bind(FRoot);
        Guard(Node.Line, "cannot set " + Node.Path, Name, [&] {
            try {
                Prop.SetMethod(Object, Bound);
            } catch (const std::bad_any_cast&) {
                FReport.Raise(Node.Line, "handler signature mismatch", Name + " for " + Node.Path);
            }
        });
    }

    void SetReference(TObject* Object, const TPropInfo& Prop, TComponent* Target,
                      const TPropertyNode& Node) const
    {
        Guard(Node.Line, "cannot set " + Node.Path, Node.Value.Text,
              [&] { SetOrdProp(Object, &Prop, TOrdValue(static_cast<TObject*>(Target))); });
    }

    void Abandon() { EndLoading(); }

    void Finish(const TObjectNode& Node)
    {
        EndLoading();
        for (const auto& [Component, Object] : FCreated)
            Guard(Object->Line, "cannot finish loading", Object->Title(), [C = Component] { C->Loaded(); });
        Guard(Node.Line, "cannot finish loading", Node.Title(), [this] { FRoot->Loaded(); });
    }

private:
    void EndLoading()
    {
        FRoot->SetLoading(false);
        for (const auto& Created : FCreated)
            Created.first->SetLoading(false);
    }

    // Runs Apply; a platform error it raises becomes a read error at Line.
    template <class FApply>
    void Guard(int Line, const std::string& What, const std::string& Name, FApply Apply) const
    {
        try {
            Apply();
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& E) {
            FReport.Raise(Line, What, Name + " (" + E.Message() + ")");
        }
    }

    TComponent* FRoot;
    const TPublishedBase& FPublished;
    const TReport& FReport;
    std::vector<std::pair<TComponent*, const TObjectNode*>> FCreated;
};

// Checking: classes followed instead of objects, nothing created or set. A component whose class
// is unknown goes by nullptr.
class TCheckOnly
{
public:
    using TInstance = const TTypeInfo*;
    using TPlace = const TTypeInfo*;

    explicit TCheckOnly(const TTypeInfo* RootClass) : FRootClass(RootClass) {}

    const TTypeInfo* Root() const { return FRootClass; }
    static const TTypeInfo* ClassOf(const TTypeInfo* Class) { return Class; }

    static std::optional<const TTypeInfo*> Inner(const TTypeInfo* /*Class*/, const TPropInfo& Prop,
                                                 const TPropertyNode& /*Node*/)
    {
        return Prop.PropType;
    }

    std::optional<const TTypeInfo*> FindNamed(const std::string& Name) const
    {
        auto Named = [&Name](const auto& Entry) { return SameText(Entry.first, Name); };
        auto It = std::find_if(FNames.begin(), FNames.end(), Named);
        return It != FNames.end() ? std::optional<const TTypeInfo*>(It->second) : std::nullopt;
    }

    void BeginRoot(const TObjectNode& Node)
    {
        if (!Node.Name.empty())
            FNames.emplace_back(Node.Name, FRootClass);
    }

    const TTypeInfo* Create(const TTypeInfo* Class, const TObjectNode& Node)
    {
        if (!Node.Name.empty())
            FNames.emplace_back(Node.Name, Class);
        return Class;
    }

    static bool AssignField(const TPublishedBase::TEntry& Field, const TTypeInfo* Class)
    {
        return Class->InheritsFrom(Field.FieldClass);
    }

    void Place(const TTypeInfo*, const TTypeInfo*, const TObjectNode&) const {}
    void SetStrings(const TTypeInfo*, const TPropertyNode&) const {}
    void Set(const TTypeInfo*, const TPropInfo&, const TSetting&, const TPropertyNode&) const {}
    void Bind(const TTypeInfo*, const TPropInfo&, const TPublishedBase::TEntry&, const TPropertyNode&) const
    {
    }
    void SetReference(const TTypeInfo*, const TPropInfo&, const TTypeInfo*, const TPropertyNode&) const {}
    void Abandon() const {}
    void Finish(const TObjectNode&) const {}

private:
    const TTypeInfo* FRootClass;
    // Every component name of the data with its class.
    std::vector<std::pair<std::string, const TTypeInfo*>> FNames;
};

// Walks FormData for a root of class RootClass without creating anything. Returns its problems in
// the order of the data, and the entries of Published that it names.
std::pair<std::vector<std::string>, std::vector<const TPublishedBase::TEntry*>>
CheckTree(const TTypeInfo* RootClass, const std::string& FormData, const std::string& SourceName,
          const TPublishedBase& Published)
{
    std::vector<std::pair<int, std::string>> Problems;
    std::vector<const TPublishedBase::TEntry*> Bound;
    try {
        TObjectNode Tree = TParser(FormData, SourceName).Parse();
        const TReport Report(SourceName, &Problems);
        TCheckOnly Build(RootClass);
        TFormWalk<TCheckOnly> Walk(Build, Published, Report);
        Walk.Walk(Tree);
        Bound = Walk.Bound();
    } catch (const EReadError& E) {
        Problems.emplace_back(0, E.Message());
    }
    std::stable_sort(Problems.begin(), Problems.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<std::string> Messages;
    for (auto& [Line, Message] : Problems)
        Messages.push_back(std::move(Message));
    return {std::move(Messages), std::move(Bound)};
}

} // namespace

const TPublishedBase& NoBindings()
{
    static const TNoBindings Table;
    return Table;
}

void ReadForm(TComponent* Root, const std::string& FormData, const std::string& SourceName,
              const TPublishedBase& Published)
{
    const TReport Report(SourceName);
    TObjectNode Tree = TParser(FormData, SourceName).Parse();
    TCreateAndSet Build(Root, Published, Report);
    TFormWalk<TCreateAndSet>(Build, Published, Report).Walk(Tree);
}

void ReadComponent(TComponent* Root, const std::string& FormData, const std::string& SourceName)
{
    ReadForm(Root, FormData, SourceName, NoBindings());
}

std::vector<std::string> CheckForm(const TTypeInfo* RootClass, const std::string& FormData,
                                   const std::string& SourceName, const TPublishedBase& Published)
{
    return CheckTree(RootClass, FormData, SourceName, Published).first;
}

std::vector<std::string> UnboundNames(const TTypeInfo* RootClass, const std::string& FormData,
                                      const std::string& SourceName, const TPublishedBase& Published)
{
    const std::vector<const TPublishedBase::TEntry*> Bound =
        CheckTree(RootClass, FormData, SourceName, Published).second;
    std::vector<std::string> Names;
    for (const TPublishedBase::TEntry& E : Published.Entries())
        if (std::find(Bound.begin(), Bound.end(), &E) == Bound.end())
            Names.push_back(E.Name);
    return Names;
}
