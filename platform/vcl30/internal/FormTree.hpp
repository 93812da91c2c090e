#pragma once
// Inside the platform only: the tree that form data's text parses to, and the report that every stage
// of reading form data sends its problems to.

#include "SysUtils.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
    // A string's text, a name, binary data's bytes, or a list's strings one after another. Mutable
    // for the reader, which releases a string, binary data and a list once set: a large value is
    // not kept twice.
    mutable std::string Text;
    // Where each of a list's strings ends in Text: a million strings cost their bytes and four more
    // each.
    mutable std::vector<std::uint32_t> Ends;
    // A set's element names.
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

// Parses the form data Data read from Source into its tree; raises EReadError at the first problem.
TObjectNode ParseFormText(const std::string& Data, const std::string& Source);
