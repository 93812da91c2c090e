#pragma once
// What the benchmarks share: the floor of reading a file, the recorder of median times and the
// formatting of the summaries. The peak memory probe is PeakMemory.hpp's.

#include "TempDir.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a benchmark runs in: Qt's offscreen platform unless another is asked for, a temporary folder
// for its files and for the dialog's settings (not the user's), the application, and Google
// Benchmark's flags taken from the command line.
class TBenchSetup
{
public:
    TBenchSetup(int& argc, char** argv);
    const TempDir& Root() const { return FRoot; }

private:
    TempDir FRoot;
    std::unique_ptr<QApplication> FApp;
};

// Reads the whole file into Buffer, which grows as needed and is reused (the floor of any reader).
void ReadWholeFile(const std::string& File, std::vector<char>& Buffer);

// Flushes the bytes of Files from the processor's caches; the page cache keeps them. A pass timed
// after it finds the files as a user's click does: in memory, but not in a cache that a pass over
// the same files a moment earlier filled. Without it the floor of a set small enough for the
// processor's last-level cache reads from that cache. Limit: the bytes of each file flushed, from its
// start (what a reader of headers alone touches).
void EvictFromCaches(const std::vector<std::string>& Files, std::size_t Limit = SIZE_MAX);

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
