// Forms opened and saved as the host does, at 1,000, 10,000 and 100,000 components and with the
// largest values: a caption of 10 MB, a list of one million strings and a bitmap of 64 MB stored as
// hex. Opening is OpenDesignedForm (the file read, its components created and set, the layout
// scaled to the screen); saving is WriteComponent and WriteFormFile; the host's Open is what
// File > Open costs in the host's window (the old form destroyed, the new one opened, shown on the
// design surface and painted, listed, and its text kept to notice changes), and closing it the time
// the host takes to destroy it when the next form is opened. Opening and saving each with the peak
// memory of one run. `--cases=NAME,...` runs only the cases named (labels_1000) or of the kinds
// named (labels, mixed, caption, strings, bitmap).

#include "BenchSupport.hpp"
#include "Designer.hpp"
#include "FormStore.hpp"
#include "FormWriter.hpp"
#include "HostWindow.hpp"
#include "PeakMemory.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TFormCase
{
    std::string Name;
    // Components in the form, or 0 for one large value.
    int Components = 0;
    // The size of its large value, in bytes.
    std::size_t ValueBytes = 0;
    std::function<void(std::ofstream&)> Write;
};

// A form of Count labels, each with its bounds and caption, as a form designer writes them.
void WriteLabels(std::ofstream& Out, int Count)
{
    Out << "object Form1: TForm1\n  Width = 800\n  Height = 600\n  PixelsPerInch = 96\n";
    for (int I = 0; I < Count; ++I)
        Out << "  object Label" << I << ": TLabel\n    Left = " << (I % 50) * 16
            << "\n    Top = " << (I / 50) % 1000 << "\n    Width = 40\n    Height = 13\n    Caption = 'Label"
            << I << "'\n  end\n";
    Out << "end\n";
}

// A form of Count components of every kind: panels holding a button, a check box, a label and a
// list box each.
void WriteMixed(std::ofstream& Out, int Count)
{
    Out << "object Form1: TForm1\n  Width = 800\n  Height = 600\n  PixelsPerInch = 96\n";
    for (int I = 0; I < Count / 5; ++I)
        Out << "  object Panel" << I << ": TPanel\n    Left = " << (I % 20) * 40
            << "\n    Top = " << (I / 20) % 500 << "\n    Width = 40\n    Height = 40\n    TabOrder = " << I
            << "\n    object Button" << I
            << ": TBitBtn\n      Width = 20\n      Height = 10\n      Caption = 'OK'\n      TabOrder = 0\n"
            << "    end\n    object Check" << I
            << ": TCheckBox\n      Top = 10\n      Width = 20\n      Height = 10\n      TabOrder = 1\n    "
               "end\n"
            << "    object Label" << I << ": TLabel\n      Top = 20\n      Width = 20\n      Height = 10\n"
            << "      Caption = 'L'\n    end\n    object List" << I
            << ": TListBox\n      Top = 30\n      Width = 20\n      Height = 10\n      TabOrder = 2\n"
            << "      Items.Strings = ( 'a' 'b' )\n    end\n  end\n";
    Out << "end\n";
}

void WriteCaption(std::ofstream& Out, std::size_t Bytes)
{
    Out << "object Form1: TForm1\n  PixelsPerInch = 96\n  object Label1: TLabel\n    Width = 40\n"
           "    Height = 13\n    Caption = '";
    const std::string Block(64 * 1024, 'x');
    for (std::size_t Done = 0; Done < Bytes; Done += Block.size())
        Out << Block;
    Out << "'\n  end\nend\n";
}

void WriteStrings(std::ofstream& Out, int Count)
{
    Out << "object Form1: TForm1\n  PixelsPerInch = 96\n  object List1: TListBox\n    Items.Strings = (\n";
    for (int I = 0; I < Count; ++I)
        Out << "      'Item " << I << "'\n";
    Out << "    )\n  end\nend\n";
}

