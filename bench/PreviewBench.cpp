// The preview: a click on a file in the dialog's file list (cbxFileClick) until the preview and the
// test button are painted, against reading the file alone (the floor) and against a plain Qt preview
// (QImageReader decoding the whole picture, a pixmap, one paint); at the control's own size and
// stretched; with the peak memory of one click. For the largest picture allowed (8192 x 8192) the
// spread of ten clicks in a row as well. Then hostile files that a thumbnail fill meets: each must
// be refused or thumbnailed quickly and in little memory. Last, the hint of each file (what its
// headers say, as the file list's entries, the thumbnails and the preview tell it).

#include "BenchSupport.hpp"
#include "ImageFiles.hpp"
#include "PeakMemory.hpp"
#include "PictureFacts.hpp"
#include "TempDir.hpp"
#include "frmTolvane.hpp"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TPreviewFile
{
    std::string Name;
    std::string Folder;
    std::string File;
    bool Icon = false;
};

TPreviewFile WritePreviewFile(const TempDir& Root, const std::string& Name, const std::string& Bytes,
                              bool Icon)
{
    const std::string Folder = Root.MakeDir(Name);
    return {Name, Folder, Root.Write(Name + "/" + (Icon ? "PICTURE.ICO" : "PICTURE.BMP"), Bytes), Icon};
}

// The dialog, shown, in a file's folder with its file list showing that one file.
class TPreviewDialog
{
public:
    TPreviewDialog() : FForm(std::make_unique<TfrmTolvane>(nullptr))
    {
        FForm->Show();
        Application->ProcessMessages();
    }
    ~TPreviewDialog() { FForm->Hide(); }

    void Enter(const TPreviewFile& File, bool Stretch)
    {
        FForm->PropertyType = File.Icon ? ptIcon : ptBitmap;
        FForm->cbxFile->SetMask(File.Icon ? "*.ICO" : "*.BMP");
        FForm->cbxDir->SetDirectory(File.Folder);
        FForm->imgView->SetStretch(Stretch);
        Clear();
        if (FForm->cbxFile->Items()->Count() != 1)
            throw std::runtime_error("the file list of " + File.Folder + " does not show its one file");
    }

    // The click on the file, and the paint events it posts processed.
    void Click()
    {
        FForm->cbxFile->SetItemIndex(0);
        FForm->cbxFileClick(FForm->cbxFile);
        Application->ProcessMessages();
    }

    // Back to an empty preview and glyph, outside any measurement.
    void Clear()
    {
        FForm->imgView->Picture()->Assign(nullptr);
        FForm->btnTest->SetGlyph(nullptr);
        Application->ProcessMessages();
    }

    int PreviewWidth() const { return FForm->imgView->Width(); }
    int PreviewHeight() const { return FForm->imgView->Height(); }

private:
    std::unique_ptr<TfrmTolvane> FForm;
};

TPreviewDialog* Dialog = nullptr;

// Every pass starts with the file's bytes out of the processor's caches (outside the time), as a
// click in the file list finds them.
void Evict(benchmark::State& State, const TPreviewFile& File)
{
    State.PauseTiming();
    EvictFromCaches({File.File});
    State.ResumeTiming();
}

void ReadFile(benchmark::State& State, const TPreviewFile* File)
{
    std::vector<char> Buffer;
    for (auto _ : State) {
        Evict(State, *File);
        ReadWholeFile(File->File, Buffer);
    }
}

// A plain Qt preview of the control's size: the whole picture decoded, made a pixmap and painted.
void PlainPreview(benchmark::State& State, const TPreviewFile* File, bool Stretch)
{
    QPixmap Target(Dialog->PreviewWidth(), Dialog->PreviewHeight());
    for (auto _ : State) {
        Evict(State, *File);
        QImageReader Reader(QString::fromStdString(File->File));
        Reader.setAllocationLimit(0); // Qt's default of 256 MB refuses the largest picture allowed
        const QImage Image = Reader.read();
        if (Image.isNull())
            throw std::runtime_error("Qt cannot read " + File->File);
        const QPixmap Pixmap = QPixmap::fromImage(Image);
        QPainter Painter(&Target);
        if (Stretch)
            Painter.drawPixmap(Target.rect(), Pixmap);
        else
            Painter.drawPixmap(0, 0, Pixmap);
    }
}

