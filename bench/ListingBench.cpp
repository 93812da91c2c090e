// The picker dialog in big folders, its actions, and the host's start-up:
// (1) opening the dialog as the edit transaction does, until its file list is filled and painted,
//     in folders of 10,000, 100,000 and 300,000 files, against Python's scandir and a sort of the
//     names and against Qt's QListView over a string list model of the folder's names; the peak
//     memory of each, in a fresh process;
// (2) the dialog's actions in a typical folder (500 bitmaps of 16 to 48 pixels and 100 icons) and in
//     the big folders, timed by the host's --timings, each run a fresh host;
// (3) the host's start-up until its window is painted against a minimal Qt Widgets window's.
// A summary with the targets follows Google Benchmark's own output.

#include "BenchSupport.hpp"
#include "Hosting.hpp"
#include "ImageFiles.hpp"
#include "PeakMemory.hpp"
#include "Processes.hpp"
#include "Registry.hpp"
#include "TempDir.hpp"
#include "frmTolvane.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The files of a folder: bitmaps (nine in ten, half of them with an upper-case extension) and icons,
// with the names of a picture folder, made in shuffled order so that the folder does not list them
// sorted. Each file is a hard link to one of a few small pictures: a click shows a real picture, and
// a big folder costs no more than its entries.
struct TFolder
{
    std::string Name;
    std::string Path;
    int Files = 0;
    // Of them, the bitmaps: what the file list shows with "*.BMP".
    int Bitmaps = 0;
    // Sorted; filled when the folder is written.
    std::vector<std::string> BitmapNames;
};

std::vector<std::string> WritePictures(const TempDir& Root)
{
    std::vector<std::string> Files;
    const std::string Folder = Root.MakeDir("pictures");
    std::mt19937 Random(7);
    for (int I = 0; I < 8; ++I) {
        const int Width = 16 + static_cast<int>(Random() % 33);
        const int Height = 16 + static_cast<int>(Random() % 33);
        Files.push_back(
            Root.Write("pictures/b" + std::to_string(I) + ".bmp",
                       BmpFile(PatternImage(Width, Height, 0, 1, false, static_cast<std::uint32_t>(I)))));
    }
    for (int I = 0; I < 4; ++I) {
        std::vector<IconEntry> Entries;
        for (int Size : {16, 32, 48}) {
            IconEntry Entry;
            Entry.Image = PatternImage(Size, Size, 0, 1, true, static_cast<std::uint32_t>(I + 1));
            Entries.push_back(std::move(Entry));
        }
        Files.push_back(Root.Write("pictures/i" + std::to_string(I) + ".ico", IcoFile(Entries)));
    }
    static_cast<void>(Folder);
    return Files;
}

void WriteFolder(TFolder& Folder, const std::vector<std::string>& Pictures)
{
    static const char* const Prefixes[] = {"IMG_", "img_", "Photo ", "scan-", "DSC"};
    const std::string& Path = Folder.Path;
    const int Bitmaps = Folder.Bitmaps;
    fs::create_directories(Path);
    Folder.BitmapNames.clear();
    std::vector<int> Order(static_cast<std::size_t>(Folder.Files));
    std::iota(Order.begin(), Order.end(), 0);
    std::shuffle(Order.begin(), Order.end(), std::mt19937(11));
    for (const int I : Order) {
        const bool Icon = I >= Bitmaps;
        char FileName[64];
        std::snprintf(FileName, sizeof FileName, "%s%06d.%s", Prefixes[I % 5], I,
                      Icon         ? "ico"
                      : I % 2 == 0 ? "bmp"
                                   : "BMP");
        const std::string& Picture =
            Icon ? Pictures[8 + static_cast<std::size_t>(I) % 4] : Pictures[static_cast<std::size_t>(I) % 8];
        fs::create_hard_link(Picture, fs::path(Path) / FileName);
        if (!Icon)
            Folder.BitmapNames.emplace_back(FileName);
    }
    std::sort(Folder.BitmapNames.begin(), Folder.BitmapNames.end());
}

