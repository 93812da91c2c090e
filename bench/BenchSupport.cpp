/*
 * Prepares the process for Google Benchmark under Qt and supplies the shared helpers: reading a
 * file whole, flushing a file's bytes from the processor caches, and recording median times.
 * Medians are taken from the aggregate rows the benchmark library reports, and small formatters
 * turn seconds, ratios and bytes into summary text. TBenchSetup must be built before any benchmark
 * runs, since it creates the application and parses the flags.
 */
#include "BenchSupport.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

TBenchSetup::TBenchSetup(int& argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Set before QApplication exists, so settings written during the run land in the temporary
    // folder.
    setenv("XDG_CONFIG_HOME", FRoot.MakeDir("config").c_str(), 1);
    FApp = std::make_unique<QApplication>(argc, argv);
    benchmark::Initialize(&argc, argv);
}

namespace {

// Opens File for reading; its size goes to Size.
int OpenFile(const std::string& File, std::size_t& Size)
{
    const int Fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        throw std::runtime_error("cannot open " + File);
    struct stat Status = {};
    ::fstat(Fd, &Status);
    Size = static_cast<std::size_t>(Status.st_size);
    return Fd;
}

} // namespace

void ReadWholeFile(const std::string& File, std::vector<char>& Buffer)
{
    std::size_t Size = 0;
    const int Fd = OpenFile(File, Size);
    // The buffer never shrinks; bytes past Size keep their earlier contents.
    if (Buffer.size() < Size)
        Buffer.resize(Size);
    std::size_t Done = 0;
    while (Done < Size) {
        const ssize_t Got = ::read(Fd, Buffer.data() + Done, Size - Done);
        // An error or early end of file stops the loop, leaving the rest of the buffer unchanged.
        if (Got <= 0)
            break;
        Done += static_cast<std::size_t>(Got);
    }
    ::close(Fd);
    benchmark::DoNotOptimize(Buffer.data());
}

void EvictFromCaches(const std::vector<std::string>& Files, std::size_t Limit)
{
#if defined(__x86_64__)
    for (const std::string& File : Files) {
        std::size_t Size = 0;
        const int Fd = OpenFile(File, Size);
        // Only the first Limit bytes of each file are flushed.
        Size = std::min(Size, Limit);
        // The page cache's own pages, mapped: flushing a line of them flushes it for every reader.
        void* Bytes = Size == 0 ? MAP_FAILED : ::mmap(nullptr, Size, PROT_READ, MAP_SHARED, Fd, 0);
        ::close(Fd);
        if (Bytes == MAP_FAILED)
            continue;
        // One flush for each 64 bytes of the mapping.
        for (std::size_t Offset = 0; Offset < Size; Offset += 64)
            _mm_clflush(static_cast<const char*>(Bytes) + Offset);
        ::munmap(Bytes, Size);
    }
    // Orders the flushes before any later timed read.
    _mm_mfence();
#else
    static_cast<void>(Files);
    static_cast<void>(Limit);
#endif
}

void TRecorder::ReportRuns(const std::vector<Run>& Reports)
{
    for (const Run& R : Reports)
        if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median" && !R.error_occurred &&
            R.iterations > 0)
            Seconds[R.run_name.function_name] = R.real_accumulated_time / static_cast<double>(R.iterations);
    ConsoleReporter::ReportRuns(Reports);
}

double TRecorder::Median(const std::string& Name) const
{
    const auto Found = Seconds.find(Name);
    // Returns -1 for a name never recorded.
    return Found == Seconds.end() ? -1.0 : Found->second;
}

std::string Ms(double Seconds)
{
    char Text[32];
    // Two decimals below 10 ms, where one would hide a tenth of the figure.
    std::snprintf(Text, sizeof Text, Seconds < 0.01 ? "%.2f ms" : "%.1f ms", Seconds * 1e3);
    return Text;
}

std::string Us(double Seconds)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f us", Seconds * 1e6);
    return Text;
}

std::string Times(double Ratio)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.2fx", Ratio);
    return Text;
}

std::string Mb(const std::optional<long>& Bytes)
{
    char Text[48];
    if (Bytes)
        std::snprintf(Text, sizeof Text, "%+.1f MB", static_cast<double>(*Bytes) / (1 << 20));
    else
        std::snprintf(Text, sizeof Text, "not measurable here");
    return Text;
}
