// libFuzzer entry point: every input is parsed as a host automation script, as the host reads one
// in full before it runs anything; nothing runs here. Invalid input may raise EScriptError and
// nothing else; crashes, leaks, overflows and reads out of bounds are faults. What parses must
// also hold together: each command is one of the language's with an allowed number of arguments,
// on a line of its own in order, and every argument reads back unchanged once quoted.

#include "FuzzSupport.hpp"
#include "Script.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// A fixed environment: a value with spaces, one with the script's own syntax in it (a value is
// never split or read again), an empty one; any other variable is unset.
std::optional<std::string> Variable(const std::string& Name)
{
    if (Name == "IMAGES")
        return "/tmp/fuzz images";
    if (Name == "HOSTILE")
        return "a \"b\" # ${IMAGES} \\";
    if (Name == "EMPTY")
        return "";
    return std::nullopt;
}

void CheckCommand(const TScriptCommand& Command, int PreviousLine, const TEnvironment& Environment)
{
    if (Command.Row == nullptr || Command.Args.empty() || Command.Args[0] != Command.Row->Name)
        FuzzFailure("line " + std::to_string(Command.Line) + ": a command without its row");
    if (Command.Line <= PreviousLine)
        FuzzFailure("line " + std::to_string(Command.Line) + " after line " + std::to_string(PreviousLine));
    const std::size_t Count = Command.Args.size() - 1;
    if (Count < Command.Row->MinArgs || Count > Command.Row->MaxArgs)
        FuzzFailure("line " + std::to_string(Command.Line) + ": " + std::to_string(Count) + " arguments");
    for (const std::string& Argument : Command.Args) {
        const std::vector<std::string> Again = SplitScriptLine(QuoteScriptArgument(Argument), Environment);
        if (Again.size() != 1 || Again[0] != Argument)
            FuzzFailure("line " + std::to_string(Command.Line) + ": the argument '" + Argument +
                        "' does not read back as quoted: " + QuoteScriptArgument(Argument));
    }
    if (Command.Query) {
        (void)QuerySubjectText(*Command.Query);
        (void)QueryHolds(*Command.Query, "");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const TEnvironment Environment = Variable;
    std::vector<TScriptCommand> Commands;
    try {
        Commands = ParseScript(Text, "fuzz.script", Environment);
    } catch (const EScriptError&) {
        return 0;
    }
    int PreviousLine = 0;
    for (const TScriptCommand& Command : Commands) {
        CheckCommand(Command, PreviousLine, Environment);
        PreviousLine = Command.Line;
    }
    return 0;
}