// A 24-bit bitmap of Width x Height in an image's picture, as hex lines.
void WriteBitmap(std::ofstream& Out, int Width, int Height)
{
    const std::uint32_t Stride = (static_cast<std::uint32_t>(Width) * 3 + 3) & ~3u;
    const std::uint32_t PixelBytes = Stride * static_cast<std::uint32_t>(Height);
    std::string Bytes = std::string(1, '\x07') + "TBitmap";
    auto Put = [&Bytes](std::uint32_t Value, int Size) {
        for (int I = 0; I < Size; ++I)
            Bytes += static_cast<char>((Value >> (8 * I)) & 0xFF);
    };
    Bytes += "BM";
    Put(54 + PixelBytes, 4);
    Put(0, 4);
    Put(54, 4);
    Put(40, 4);
    Put(static_cast<std::uint32_t>(Width), 4);
    Put(static_cast<std::uint32_t>(Height), 4);
    Put(1, 2);
    Put(24, 2);
    Put(0, 4);
    Put(PixelBytes, 4);
    Put(2835, 4);
    Put(2835, 4);
    Put(0, 4);
    Put(0, 4);
    Out << "object Form1: TForm1\n  PixelsPerInch = 96\n  object Image1: TImage\n    Picture.Data = {";
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Line;
    std::size_t Column = 0;
    const auto Emit = [&](unsigned char Byte) {
        if (Column++ % 32 == 0) {
            Out << Line << "\n      ";
            Line.clear();
        }
        Line += Digits[Byte >> 4];
        Line += Digits[Byte & 15];
    };
    for (char C : Bytes)
        Emit(static_cast<unsigned char>(C));
    for (std::uint32_t I = 0; I < PixelBytes; ++I)
        Emit(static_cast<unsigned char>((I * 7) ^ (I >> 11)));
    Out << Line << "}\n  end\nend\n";
}

const std::vector<TFormCase>& Cases()
{
    static const std::vector<TFormCase> All = {
        {"labels_1000", 1000, 0, [](std::ofstream& Out) { WriteLabels(Out, 1000); }},
        {"labels_10000", 10000, 0, [](std::ofstream& Out) { WriteLabels(Out, 10000); }},
        {"labels_100000", 100000, 0, [](std::ofstream& Out) { WriteLabels(Out, 100000); }},
        {"mixed_1000", 1000, 0, [](std::ofstream& Out) { WriteMixed(Out, 1000); }},
        {"mixed_10000", 10000, 0, [](std::ofstream& Out) { WriteMixed(Out, 10000); }},
        {"mixed_100000", 100000, 0, [](std::ofstream& Out) { WriteMixed(Out, 100000); }},
        {"caption_10MB", 0, 10u << 20, [](std::ofstream& Out) { WriteCaption(Out, 10u << 20); }},
        {"strings_1000000", 0, 0, [](std::ofstream& Out) { WriteStrings(Out, 1000000); }},
        {"bitmap_64MB", 0, 4096u * 5462u * 3u, [](std::ofstream& Out) { WriteBitmap(Out, 4096, 5462); }},
    };
    return All;
}

void Open(const std::string& File)
{
    TDesignedForm Designed = OpenDesignedForm(File);
    benchmark::DoNotOptimize(Designed.Form.get());
}

void Save(const TDesignedForm& Designed, const std::string& File)
{
    WriteFormFile(File, WriteComponent(Designed.Form.get(), Designed.ClassName));
}

// Whether the case Name is among Filter's comma-separated names or kinds; all are without a filter.
bool Chosen(const std::string& Name, const std::string& Filter)
{
    if (Filter.empty())
        return true;
    std::size_t Start = 0;
    while (Start <= Filter.size()) {
        std::size_t End = Filter.find(',', Start);
        if (End == std::string::npos)
            End = Filter.size();
        const std::string Entry = Filter.substr(Start, End - Start);
        if (!Entry.empty() && (Name == Entry || Name.rfind(Entry + "_", 0) == 0))
            return true;
        Start = End + 1;
    }
    return false;
}

