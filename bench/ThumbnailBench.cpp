// The thumbnail view's fill (LoadListView, run by the real dialog) against reading the same files
// alone (the floor) and against a plain Qt thumbnailer, on sets of bitmaps and icons written once into
// a temporary folder; then the peak memory of one fill of the largest bitmaps. A summary with the
// ratios follows Google Benchmark's own output.

#include "BenchSupport.hpp"
#include "Hosting.hpp"
#include "ImageFiles.hpp"
#include "PeakMemory.hpp"
#include "TempDir.hpp"
#include "frmTolvane.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QImageReader>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TFileSet
{
    std::string Name;
    std::string Folder;
    std::vector<std::string> Files;
    bool Icons = false;
};

// Writes Count files cycling through a few distinct images (page cache use is per file, not per
// content), named IMGnnnn.BMP or .ICO.
TFileSet WriteSet(const TempDir& Root, const std::string& Name, int Count,
                  const std::vector<std::string>& Contents, bool Icons)
{
    TFileSet Set{Name, Root.MakeDir(Name), {}, Icons};
    for (int I = 0; I < Count; ++I) {
        char FileName[32];
        std::snprintf(FileName, sizeof FileName, "IMG%04d.%s", I, Icons ? "ICO" : "BMP");
        Set.Files.push_back(
            Root.Write(Name + "/" + FileName, Contents[static_cast<std::size_t>(I) % Contents.size()]));
    }
    return Set;
}

// The first Count files of Source, linked into a folder of their own (the same files on disk).
TFileSet LinkedSubset(const TempDir& Root, const TFileSet& Source, int Count)
{
    const std::string Name = Source.Name.substr(0, Source.Name.rfind('_')) + "_n" + std::to_string(Count);
    TFileSet Set{Name, Root.MakeDir(Name), {}, Source.Icons};
    for (int I = 0; I < Count; ++I) {
        const std::filesystem::path From = Source.Files[static_cast<std::size_t>(I)];
        const std::filesystem::path To = std::filesystem::path(Set.Folder) / From.filename();
        std::filesystem::create_hard_link(From, To);
        Set.Files.push_back(To.string());
    }
    return Set;
}

std::vector<std::string> Bitmaps(int Width, int Height, int Distinct)
{
    std::vector<std::string> Contents;
    for (int Seed = 1; Seed <= Distinct; ++Seed)
        Contents.push_back(
            BmpFile(PatternImage(Width, Height, 0, 1, false, static_cast<std::uint32_t>(Seed))));
    return Contents;
}

std::vector<std::string> Icons(int Distinct)
{
    std::vector<std::string> Contents;
    for (int Seed = 1; Seed <= Distinct; ++Seed) {
        std::vector<IconEntry> Entries;
        for (int Size : {16, 32, 48}) {
            IconEntry Entry;
            Entry.Image = PatternImage(Size, Size, 0, 1, true, static_cast<std::uint32_t>(Seed));
            Entries.push_back(std::move(Entry));
        }
        Contents.push_back(IcoFile(Entries));
    }
    return Contents;
}

// Every pass below starts with the set's bytes out of the processor's caches (outside the time), as
// a click on "View All" finds them.
void EvictSet(benchmark::State& State, const TFileSet& Set)
{
    State.PauseTiming();
    EvictFromCaches(Set.Files);
    State.ResumeTiming();
}

// (1) The floor: every file opened, read whole into one reused buffer, closed.
void ReadFiles(benchmark::State& State, const TFileSet* Set)
{
    std::vector<char> Buffer;
    for (auto _ : State) {
        EvictSet(State, *Set);
        for (const std::string& File : Set->Files)
            ReadWholeFile(File, Buffer);
    }
}

// (1') The floor with the processor's caches as the previous pass left them, shown beside it: a set
// that fits the last-level cache is read from there.
void ReadFilesWarm(benchmark::State& State, const TFileSet* Set)
{
    std::vector<char> Buffer;
    for (auto _ : State)
        for (const std::string& File : Set->Files)
            ReadWholeFile(File, Buffer);
}

// A plain thumbnailer: Qt's reader decodes the whole picture, which is then scaled down smoothly.
QImage PlainThumbnail(const std::string& File)
{
    QImageReader Reader(QString::fromStdString(File));
    QImage Thumbnail = Reader.read().scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (Thumbnail.isNull())
        throw std::runtime_error("Qt cannot read " + File);
    return Thumbnail;
}

// (2) The plain thumbnailer.
void PlainThumbnails(benchmark::State& State, const TFileSet* Set)
{
    for (auto _ : State) {
        EvictSet(State, *Set);
        for (const std::string& File : Set->Files)
            benchmark::DoNotOptimize(PlainThumbnail(File).constBits());
    }
}

