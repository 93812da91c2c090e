/*
 * Measures what a piece of work adds to the peak resident memory. It resets the kernel's
 * high-water mark, reads resident memory from /proc/self/status, runs the work, then reads the
 * high-water mark again.
 */
#include "PeakMemory.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// A field of /proc/self/status in bytes; none when the file or the field cannot be read.
std::optional<long> StatusBytes(const std::string& Field)
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(Field, 0) == 0) {
            try {
                // Status lines look like "VmRSS:     2048 kB". stol skips the spaces after the
                // field name and stops at " kB", so 2048 becomes 2097152 bytes.
                return std::stol(Line.substr(Field.size())) * 1024;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    return std::nullopt;
}

} // namespace

std::optional<long> PeakMemoryGrowth(const std::function<void()>& Run)
{
    {
        std::ofstream Reset("/proc/self/clear_refs");
        // Writing "5" sets VmHWM back to the current resident size. Without it, the peak would
        // include older work, and it has to happen before Before is read.
        Reset << "5" << std::flush;
        if (!Reset)
            return std::nullopt;
    }
    const std::optional<long> Before = StatusBytes("VmRSS:");
    Run();
    const std::optional<long> Peak = StatusBytes("VmHWM:");
    if (!Before || !Peak)
        return std::nullopt;
    return *Peak - *Before;
}
