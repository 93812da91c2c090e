/*
 * Parses a line-based script language. SplitScriptLine breaks a line into arguments using spaces,
 * double quotes, '#' comments and ${NAME} values from an environment. ParseScript looks up the
 * first argument in the ScriptCommands table, checks the argument count and hands the command to
 * that row's Parse hook. ParseQuery turns arguments into a ScriptSubjects subject, its keys and an
 * expected value, which QueryHolds later compares with an actual value. QuoteScriptArgument writes
 * an argument so that SplitScriptLine reads it back as that same single argument.
 */
#include "Script.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

TEnvironment ProcessEnvironment()
{
    // getenv runs at each lookup, not once. An unset variable gives nullopt, which Substitute
    // reports as an error.
    return [](const std::string& Name) -> std::optional<std::string> {
        const char* Value = std::getenv(Name.c_str());
        if (Value == nullptr)
            return std::nullopt;
        return std::string(Value);
    };
}

namespace {

bool IsNameStart(char C)
{
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

bool IsNameChar(char C)
{
    return IsNameStart(C) || (C >= '0' && C <= '9');
}

// Reads ${NAME} starting at Line[Pos] == '$' and returns the variable's value; Pos ends after '}'.
std::string Substitute(const std::string& Line, std::size_t& Pos, const TEnvironment& Environment)
{
    // Example: for "x${HOME}y" with Pos 1, Close is 7 and Name is the 4 characters from index 3,
    // "HOME"; Pos becomes 8, at 'y'. The first '}' ends the name, so names cannot nest.
    const std::size_t Close = Line.find('}', Pos + 2);
    if (Close == std::string::npos)
        throw EScriptError("unterminated ${ in '" + Line.substr(Pos) + "'");
    const std::string Name = Line.substr(Pos + 2, Close - Pos - 2);
    // A name starts with a letter or underscore and goes on with letters, digits or underscores,
    // so "${}" and "${1A}" are refused.
    if (Name.empty() || !IsNameStart(Name.front()))
        throw EScriptError("invalid variable name '${" + Name + "}'");
    for (char C : Name)
        if (!IsNameChar(C))
            throw EScriptError("invalid variable name '${" + Name + "}'");
    std::optional<std::string> Value = Environment(Name);
    if (!Value)
        throw EScriptError("environment variable " + Name + " is not set");
    Pos = Close + 1;
    return *Value;
}

// The words of Text, separated by single spaces.
std::vector<std::string> WordsOf(const std::string& Text)
{
    std::vector<std::string> Words;
    // Extraction skips any run of spaces, tabs or newlines, so no word is empty and leading or
    // doubled spaces vanish.
    std::istringstream Stream(Text);
    for (std::string Word; Stream >> Word;)
        Words.push_back(Word);
    return Words;
}

std::string Joined(const std::vector<std::string>& Words, std::size_t Count)
{
    std::string Result;
    // A Count above the number of words is capped, and Count 0 gives an empty string.
    for (std::size_t I = 0; I < Count && I < Words.size(); ++I)
        Result += (I > 0 ? " " : "") + Words[I];
    return Result;
}

// The subject whose words start Args (the longest such), or the control subject named by Args[1].
const TSubjectRow* FindSubject(const std::vector<std::string>& Args, std::size_t& WordCount)
{
    const TSubjectRow* Found = nullptr;
    WordCount = 0;
    // Subjects of a control are skipped in this pass. Among subjects whose words start Args, a
    // longer one replaces a shorter: with "caption" and "caption font", the arguments "caption
    // font x" match the second with WordCount 2.
    for (const TSubjectRow& S : ScriptSubjects()) {
        if (S.OfControl)
            continue;
        const std::vector<std::string> Words = WordsOf(S.Words);
        if (Words.size() > WordCount && Words.size() <= Args.size() &&
            std::equal(Words.begin(), Words.end(), Args.begin())) {
            Found = &S;
            WordCount = Words.size();
        }
    }
    if (Found != nullptr)
        return Found;
    // A control subject is written as the control's name followed by the subject, so it needs at
    // least two arguments.
    if (Args.size() < 2)
        throw EScriptError("unknown subject '" + Args[0] + "'");
    for (const TSubjectRow& S : ScriptSubjects())
        if (S.OfControl && Args[1] == S.Words) {
            WordCount = 2;
            return &S;
        }
    throw EScriptError("unknown subject '" + Args[0] + " " + Args[1] + "'");
}

// How the value of Subject is written in usage.
std::string ValueUsage(const TSubjectRow& Subject)
{
    switch (Subject.Value) {
    case vfNumber:
        return "N";
    case vfSize:
        return "empty|W H";
    case vfImplied:
        return "";
    default:
        // The remaining kinds show Choices, the '|'-separated alternatives.
        return Subject.Choices;
    }
}

bool IsChoice(const std::string& Value, const std::string& Choices)
{
    // Example: Value "right" against "left|right". The segment from 0 to 4 differs, Start moves to
    // 5, and the last segment runs to the end and matches. Matching is exact and case-sensitive.
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Bar = Choices.find('|', Start);
        if (Choices.compare(Start, Bar == std::string::npos ? std::string::npos : Bar - Start, Value) == 0)
            return true;
        if (Bar == std::string::npos)
            return false;
        Start = Bar + 1;
    }
}

} // namespace

