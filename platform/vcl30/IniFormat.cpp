#include "IniFormat.hpp"

#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>
#include <vector>

namespace {

enum : unsigned char
{
    ctSpace = 1,
    ctSpecial = 2
};

unsigned char CharTraits(char Ch)
{
    switch (Ch) {
    case '\t':
    case ' ':
        return ctSpace;
    case '\n':
    case '\r':
        return ctSpace | ctSpecial;
    case '"':
    case ';':
    case '=':
    case '\\':
        return ctSpecial;
    default:
        return 0;
    }
}

int FromHex(char16_t Ch)
{
    if (Ch >= '0' && Ch <= '9')
        return Ch - '0';
    if (Ch >= 'a' && Ch <= 'f')
        return Ch - 'a' + 10;
    if (Ch >= 'A' && Ch <= 'F')
        return Ch - 'A' + 10;
    return -1;
}

int FromOct(char Ch)
{
    return Ch >= '0' && Ch <= '7' ? Ch - '0' : -1;
}

// The next line from Pos: leading blanks and comment lines skipped, a line break inside quotes or
// after '\' kept in the line, a ';' outside quotes ending it. EqualsPos: the first '=' outside quotes,
// from the start of Data, or -1. False when no line is left.
bool ReadLine(QByteArrayView Data, qsizetype& Pos, qsizetype& LineStart, qsizetype& LineLen,
              qsizetype& EqualsPos)
{
    const qsizetype Size = Data.size();
    bool InQuotes = false;
    EqualsPos = -1;
    LineStart = Pos;
    while (LineStart < Size && (CharTraits(Data[LineStart]) & ctSpace))
        ++LineStart;
    qsizetype I = LineStart;
    bool LineEnded = false;
    while (I < Size && !LineEnded) {
        while (I < Size && !(CharTraits(Data[I]) & ctSpecial))
            ++I;
        if (I == Size)
            break;
        const char Ch = Data[I++];
        if (Ch == '=') {
            if (!InQuotes && EqualsPos == -1)
                EqualsPos = I - 1;
        } else if (Ch == '\n' || Ch == '\r') {
            if (I == LineStart + 1) {
                ++LineStart;
            } else if (!InQuotes) {
                --I;
                LineEnded = true;
            }
        } else if (Ch == '\\') {
            if (I < Size) {
                const char Next = Data[I++];
                // "\r\n" and "\n\r" after a backslash are one line break.
                if (I < Size && ((Next == '\n' && Data[I] == '\r') || (Next == '\r' && Data[I] == '\n')))
                    ++I;
            }
        } else if (Ch == '"') {
            InQuotes = !InQuotes;
        } else if (I == LineStart + 1) { // ';' starting a line: a comment up to the line's end
            while (I < Size && Data[I] != '\n' && Data[I] != '\r')
                ++I;
            while (I < Size && (CharTraits(Data[I]) & ctSpace))
                ++I;
            LineStart = I;
        } else if (!InQuotes) { // ';' after text: the rest of the line is a comment
            --I;
            LineEnded = true;
        }
    }
    Pos = I;
    LineLen = I - LineStart;
    return LineLen > 0;
}

bool IsGeneral(QByteArrayView Name)
{
    return Name.size() == 7 && qstrnicmp(Name.data(), "general", 7) == 0;
}

// A key or section name as the file spells it: UTF-8 with %XX and %UXXXX escapes, '\' for '/'.
QString UnescapedKey(QByteArrayView Key)
{
    const QString Decoded = QString::fromUtf8(Key);
    const qsizetype Size = Decoded.size();
    QString Result;
    Result.reserve(Size);
    qsizetype I = 0;
    while (I < Size) {
        const QChar Ch = Decoded[I];
        if (Ch == u'\\') {
            Result += u'/';
            ++I;
            continue;
        }
        if (Ch != u'%' || I == Size - 1) {
            Result += Ch;
            ++I;
            continue;
        }
        qsizetype First = I + 1;
        qsizetype Digits = 2;
        if (Decoded[First] == u'U') {
            ++First;
            Digits = 4;
        }
        bool Ok = false;
        const ushort Code =
            First + Digits <= Size ? QStringView(Decoded).sliced(First, Digits).toUShort(&Ok, 16) : 0;
        if (!Ok) {
            Result += u'%';
            ++I;
            continue;
        }
        Result += QChar(Code);
        I = First + Digits;
    }
    return Result;
}

void ChopTrailingBlanks(QString& S, qsizetype Limit)
{
    qsizetype N = S.size() - 1;
    while (N >= Limit && (S[N] == u' ' || S[N] == u'\t'))
        S.truncate(N--);
}

// A value as the file spells it, unescaped: C escapes (with \x and octal codes of any length, a
// line break after '\' joined), quotes that keep blanks and commas, commas outside quotes that make
// a list, blanks after an unquoted value dropped. UTF-8 is decoded across escapes, as one stream.
class TValueReader
{
public:
    explicit TValueReader(QByteArrayView Text) : FText(Text) {}