// The size of the dialog's thumbnail view, for the plain view to match.
QSize ViewSize;

// Counts the paint events of a widget, a view's viewport.
class TPaintWatch final : public QObject
{
public:
    explicit TPaintWatch(QWidget* Widget) { Widget->installEventFilter(this); }

    // Processes messages until the widget has been painted and a round of them paints nothing more:
    // laying out a view's items and painting them are events that the events before them post.
    void ProcessUntilPainted()
    {
        FPaints = 0;
        FCounting = true;
        for (int Round = 0, Before = 0; Round < 1000 && (FPaints == 0 || FPaints != Before); ++Round) {
            Before = FPaints;
            Application->ProcessMessages();
        }
        FCounting = false;
        if (FPaints == 0)
            throw std::runtime_error("the thumbnail view was not painted");
    }

    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (FCounting && Event->type() == QEvent::Paint)
            ++FPaints;
        return false;
    }

private:
    int FPaints = 0;
    bool FCounting = false;
};

// (3) The plain thumbnailer's thumbnails shown as a plain Qt view shows them, as the fill below is
// timed until its view is painted: a list widget in icon mode, of the dialog's view's size, an item
// per file with its thumbnail and name, until the view has been painted.
void PlainShownThumbnails(benchmark::State& State, const TFileSet* Set)
{
    QListWidget View;
    View.setViewMode(QListView::IconMode);
    View.setResizeMode(QListView::Adjust);
    View.setIconSize(QSize(32, 32));
    View.resize(ViewSize);
    TPaintWatch Watch(View.viewport());
    View.show();
    Application->ProcessMessages();
    EvictFromCaches(Set->Files);
    for (auto _ : State) {
        for (const std::string& File : Set->Files)
            new QListWidgetItem(QIcon(QPixmap::fromImage(PlainThumbnail(File))),
                                QString::fromStdString(std::filesystem::path(File).filename().string()),
                                &View);
        Watch.ProcessUntilPainted();
        State.PauseTiming();
        View.clear();
        Application->ProcessMessages();
        EvictFromCaches(Set->Files);
        State.ResumeTiming();
    }
}

// The dialog as the edit transaction opens it, shown without a modal loop of its own.
class TDialog
{
public:
    TDialog()
        : FForm(std::make_unique<TfrmTolvane>(nullptr)),
          FPaintWatch(static_cast<QAbstractScrollArea*>(ControlWidget(FForm->lsvImages))->viewport())
    {
        FForm->Show();
        Application->ProcessMessages();
    }
    ~TDialog() { FForm->Hide(); }

    // Moves to the set's folder in the file view, as the user would, without filling.
    void Enter(const TFileSet& Set)
    {
        if (FForm->lsvImages->Visible())
            FForm->btnView->Click();
        FForm->PropertyType = Set.Icons ? ptIcon : ptBitmap;
        FForm->cbxFile->SetMask(Set.Icons ? "*.ICO" : "*.BMP");
        FForm->cbxDir->SetDirectory(Set.Folder);
        Application->ProcessMessages();
        if (FForm->cbxFile->Items()->Count() != static_cast<int>(Set.Files.size()))
            throw std::runtime_error("the file list of " + Set.Folder + " shows " +
                                     std::to_string(FForm->cbxFile->Items()->Count()) + " files");
    }

    struct TFillTime
    {
        double Total = 0;
        double Shown = 0; // what follows the click: laying out and painting the items
    };

    // "View All": shows the thumbnail view, which fills it (LoadListView), and lets the view lay out
    // and paint its items, as the user waits for them. Returns the time of both.
    TFillTime Fill()
    {
        const auto Start = std::chrono::steady_clock::now();
        FForm->btnView->Click();
        const auto Clicked = std::chrono::steady_clock::now();
        FPaintWatch.ProcessUntilPainted();
        const auto End = std::chrono::steady_clock::now();
        return {std::chrono::duration<double>(End - Start).count(),
                std::chrono::duration<double>(End - Clicked).count()};
    }

    // Back to the file view, and the widgets' deferred work done, outside any measurement.
    void Settle()
    {
        Application->ProcessMessages();
        if (FForm->lsvImages->Visible())
            FForm->btnView->Click();
        Application->ProcessMessages();
    }

    int Thumbnails() const { return FForm->iltImages->Count(); }
    QSize ViewSize() const { return ControlWidget(FForm->lsvImages)->size(); }

