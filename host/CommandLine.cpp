/*
 * Turns the host's argument list into THostOptions in two stages. A loop matches each argument
 * against OptionTable, takes its value from an "=" or from the next argument, and records it.
 * Rules that span several options wait until every argument has been read. Options that may appear
 * only once go through SetOnce, so a repeat raises EUsageError. --form and --ppi are held as raw
 * text during the loop and checked only after it. UsageText and VersionText supply the fixed texts
 * printed for --help and --version.
 */
#include "CommandLine.hpp"

#include "TolvaneVersion.hpp"

namespace {

// Selects a branch of the switch in ParseCommandLine; OptionTable maps each command-line name onto
// one of these.
enum TOption : std::uint8_t
{
    opPackage,
    opNoPackages,
    opForm,
    opPpi,
    opScript,
    opTimings,
    opDemo,
    opListPackages,
    opHelp,
    opVersion
};

struct TOptionEntry
{
    const char* Name;
    TOption Option;
    // True: the option needs a value, given as "--name=VALUE" or as the following argument. False:
    // any value, even an empty one, is refused.
    bool TakesValue;
};

constexpr TOptionEntry OptionTable[] = {
    {"--package", opPackage, true}, {"--no-packages", opNoPackages, false},
    {"--form", opForm, true},       {"--ppi", opPpi, true},
    {"--script", opScript, true},   {"--timings", opTimings, false},
    {"--demo", opDemo, true},       {"--list-packages", opListPackages, false},
    {"--help", opHelp, false},      {"--version", opVersion, false},
};

// Records Value for an option that may appear once. A second occurrence raises EUsageError even
// when it repeats the same value, as in "--form a --form a".
void SetOnce(std::optional<std::string>& Target, const std::string& Value, const char* Name)
{
    if (Target)
        throw EUsageError(std::string(Name) + " is given twice");
    Target = Value;
}

} // namespace