    TIniValue Read()
    {
        TState State = stSkipSpaces;
        while (State != stDone)
            State = Step(State);
        if (!FIsList)
            return TIniValue{{FCurrent}, false};
        FList.append(FCurrent);
        return TIniValue{FList, true};
    }

private:
    enum TState : unsigned char
    {
        stSkipSpaces,
        stNormal,
        stHexEscape,
        stOctEscape,
        stDone
    };

    TState Step(TState State)
    {
        switch (State) {
        case stSkipSpaces:
            while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t'))
                ++FPos;
            return stNormal;
        case stNormal:
            return Normal();
        case stHexEscape:
            return NumericEscape(4, FromHex);
        case stOctEscape:
            return NumericEscape(3, [](char Ch) { return FromOct(Ch); });
        case stDone:
            break;
        }
        return stDone;
    }

    TState Normal()
    {
        qsizetype ChopLimit = FCurrent.size();
        while (FPos < FText.size()) {
            const char Ch = FText[FPos];
            if (Ch == '\\') {
                if (++FPos >= FText.size())
                    return stDone;
                const char Escaped = FText[FPos++];
                if (const char Code = EscapeCode(Escaped); Code != 0) {
                    FCurrent += QLatin1Char(Code);
                    return stNormal;
                }
                if (Escaped == 'x') {
                    FEscapeValue = 0;
                    if (FPos >= FText.size())
                        return stDone;
                    if (FromHex(FText[FPos]) != -1)
                        return stHexEscape;
                } else if (const int Digit = FromOct(Escaped); Digit != -1) {
                    FEscapeValue = char16_t(Digit);
                    return stOctEscape;
                } else if (Escaped == '\n' || Escaped == '\r') {
                    if (FPos < FText.size() && (FText[FPos] == '\n' || FText[FPos] == '\r') &&
                        FText[FPos] != Escaped)
                        ++FPos;
                }
                ChopLimit = FCurrent.size();
            } else if (Ch == '"') {
                ++FPos;
                FQuoted = true;
                FInQuotes = !FInQuotes;
                if (!FInQuotes)
                    return stSkipSpaces;
            } else if (Ch == ',' && !FInQuotes) {
                if (!FQuoted)
                    ChopTrailingBlanks(FCurrent, ChopLimit);
                FIsList = true;
                FList.append(FCurrent);
                FCurrent.clear();
                FQuoted = false;
                ++FPos;
                return stSkipSpaces;
            } else {
                qsizetype End = FPos + 1;
                while (End < FText.size() && FText[End] != '\\' && FText[End] != '"' && FText[End] != ',')
                    ++End;
                FCurrent += FFromUtf8(FText.sliced(FPos, End - FPos));
                FPos = End;
            }
        }
        if (!FQuoted)
            ChopTrailingBlanks(FCurrent, ChopLimit);
        return stDone;
    }

