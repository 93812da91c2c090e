#pragma once
// What the benchmarks share: the floor of reading a file, the peak memory probe, the recorder of
// median times and the formatting of the summaries.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Reads the whole file into Buffer, which grows as needed and is reused (the floor of any reader).
void ReadWholeFile(const std::string& File, std::vector<char>& Buffer);

// The growth of the peak resident memory (VmHWM, reset through /proc/self/clear_refs) over the
// resident memory just before Run; none where the peak cannot be reset.
std::optional<long> PeakGrowth(const std::function<void()>& Run);

// Keeps the median seconds per iteration of every benchmark by its name, besides printing as usual.
class TRecorder : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& Reports) override;
    // The median seconds of Name, or a negative number when it did not run.
    double Median(const std::string& Name) const;

    std::map<std::string, double> Seconds;
};

std::string Ms(double Seconds);
std::string Us(double Seconds);
std::string Times(double Ratio);
std::string Mb(const std::optional<long>& Bytes);
