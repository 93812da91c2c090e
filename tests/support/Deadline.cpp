/*
 * Runs test code under a time limit in two ways. RunInChild forks, runs Step in the child and
 * reads whatever text it returns through a pipe until the child closes it, killing the child and
 * giving nullopt if the limit passes first. TWatchdog instead starts a thread that waits on a
 * condition variable for its own destructor; if the limit passes first, it reports the hang and
 * aborts the whole process.
 */
#include "Deadline.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

std::optional<std::string> RunInChild(std::chrono::milliseconds Limit,
                                      const std::function<std::string()>& Step)
{
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return "raised: no pipe";
    const pid_t Child = ::fork();
    // The child turns a std::exception into "raised: ..." text and leaves through _exit, which
    // skips atexit handlers and stdio flushing of the state copied from the parent.
    if (Child == 0) {
        ::close(Pipe[0]);
        std::string Result;
        try {
            Result = Step();
        } catch (const std::exception& E) {
            Result = std::string("raised: ") + E.what();
        }
        for (std::size_t Done = 0; Done < Result.size();) {
            const ssize_t Wrote = ::write(Pipe[1], Result.data() + Done, Result.size() - Done);
            if (Wrote <= 0)
                break;
            Done += std::size_t(Wrote);
        }
        ::_exit(0);
    }
    ::close(Pipe[1]);
    std::string Result;
    bool Ended = false;
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (!Ended) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0)
            break;
        pollfd Poll{Pipe[0], POLLIN, 0};
        // A timeout or interrupted poll loops back and recomputes Left, so only the deadline ends
        // waiting.
        if (::poll(&Poll, 1, int(Left.count())) <= 0)
            continue;
        char Block[4096];
        const ssize_t Got = ::read(Pipe[0], Block, sizeof Block);
        if (Got <= 0)
            Ended = true;
        else
            Result.append(Block, std::size_t(Got));
    }
    ::close(Pipe[0]);
    if (!Ended)
        ::kill(Child, SIGKILL);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    if (!Ended)
        return std::nullopt;
    return Result;
}

TWatchdog::TWatchdog(std::chrono::milliseconds Limit, std::string What)
    : FThread([this, Limit, What = std::move(What)] {
          std::unique_lock<std::mutex> Lock(FMutex);
          // The predicate also covers a notify sent before the wait began.
          if (!FDone.wait_for(Lock, Limit, [this] { return FFinished; })) {
              std::fprintf(stderr, "%s did not end within %lld ms: it hangs\n", What.c_str(),
                           static_cast<long long>(Limit.count()));
              std::abort();
          }
      })
{
}

TWatchdog::~TWatchdog()
{
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        // FFinished is set under the lock so the watchdog's predicate sees it.
        FFinished = true;
    }
    FDone.notify_one();
    FThread.join();
}
