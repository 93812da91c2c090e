/*
 * Tests the script reader. SplitScriptLine splits a line into arguments, and QuoteScriptArgument
 * quotes one so that it splits back unchanged. ParseScript turns a whole script into
 * TScriptCommand entries that keep their line numbers. ParseQuery, QuerySubjectText and QueryHolds
 * read and check "expect" subjects. Each failure raises EScriptError, whose message begins with
 * "line N of NAME: ". Variables builds the TEnvironment each test passes; with an empty map, every
 * ${NAME} counts as unset.
 */
#include "Script.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The lambda captures the map by value, so the environment outlives its argument. A name missing
// from the map gives nullopt, which the reader reports as not set. A name mapped to "" is set and
// empty.
TEnvironment Variables(std::map<std::string, std::string> Values)
{
    return [Values](const std::string& Name) -> std::optional<std::string> {
        auto It = Values.find(Name);
        if (It == Values.end())
            return std::nullopt;
        return It->second;
    };
}

using Args = std::vector<std::string>;

// One line and the arguments it must split into.
struct SplitCase
{
    const char* Line;
    Args Expected;
};

// The cases show the splitting rules. Spaces and tabs separate arguments. Quotes group text and
// join adjacent text ("ab\"cd ef\"gh" gives abcd efgh). A backslash escapes only a quote or a
// backslash, so C:\dir keeps its backslash. An unquoted # starts a comment. ${NAME} expands even
// inside quotes, and its value is not split at spaces. A $ without a brace stays literal. A
// trailing \r is dropped.
TEST(ScriptTest, LineSplitsQuotesEscapesCommentsAndVariables)
{
    const TEnvironment Env = Variables({{"IMAGES", "/tmp/my images"}, {"EMPTY", ""}});
    const SplitCase Cases[] = {
        {"click btnOK", {"click", "btnOK"}},
        {"  \tclick   btnOK  ", {"click", "btnOK"}},
        {"type \"Press me\"", {"type", "Press me"}},
        {R"(type "a \"b\" \\ c")", {"type", R"(a "b" \ c)"}},
        {R"(type "C:\dir")", {"type", R"(C:\dir)"}},
        {R"(type C:\dir)", {"type", R"(C:\dir)"}},
        {"type \"\"", {"type", ""}},
        {"type ab\"cd ef\"gh", {"type", "abcd efgh"}},
        {"expect value (None) # a comment", {"expect", "value", "(None)"}},
        {"# only a comment", {}},
        {"", {}},
        {"type \"a#b\"", {"type", "a#b"}},
        {"dir ${IMAGES}/bitmaps", {"dir", "/tmp/my images/bitmaps"}},
        {"dir \"${IMAGES}\"", {"dir", "/tmp/my images"}},
        {"type ${EMPTY}", {"type", ""}},
        {"type $HOME $", {"type", "$HOME", "$"}},
        {"click btnOK\r", {"click", "btnOK"}},
    };
    for (const SplitCase& C : Cases)
        EXPECT_EQ(SplitScriptLine(C.Line, Env), C.Expected) << C.Line;
}

// A line, and a fragment that the error message must contain.
struct ErrorCase
{
    const char* Line;
    const char* Message;
};

// ADD_FAILURE is reached only when no exception is thrown. In "abc\\\"" the last quote is escaped,
// so the quote never closes. Messages are matched as substrings.
TEST(ScriptTest, LineRejectsWhatCannotBeRead)
{
    const ErrorCase Cases[] = {
        {"type \"abc", "unterminated quote"},
        {"type \"abc\\\"", "unterminated quote"},
        {"dir ${NOPE}/x", "environment variable NOPE is not set"},
        {"dir ${IMAGES", "unterminated ${"},
        {"dir ${}", "invalid variable name"},
        {"dir ${1A}", "invalid variable name"},
        {"dir ${A-B}", "invalid variable name"},
    };
    for (const ErrorCase& C : Cases) {
        try {
            SplitScriptLine(C.Line, Variables({}));
            ADD_FAILURE() << "no error for: " << C.Line;
        } catch (const EScriptError& E) {
            EXPECT_NE(E.Message().find(C.Message), std::string::npos) << C.Line << ": " << E.Message();
        }
    }
}