// Takes `--cases=NAME,...` out of the arguments, for Google Benchmark's parser to see only its own.
std::string TakeCaseFilter(int& argc, char** argv)
{
    static constexpr std::string_view Option = "--cases=";
    std::string Filter;
    int Kept = 1;
    for (int I = 1; I < argc; ++I) {
        const std::string_view Argument = argv[I];
        if (Argument.substr(0, Option.size()) == Option)
            Filter = Argument.substr(Option.size());
        else
            argv[Kept++] = argv[I];
    }
    argc = Kept;
    return Filter;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string CaseFilter = TakeCaseFilter(argc, argv);
    // As the host does: a form of 100,000 visible labels painted in linear time and within the stack.
    PrepareToPaintLargeForms();
    TBenchSetup Setup(argc, argv);
    TRecorder Recorder;
    THostDesigner Designer;
    THostWindow Window(OpenDesignedForm(""), Designer);
    Window.show();
    std::vector<std::string> Summary;
    bool Met = true;
    double PerComponentAt1000[2] = {0, 0};
    for (const TFormCase& Case : Cases()) {
        if (!Chosen(Case.Name, CaseFilter))
            continue;
        const std::string File = Setup.Root().File(Case.Name + ".form");
        const std::string Saved = Setup.Root().File(Case.Name + ".saved.form");
        {
            std::ofstream Out(File, std::ios::binary);
            Case.Write(Out);
        }
        const auto Size = std::filesystem::file_size(File);
        // The peaks are growth over the memory resident before: what the cases before freed goes
        // back to the system first, or it would be reused unseen.
        malloc_trim(0);
        const std::optional<long> OpenPeak = PeakMemoryGrowth([&] { Open(File); });
        std::optional<long> SavePeak;
        {
            const TDesignedForm Designed = OpenDesignedForm(File);
            malloc_trim(0);
            SavePeak = PeakMemoryGrowth([&] { Save(Designed, Saved); });
        }
        const int Iterations = Case.Components >= 100000 || Case.Components == 0 ? 1 : 3;
        benchmark::RegisterBenchmark(("Open/" + Case.Name).c_str(),
                                     [&File](benchmark::State& State) {
                                         for (auto _ : State)
                                             Open(File);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(Iterations)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("Save/" + Case.Name).c_str(),
                                     [&File, &Saved](benchmark::State& State) {
                                         const TDesignedForm Designed = OpenDesignedForm(File);
                                         for (auto _ : State)
                                             Save(Designed, Saved);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(Iterations)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("HostOpen/" + Case.Name).c_str(),
                                     [&File, &Window](benchmark::State& State) {
                                         for (auto _ : State) {
                                             Window.OpenForm(File);
                                             QApplication::processEvents();
                                             State.PauseTiming();
                                             Window.OpenForm(std::string());
                                             QApplication::processEvents();
                                             State.ResumeTiming();
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("HostClose/" + Case.Name).c_str(),
                                     [&File, &Window](benchmark::State& State) {
                                         for (auto _ : State) {
                                             State.PauseTiming();
                                             Window.OpenForm(File);
                                             QApplication::processEvents();
                                             State.ResumeTiming();
                                             Window.OpenForm(std::string());
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RunSpecifiedBenchmarks(&Recorder);
        benchmark::ClearRegisteredBenchmarks();
        const double OpenTime = Recorder.Median("Open/" + Case.Name);
        const double SaveTime = Recorder.Median("Save/" + Case.Name);
        const double HostTime = Recorder.Median("HostOpen/" + Case.Name);
        const double CloseTime = Recorder.Median("HostClose/" + Case.Name);
        std::string Target;
        bool CaseMet = true;
        if (Case.Components > 0) {
            // Linear: a component costs at 10,000 and 100,000 at most 1.5 times what it costs at
            // 1,000; and 100,000 open in the host within 10 s.
            const int Kind = Case.Name.rfind("mixed", 0) == 0 ? 1 : 0;
            const double PerComponent = HostTime / Case.Components;
            if (Case.Components == 1000)
                PerComponentAt1000[Kind] = PerComponent;
            const double Ratio = PerComponentAt1000[Kind] > 0 ? PerComponent / PerComponentAt1000[Kind] : 0;
            CaseMet = Ratio <= 1.5 && (Case.Components < 100000 || HostTime <= 10.0);
            Target = Us(PerComponent) + " a component, " + Times(Ratio) + " of 1,000's";
        } else {
            // A large value: open and saved within 4 times the file's size in memory.
            const double Limit = 4.0 * static_cast<double>(Size);
            CaseMet = (!OpenPeak || *OpenPeak <= Limit) && (!SavePeak || *SavePeak <= Limit);
            Target = "peak at most 4x the file";
        }
        Met = Met && CaseMet;
        Summary.push_back("| " + Case.Name + " | " + std::to_string(Size) + " | " + Ms(OpenTime) + " | " +
                          Mb(OpenPeak) + " | " + Ms(SaveTime) + " | " + Mb(SavePeak) + " | " + Ms(HostTime) +
                          " | " + Ms(CloseTime) + " | " + Target + " | " + (CaseMet ? "met" : "NOT met") +
                          " |");
        std::filesystem::remove(File);
        std::filesystem::remove(Saved);
    }
    std::printf(
        "\n| form | bytes | opened | open peak | saved | save peak | host's Open | closed | | target |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string& Line : Summary)
        std::printf("%s\n", Line.c_str());
    std::printf(
        "\nTargets (the host opens a form in time linear in its components, within 1.5x a component's "
        "cost at 1,000, and 100,000 within 10 s; a large value opened and saved within 4x the file's "
        "size in peak memory): %s\n",
        Met ? "met" : "NOT met");
    return 0;
}
