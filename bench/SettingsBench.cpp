// The dialog's settings store opened as the dialog's creation opens it (the store, the last
// directory, the history) on the store the dialog writes and on the largest and most hostile stores:
// 1 MB of sections or of values (the most a store may hold), 300,000 sections (2.7 MB) and 50 MB
// (set aside unread). Against QSettings reading the same file as earlier versions did (every key
// parsed, then the same values read), with the peak memory of one opening of each.

#include "BenchSupport.hpp"
#include "PeakMemory.hpp"
#include "TempDir.hpp"
#include "frmTolvane.hpp"

#include <QSettings>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TStoreCase
{
    std::string Name;
    std::function<void(const std::filesystem::path&)> Write;
};

std::filesystem::path StoreFile()
{
    return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Orvanda/Components/Tolvane.ini";
}

void WriteText(const std::filesystem::path& File, const std::string& Text)
{
    std::ofstream(File, std::ios::binary) << Text;
}

std::string Sections(std::size_t Count)
{
    std::string Text;
    for (std::size_t I = 0; I < Count; ++I) {
        Text += '[';
        Text += std::to_string(I);
        Text += "]\n";
    }
    return Text;
}

const std::vector<TStoreCase>& Cases()
{
    static const std::vector<TStoreCase> All = {
        {"dialog",
         [](const std::filesystem::path& F) {
             std::string Text = "[Directory%20History]\n";
             for (int I = 0; I < 16; ++I)
                 Text.append("Dir")
                     .append(std::to_string(I))
                     .append("=/home/someone/pictures/folder ")
                     .append(std::to_string(I) + "\n");
             WriteText(F, Text + "Last%20Directory=/home/someone/pictures/folder 0\n\n[Window%20Position]\n"
                                 "Height=522\nLeft=474\nTop=239\nWidth=651\n");
         }},
        {"sections_1MB", [](const std::filesystem::path& F) { WriteText(F, Sections(130000)); }},
        {"values_1MB",
         [](const std::filesystem::path& F) {
             std::string Text = "[Directory%20History]\n";
             for (int I = 0; I < 10000; ++I)
                 Text.append("V").append(std::to_string(I)).append("=").append(90, 'v').append("\n");
             WriteText(F, Text);
         }},
        {"sections_300000", [](const std::filesystem::path& F) { WriteText(F, Sections(300000)); }},
        {"file_50MB",
         [](const std::filesystem::path& F) {
             std::string Line = "[Directory%20History]\nDir0=" + std::string(1000, 'x') + "\n";
             std::ofstream Out(F, std::ios::binary);
             for (int I = 0; I < 50 * 1024; ++I)
                 Out << Line.substr(0, 1024);
         }},
    };
    return All;
}

// The store as the dialog's creation opens it; a store set aside is put back for the next opening.
void OpenStore()
{
    TRegIniFile Ini(SettingsKey);
    benchmark::DoNotOptimize(Ini.ReadString("Directory History", "Last Directory", "/"));
    benchmark::DoNotOptimize(ReadHistory(Ini));
    if (!Ini.TakeWarning().empty())
        std::filesystem::rename(StoreFile().string() + ".unreadable", StoreFile());
}

// Earlier versions: QSettings, every key parsed to find a bad file, then the same reads.
void OpenWithQSettings()
{
    QSettings Settings(QString::fromStdString(StoreFile().string()), QSettings::IniFormat);
    benchmark::DoNotOptimize(Settings.allKeys());
    benchmark::DoNotOptimize(Settings.value("Directory History/Last Directory"));
    for (int I = 0; I < 15; ++I)
        benchmark::DoNotOptimize(Settings.value("Directory History/Dir" + QString::number(I)));
}

void Prepare(const TStoreCase& Case)
{
    std::filesystem::remove_all(StoreFile().parent_path());
    std::filesystem::create_directories(StoreFile().parent_path());
    Case.Write(StoreFile());
}

} // namespace

int main(int argc, char** argv)
{
    TBenchSetup Setup(argc, argv);
    TRecorder Recorder;
    std::vector<std::string> Summary;
    bool Met = true;
    for (const TStoreCase& Case : Cases()) {
        Prepare(Case);
        const auto Size = std::filesystem::file_size(StoreFile());
        const std::optional<long> StorePeak = PeakMemoryGrowth(OpenStore);
        // QSettings keeps what it read of a file for as long as the process runs: a copy of its own.
        const std::optional<long> QtPeak = PeakMemoryGrowth(OpenWithQSettings);
        benchmark::RegisterBenchmark(("Store/" + Case.Name).c_str(),
                                     [&Case](benchmark::State& State) {
                                         Prepare(Case);
                                         for (auto _ : State)
                                             OpenStore();
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("QSettings/" + Case.Name).c_str(),
                                     [&Case](benchmark::State& State) {
                                         for (auto _ : State) {
                                             State.PauseTiming();
                                             Prepare(Case);
                                             State.ResumeTiming();
                                             OpenWithQSettings();
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(Case.Name == "dialog" ? 200 : 2)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RunSpecifiedBenchmarks(&Recorder);
        benchmark::ClearRegisteredBenchmarks();
        const double Store = Recorder.Median("Store/" + Case.Name);
        const double Qt = Recorder.Median("QSettings/" + Case.Name);
        // Targets: an opening within 50 ms and 16 MB, whatever the store holds.
        const bool CaseMet = Store <= 0.050 && (!StorePeak || *StorePeak <= (16l << 20));
        Met = Met && CaseMet;
        Summary.push_back("| " + Case.Name + " | " + std::to_string(Size) + " | " + Ms(Store) + " | " +
                          Mb(StorePeak) + " | " + Ms(Qt) + " | " + Mb(QtPeak) + " | " +
                          (CaseMet ? "met" : "NOT met") + " |");
    }
    std::printf("\n| store | bytes | store opened | store peak | QSettings | QSettings peak | target |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const std::string& Line : Summary)
        std::printf("%s\n", Line.c_str());
    std::printf("\nTargets (every store opened within 50 ms and 16 MB of peak memory): %s\n",
                Met ? "met" : "NOT met");
    return 0;
}
