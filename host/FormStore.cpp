#include "FormStore.hpp"

#include "SysUtils.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// The steps are the system's own calls, so that each failure is reported with the cause the system
// gives (a library's save file names some of them only as "unknown error").

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& FileName, const std::string& Cause)
{
    throw EInOutError("Cannot save the form into " + FileName + ": " + Cause);
}

[[noreturn]] void FailWithErrno(const std::string& FileName)
{
    Fail(FileName, std::strerror(errno));
}

// Writes all of Text to Fd, resuming after interruptions and partial writes.
bool WriteAll(int Fd, const std::string& Text)
{
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t Written = ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0) {
            if (Written == 0)
                errno = EIO;
            return false;
        }
        Done += static_cast<std::size_t>(Written);
    }
    return true;
}

// A file descriptor closed at the end unless it was closed already.
class TDescriptor
{
public:
    explicit TDescriptor(int Fd) : FFd(Fd) {}
    ~TDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return FFd; }
    bool Close()
    {
        const int Fd = FFd;
        FFd = -1;
        return ::close(Fd) == 0;
    }

private:
    int FFd;
};

// The file that FileName leads to, its symbolic links followed (up to 40, as the system does).
fs::path FollowLinks(const std::string& FileName)
{
    fs::path Path(FileName);
    std::error_code Error;
    for (int I = 0; I < 40 && fs::is_symlink(fs::symlink_status(Path, Error)); ++I) {
        const fs::path Target = fs::read_symlink(Path, Error);
        if (Error)
            break;
        Path = Target.is_absolute() ? Target : Path.parent_path() / Target;
    }
    return Path;
}

// Creates a new file beside Target with a name of its own; its descriptor, and its path in Temp.
int CreateBeside(const fs::path& Target, std::string& Temp)
{
    std::random_device Random;
    for (int Try = 0; Try < 100; ++Try) {
        Temp = (Target.parent_path() /
                ("." + Target.filename().string() + "." + std::to_string(Random()) + ".tmp"))
                   .string();
        const int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd >= 0 || errno != EEXIST)
            return Fd;
    }
    return -1;
}

} // namespace

void WriteFormFile(const std::string& FileName, const std::string& Text)
{
    const fs::path Target = FollowLinks(FileName);
    struct stat Existing
    {
    };
    const bool Exists = ::stat(Target.c_str(), &Existing) == 0;
    if (!Exists && errno != ENOENT)
        FailWithErrno(FileName);
    // A device takes the text as it comes: there is nothing to replace.
    if (Exists && S_ISCHR(Existing.st_mode)) {
        TDescriptor Device(::open(Target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (Device.Get() < 0 || !WriteAll(Device.Get(), Text) || !Device.Close())
            FailWithErrno(FileName);
        return;
    }
    if (Exists && S_ISDIR(Existing.st_mode))
        Fail(FileName, "it is a folder");
    if (Exists && !S_ISREG(Existing.st_mode))
        Fail(FileName, "it is not a regular file");
    std::string Temp;
    TDescriptor File(CreateBeside(Target, Temp));
    if (File.Get() < 0)
        FailWithErrno(FileName);
    // From here on a failure removes the new file, and the old one stays as it was.
    const auto Abandon = [&] {
        const int Cause = errno;
        ::unlink(Temp.c_str());
        errno = Cause;
        FailWithErrno(FileName);
    };
    // The new file keeps the old one's permissions.
    if (Exists && ::fchmod(File.Get(), Existing.st_mode & 07777) != 0)
        Abandon();
    if (!WriteAll(File.Get(), Text) || ::fsync(File.Get()) != 0 || !File.Close())
        Abandon();
    if (::rename(Temp.c_str(), Target.c_str()) != 0)
        Abandon();
    // The rename itself reaches the disk with the folder.
    const fs::path Folder = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
    TDescriptor Directory(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Directory.Get() < 0 || ::fsync(Directory.Get()) != 0)
        FailWithErrno(FileName);
}
