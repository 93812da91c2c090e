#pragma once
// The host's automation scripts: one command a line, read and checked in full before anything
// runs, so a script that cannot be parsed does nothing at all.
//
// The language is two tables, one row per command and one per subject of `expect` and `print`
// (ScriptCommands, ScriptSubjects, kept beside the runner's handlers). A row holds how the command
// or subject is written, its parser and its handler; a name found in neither table is a parse
// error.

#include "SysUtils.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TScriptRunner;
struct TQuery;
struct TScriptCommand;

// A script that cannot be parsed or a command that cannot be carried out: exit status 2.
class EScriptError : public Exception
{
public:
    using Exception::Exception;
};

// Looks up an environment variable; nullopt when it is not set.
using TEnvironment = std::function<std::optional<std::string>(const std::string& Name)>;

// The process's own environment.
TEnvironment ProcessEnvironment();

// Splits a line into its arguments. Arguments are separated by spaces, tabs and carriage returns;
// double quotes hold them, with \" and \\ inside (any other backslash stays as it is); '#' outside
// quotes starts a comment; ${NAME} anywhere is replaced by the variable NAME, and its value is
// never split. Raises EScriptError for an unterminated quote, an unset variable or a malformed ${...}.
std::vector<std::string> SplitScriptLine(const std::string& Line, const TEnvironment& Environment);

// Quotes an argument when it needs it, so that SplitScriptLine reads it back unchanged.
std::string QuoteScriptArgument(const std::string& Argument);

// Text as a number from Min to Max; raises EScriptError naming What otherwise.
int ScriptNumber(const std::string& Text, const std::string& What, int Min, int Max);

// How a subject's expected value is written.
enum TValueForm
{
    vfText,    // one argument, any text
    vfNumber,  // one number (an int)
    vfChoice,  // one of Choices
    vfSize,    // "empty" or two numbers W H, kept as "W H"
    vfImplied, // the subject's last word is the value ("btnOK enabled", "dialog centred")
};

// A subject of `expect` and `print`.
struct TSubjectRow
{
    // The words that name it: alone ("dialog caption"), or after a control's name (OfControl).
    const char* Words;
    bool OfControl;
    // What follows the words before the value, space-separated: "I" (an entry index), "NAME",
    // "SECTION IDENT"; empty for none.
    const char* Keys;
    TValueForm Value;
    // vfChoice: the values allowed, '|'-separated; vfText: how the value is shown in usage.
    const char* Choices;
    // The runner's actual value of the subject.
    std::string (TScriptRunner::*Actual)(const TQuery& Query) const;
    // Whether Actual satisfies Expected; nullptr: equal text.
    bool (*Holds)(const std::string& Expected, const std::string& Actual);
};

// A command, and where it acts.
enum TCommandPlace
{
    cpHost,
    cpDialog,
    cpAnywhere
};

struct TCommandRow
{
    const char* Name;
    TCommandPlace Place;
    // The arguments as usage shows them ("COMPONENT.PROPERTY [with EDITORCLASS]").
    const char* Form;
    std::size_t MinArgs;
    std::size_t MaxArgs;
    // Checks what can be checked before the script runs, and fills the command's parsed parts;
    // nullptr when the argument count is all there is to check.
    void (*Parse)(TScriptCommand& Command);
    void (TScriptRunner::*Run)(const TScriptCommand& Command);
};

// The tables, defined beside the runner's handlers.
std::span<const TCommandRow> ScriptCommands();
std::span<const TSubjectRow> ScriptSubjects();

struct TQuery
{
    const TSubjectRow* Subject = nullptr;
    // The control a control subject names.
    std::string Control;
    // The subject's words as written, the last being the value for vfImplied subjects.
    std::string Words;
    // The key arguments (Keys of the subject), an index in its normal form.
    std::vector<std::string> Keys;
    // Absent for `print`.
    std::optional<std::string> Expected;
};

// Reads the arguments of `expect` (WithExpected) or `print`; raises EScriptError when they do not
// form a subject (and, for expect, a value of the subject's form).
TQuery ParseQuery(const std::vector<std::string>& Args, bool WithExpected);

// The subject as the script names it ("btnOK", "imgView picture", "cbxFile item 2"), for messages.
std::string QuerySubjectText(const TQuery& Query);

// Whether Actual satisfies the expectation.
bool QueryHolds(const TQuery& Query, const std::string& Actual);

struct TScriptCommand
{
    // The line's number in the script, from 1, and its text as written.
    int Line = 0;
    std::string Text;
    // Args[0] is the command.
    std::vector<std::string> Args;
    const TCommandRow* Row = nullptr;
    TCommandPlace Place = cpHost;
    // The numbers among the arguments, checked and in order, as the command's parser found them.
    std::vector<int> Numbers;
    // For expect and print.
    std::optional<TQuery> Query;
};

// Parses a whole script. SourceName names it in messages ("line 4 of demo.script: ...").
std::vector<TScriptCommand> ParseScript(const std::string& Text, const std::string& SourceName,
                                        const TEnvironment& Environment);