int ScriptNumber(const std::string& Text, const std::string& What, int Min, int Max)
{
    std::int64_t Value = 0;
    try {
        Value = StrToInt(Text);
    } catch (const EConvertError&) {
        throw EScriptError(What + " must be a number, not '" + Text + "'");
    }
    // Both bounds are inclusive, and the message repeats Text as it was written.
    if (Value < Min || Value > Max)
        throw EScriptError(What + " must be between " + std::to_string(Min) + " and " + std::to_string(Max) +
                           ", not " + Text);
    return static_cast<int>(Value);
}

std::vector<std::string> SplitScriptLine(const std::string& Line, const TEnvironment& Environment)
{
    std::vector<std::string> Args;
    std::string Current;
    bool InWord = false;
    std::size_t Pos = 0;
    // Outside quotes, space, tab and CR end a word, and '#' ends the line even in mid-word. A
    // quote can start or continue a word, so a"b c"d is the single argument "ab cd".
    while (Pos < Line.size()) {
        const char C = Line[Pos];
        if (C == ' ' || C == '\t' || C == '\r') {
            if (InWord)
                Args.push_back(std::move(Current));
            Current.clear();
            InWord = false;
            ++Pos;
        } else if (C == '#') {
            break;
        } else if (C == '"') {
            // InWord is set before any character is added, so "" yields an empty argument of its
            // own.
            InWord = true;
            ++Pos;
            for (;;) {
                if (Pos >= Line.size())
                    throw EScriptError("unterminated quote");
                const char Q = Line[Pos];
                if (Q == '"') {
                    ++Pos;
                    break;
                }
                // Inside quotes a backslash escapes only '"' and '\'; before any other character
                // it is kept as written.
                if (Q == '\\' && Pos + 1 < Line.size() && (Line[Pos + 1] == '"' || Line[Pos + 1] == '\\')) {
                    Current += Line[Pos + 1];
                    Pos += 2;
                } else if (Q == '$' && Pos + 1 < Line.size() && Line[Pos + 1] == '{') {
                    // A substituted value joins the current word and is never split or scanned
                    // again, so spaces, quotes or '#' in it stay inside one argument.
                    Current += Substitute(Line, Pos, Environment);
                } else {
                    Current += Q;
                    ++Pos;
                }
            }
        } else if (C == '$' && Pos + 1 < Line.size() && Line[Pos + 1] == '{') {
            InWord = true;
            Current += Substitute(Line, Pos, Environment);
        } else {
            InWord = true;
            Current += C;
            ++Pos;
        }
    }
    if (InWord)
        Args.push_back(std::move(Current));
    return Args;
}