    // The digits of a \x (Bits 4) or octal (Bits 3) escape, as many as follow, kept to 16 bits.
    template <class F> TState NumericEscape(int Bits, F Digit)
    {
        if (FPos >= FText.size()) {
            FCurrent += QChar(FEscapeValue);
            return stDone;
        }
        if (const int D = Digit(FText[FPos]); D != -1) {
            FEscapeValue = char16_t((FEscapeValue << Bits) + D);
            ++FPos;
            return Bits == 4 ? stHexEscape : stOctEscape;
        }
        FCurrent += QChar(FEscapeValue);
        return stNormal;
    }

    static char EscapeCode(char Ch)
    {
        switch (Ch) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case '"':
        case '?':
        case '\'':
        case '\\':
            return Ch;
        default:
            return 0;
        }
    }

    QByteArrayView FText;
    qsizetype FPos = 0;
    QString FCurrent;
    QStringList FList;
    bool FIsList = false;
    bool FInQuotes = false;
    bool FQuoted = false;
    char16_t FEscapeValue = 0;
    QStringDecoder FFromUtf8{QStringDecoder::Utf8};
};

void AppendEscapedKey(const QString& Key, QByteArray& Out)
{
    static const char Hex[] = "0123456789ABCDEF";
    for (qsizetype I = 0; I < Key.size(); ++I) {
        const char16_t Ch = Key[I].unicode();
        // A key that ends in '/' (a file can hold one: "k/=v") cannot be written ending in '\\', which
        // would escape the '=' after it and leave a line that is no value: QSettings writes it so, and
        // its next reading finds the file invalid. Here it ends in %2F, read back as the same '/'.
        if (Ch == '/' && I == Key.size() - 1) {
            Out += "%2F";
        } else if (Ch == '/') {
            Out += '\\';
        } else if ((Ch >= 'a' && Ch <= 'z') || (Ch >= 'A' && Ch <= 'Z') || (Ch >= '0' && Ch <= '9') ||
                   Ch == '_' || Ch == '-' || Ch == '.') {
            Out += char(Ch);
        } else if (Ch <= 0xFF) {
            Out += '%';
            Out += Hex[Ch / 16];
            Out += Hex[Ch % 16];
        } else {
            Out += "%U";
            for (int Shift = 12; Shift >= 0; Shift -= 4)
                Out += Hex[(Ch >> Shift) & 0xF];
        }
    }
}

void AppendEscapedString(const QString& Text, QByteArray& Out)
{
    // A byte array (and a serialised value) keeps its bytes: past 0x7E they are written as \x codes.
    const bool Utf8 =
        !(Text.startsWith(u"@ByteArray(") || Text.startsWith(u"@Variant(") || Text.startsWith(u"@DateTime("));
    const qsizetype Start = Out.size();
    QStringEncoder ToUtf8(QStringEncoder::Utf8);
    bool NeedsQuotes = false;
    // After a \x or \0 code a hex digit is written as a code as well, so that it does not extend it.
    bool EscapeNextIfDigit = false;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar Q = Text[I];
        const char16_t Ch = Q.unicode();
        if (Ch == ';' || Ch == ',' || Ch == '=')
            NeedsQuotes = true;
        if (EscapeNextIfDigit && FromHex(Ch) != -1) {
            Out += "\\x" + QByteArray::number(Ch, 16);
            continue;
        }
        EscapeNextIfDigit = false;
        switch (Ch) {
        case 0:
            Out += "\\0";
            EscapeNextIfDigit = true;
            break;
        case '\a':
            Out += "\\a";
            break;
        case '\b':
            Out += "\\b";
            break;
        case '\f':
            Out += "\\f";
            break;
        case '\n':
            Out += "\\n";
            break;
        case '\r':
            Out += "\\r";
            break;
        case '\t':
            Out += "\\t";
            break;
        case '\v':
            Out += "\\v";
            break;
        case '"':
        case '\\':
            Out += '\\';
            Out += char(Ch);
            break;
        default:
            if (Q.isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate() && Utf8) {
                Out += ToUtf8(QStringView(Text).sliced(I, 2));
                ++I;
            } else if (Ch <= 0x1F || (Ch >= 0x7F && !Utf8) || Q.isSurrogate() || Ch == 0xFEFF) {
                // A surrogate without its pair (an escape in a file can make one) has no UTF-8:
                // QSettings writes a replacement character for it, here it keeps its code. A byte
                // order mark written as UTF-8 is dropped when it starts a run of plain bytes (after
                // an escape, say), so it keeps its code too.
                Out += "\\x" + QByteArray::number(Ch, 16);
                EscapeNextIfDigit = true;
            } else if (Utf8) {
                Out += ToUtf8(QStringView(&Q, 1));
            } else {
                Out += char(Ch);
            }
        }
    }
    if (NeedsQuotes || (Start < Out.size() && (Out[Start] == ' ' || Out.back() == ' '))) {
        Out.insert(Start, '"');
        Out += '"';
    }
}