TEST(ScriptTest, LineQuotedArgumentsReadBackUnchanged)
{
    // Each argument is quoted, then split back from "type " plus the quoted text, and must come
    // back as exactly two arguments. The list covers characters the splitter would otherwise
    // change: quotes, backslashes, ${...} that must not expand, #, an empty string, a lone $, \r,
    // which the splitter drops at line end, and a tab.
    const char* Arguments[] = {"plain", "with space", "\"quoted\"", R"(back\slash)", "${NOT_A_VARIABLE}",
                               "#hash", "",           "$",          "a\"${b}\\",     "carriage\rreturn",
                               "\r",    "tab\there"};
    for (const char* A : Arguments)
        EXPECT_EQ(SplitScriptLine("type " + QuoteScriptArgument(A), Variables({})), (Args{"type", A})) << A;
}

TEST(ScriptTest, ParsesCommandsWithTheirLineNumbersAndPlaces)
{
    const std::vector<TScriptCommand> Commands = ParseScript("# setup\n"
                                                             "select BitBtn1.Glyph with TTolvaneProperty\n"
                                                             "\n"
                                                             "edit\n"
                                                             "  click cbxFile \"a b.bmp\"\n"
                                                             "expect imgView picture 24 24\n",
                                                             "test", Variables({}));
    ASSERT_EQ(Commands.size(), 4u);
    EXPECT_EQ(Commands[0].Line, 2);
    EXPECT_EQ(Commands[0].Place, cpHost);
    EXPECT_EQ(Commands[1].Line, 4);
    EXPECT_EQ(Commands[2].Args, (Args{"click", "cbxFile", "a b.bmp"}));
    EXPECT_EQ(Commands[2].Place, cpDialog);
    EXPECT_EQ(Commands[2].Text, "  click cbxFile \"a b.bmp\"");
    EXPECT_EQ(Commands[3].Place, cpAnywhere);
    ASSERT_TRUE(Commands[3].Query);
    EXPECT_STREQ(Commands[3].Query->Subject->Words, "picture");
    EXPECT_EQ(Commands[3].Query->Expected, "24 24");
}

TEST(ScriptTest, KeysTakeEachModifier)
{
    // Modifiers joined with + in any number must each parse into one command.
    for (const char* Key : {"Alt+X", "Ctrl+H", "Ctrl+Shift+Tab", "Shift+F10", "F2", "Enter", "Backspace",
                            "PageUp", "PageDown", "Ctrl+V"})
        EXPECT_EQ(ParseScript(std::string("key cbxFile ") + Key, "s", Variables({})).size(), 1u) << Key;
}

// Command names must be unique. Subjects must be unique as (OfControl, Words) pairs, so the same
// words may appear once for controls and once for other subjects.
TEST(ScriptTest, EveryCommandAndSubjectIsNamedOnce)
{
    std::set<std::string> Commands;
    for (const TCommandRow& C : ScriptCommands())
        EXPECT_TRUE(Commands.insert(C.Name).second) << C.Name;
    std::set<std::pair<bool, std::string>> Subjects;
    for (const TSubjectRow& S : ScriptSubjects())
        EXPECT_TRUE(Subjects.insert({S.OfControl, S.Words}).second) << S.Words;
}