TQuery ParseQuery(const std::vector<std::string>& Args, bool WithExpected)
{
    // FindSubject reads Args[0], so the empty case must be stopped here first.
    if (Args.empty())
        throw EScriptError("expected a subject");
    std::size_t WordCount = 0;
    const TSubjectRow* Subject = FindSubject(Args, WordCount);
    TQuery Query;
    Query.Subject = Subject;
    // For a control subject, Args[0] names the control and Words holds both the control's name and
    // the subject word.
    if (Subject->OfControl)
        Query.Control = Args[0];
    Query.Words = Joined(Args, WordCount);
    std::vector<std::string> Keys = WordsOf(Subject->Keys);
    const bool Implied = Subject->Value == vfImplied;
    // An implied subject carries its value in its last word, so it takes no value argument. A size
    // takes one argument ("empty") or two (W H); two are chosen only when the count leaves exactly
    // that room.
    std::size_t ValueCount = WithExpected && !Implied ? 1 : 0;
    if (WithExpected && Subject->Value == vfSize && Args.size() == WordCount + Keys.size() + 2)
        ValueCount = 2;
    std::string Usage = Query.Words;
    for (const std::string& Key : Keys)
        (Usage += ' ') += Key;
    // A key in brackets may be left out: it is there when the arguments leave room for it.
    if (!Keys.empty() && Keys.back().front() == '[') {
        // Example: with keys "[I]", WordCount 1 and one value, three arguments keep the key as "I"
        // and two drop it. Usage was built earlier and still shows "[I]".
        if (Args.size() == WordCount + Keys.size() + ValueCount)
            Keys.back() = Keys.back().substr(1, Keys.back().size() - 2);
        else
            Keys.pop_back();
    }
    if (WithExpected && !Implied)
        (Usage += ' ') += ValueUsage(*Subject);
    if (Args.size() != WordCount + Keys.size() + ValueCount)
        throw EScriptError("expected '" + Usage + "'");
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        const std::string& Key = Args[WordCount + I];
        // A key named "I" must be a non-negative entry index and is stored in decimal form; other
        // keys are stored as typed.
        Query.Keys.push_back(Keys[I] == "I" ? std::to_string(ScriptNumber(Key, "the entry index", 0, INT_MAX))
                                            : Key);
    }
    if (!WithExpected)
        return Query;
    const std::size_t V = WordCount + Keys.size();
    switch (Subject->Value) {
    case vfImplied:
        // The expected value is the subject's last word itself.
        Query.Expected = Args[WordCount - 1];
        break;
    case vfNumber:
        // Numbers are stored in decimal form, so the later comparison sees a single spelling of
        // each number.
        Query.Expected = std::to_string(ScriptNumber(Args[V], QuerySubjectText(Query), INT_MIN, INT_MAX));
        break;
    case vfChoice:
        if (!IsChoice(Args[V], Subject->Choices))
            throw EScriptError("expected '" + Usage + "', not '" + Args[V] + "'");
        Query.Expected = Args[V];
        break;
    case vfSize:
        // With one value argument only "empty" is accepted. Otherwise Expected becomes "W H", with
        // both parts checked to be non-negative.
        if (ValueCount == 1 && Args[V] != "empty")
            throw EScriptError("expected '" + Usage + "'");
        Query.Expected = ValueCount == 1
                             ? "empty"
                             : std::to_string(ScriptNumber(Args[V], "the width", 0, INT_MAX)) + " " +
                                   std::to_string(ScriptNumber(Args[V + 1], "the height", 0, INT_MAX));
        break;
    case vfText:
        Query.Expected = Args[V];
        break;
    }
    return Query;
}