// Every folder the benchmark opens: an empty one, the typical one and the big ones, each with a
// folder "more" of 500 bitmaps and 100 icons inside for the directory change. They are written when
// a benchmark first needs them (the start-up runs before, on a quiet disk), and synced, so that
// the file system's write-back of a few hundred thousand entries does not run beside the timings.
class TFolders
{
public:
    explicit TFolders(const TempDir& Root) : FRoot(Root)
    {
        Empty = {"empty", Root.File("empty"), 0, 0, {}};
        Typical = {"typical", Root.File("typical"), 600, 500, {}};
        for (const int Files : {10000, 100000, 300000}) {
            const std::string Name = "files_" + std::to_string(Files);
            Big.push_back({Name, Root.File(Name), Files, Files / 10 * 9, {}});
        }
    }

    void Write()
    {
        if (FWritten)
            return;
        FWritten = true;
        std::fprintf(stderr, "Writing the folders into %s ...\n", FRoot.Path().c_str());
        const std::vector<std::string> Pictures = WritePictures(FRoot);
        std::vector<TFolder*> All{&Empty, &Typical};
        for (TFolder& Folder : Big)
            All.push_back(&Folder);
        for (TFolder* Folder : All) {
            WriteFolder(*Folder, Pictures);
            if (Folder != &Empty) {
                TFolder More{Folder->Name + "-more", Folder->Path + "/more", 600, 500, {}};
                WriteFolder(More, Pictures);
            }
        }
        ::sync();
    }

    TFolder Empty;
    TFolder Typical;
    std::vector<TFolder> Big;

private:
    const TempDir& FRoot;
    bool FWritten = false;
};

TFolders* Folders = nullptr;

void SetLastDirectory(const std::string& Folder)
{
    TRegIniFile Settings(SettingsKey);
    Settings.WriteString("Directory History", "Last Directory", Folder);
    Settings.WriteString("Directory History", "Dir0", Folder);
}

// Processes messages until the widget has been painted and a round of them paints nothing more.
class TPaintWatch final : public QObject
{
public:
    explicit TPaintWatch(QWidget* Widget) { Widget->installEventFilter(this); }

    void ProcessUntilPainted()
    {
        FPaints = 0;
        for (int Round = 0, Before = -1; Round < 1000 && (FPaints == 0 || FPaints != Before); ++Round) {
            Before = FPaints;
            QCoreApplication::processEvents();
        }
        if (FPaints == 0)
            throw std::runtime_error("the list was not painted");
    }

    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++FPaints;
        return false;
    }

private:
    int FPaints = 0;
};

QWidget* Viewport(QWidget* View)
{
    return static_cast<QAbstractScrollArea*>(View)->viewport();
}

// The dialog opened as the edit transaction opens it for a bitmap property, in the last directory
// of the settings, shown until its file list is painted. Returns the files listed.
int OpenDialog(std::unique_ptr<TfrmTolvane>& Form)
{
    Form = std::make_unique<TfrmTolvane>(nullptr);
    Form->PropertyType = ptBitmap;
    Form->cbxFile->SetMask(FileMaskOf(ptBitmap));
    Form->Cleared = false;
    TPaintWatch Watch(Viewport(ControlWidget(Form->cbxFile)));
    Form->Show();
    Watch.ProcessUntilPainted();
    return Form->cbxFile->Count();
}

void CloseDialog(std::unique_ptr<TfrmTolvane>& Form)
{
    Form->Hide();
    Form.reset();
    QCoreApplication::processEvents();
}

// What Qt offers for the same: the folder's bitmaps as Qt's directory iterator lists them, sorted
// by name without regard to case, in a string list model shown by a QListView of the file list's
// size, its rows of one size (as Qt advises for long lists: it then measures one row, not every
// name). QDir::entryList, which sorts through a QFileInfo per file, took four times as long and
// ten times the memory.
struct TQtList
{
    QStringListModel Model;
    QListView View;
};

