/*
 * Runs a program with posix_spawn and collects its standard output through a pipe, optionally
 * timing the first output line that contains a marker. RunPython builds on it to run python3
 * through /usr/bin/env, and ExecutableFolder finds the running binary through /proc.
 */
#include "Processes.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

TProcessRun RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                       const std::string& Marker)
{
    int Out[2];
    // O_CLOEXEC keeps both pipe ends out of the child, which gets the write end only through the
    // dup2 onto descriptor 1.
    if (::pipe2(Out, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& A : Args)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    const auto Start = std::chrono::steady_clock::now();
    pid_t Child = 0;
    const int Spawned = posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
    // The parent closes its write end right after spawning, or the read loop would never see end
    // of file.
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Out[1]);
    if (Spawned != 0) {
        ::close(Out[0]);
        throw std::runtime_error("cannot run " + Program + ": " + std::strerror(Spawned));
    }
    TProcessRun Run;
    char Buffer[4096];
    // LineStart is the first byte not yet scanned; a partial line waits for later reads, since the
    // scan stops at the last newline.
    std::size_t LineStart = 0;
    for (;;) {
        const ssize_t Got = ::read(Out[0], Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR)
            continue;
        // Zero is end of file; any error other than EINTR also ends reading.
        if (Got <= 0)
            break;
        const auto Now = std::chrono::steady_clock::now();
        Run.Output.append(Buffer, static_cast<std::size_t>(Got));
        // Every complete line that arrived now.
        for (std::size_t End; Run.UntilMarker < 0 && !Marker.empty() &&
                              (End = Run.Output.find('\n', LineStart)) != std::string::npos;
             LineStart = End + 1)
            if (std::string_view(Run.Output).substr(LineStart, End - LineStart).find(Marker) !=
                std::string_view::npos)
                Run.UntilMarker = std::chrono::duration<double>(Now - Start).count();
    }
    ::close(Out[0]);
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
    Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    return Run;
}

std::string ExecutableFolder()
{
    // This relies on the Linux /proc/self/exe link.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

std::string RunPython(const std::string& Code, const std::vector<std::string>& Args)
{
    std::vector<std::string> All{"python3", "-c", Code};
    All.insert(All.end(), Args.begin(), Args.end());
    // python3 is found on PATH, as a person runs it.
    const TProcessRun Run = RunProgram("/usr/bin/env", All);
    // A nonzero status throws, and the output is not returned.
    if (Run.Status != 0)
        throw std::runtime_error("python3 failed (status " + std::to_string(Run.Status) + ")");
    return Run.Output;
}