std::string QuerySubjectText(const TQuery& Query)
{
    // The implied subject's last word is dropped because it is the value. Keys are quoted so that
    // the text reads back as the same arguments.
    std::vector<std::string> Words = WordsOf(Query.Words);
    if (Query.Subject->Value == vfImplied)
        Words.pop_back();
    std::string Text = Joined(Words, Words.size());
    for (const std::string& Key : Query.Keys)
        (Text += ' ') += QuoteScriptArgument(Key);
    return Text;
}

bool QueryHolds(const TQuery& Query, const std::string& Actual)
{
    // A query parsed without an expected value holds for any actual value. When the subject has a
    // Holds test, that test replaces exact string equality.
    if (!Query.Expected)
        return true;
    if (Query.Subject->Holds != nullptr)
        return Query.Subject->Holds(*Query.Expected, Actual);
    return Actual == *Query.Expected;
}

std::vector<TScriptCommand> ParseScript(const std::string& Text, const std::string& SourceName,
                                        const TEnvironment& Environment)
{
    std::vector<TScriptCommand> Commands;
    std::istringstream Lines(Text);
    std::string Line;
    // Number counts every line read, blank and comment lines included, so messages give the line
    // as it appears in the text.
    int Number = 0;
    while (std::getline(Lines, Line)) {
        ++Number;
        try {
            std::vector<std::string> Args = SplitScriptLine(Line, Environment);
            // Blank lines and lines holding only a comment produce no command.
            if (Args.empty())
                continue;
            const std::span<const TCommandRow> Table = ScriptCommands();
            const auto Row = std::find_if(Table.begin(), Table.end(),
                                          [&](const TCommandRow& S) { return Args[0] == S.Name; });
            if (Row == Table.end())
                throw EScriptError("unknown command '" + Args[0] + "'");
            const std::size_t Count = Args.size() - 1;
            // Count excludes the command name. The message shows the name and, when Form is not
            // empty, the form after a space.
            if (Count < Row->MinArgs || Count > Row->MaxArgs)
                throw EScriptError(std::string("expected '") + Row->Name + (*Row->Form != 0 ? " " : "") +
                                   Row->Form + "'");
            TScriptCommand Command;
            Command.Line = Number;
            Command.Text = Line;
            // A trailing CR left by getline on CRLF text and any trailing spaces are dropped from
            // the stored text; tabs are kept.
            while (!Command.Text.empty() && (Command.Text.back() == '\r' || Command.Text.back() == ' '))
                Command.Text.pop_back();
            Command.Row = &*Row;
            Command.Place = Row->Place;
            Command.Args = std::move(Args);
            // Parse, when set, can check and fill in the command further. Any EScriptError it
            // raises gets the same line prefix as the others.
            if (Row->Parse != nullptr)
                Row->Parse(Command);
            Commands.push_back(std::move(Command));
        } catch (const EScriptError& E) {
            // The first bad line ends parsing, and no commands are returned.
            throw EScriptError("line " + std::to_string(Number) + " of " + SourceName + ": " + E.Message());
        }
    }
    return Commands;
}

std::string QuoteScriptArgument(const std::string& Argument)
{
    // Text is returned as is only when it is not empty and holds none of the characters
    // SplitScriptLine treats specially. An empty argument becomes "".
    const bool Plain = !Argument.empty() && Argument.find_first_of(" \t\r\"#\\$") == std::string::npos;
    if (Plain)
        return Argument;
    std::string Quoted = "\"";
    for (char C : Argument) {
        if (C == '"' || C == '\\')
            Quoted += '\\';
        // A '$' followed by '{' would be read as a variable; nothing can escape it, so it is split.
        if (C == '{' && Quoted.size() > 1 && Quoted.back() == '$')
            Quoted += "\"\"";
        // Example: a${b} becomes "a$""{b}", two quoted pieces that SplitScriptLine joins into one
        // argument without substituting.
        Quoted += C;
    }
    return Quoted + "\"";
}
