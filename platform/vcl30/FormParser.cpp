// Form data's text to its tree: the lexer turns the text into tokens, the parser the tokens into
// objects, properties and values. Nothing here knows classes or creates components.

#include "FormReader.hpp"
#include "FormTree.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Token kinds: ttSymbol is one character, ttBinary a brace block, and ttEndOfData is returned
// again on every scan past the last token.
enum TTokenKind : std::uint8_t
{
    ttName,
    ttString,
    ttNumber,
    ttSymbol,
    ttBinary,
    ttEndOfData
};

// Start and End bound the token's raw text in the data, End one past its last character; Line is
// the line the token starts on.
struct TToken
{
    TTokenKind Kind = ttEndOfData;
    // A name or symbol as written; a string's decoded value; binary data's bytes.
    std::string Text;
    // Set only for ttNumber; it stays 0 for every other kind.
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

// The dot lets a dotted path such as Font.Style scan as a single name token.
bool IsNamePart(char C)
{
    return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '.';
}

// The caller keeps Code at most 0x10FFFF and outside the surrogates, so this branching is enough;
// for example 0xE9 takes two bytes, 0xC0|3 = C3 and 0x80|0x29 = A9.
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
    // The first token is scanned at once, so Peek is valid before any Next; FData is held by
    // reference and must outlive the lexer.
    TLexer(const std::string& Data, const TReport& Report) : FData(Data), FReport(Report) { Scan(); }

    const TToken& Peek() const { return FToken; }
    // One token of lookahead: the current token is handed out and the next one is scanned in its
    // place.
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
        // The raw text, so a string shows with its quotes and #codes as written.
        return FData.substr(T.Start, T.End - T.Start);
    }
    // Runs of whitespace become one space and leading whitespace is dropped: "(\n  'a'\n  'b')"
    // reads "( 'a' 'b')". The check comes before each character, so the result is at most 203
    // characters.
    std::string Span(std::size_t Start, std::size_t End) const
    {
        // Values continued on further lines read as one line in messages, a long one by its start:
        // a message need not hold a copy of a value of megabytes.
        constexpr std::size_t MaxShown = 200;
        std::string Text;
        for (std::size_t I = Start; I < End; ++I) {
            if (Text.size() >= MaxShown) {
                Text += "...";
                break;
            }
            bool Space = std::isspace(static_cast<unsigned char>(FData[I]));
            if (!Space)
                Text += FData[I];
            else if (!Text.empty() && Text.back() != ' ')
                Text += ' ';
        }
        return Text;
    }