// The number of arguments QSettings finds in a typed value's "(a b ...)" from the bracket at Open.
qsizetype ArgumentCount(const QString& Text, qsizetype Open)
{
    qsizetype Count = 0;
    for (qsizetype I = Open + 1; I < Text.size(); ++I)
        if (Text[I] == u')' || Text[I] == u' ')
            ++Count;
    return Count;
}

} // namespace

TIniRead ReadIni(QByteArrayView Data, TIniValues& Values, std::size_t MaxValues)
{
    // QSettings reads the file's sections in the order of their names, the lines of each (of all the
    // sections of one name) in the file's order; so a key that two sections spell ("[a]" with "b\\c=",
    // "[a\\b]" with "c=") takes the value of the later section in that order.
    using TLines = std::vector<std::pair<QByteArrayView, QByteArrayView>>;
    std::map<QString, TLines> Sections;
    bool Valid = true;
    std::size_t Count = 0;
    // A value line of Section; false when there are too many.
    auto AddLine = [&](TLines& Lines, QByteArrayView Line, qsizetype Equals) {
        if (Equals < 0) {
            if (!Line.startsWith(';'))
                Valid = false;
            return true;
        }
        Lines.emplace_back(Line.first(Equals).trimmed(), Line.sliced(Equals + 1));
        return ++Count <= MaxValues;
    };
    // A byte order mark is skipped when sections are looked for, but the lines before the first
    // section are read from the file's start, the mark with them: a mark alone on its line is then
    // an invalid line, and QString::fromUtf8 drops it from the start of a key.
    qsizetype Pos = Data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype TopEnd = -1;
    qsizetype LineStart = 0;
    qsizetype LineLen = 0;
    qsizetype EqualsPos = -1;
    QString Section;
    while (ReadLine(Data, Pos, LineStart, LineLen, EqualsPos)) {
        const QByteArrayView Line = Data.sliced(LineStart, LineLen);
        if (Line.startsWith('[')) {
            if (TopEnd < 0)
                TopEnd = LineStart;
            qsizetype Close = Line.indexOf(']');
            if (Close < 0) {
                Valid = false;
                Close = LineLen;
            }
            const QByteArrayView Name = Line.first(Close).sliced(1).trimmed();
            if (IsGeneral(Name)) {
                Section.clear();
            } else {
                // "[%General]" is the section named "General" (in the letter case it has there),
                // which "[General]" cannot name.
                Section = Name.size() == 8 && Name[0] == '%' && IsGeneral(Name.sliced(1))
                              ? QString::fromLatin1(Name.sliced(1))
                              : UnescapedKey(Name);
                Section += u'/';
            }
        } else if (TopEnd >= 0 && !AddLine(Sections[Section], Line, EqualsPos - LineStart)) {
            return irTooMany;
        }
    }
    const QByteArrayView Top = Data.first(TopEnd < 0 ? Data.size() : TopEnd);
    TLines TopLines;
    for (Pos = 0; ReadLine(Top, Pos, LineStart, LineLen, EqualsPos);)
        if (!AddLine(TopLines, Top.sliced(LineStart, LineLen), EqualsPos - LineStart))
            return irTooMany;
    TLines& Outside = Sections[QString()];
    Outside.insert(Outside.begin(), TopLines.begin(), TopLines.end());
    for (const auto& [Prefix, Lines] : Sections)
        for (const auto& [Key, Value] : Lines)
            Values[Prefix + UnescapedKey(Key)] = TValueReader(Value).Read();
    return Valid ? irRead : irInvalid;
}