int OpenQtList(std::unique_ptr<TQtList>& List, const std::string& Folder)
{
    List = std::make_unique<TQtList>();
    QStringList Names;
    QDirIterator It(QString::fromStdString(Folder), {QStringLiteral("*.bmp")}, QDir::Files);
    while (It.hasNext()) {
        It.next();
        Names.push_back(It.fileName());
    }
    std::sort(Names.begin(), Names.end(), [](const QString& A, const QString& B) {
        const int Order = A.compare(B, Qt::CaseInsensitive);
        return Order != 0 ? Order < 0 : A < B;
    });
    List->Model.setStringList(Names);
    List->View.setModel(&List->Model);
    List->View.setUniformItemSizes(true);
    List->View.resize(155, 300);
    TPaintWatch Watch(List->View.viewport());
    List->View.show();
    Watch.ProcessUntilPainted();
    return static_cast<int>(Names.size());
}

void CloseQtList(std::unique_ptr<TQtList>& List)
{
    List.reset();
    QCoreApplication::processEvents();
}

template <class T> double Seconds(T Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// (1) The dialog opened in Folder.
void OpenInFolder(benchmark::State& State, const TFolder* Folder)
{
    Folders->Write();
    SetLastDirectory(Folder->Path);
    std::unique_ptr<TfrmTolvane> Form;
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        const int Listed = OpenDialog(Form);
        State.SetIterationTime(Seconds(Start));
        CloseDialog(Form);
        if (Listed != Folder->Bitmaps) {
            State.SkipWithError("the file list does not show every bitmap");
            break;
        }
    }
}

// (1') Qt's list of the same names.
void QtListOfFolder(benchmark::State& State, const TFolder* Folder)
{
    Folders->Write();
    std::unique_ptr<TQtList> List;
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        const int Listed = OpenQtList(List, Folder->Path);
        State.SetIterationTime(Seconds(Start));
        CloseQtList(List);
        if (Listed != Folder->Bitmaps) {
            State.SkipWithError("Qt's list does not show every bitmap");
            break;
        }
    }
}

// (1'') Python's scandir of the folder and a sort of its names, run by python3 itself 15 times a
// repetition, its median the repetition's time (the interpreter's start is not timed).
double PythonScandir(const TFolder& Folder)
{
    static const char* const Code = "import os, sys, time\n"
                                    "times = []\n"
                                    "for _ in range(15):\n"
                                    "    t = time.perf_counter()\n"
                                    "    names = sorted(e.name for e in os.scandir(sys.argv[1]))\n"
                                    "    times.append(time.perf_counter() - t)\n"
                                    "assert len(names) >= int(sys.argv[2])\n"
                                    "print(sorted(times)[len(times) // 2])\n";
    return std::stod(RunPython(Code, {Folder.Path, std::to_string(Folder.Files)}));
}

void PythonOfFolder(benchmark::State& State, const TFolder* Folder)
{
    Folders->Write();
    for (auto _ : State)
        State.SetIterationTime(PythonScandir(*Folder));
}

// The resident memory of this process, in bytes (0 when /proc cannot tell).
long ResidentBytes()
{
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.starts_with("VmRSS:"))
            return std::stol(Line.substr(6)) * 1024;
    return 0;
}

// The memory of one open in Folder, in a fresh process (this benchmark run again): its peak and
// what it holds once open, over the resident memory before. The dialog or Qt's list is opened once
// in an empty folder first, so that what every first window loads (fonts, the style) is not counted.
struct TMemory
{
    long Peak = -1;
    long Held = -1;
};

