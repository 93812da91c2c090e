#pragma once
// Programs that a benchmark runs beside itself: the host with a script, a reference program, the
// benchmark itself for a measurement in a fresh process.

#include <string>
#include <vector>

struct TProcessRun
{
    int Status = -1;
    std::string Output;
    // Seconds from the start of the program until the first line of its output that contains the
    // marker arrived; negative when none did.
    double UntilMarker = -1;
};

// Runs Program with Args (its standard input empty, its standard error passed through) and
// returns its exit status and standard output. With Marker, also times the first line containing it.
TProcessRun RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                       const std::string& Marker = "");

// The folder of this executable (where the build puts the host and the reference programs too).
std::string ExecutableFolder();

// Runs python3 with the script Code and Args; its standard output, or throws when it fails.
std::string RunPython(const std::string& Code, const std::vector<std::string>& Args);