    // The thumbnails alone: the dialog's image list loaded with the set's files, no view.
    void LoadImages(const TFileSet& Set)
    {
        TImageList& Images = *FForm->iltImages;
        Images.Clear();
        for (const std::string& File : Set.Files)
            Images.FileLoad(Set.Icons ? rtIcon : rtBitmap, File, clMaroon); // as the dialog does
    }

private:
    std::unique_ptr<TfrmTolvane> FForm;
    TPaintWatch FPaintWatch; // the thumbnail view's viewport
};

TDialog* Dialog = nullptr;
// Per set, of every timed fill: the time after the click, and the click's own (LoadListView alone).
std::map<std::string, std::vector<double>> ShownTimes;
std::map<std::string, std::vector<double>> ClickTimes;

double Median(std::vector<double> Times)
{
    std::sort(Times.begin(), Times.end());
    return Times.empty() ? 0 : Times[Times.size() / 2];
}

// (4) LoadListView, timed from the click on "View All" until the view has laid out and painted its
// items.
void FillThumbnailView(benchmark::State& State, const TFileSet* Set)
{
    Dialog->Enter(*Set);
    for (auto _ : State) {
        EvictFromCaches(Set->Files); // the time is the fill's own
        const TDialog::TFillTime Time = Dialog->Fill();
        State.SetIterationTime(Time.Total);
        ShownTimes[Set->Name].push_back(Time.Shown);
        ClickTimes[Set->Name].push_back(Time.Total - Time.Shown);
        if (Dialog->Thumbnails() != static_cast<int>(Set->Files.size())) {
            State.SkipWithError("not every file got its thumbnail");
            break;
        }
        Dialog->Settle();
    }
}

// (5) The image list alone: the thumbnails of the fill, without the view (a part of (4)).
void LoadImageList(benchmark::State& State, const TFileSet* Set)
{
    for (auto _ : State) {
        EvictSet(State, *Set);
        Dialog->LoadImages(*Set);
    }
    if (Dialog->Thumbnails() != static_cast<int>(Set->Files.size()))
        State.SkipWithError("not every file got its thumbnail");
}

} // namespace