private:
    // Past the end it yields '\0', which no test below accepts, so lookahead needs no bounds
    // check.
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
            // A sign only starts a number when a digit or $ follows it directly, so a '+' before a
            // space or quote stays a symbol, which joining strings needs.
            ScanNumber();
        } else if (C == '\'' || C == '#') {
            ScanString();
        } else if (C == '{') {
            ScanBinary();
        } else {
            // Every other character, such as = : , [ ] ( ) +, is a one-character symbol.
            FToken.Kind = ttSymbol;
            FToken.Text = std::string(1, C);
            ++FPos;
        }
        FToken.End = FPos;
        // Only real tokens move the line that a later end of data is reported on.
        if (FToken.Kind != ttEndOfData)
            FLastTextLine = FLine;
    }

    // Decimal or $-hexadecimal digits from FPos; nullopt when there are none or they overflow.
    std::optional<std::int64_t> ScanDigits(bool Negative)
    {
        // Hexadecimal accepts any xdigit, but decimal stops at the first non-digit, so "12AB"
        // leaves AB as trailing text.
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
        // A negative value may reach one past the positive limit: "-9223372036854775808" has
        // magnitude Limit + 1 and negates to the int64 minimum. A bare "$" has no digits and fails
        // here.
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
        // A number that runs straight into name characters is rejected whole: "1.5" scans 1, sees
        // '.', takes ".5" and raises "invalid number" for "1.5".
        bool Trailing = IsNamePart(At(FPos));
        while (IsNamePart(At(FPos)))
            ++FPos;
        // Raise does not return, as SyntaxError's [[noreturn]] relies on, so *Value below is read
        // only when it holds a value.
        if (!Value || Trailing)
            FReport.Raise(FLine, "invalid number", FData.substr(FToken.Start, FPos - FToken.Start));
        FToken.Number = *Value;
        FToken.Text = FData.substr(FToken.Start, FPos - FToken.Start);
    }

    // A run of quoted parts and #character codes written without space between them.
    void ScanString()
    {
        FToken.Kind = ttString;
        // A string ends on its line and decodes to at most as many bytes as it is written with: the
        // text is kept once, without the spare room that growing it step by step leaves.
        const std::size_t LineEnd = FData.find('\n', FPos);
        FToken.Text.reserve((LineEnd == std::string::npos ? FData.size() : LineEnd) - FPos);
        for (;;) {
            // Inside quotes a doubled quote stands for one: 'It''s' decodes to It's.
            if (At(FPos) == '\'') {
                ++FPos;
                for (;;) {
                    // A quoted part cannot cross a line break; a carriage return ends it as well.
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
                // A character code is decimal or $-hexadecimal: #233 and #$E9 both append C3 A9.
                std::size_t Hash = FPos++;
                std::optional<std::int64_t> Code = ScanDigits(false);
                bool Surrogate = Code && *Code >= 0xD800 && *Code <= 0xDFFF;
                if (!Code || *Code > 0x10FFFF || Surrogate)
                    FReport.Raise(FLine, "invalid character code",
                                  FData.substr(Hash, std::max(FPos - Hash, std::size_t{1})));
                AppendUtf8(FToken.Text, static_cast<std::uint32_t>(*Code));
            } else {
                // Any other character ends the string, so 'a'#13'b' is one token, while 'a' + 'b'
                // is two tokens that ParseString joins.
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
        // An unterminated block is reported at the line of its opening brace, however far the scan
        // got.
        FToken.Kind = ttBinary;
        const int FirstLine = FLine;
        // Two digits a byte: room for the bytes at once, as for a string.
        const std::size_t Close = FData.find('}', FPos);
        FToken.Text.reserve(((Close == std::string::npos ? FData.size() : Close) - FPos) / 2);
        // A pending high nibble carries over whitespace, so "{4 8}" and "{48}" both give the byte
        // 0x48; an odd digit left at the closing brace is an error.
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
        // Steps past the closing brace so that End covers it.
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

// Parses the whole text before anything is created; a syntax error always ends it.
class TParser
{
public:
    // FReport is declared before FLexer, so it exists when the lexer takes a reference to it and
    // scans its first token.
    TParser(const std::string& Data, const std::string& Source) : FReport(Source), FLexer(Data, FReport) {}

    // The text must be exactly one root object; anything after the root's end is a syntax error.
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
    // Keywords match without regard to case, so END and End close an object too.
    static bool IsKeyword(const TToken& T, const char* Keyword)
    {
        return T.Kind == ttName && SameText(T.Text, Keyword);
    }
    static bool IsSymbol(const TToken& T, char Symbol) { return T.Kind == ttSymbol && T.Text[0] == Symbol; }

    // The message names the token as written and what was expected, such as "= (expected end of
    // data)".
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
        // Consumes the object keyword; the node's line is the keyword's line.
        Node.Line = FLexer.Next().Line;
        if (Depth > MaxFormNesting)
            FReport.Raise(Node.Line, "objects nested too deeply",
                          "more than " + IntToStr(MaxFormNesting) + " levels");
        // "object Button1: TButton" gives name Button1 and class TButton; "object TButton" gives
        // an unnamed object of class TButton.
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
            // Properties must come before children: after the first child, a name that is not a
            // keyword is a syntax error.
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

    // The first token's bounds are taken before anything is consumed, so that Source can span the
    // whole value as written.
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
                const int Line = FLexer.Peek().Line;
                V.Text += ParseString(End);
                // Each end offset is kept in 32 bits, so the joined text may not grow past that
                // range.
                if (V.Text.size() > std::numeric_limits<std::uint32_t>::max())
                    FReport.Raise(Line, "list too long", "more than 4 GB of strings");
                V.Ends.push_back(static_cast<std::uint32_t>(V.Text.size()));
            }
            End = FLexer.Next().End;
        } else {
            SyntaxError("a value");
        }
        // The span runs from the value's first token to its last, the closing bracket or the last
        // joined string included.
        V.Source = FLexer.Span(Start, End);
        return V;
    }

    // A string, or strings joined with +; End becomes the end of the last one.
    std::string ParseString(std::size_t& End)
    {
        TToken First = FLexer.Next();
        std::string Text = std::move(First.Text);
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

    // Declaration order matters: members are built in this order, and the lexer needs the report.
    TReport FReport;
    TLexer FLexer;
};

} // namespace

// The whole text is parsed before anything is created; the first error is raised through the
// report and ends the parse.
TObjectNode ParseFormText(const std::string& Data, const std::string& Source)
{
    return TParser(Data, Source).Parse();
}
