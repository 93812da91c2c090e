// Replays inputs through a fuzz target without libFuzzer, so that plain builds (and sanitizer
// builds of them) run every kept input: each argument is a file or a folder whose files are
// replayed in name order. A fault aborts, naming the input last started.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);
// Defined by the targets that set something up first, as libFuzzer calls it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* Argc, char*** Argv);

int main(int Argc, char** Argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> Inputs;
    for (int I = 1; I < Argc; ++I) {
        const fs::path Arg(Argv[I]);
        if (fs::is_directory(Arg)) {
            for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Arg))
                if (Entry.is_regular_file() && Entry.path().filename().string().front() != '.')
                    Inputs.push_back(Entry.path());
        } else if (fs::is_regular_file(Arg)) {
            Inputs.push_back(Arg);
        } else {
            std::fprintf(stderr, "replay: %s is no file or folder\n", Argv[I]);
            return 2;
        }
    }
    std::sort(Inputs.begin(), Inputs.end());
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&Argc, &Argv);
    for (const fs::path& Input : Inputs) {
        std::ifstream File(Input, std::ios::binary);
        if (!File) {
            std::fprintf(stderr, "replay: cannot read %s\n", Input.c_str());
            return 2;
        }
        const std::vector<char> Bytes((std::istreambuf_iterator<char>(File)),
                                      std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", Input.c_str(), Bytes.size());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("replayed %zu inputs\n", Inputs.size());
    return 0;
}
