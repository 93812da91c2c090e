#pragma once
// The host's command line:
//   tolvane-host [--package FILE]... [--no-packages] [--form FILE] [--ppi N] [--script FILE|-]
//                [--timings] [--demo DIR] [--list-packages] [--help] [--version]

#include "SysUtils.hpp"

#include <optional>
#include <string>
#include <vector>

// A command line the host cannot follow: exit status 2.
class EUsageError : public Exception
{
public:
    using Exception::Exception;
};

struct THostOptions
{
    // Empty: the default package.
    std::vector<std::string> Packages;
    // No package at all: the host's stock editors alone.
    bool NoPackages = false;
    std::string FormFile;
    // 0: the screen's own.
    int PixelsPerInch = 0;
    // "-" reads the script from standard input.
    std::optional<std::string> ScriptFile;
    // With a script: each command's time until the user interface is idle, in the transcript.
    bool Timings = false;
    std::optional<std::string> DemoDir;
    bool ListPackages = false;
    bool Help = false;
    bool Version = false;

    // The host runs unattended and exits instead of opening its window.
    bool Unattended() const { return ScriptFile || DemoDir || ListPackages; }
};

// Reads the arguments after the program name; "--option=VALUE" is accepted too.
THostOptions ParseCommandLine(const std::vector<std::string>& Args);

const char* UsageText();

// What --version prints: the program, the product and its version, one line.
std::string VersionText();
