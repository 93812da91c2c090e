#pragma once
// The peak memory that a piece of work costs the process, for the benchmarks and the tests that
// bound what reading a file may take.

#include <functional>
#include <optional>

// The growth of the process's peak resident memory (VmHWM, reset through /proc/self/clear_refs)
// over its resident memory just before Run, in bytes. None where the kernel does not let the peak
// be reset or /proc/self/status cannot be read: the caller then measures nothing, it does not fail.
std::optional<long> PeakMemoryGrowth(const std::function<void()>& Run);