QByteArray WriteIni(const TIniValues& Values)
{
    // Sections by name, the keys outside any section first. A key that starts with '/' is in a section
    // with an empty name, "[]" (a file can hold one); QSettings writes it among the keys outside any
    // section, where it reads back without its '/'.
    std::map<std::pair<bool, QString>, std::map<QString, const TIniValue*>> Sections;
    for (const auto& [Key, Value] : Values) {
        const qsizetype Slash = Key.indexOf(u'/');
        if (Slash < 0)
            Sections[{false, QString()}][Key] = &Value;
        else
            Sections[{true, Key.left(Slash)}][Key.mid(Slash + 1)] = &Value;
    }
    QByteArray Out;
    for (const auto& [Section, Idents] : Sections) {
        if (!Out.isEmpty())
            Out += '\n';
        QByteArray Name;
        AppendEscapedKey(Section.second, Name);
        if (!Section.first)
            Out += "[General]";
        else if (IsGeneral(Name))
            Out += "[%" + Name + ']'; // read back as the name spelt here, in any letter case
        else
            Out += '[' + Name + ']';
        Out += '\n';
        for (const auto& [Ident, Value] : Idents) {
            AppendEscapedKey(Ident, Out);
            Out += '=';
            if (!Value->IsList) {
                AppendEscapedString(Value->Items.value(0), Out);
            } else if (Value->Items.isEmpty()) {
                Out += "@Invalid()";
            } else {
                for (qsizetype I = 0; I < Value->Items.size(); ++I) {
                    if (I != 0)
                        Out += ", ";
                    AppendEscapedString(Value->Items[I], Out);
                }
            }
            Out += '\n';
        }
    }
    return Out;
}

TIniValue IniText(const std::string& Text)
{
    const QByteArray Bytes = QByteArray::fromStdString(Text);
    const QString String = QString::fromUtf8(Bytes);
    if (String.toUtf8() != Bytes)
        return TIniValue{{"@ByteArray(" + QString::fromLatin1(Bytes) + ")"}, false};
    if (String.contains(QChar(0)))
        return TIniValue{{"@String(" + String + ")"}, false};
    if (String.startsWith(u'@'))
        return TIniValue{{"@" + String}, false};
    return TIniValue{{String}, false};
}

std::optional<std::string> IniTextOf(const TIniValue& Value)
{
    if (Value.IsList || Value.Items.isEmpty())
        return std::nullopt;
    const QString& Text = Value.Items[0];
    if (Text.startsWith(u'@')) {
        if (Text.endsWith(u')')) {
            if (Text.startsWith(u"@ByteArray("))
                return QStringView(Text).sliced(11).chopped(1).toLatin1().toStdString();
            if (Text.startsWith(u"@String("))
                return QStringView(Text).sliced(8).chopped(1).toUtf8().toStdString();
            if (Text.startsWith(u"@Variant(") || Text.startsWith(u"@DateTime(") || Text == u"@Invalid()")
                return std::nullopt;
            // A rectangle, size or point with a wrong number of numbers is text.
            if ((Text.startsWith(u"@Rect(") && ArgumentCount(Text, 5) == 4) ||
                (Text.startsWith(u"@Size(") && ArgumentCount(Text, 5) == 2) ||
                (Text.startsWith(u"@Point(") && ArgumentCount(Text, 6) == 2))
                return std::nullopt;
        }
        if (Text.startsWith(u"@@"))
            return QStringView(Text).sliced(1).toUtf8().toStdString();
    }
    return Text.toUtf8().toStdString();
}