THostOptions ParseCommandLine(const std::vector<std::string>& Args)
{
    THostOptions Options;
    std::optional<std::string> Form;
    std::optional<std::string> Ppi;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        std::string Arg = Args[I];
        std::optional<std::string> Value;
        // Only arguments starting with "--" are split, and only at their first '=':
        // "--form=a=b.form" gives the name "--form" and the value "a=b.form". "--form=" gives an
        // empty value that is present, so nothing is read from the next argument.
        if (const std::size_t Equals = Arg.find('=');
            Arg.rfind("--", 0) == 0 && Equals != std::string::npos) {
            Value = Arg.substr(Equals + 1);
            Arg = Arg.substr(0, Equals);
        }
        const TOptionEntry* Entry = nullptr;
        // Matches whole names only, so an abbreviation such as "--pack" is unknown. The table's
        // names are distinct, so at most one entry matches.
        for (const TOptionEntry& S : OptionTable)
            if (Arg == S.Name)
                Entry = &S;
        if (Entry == nullptr)
            throw EUsageError("unknown argument '" + Args[I] + "'");
        if (Entry->TakesValue && !Value) {
            if (I + 1 >= Args.size())
                throw EUsageError(std::string(Entry->Name) + " needs a value");
            // Takes the next argument whatever it looks like: "--form --help" sets the form to
            // "--help" and does not ask for help.
            Value = Args[++I];
        }
        // "--help=" also counts as having a value, though the value is empty, and is refused.
        if (!Entry->TakesValue && Value)
            throw EUsageError(std::string(Entry->Name) + " takes no value");
        switch (Entry->Option) {
        case opPackage:
            // The only value option that may repeat; each value is kept, in the order given.
            Options.Packages.push_back(*Value);
            break;
        case opNoPackages:
            Options.NoPackages = true;
            break;
        case opForm:
            SetOnce(Form, *Value, Entry->Name);
            break;
        case opPpi:
            SetOnce(Ppi, *Value, Entry->Name);
            break;
        case opScript:
            SetOnce(Options.ScriptFile, *Value, Entry->Name);
            break;
        case opTimings:
            Options.Timings = true;
            break;
        case opDemo:
            SetOnce(Options.DemoDir, *Value, Entry->Name);
            break;
        case opListPackages:
            Options.ListPackages = true;
            break;
        case opHelp:
            Options.Help = true;
            break;
        case opVersion:
            Options.Version = true;
            break;
        }
    }
    if (Form) {
        // Checked after the loop, so an empty value is refused whether it came from "--form=" or
        // from an empty next argument.
        if (Form->empty())
            throw EUsageError("--form needs a file");
        Options.FormFile = *Form;
    }
    if (Ppi) {
        // The range failure is thrown as EConvertError so that the handler below gives one usage
        // message for both bad text and a bad range. "--ppi 0" and "--ppi 1001" fail; "--ppi 96"
        // sets 96.
        try {
            const std::int64_t N = StrToInt(*Ppi);
            if (N <= 0 || N > 1000)
                throw EConvertError("out of range");
            Options.PixelsPerInch = static_cast<int>(N);
        } catch (const EConvertError&) {
            throw EUsageError("--ppi needs a resolution in pixels per inch from 1 to 1000, not '" + *Ppi +
                              "'");
        }
    }
    if (Options.NoPackages && !Options.Packages.empty())
        throw EUsageError("--package and --no-packages exclude each other");
    // At most one unattended mode is allowed: "--script s --demo d" counts 2 and is refused, while
    // "--list-packages" alone counts 1.
    const int Modes =
        (Options.ScriptFile ? 1 : 0) + (Options.DemoDir ? 1 : 0) + (Options.ListPackages ? 1 : 0);
    if (Modes > 1)
        throw EUsageError("--script, --demo and --list-packages exclude each other");
    if ((Options.ScriptFile && Options.ScriptFile->empty()) || (Options.DemoDir && Options.DemoDir->empty()))
        throw EUsageError("--script and --demo need a file or folder");
    // Timings are only taken while a script runs, so --timings without --script is refused rather
    // than ignored.
    if (Options.Timings && !Options.ScriptFile)
        throw EUsageError("--timings goes with --script");
    return Options;
}

const char* UsageText()
{
    return "Usage: tolvane-host [--package FILE]... [--no-packages] [--form FILE] [--ppi N] [--script "
           "FILE|-]\n"
           "                    [--timings] [--demo DIR] [--list-packages] [--help] [--version]\n"
           "\n"
           "  --package FILE   load this design-time package (repeatable; default: ../lib/libtolvane.so\n"
           "                   beside the executable, or the installed one)\n"
           "  --no-packages    load no package: only the host's stock editors\n"
           "  --form FILE      open this designed form instead of the built-in sample form (File > Open\n"
           "                   opens another, File > Save writes it back with its pictures)\n"
           "  --ppi N          create forms for a screen of N pixels per inch\n"
           "  --script FILE    run the automation script (-: standard input), print a transcript, exit\n"
           "  --timings        with --script: after each command the transcript adds '  ~ N.N ms', the\n"
           "                   time from the command's start until the window is idle again (posted\n"
           "                   events handled, pending paints done); before the first command, the\n"
           "                   time from the host's start until its window was first painted\n"
           "  --demo DIR       write sample images into DIR/images, walk through a typical edit and write\n"
           "                   a screenshot of each step and the transcript into DIR\n"
           "  --list-packages  print one line per loaded package and exit\n"
           "  --help           print this text\n"
           "  --version        print the version of the host and its package\n"
           "\n"
           "Exit status with --script: 0 when every expectation held, 1 at the first that failed, 2 for a\n"
           "usage error or a script that cannot be parsed or carried out.\n";
}

std::string VersionText()
{
    return std::string("tolvane-host (Tolvane) ") + TolvaneVersion + "\n";
}