TEST(ScriptTest, RejectsLinesThatCannotBeParsedNamingTheLine)
{
    // Range messages give the allowed bounds. 99999999999999999999 cannot be read as a number at
    // all, so it gets "must be a number" rather than a range error.
    const ErrorCase Cases[] = {
        {"clik btnOK", "unknown command 'clik'"},
        {"edit now", "expected 'edit'"},
        {"select BitBtn1", "expected COMPONENT.PROPERTY"},
        {"select BitBtn1.Glyph using TTolvaneProperty",
         "expected 'select COMPONENT.PROPERTY [with EDITORCLASS]'"},
        {"select BitBtn1.Glyph with", "expected 'select COMPONENT.PROPERTY [with EDITORCLASS]'"},
        {"set BitBtn1.Glyph", "expected 'set COMPONENT.PROPERTY FILE|none'"},
        {"history -1", "the history entry must be between 0 and 2147483647, not -1"},
        {"history 2147483648", "the history entry must be between 0 and"},
        {"history top", "the history entry must be a number"},
        {"resize 0 100", "the width must be between 1 and"},
        {"resize 100 99999999999999999999", "the height must be a number"},
        {"expect errors 4294967296", "errors must be between -2147483648 and 2147483647, not 4294967296"},
        {"expect modified -2147483649", "modified must be between"},
        {"expect cbxFile item 4294967296 a.bmp", "the entry index must be between 0 and"},
        {"expect btnTest glyph 16 -1", "the height must be between 0 and"},
        {"expect imgView picture full", "expected 'imgView picture empty|W H'"},
        {"expect setting S", "expected 'setting SECTION IDENT VALUE|present|absent'"},
        {"print cbxFile item", "expected 'cbxFile item I'"},
        {"expect dialog centred now", "expected 'dialog centred'"},
        {"closebox now", "expected 'closebox'"},
        {"key cbxFile Hyper", "unknown key 'Hyper'"},
        {"expect value a b", "expected 'value TEXT'"},
        {"expect btnOK", "expected 'expect SUBJECT VALUE'"},
        {"expect result maybe", "expected 'result ok|cancel|cleared', not 'maybe'"},
        {"expect dialog ajar", "expected 'dialog open|closed'"},
        {"expect cbxFile count many", "must be a number"},
        {"expect imgView picture 24", "expected 'imgView picture empty|W H'"},
        {"expect imgView stretch maybe", "expected 'imgView stretch on|off'"},
        {"expect lsvImages image a.bmp mine", "expected 'lsvImages image NAME own|none'"},
        {"expect btnOK shiny", "unknown subject 'btnOK shiny'"},
        {"print btnOK", "unknown subject 'btnOK'"},
        {"print btnOK enabled extra", "expected 'btnOK enabled'"},
        {"expect cbxFile hint", "expected 'cbxFile hint [ITEM] TEXT'"},
        {"expect cbxFile hint a.bmp 24 bits", "expected 'cbxFile hint [ITEM] TEXT'"},
        {"print cbxFile accessible Files", "expected 'cbxFile accessible'"},
        {"drop imgView", "expected 'drop CONTROL FILE'"},
        {"paste", "expected 'paste CONTROL'"},
        {"clipboard a.bmp b.bmp", "expected 'clipboard FILE'"},
    };
    for (const ErrorCase& C : Cases) {
        try {
            ParseScript(std::string("\n") + C.Line, "s", Variables({}));
            ADD_FAILURE() << "no error for: " << C.Line;
        } catch (const EScriptError& E) {
            EXPECT_NE(E.Message().find(C.Message), std::string::npos) << C.Line << ": " << E.Message();
            EXPECT_EQ(E.Message().rfind("line 2 of s: ", 0), 0u) << E.Message();
        }
    }
}

struct QueryCase
{
    Args Arguments;
    bool WithExpected;
    // Words is the subject's name in the table, which can differ from how messages name it (see
    // Text).
    const char* Subject; // the subject's words in the table
    const char* Control;
    const char* Expected; // nullptr: none
    const char* Text;     // the subject as messages name it
};

