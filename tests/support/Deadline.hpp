#pragma once
// Steps that must end within a bound, for the tests of what could hang (a FIFO read, a lock that is
// never released): a test fails when the step would hang, however slow the machine, instead of
// timing how fast it is.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Runs Step in a child process and returns what it returned, or nothing when it had not ended
// within Limit (the child is then killed). An exception that Step raises comes back as its message
// after "raised: ". Only for steps that need no thread of the caller (no Qt event loop).
std::optional<std::string> RunInChild(std::chrono::milliseconds Limit,
                                      const std::function<std::string()>& Step);

// Ends the process with a message naming What unless it is destroyed within Limit: for steps that
// must run in the test's own process and thread (a dialog).
class TWatchdog
{
public:
    TWatchdog(std::chrono::milliseconds Limit, std::string What);
    ~TWatchdog();
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FFinished = false;
    std::thread FThread;
};