void Preview(benchmark::State& State, const TPreviewFile* File, bool Stretch)
{
    Dialog->Enter(*File, Stretch);
    for (auto _ : State) {
        EvictFromCaches({File->File}); // the time is the click's own
        const auto Start = std::chrono::steady_clock::now();
        Dialog->Click();
        State.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
        Dialog->Clear();
    }
}

// Median and slowest of Count clicks in a row, each with the file out of the processor's caches, and
// which click was the slowest (1 for the first).
struct TClickSpread
{
    double Median = 0;
    double Slowest = 0;
    int SlowestClick = 0;
};

TClickSpread ClickSpread(const TPreviewFile& File, bool Stretch, int Count)
{
    Dialog->Enter(File, Stretch);
    std::vector<double> Times;
    for (int I = 0; I < Count; ++I) {
        EvictFromCaches({File.File});
        const auto Start = std::chrono::steady_clock::now();
        Dialog->Click();
        Times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
        Dialog->Clear();
    }
    const auto Slowest = std::max_element(Times.begin(), Times.end());
    TClickSpread Spread;
    Spread.Slowest = *Slowest;
    Spread.SlowestClick = static_cast<int>(Slowest - Times.begin()) + 1;
    std::sort(Times.begin(), Times.end());
    Spread.Median = (Times[Times.size() / 2 - 1] + Times[Times.size() / 2]) / 2;
    return Spread;
}

struct THostileFile
{
    std::string Name;
    std::string File;
    TResType Kind;
};

// The hint of the file as a mouse resting on its entry asks for it, its bytes out of the processor's
// caches as before a click.
// More than the headers of any file here: a bitmap's headers and colour table, an icon's directory
// and its images' headers.
constexpr std::size_t HintBytes = 1 << 20;

void Hint(benchmark::State& State, const TPreviewFile* File)
{
    for (auto _ : State) {
        // A hint reads the headers at the file's start: flushing the whole of a large picture each
        // time would make this benchmark take hours.
        EvictFromCaches({File->File}, HintBytes);
        const auto Start = std::chrono::steady_clock::now();
        std::string Text = PictureFileHint(File->File, File->Icon ? ptIcon : ptBitmap, 32);
        benchmark::DoNotOptimize(Text);
        State.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
}

// A big-endian 32-bit value written into Bytes at Offset (PNG fields).
void PutBe32(std::string& Bytes, std::size_t Offset, std::uint32_t Value)
{
    for (int I = 0; I < 4; ++I)
        Bytes[Offset + static_cast<std::size_t>(I)] = static_cast<char>(Value >> (24 - 8 * I));
}

std::vector<THostileFile> WriteHostileFiles(const TempDir& Root)
{
    std::vector<THostileFile> Files;
    // 64 directory entries that all point at one PNG stating 8192 by 8192 pixels.
    std::string Png = PngFile(SolidImage(4, 4, 0xFF0000FF));
    PutBe32(Png, 16, 8192);
    PutBe32(Png, 20, 8192);
    std::string Bomb("\0\0\1\0\x40\0", 6);
    for (int I = 0; I < 64; ++I) {
        std::string Entry(16, '\0');
        PutU32(Entry, 8, static_cast<std::uint32_t>(Png.size()));
        PutU32(Entry, 12, 6 + 16 * 64);
        Bomb += Entry;
    }
    Files.push_back({"icon bomb (64 x 8192 x 8192 PNG)", Root.Write("bomb.ico", Bomb + Png), rtIcon});
    // 2 GB of zeros after an RLE header of 8192 by 8192: sparse on disk.
    std::string Rle = BmpFile(PatternImage(4, 2, 4), {.BitsPerPixel = 8, .Rle = true, .RawPixels = ""});
    PutU32(Rle, BmpWidthField, 8192);
    PutU32(Rle, BmpHeightField, 8192);
    const std::string Sparse = Root.Write("sparse.bmp", Rle);
    std::filesystem::resize_file(Sparse, std::uintmax_t(2) << 30);
    Files.push_back({"2 GB sparse RLE bitmap", Sparse, rtBitmap});
    std::string Wide = BmpFile(PatternImage(4, 2, 0));
    PutU32(Wide, BmpWidthField, 100000);
    PutU32(Wide, BmpHeightField, 100000);
    Files.push_back({"100000 x 100000 header", Root.Write("wide.bmp", Wide), rtBitmap});
    return Files;
}

} // namespace