TMemory MemoryOfOpen(const std::string& Kind, const TFolder& Folder, const TFolder& Empty)
{
    const TProcessRun Run = RunProgram(ExecutableFolder() + "/tolvane-listing-bench",
                                       {"--probe-memory", Kind, Folder.Path, Empty.Path});
    TMemory Memory;
    if (Run.Status != 0 || std::sscanf(Run.Output.c_str(), "%ld %ld", &Memory.Peak, &Memory.Held) != 2)
        return {};
    return Memory;
}

int ProbeMemory(const std::string& Kind, const std::string& Folder, const std::string& Empty)
{
    std::optional<long> Peak;
    long Before = 0;
    long After = 0;
    if (Kind == "project") {
        std::unique_ptr<TfrmTolvane> Form;
        SetLastDirectory(Empty);
        OpenDialog(Form);
        CloseDialog(Form);
        SetLastDirectory(Folder);
        Before = ResidentBytes();
        Peak = PeakMemoryGrowth([&] { OpenDialog(Form); });
        After = ResidentBytes();
    } else {
        std::unique_ptr<TQtList> List;
        OpenQtList(List, Empty);
        CloseQtList(List);
        Before = ResidentBytes();
        Peak = PeakMemoryGrowth([&] { OpenQtList(List, Folder); });
        After = ResidentBytes();
    }
    std::printf("%ld %ld\n", Peak ? *Peak : -1L, Before > 0 && After > 0 ? After - Before : -1L);
    return 0;
}

std::string MbOf(long Bytes)
{
    return Bytes < 0 ? std::string("-") : Mb(std::optional<long>(Bytes));
}

// (2) The dialog's actions, timed by the host's --timings.
struct TAction
{
    const char* Name;
    // The script line; MORE and FILE1 to FILE3 are replaced.
    const char* Line;
    // Left out of the big folders.
    bool TypicalOnly;
};

const TAction Actions[] = {
    {"open (edit)", "edit", false},
    {"click a file", "click cbxFile FILE1", false},
    {"arrow key", "key cbxFile Down", false},
    {"View All", "click btnView", true},
    {"thumbnail click", "click lsvImages FILE2", true},
    {"View All again (file view)", "click btnView", true},
    {"directory change (into a folder of 600 files)", "dir MORE", false},
    {"history box (back to the folder)", "history 0", false},
    {"click a file", "click cbxFile FILE3", false},
    {"OK", "click btnOK", false},
};

std::string Replace(std::string Text, const std::string& What, const std::string& With)
{
    for (std::size_t At; (At = Text.find(What)) != std::string::npos;)
        Text.replace(At, What.size(), With);
    return Text;
}

std::string ActionScript(const TFolder& Folder, bool Typical)
{
    const std::vector<std::string>& Names = Folder.BitmapNames;
    std::string Script = "select BitBtn1.Glyph\n";
    for (const TAction& Action : Actions) {
        if (Action.TypicalOnly && !Typical)
            continue;
        std::string Line = Replace(Action.Line, "MORE", Folder.Path + "/more");
        // Names hold spaces: quoted.
        Line = Replace(Line, "FILE1", "\"" + Names[Names.size() / 5] + "\"");
        Line = Replace(Line, "FILE2", "\"" + Names[Names.size() / 2] + "\"");
        Line = Replace(Line, "FILE3", "\"" + Names[Names.size() * 4 / 5] + "\"");
        Script += Line + "\n";
    }
    return Script + "expect result ok\n";
}