TEST(ScriptTest, QueryReadsEachSubjectAndItsValue)
{
    // Numbers are normalised: "007" becomes 7, and item "02" is named item 2. Several trailing
    // arguments join with a space ("16 15"). Names with spaces are quoted in Text. Subjects of a
    // control set Control, others leave it empty. Without an expected value, every argument stays
    // part of the subject, as in "lsvImages hint a.bmp".
    const QueryCase Cases[] = {
        {{"value", "(TBitMap)"}, true, "value", "", "(TBitMap)", "value"},
        {{"value"}, false, "value", "", nullptr, "value"},
        {{"result", "cleared"}, true, "result", "", "cleared", "result"},
        {{"dialog", "open"}, true, "dialog", "", "open", "dialog"},
        {{"dialog", "caption", "Tolvane V0.93 Beta"},
         true,
         "dialog caption",
         "",
         "Tolvane V0.93 Beta",
         "dialog caption"},
        {{"dialog", "centred"}, true, "dialog centred", "", "centred", "dialog"},
        {{"errors", "007"}, true, "errors", "", "7", "errors"},
        {{"errors", "-1"}, true, "errors", "", "-1", "errors"},
        {{"btnOK", "disabled"}, true, "disabled", "btnOK", "disabled", "btnOK"},
        {{"btnOK", "disabled"}, false, "disabled", "btnOK", nullptr, "btnOK"},
        {{"chbEnableDisable", "unchecked"},
         true,
         "unchecked",
         "chbEnableDisable",
         "unchecked",
         "chbEnableDisable"},
        {{"cbxHistory", "width", "631"}, true, "width", "cbxHistory", "631", "cbxHistory width"},
        {{"cbxFile", "item", "02", "a.bmp"}, true, "item", "cbxFile", "a.bmp", "cbxFile item 2"},
        {{"imgView", "picture", "empty"}, true, "picture", "imgView", "empty", "imgView picture"},
        {{"btnTest", "glyph", "16", "15"}, true, "glyph", "btnTest", "16 15", "btnTest glyph"},
        {{"lsvImages", "image", "a b.bmp", "own"},
         true,
         "image",
         "lsvImages",
         "own",
         "lsvImages image \"a b.bmp\""},
        {{"setting", "Window Position", "Width", "present"},
         true,
         "setting",
         "",
         "present",
         "setting \"Window Position\" Width"},
        // The hint of a control, or of its entry: the entry's name may be left out.
        {{"imgView", "hint", "8 x 6 pixels"}, true, "hint", "imgView", "8 x 6 pixels", "imgView hint"},
        {{"cbxFile", "hint", "a.bmp", "24 bits"}, true, "hint", "cbxFile", "24 bits", "cbxFile hint a.bmp"},
        {{"lsvImages", "hint", "a.bmp"}, false, "hint", "lsvImages", nullptr, "lsvImages hint a.bmp"},
        {{"imgView", "hint"}, false, "hint", "imgView", nullptr, "imgView hint"},
        {{"cbxHistory", "accessible", "History"},
         true,
         "accessible",
         "cbxHistory",
         "History",
         "cbxHistory accessible"},
    };
    for (const QueryCase& C : Cases) {
        const TQuery Q = ParseQuery(C.Arguments, C.WithExpected);
        EXPECT_STREQ(Q.Subject->Words, C.Subject) << C.Text;
        EXPECT_EQ(Q.Control, C.Control) << C.Text;
        EXPECT_EQ(Q.Expected.has_value(), C.Expected != nullptr) << C.Text;
        if (C.Expected != nullptr && Q.Expected) {
            EXPECT_EQ(*Q.Expected, C.Expected) << C.Text;
        }
        EXPECT_EQ(QuerySubjectText(Q), C.Text);
    }
}

// "error" holds when the text occurs anywhere in the actual message. "message" gives false for
// "Unknown" inside "Unknown: c.emf". For a setting, "present" holds for any value but "(absent)",
// "absent" holds only for "(absent)", and any other expected value is compared with the actual
// one. Hints and accessible names hold when the actual value contains the expected text, even
// across lines.
TEST(ScriptTest, QueryErrorsMatchBySubstringSettingsByPresence)
{
    EXPECT_TRUE(
        QueryHolds(ParseQuery({"error", "corrupt.bmp"}, true), "Invalid bitmap /x/corrupt.bmp: truncated"));
    EXPECT_FALSE(QueryHolds(ParseQuery({"message", "Unknown"}, true), "Unknown: c.emf"));
    EXPECT_TRUE(QueryHolds(ParseQuery({"setting", "S", "I", "present"}, true), "0"));
    EXPECT_FALSE(QueryHolds(ParseQuery({"setting", "S", "I", "present"}, true), "(absent)"));
    EXPECT_TRUE(QueryHolds(ParseQuery({"setting", "S", "I", "absent"}, true), "(absent)"));
    EXPECT_TRUE(QueryHolds(ParseQuery({"setting", "S", "I", "C:\\x"}, true), "C:\\x"));
    // Hints and accessible names hold what they contain.
    EXPECT_TRUE(QueryHolds(ParseQuery({"cbxFile", "hint", "a.bmp", "24 bits"}, true), "/x/a.bmp\n24 bits"));
    EXPECT_TRUE(QueryHolds(ParseQuery({"cbxFile", "accessible", "Files"}, true), "Files"));
    EXPECT_FALSE(QueryHolds(ParseQuery({"cbxFile", "accessible", "Folders"}, true), "Files"));
}

} // namespace