int main(int argc, char** argv)
{
    const TBenchSetup Setup(argc, argv);
    const TempDir& Root = Setup.Root();
    int Messages = 0;
    Application->OnMessageShown = [&Messages](const TMessageBox& Box) {
        ++Messages;
        return Box.DefaultResult;
    };

    std::fprintf(stderr, "Writing the image files into %s ...\n", Root.Path().c_str());
    std::vector<TFileSet> Sets;
    Sets.push_back(WriteSet(Root, "bmp256x256_n1000", 1000, Bitmaps(256, 256, 8), false));
    Sets.push_back(WriteSet(Root, "bmp1024x768_n200", 200, Bitmaps(1024, 768, 4), false));
    Sets.push_back(WriteSet(Root, "bmp4000x3000_n20", 20, Bitmaps(4000, 3000, 2), false));
    Sets.push_back(WriteSet(Root, "ico16-32-48_n200", 200, Icons(8), true));
    Sets.push_back(LinkedSubset(Root, Sets[0], 250));
    Sets.push_back(LinkedSubset(Root, Sets[0], 500));

    TDialog TheDialog;
    Dialog = &TheDialog;
    // Side by side over the same files, the floor first (it also brings them into the page cache).
    // Each is repeated and its median kept: the machine may be busy with other work now and then.
    auto Register = [](const std::string& Name, auto Function, const TFileSet& Set) {
        return benchmark::RegisterBenchmark(Name.c_str(), Function, &Set)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(Set.Name.starts_with("bmp4000") ? 1.0 : 0.5)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    for (const TFileSet& Set : Sets) {
        Register("Floor/" + Set.Name, ReadFiles, Set);
        Register("FloorWarm/" + Set.Name, ReadFilesWarm, Set);
        Register("Plain/" + Set.Name, PlainThumbnails, Set);
        Register("LoadListView/" + Set.Name, FillThumbnailView, Set)->UseManualTime();
        Register("ImageList/" + Set.Name, LoadImageList, Set);
        Register("PlainShown/" + Set.Name, PlainShownThumbnails, Set);
    }
    // Peak memory of a fill of the largest bitmaps: the dialog's first fill, before the benchmarks,
    // and one after them.
    const TFileSet& Largest = Sets[2];
    auto FillPeak = [&] {
        TheDialog.Enter(Largest);
        const std::optional<long> Peak = PeakMemoryGrowth([&] { TheDialog.Fill(); });
        TheDialog.Settle();
        return Peak;
    };
    const std::optional<long> FirstFillPeak = FillPeak();
    ViewSize = TheDialog.ViewSize();

    TRecorder Recorder;
    benchmark::RunSpecifiedBenchmarks(&Recorder);

    const std::optional<long> LaterFillPeak = FillPeak();
    const std::optional<long> PlainPeak = PeakMemoryGrowth([&] {
        for (const std::string& File : Largest.Files)
            benchmark::DoNotOptimize(PlainThumbnail(File).constBits());
    });

    // The fill is timed until its view is painted, and so is the plain thumbnailer's view: the
    // targets compare the two. Its part until the click returns (LoadListView alone) against the plain
    // thumbnailer without a view, and the image list alone, are shown beside them; so is the floor
    // with warm caches, and the fill against it.
    std::printf("\nThumbnail performance (median time per pass over the set; every pass but the warm "
                "floor's starts with the files' bytes out of the processor's caches)\n\n");
    std::printf("| set | files | floor | plain | plain, shown | fill | fill / floor | plain, shown / fill | "
                "fill per file | of the fill, after the click | click alone | plain / click alone | "
                "image list alone | floor, warm caches | fill / warm floor |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    bool Met = true;
    bool Checked = true; // false when a filter left a set out
    for (const TFileSet& Set : Sets) {
        const auto Time = [&](const char* Kind) {
            const auto Found = Recorder.Seconds.find(std::string(Kind) + "/" + Set.Name);
            return Found == Recorder.Seconds.end() ? -1.0 : Found->second;
        };
        const double Floor = Time("Floor"), Plain = Time("Plain"), PlainShown = Time("PlainShown"),
                     Fill = Time("LoadListView"), Images = Time("ImageList"), Warm = Time("FloorWarm");
        if (Floor <= 0 || Plain <= 0 || PlainShown <= 0 || Fill <= 0) {
            std::printf("| %s | (not run) |\n", Set.Name.c_str());
            Checked = false;
            continue;
        }
        // Bitmaps: at most 2.5x the floor, at least 3x faster than plain; icons: 4x and 2x.
        const double FloorLimit = Set.Icons ? 4 : 2.5;
        const double PlainLimit = Set.Icons ? 2 : 3;
        Met = Met && Fill / Floor <= FloorLimit && PlainShown / Fill >= PlainLimit;
        const double Click = Median(ClickTimes[Set.Name]);
        std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                    Set.Name.c_str(), Set.Files.size(), Ms(Floor).c_str(), Ms(Plain).c_str(),
                    Ms(PlainShown).c_str(), Ms(Fill).c_str(), Times(Fill / Floor).c_str(),
                    Times(PlainShown / Fill).c_str(),
                    Us(Fill / static_cast<double>(Set.Files.size())).c_str(),
                    Ms(Median(ShownTimes[Set.Name])).c_str(), Ms(Click).c_str(),
                    Click > 0 ? Times(Plain / Click).c_str() : "-", Images > 0 ? Ms(Images).c_str() : "-",
                    Warm > 0 ? Ms(Warm).c_str() : "-", Warm > 0 ? Times(Fill / Warm).c_str() : "-");
    }
    // Linearity: the fill's time per file of one picture size at 250, 500 and 1000 files.
    double Fastest = 0, Slowest = 0;
    for (const TFileSet& Set : Sets) {
        const auto Found = Recorder.Seconds.find("LoadListView/" + Set.Name);
        if (!Set.Name.starts_with("bmp256x256_") || Found == Recorder.Seconds.end())
            continue;
        const double PerFile = Found->second / static_cast<double>(Set.Files.size());
        Fastest = Fastest == 0 ? PerFile : std::min(Fastest, PerFile);
        Slowest = std::max(Slowest, PerFile);
    }
    if (Fastest > 0) {
        std::printf("\nLinearity, 256 x 256 bitmaps at 250, 500 and 1000 files: time per file varies by %s\n",
                    Times(Slowest / Fastest).c_str());
        Met = Met && Slowest / Fastest <= 1.25;
    }
    std::printf(
        "\nPeak resident memory over the resident memory before, %s: LoadListView %s (first fill), %s "
        "(after the benchmarks); plain thumbnailer %s\n",
        Largest.Name.c_str(), Mb(FirstFillPeak).c_str(), Mb(LaterFillPeak).c_str(), Mb(PlainPeak).c_str());
    for (const std::optional<long>& Peak : {FirstFillPeak, LaterFillPeak})
        if (Peak && *Peak > 8 << 20)
            Met = false;
    if (Messages != 0)
        std::printf("%d message boxes were shown during the fills\n", Messages);
    std::printf(
        "Targets (fill <= 2.5x floor and >= 3x faster than plain, shown, for bitmaps; <= 4x floor and "
        ">= 2x faster than plain, shown, for icons; per file within 1.25x; peak <= 8 MB): %s\n",
        !Met      ? "NOT met"
        : Checked ? "met"
                  : "not checked (sets left out by the filter)");
    Dialog = nullptr;
    benchmark::Shutdown();
    return 0;
}