// The --timings of every command of Script, in order, over Runs fresh hosts: each command's median.
std::vector<double> TimeScript(const TempDir& Root, const TFolder& Folder, const std::string& Script,
                               int Runs)
{
    const std::string File = Root.Write("scripts/" + Folder.Name + ".script", Script);
    std::vector<std::vector<double>> Times;
    for (int Run = 0; Run < Runs; ++Run) {
        SetLastDirectory(Folder.Path);
        const TProcessRun Host =
            RunProgram(ExecutableFolder() + "/tolvane-host", {"--timings", "--script", File});
        if (Host.Status != 0)
            throw std::runtime_error("the host's script in " + Folder.Path + " failed:\n" + Host.Output);
        std::vector<double> Commands;
        bool AfterCommand = false;
        for (std::size_t Start = 0, End; (End = Host.Output.find('\n', Start)) != std::string::npos;
             Start = End + 1) {
            const std::string Line = Host.Output.substr(Start, End - Start);
            if (Line.starts_with("> "))
                AfterCommand = true;
            else if (Line.starts_with("  ~ ") && AfterCommand) {
                Commands.push_back(std::stod(Line.substr(4)) / 1e3);
                AfterCommand = false;
            }
        }
        Times.push_back(Commands);
    }
    std::vector<double> Medians;
    for (std::size_t Command = 0; Command < Times.front().size(); ++Command) {
        std::vector<double> Of;
        for (const std::vector<double>& Run : Times)
            if (Command < Run.size())
                Of.push_back(Run[Command]);
        std::sort(Of.begin(), Of.end());
        Medians.push_back(Of[Of.size() / 2]);
    }
    return Medians;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values.empty() ? -1 : Values[Values.size() / 2];
}

// (3) The host's start-up and the minimal window's, from starting each until it printed the line
// that says its window was painted: the median of Runs, the two run in turn.
struct TStartup
{
    double Host = 0;
    // Of it, from the host's main (its own figure).
    double HostFromMain = 0;
    double Minimal = 0;
};

TStartup TimeStartup(const TempDir& Root, int Runs)
{
    const std::string Empty = Root.Write("scripts/empty.script", "# nothing: the start-up alone\n");
    std::vector<double> Host, FromMain, Minimal;
    for (int Run = 0; Run < Runs; ++Run) {
        const TProcessRun H = RunProgram(ExecutableFolder() + "/tolvane-host",
                                         {"--timings", "--script", Empty}, "until the window was painted");
        const TProcessRun M = RunProgram(ExecutableFolder() + "/tolvane-minimal-window", {}, "painted");
        if (H.UntilMarker < 0 || M.UntilMarker < 0)
            throw std::runtime_error("a start-up was not painted:\n" + H.Output + M.Output);
        Host.push_back(H.UntilMarker);
        FromMain.push_back(std::stod(H.Output.substr(H.Output.find('~') + 1)) / 1e3);
        Minimal.push_back(M.UntilMarker);
    }
    return {Median(Host), Median(FromMain), Median(Minimal)};
}