int main(int argc, char** argv)
{
    const TBenchSetup Setup(argc, argv);
    const TempDir& Root = Setup.Root();

    std::fprintf(stderr, "Writing the image files into %s ...\n", Root.Path().c_str());
    std::vector<TPreviewFile> Files;
    Files.push_back(WritePreviewFile(Root, "bmp8192x8192", BmpFile(PatternImage(8192, 8192, 0)), false));
    Files.push_back(WritePreviewFile(Root, "bmp4000x3000", BmpFile(PatternImage(4000, 3000, 0)), false));
    Files.push_back(WritePreviewFile(Root, "bmp1024x768", BmpFile(PatternImage(1024, 768, 0)), false));
    Files.push_back(WritePreviewFile(Root, "bmp256x256", BmpFile(PatternImage(256, 256, 0)), false));
    IconEntry Large;
    Large.Image = PatternImage(256, 256, 0, 1, true);
    IconEntry Small;
    Small.Image = PatternImage(32, 32, 0, 1, true);
    Files.push_back(WritePreviewFile(Root, "ico256", IcoFile({Large, Small}), true));
    IconEntry Png;
    Png.Image = PatternImage(256, 256, 0, 1, true);
    Png.Png = true;
    Files.push_back(WritePreviewFile(Root, "ico256png", IcoFile({Png}), true));

    TPreviewDialog TheDialog;
    Dialog = &TheDialog;
    for (const TPreviewFile& File : Files) {
        auto Register = [&](const std::string& Name, auto&&... Args) {
            return benchmark::RegisterBenchmark((Name + "/" + File.Name).c_str(), Args...)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        };
        Register("Floor", ReadFile, &File);
        for (const bool Stretch : {false, true}) {
            const std::string Kind = Stretch ? "Stretched" : "OwnSize";
            Register("Plain" + Kind, PlainPreview, &File, Stretch);
            Register("Preview" + Kind, Preview, &File, Stretch)->UseManualTime();
        }
        Register("Hint", Hint, &File)->UseManualTime()->Unit(benchmark::kMicrosecond);
    }
    // The peak memory of each file's first click, before any benchmark has run.
    std::map<std::string, std::optional<long>> FirstPeaks;
    for (const TPreviewFile& File : Files)
        for (const bool Stretch : {false, true}) {
            TheDialog.Enter(File, Stretch);
            FirstPeaks[File.Name + (Stretch ? "/stretched" : "/own")] =
                PeakMemoryGrowth([&] { TheDialog.Click(); });
            TheDialog.Clear();
        }
    TRecorder Recorder;
    benchmark::RunSpecifiedBenchmarks(&Recorder);

    std::printf(
        "\nPreview performance (median time of one click until painted; peak memory of a click, the first "
        "one before any benchmark and one after them)\n\n");
    std::printf("| file | view | floor | plain | preview | preview / floor | plain / preview | peak memory, "
                "first click | peak memory, later click |\n|---|---|---|---|---|---|---|---|---|\n");
    bool Met = true;
    bool Checked = true; // false when a filter left a target's benchmark out
    const std::set<std::string> SmallTargets = {"bmp1024x768", "bmp256x256", "ico256png"};
    for (const TPreviewFile& File : Files)
        for (const bool Stretch : {false, true}) {
            const std::string Kind = Stretch ? "Stretched" : "OwnSize";
            const double Floor = Recorder.Median("Floor/" + File.Name);
            const double Plain = Recorder.Median("Plain" + Kind + "/" + File.Name);
            const double Ours = Recorder.Median("Preview" + Kind + "/" + File.Name);
            TheDialog.Enter(File, Stretch);
            const std::optional<long> Peak = PeakMemoryGrowth([&] { TheDialog.Click(); });
            TheDialog.Clear();
            const std::optional<long> FirstPeak = FirstPeaks[File.Name + (Stretch ? "/stretched" : "/own")];
            if (Floor <= 0 || Plain <= 0 || Ours <= 0) {
                std::printf("| %s | %s | (not run) |\n", File.Name.c_str(), Kind.c_str());
                Checked = Checked && File.Name != "bmp4000x3000" && File.Name != "bmp8192x8192" &&
                          SmallTargets.count(File.Name) == 0;
                continue;
            }
            // The largest bitmaps near their floor, the 4000 x 3000 one far faster than plain Qt; the
            // small pictures faster than plain Qt by half again; the 32 pixel icon entry is reported.
            if (File.Name == "bmp8192x8192")
                Met = Met && Ours / Floor <= 2;
            if (File.Name == "bmp4000x3000")
                Met = Met && Ours / Floor <= 4 && Plain / Ours >= 2 && (!Peak || *Peak <= 60L << 20) &&
                      (!FirstPeak || *FirstPeak <= 60L << 20);
            if (SmallTargets.count(File.Name) != 0)
                Met = Met && Plain / Ours >= 1.5;
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", File.Name.c_str(), Kind.c_str(),
                        Ms(Floor).c_str(), Ms(Plain).c_str(), Ms(Ours).c_str(), Times(Ours / Floor).c_str(),
                        Times(Plain / Ours).c_str(), Mb(FirstPeak).c_str(), Mb(Peak).c_str());
        }

    std::printf("\nTen clicks in a row on the largest picture allowed (each with the file out of the "
                "processor's caches)\n\n| file | view | median | slowest | slowest / median | slowest "
                "click |\n|---|---|---|---|---|---|\n");
    for (const TPreviewFile& File : Files) {
        if (File.Name != "bmp8192x8192" || Recorder.Median("Floor/" + File.Name) <= 0)
            continue;
        for (const bool Stretch : {false, true}) {
            const TClickSpread Spread = ClickSpread(File, Stretch, 10);
            Met = Met && Spread.Slowest <= 1.5 * Spread.Median;
            std::printf("| %s | %s | %s | %s | %s | %d of 10 |\n", File.Name.c_str(),
                        Stretch ? "Stretched" : "OwnSize", Ms(Spread.Median).c_str(),
                        Ms(Spread.Slowest).c_str(), Times(Spread.Slowest / Spread.Median).c_str(),
                        Spread.SlowestClick);
        }
    }

    std::printf("\nHostile files, one thumbnail each (FileLoad into a 32 x 32 image list)\n\n"
                "| file | added | time | peak memory |\n|---|---|---|---|\n");
    for (const THostileFile& File : WriteHostileFiles(Root)) {
        TImageList List(nullptr);
        bool Added = false;
        const auto Start = std::chrono::steady_clock::now();
        const std::optional<long> Peak =
            PeakMemoryGrowth([&] { Added = List.FileLoad(File.Kind, File.File, clMaroon); });
        const double Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        Met = Met && Seconds < 0.1 && (!Peak || *Peak < 10L << 20);
        std::printf("| %s | %s | %s | %s |\n", File.Name.c_str(), Added ? "yes" : "no", Ms(Seconds).c_str(),
                    Mb(Peak).c_str());
    }
    // A hint reads headers only, whatever the picture's size: well under a millisecond for each.
    std::printf("\nHints (median time of one, from the file's headers)\n\n| file | hint |\n|---|---|\n");
    for (const TPreviewFile& File : Files) {
        const double Seconds = Recorder.Median("Hint/" + File.Name);
        if (Seconds <= 0) {
            std::printf("| %s | (not run) |\n", File.Name.c_str());
            Checked = false;
            continue;
        }
        Met = Met && Seconds <= 0.25e-3;
        std::printf("| %s | %s |\n", File.Name.c_str(), Us(Seconds).c_str());
    }
    std::printf(
        "\nTargets (8192 x 8192 preview, own size and stretched: <= 2x floor, slowest of ten clicks <= 1.5x "
        "their median; 4000 x 3000 preview: <= 4x floor, >= 2x faster than plain, peak <= 60 MB; 1024 x 768 "
        "and 256 x 256 bitmaps and a 256-pixel PNG icon entry, own size and stretched: >= 1.5x faster than "
        "plain; hostile files < 100 ms and < 10 MB; every hint <= 0.25 ms): %s\n",
        !Met      ? "NOT met"
        : Checked ? "met"
                  : "not checked (left out by the filter)");
    Dialog = nullptr;
    benchmark::Shutdown();
    return 0;
}