// Opens the dialog Times times in Folder, for a profiler to watch (the folder made beforehand).
int ProbeOpen(const std::string& Folder, int Times)
{
    std::unique_ptr<TfrmTolvane> Form;
    SetLastDirectory(Folder);
    for (int I = 0; I < Times; ++I) {
        const auto Start = std::chrono::steady_clock::now();
        const int Listed = OpenDialog(Form);
        std::printf("%d files listed in %s\n", Listed, Ms(Seconds(Start)).c_str());
        CloseDialog(Form);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The measurements made in a process of their own:
    //   --probe-memory project|qt FOLDER EMPTY  the peak memory of one open (see MemoryOfOpen)
    //   --probe-open FOLDER TIMES               opens the dialog in FOLDER, for a profiler
    const std::string Probe = argc > 1 ? argv[1] : "";
    if ((Probe == "--probe-memory" && argc == 5) || (Probe == "--probe-open" && argc == 4)) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int QtArgc = 1;
        QApplication App(QtArgc, argv);
        return Probe == "--probe-open" ? ProbeOpen(argv[2], std::stoi(argv[3]))
                                       : ProbeMemory(argv[2], argv[3], argv[4]);
    }
    const TBenchSetup Setup(argc, argv);
    const TempDir& Root = Setup.Root();
    // A home folder of a few entries, as the lists start there before the last directory; a
    // runtime folder, which Qt otherwise warns about in every host started.
    const std::string Home = Root.MakeDir("home");
    for (const char* Entry : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos"})
        Root.MakeDir(std::string("home/") + Entry);
    setenv("HOME", Home.c_str(), 1);
    const std::string Runtime = Root.MakeDir("runtime");
    fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);

    TFolders AllFolders(Root);
    Folders = &AllFolders;
    const TFolder& Empty = AllFolders.Empty;
    const TFolder& Typical = AllFolders.Typical;
    const std::vector<TFolder>& Big = AllFolders.Big;

    const int TypicalRuns = 9;
    const int BigRuns = 3;
    const int StartupRuns = 21;
    std::map<std::string, std::vector<double>> ActionTimes;
    TStartup Startup;
    // (3) first, before the folders are written.
    benchmark::RegisterBenchmark("Startup/host-and-minimal-window",
                                 [&](benchmark::State& State) {
                                     for (auto _ : State)
                                         Startup = TimeStartup(Root, StartupRuns);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    // (1) Side by side for each size, so that the three meet the machine alike; each repeated, its
    // median kept.
    auto Register = [](const std::string& Name, auto Function, const TFolder& Folder, int Iterations) {
        return benchmark::RegisterBenchmark(Name.c_str(), Function, &Folder)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(Iterations)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    Register("Open/" + Empty.Name, OpenInFolder, Empty, 20);
    for (const TFolder& Folder : Big) {
        const int Iterations = Folder.Files >= 300000 ? 3 : Folder.Files >= 100000 ? 5 : 20;
        Register("Python/" + Folder.Name, PythonOfFolder, Folder, 1);
        Register("Open/" + Folder.Name, OpenInFolder, Folder, Iterations);
        Register("QtListView/" + Folder.Name, QtListOfFolder, Folder, Iterations);
    }
    // (2): each folder a benchmark of its own, that a filter can leave out.
    auto RegisterActions = [&](const TFolder& Folder, bool Typical, int Runs) {
        benchmark::RegisterBenchmark(("Actions/" + Folder.Name).c_str(),
                                     [&Folder, &Root, &ActionTimes, Typical, Runs](benchmark::State& State) {
                                         Folders->Write();
                                         for (auto _ : State)
                                             ActionTimes[Folder.Name] = TimeScript(
                                                 Root, Folder, ActionScript(Folder, Typical), Runs);
                                     })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    RegisterActions(Typical, true, TypicalRuns);
    for (const TFolder& Folder : Big)
        RegisterActions(Folder, false, BigRuns);

    TRecorder Recorder;
    benchmark::RunSpecifiedBenchmarks(&Recorder);

    // What was measured, each table with the sizes that ran; the targets are checked on all of them.
    bool Met = true;
    bool Checked = true;
    std::printf(
        "\nOpening the dialog in a big folder (median; the file list filled and painted)\n\n"
        "| files | Python scandir + sort | Qt QListView + string list model | dialog open | open / "
        "Python | Qt / open | open less the empty folder's, per file | memory at its peak, open / Qt | "
        "memory held once open, open / Qt |\n"
        "|---|---|---|---|---|---|---|---|---|\n");
    const double EmptyOpen = Recorder.Median("Open/" + Empty.Name);
    std::vector<double> PerFile;
    for (const TFolder& Folder : Big) {
        const double Open = Recorder.Median("Open/" + Folder.Name);
        const double Qt = Recorder.Median("QtListView/" + Folder.Name);
        const double Python = Recorder.Median("Python/" + Folder.Name);
        if (Open <= 0 || Qt <= 0 || Python <= 0 || EmptyOpen <= 0) {
            std::printf("| %d | (not run) |\n", Folder.Files);
            Checked = false;
            continue;
        }
        const TMemory OpenMemory = MemoryOfOpen("project", Folder, Empty);
        const TMemory QtMemory = MemoryOfOpen("qt", Folder, Empty);
        PerFile.push_back((Open - EmptyOpen) / Folder.Files);
        std::printf("| %d | %s | %s | %s | %s | %s | %s | %s / %s | %s / %s |\n", Folder.Files,
                    Ms(Python).c_str(), Ms(Qt).c_str(), Ms(Open).c_str(), Times(Open / Python).c_str(),
                    Times(Qt / Open).c_str(), Us(PerFile.back()).c_str(), MbOf(OpenMemory.Peak).c_str(),
                    MbOf(QtMemory.Peak).c_str(), MbOf(OpenMemory.Held).c_str(), MbOf(QtMemory.Held).c_str());
        Met = Met && Open <= 2 * Python && Open < Qt && OpenMemory.Peak >= 0 && QtMemory.Peak >= 0 &&
              OpenMemory.Peak <= QtMemory.Peak && OpenMemory.Held <= QtMemory.Held;
    }
    if (!PerFile.empty()) {
        const double Spread = *std::max_element(PerFile.begin(), PerFile.end()) /
                              *std::min_element(PerFile.begin(), PerFile.end());
        std::printf("\nThe open in an empty folder: %s; time per file varies by %s over the sizes\n",
                    Ms(EmptyOpen).c_str(), Times(Spread).c_str());
        Met = Met && Spread <= 1.5;
    }

    // The actions, in the typical folder and the big ones.
    std::vector<const TFolder*> Columns{&Typical};
    for (const TFolder& Folder : Big)
        Columns.push_back(&Folder);
    std::printf(
        "\nThe dialog's actions by tolvane-host --timings (median of %d runs in the typical folder, %d "
        "in the big ones)\n\n| action | typical (500 bitmaps, 100 icons) |",
        TypicalRuns, BigRuns);
    for (const TFolder& Folder : Big)
        std::printf(" %d files |", Folder.Files);
    std::printf("\n|---|---|");
    for (std::size_t I = 0; I < Big.size(); ++I)
        std::printf("---|");
    std::printf("\n");
    bool WithinFrame = true;
    std::vector<std::size_t> Next(Columns.size(), 1); // each script's command 0 selects the row
    for (const TAction& Action : Actions) {
        std::printf("| %s |", Action.Name);
        for (std::size_t C = 0; C < Columns.size(); ++C) {
            const bool InTypical = C == 0;
            const auto Times = ActionTimes.find(Columns[C]->Name);
            if (Action.TypicalOnly && !InTypical) {
                std::printf(" - |");
                continue;
            }
            if (Times == ActionTimes.end() || Next[C] >= Times->second.size()) {
                std::printf(" (not run) |");
                Checked = Checked && !InTypical;
                continue;
            }
            const double Time = Times->second[Next[C]++];
            std::printf(" %s |", Ms(Time).c_str());
            if (InTypical)
                WithinFrame = WithinFrame && Time <= 1.0 / 60;
        }
        std::printf("\n");
    }
    Met = Met && WithinFrame;

    if (Startup.Host > 0) {
        std::printf(
            "\nStart-up until the first window is painted (median of %d runs of each, from starting the "
            "program): host %s (%s of it from main), minimal Qt Widgets window %s: %s\n",
            StartupRuns, Ms(Startup.Host).c_str(), Ms(Startup.HostFromMain).c_str(),
            Ms(Startup.Minimal).c_str(), Times(Startup.Host / Startup.Minimal).c_str());
        Met = Met && Startup.Host <= 1.5 * Startup.Minimal;
    } else {
        Checked = false;
    }

    std::printf("Targets (open <= 2x Python and faster than Qt, peak memory <= Qt's, per file within 1.5x; "
                "every action in the typical folder within a frame at 60 Hz; start-up <= 1.5x the minimal "
                "window): %s\n",
                !Met      ? "NOT met"
                : Checked ? "met"
                          : "met where measured (some left out by the filter)");
    benchmark::Shutdown();
    return 0;
}
