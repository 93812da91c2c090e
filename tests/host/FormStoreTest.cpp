// Saving a form's text into its file: every failure is an error naming the file and the cause,
// and the old file stays whole. Full and read-only file systems are small tmpfs mounts of the
// test's own (root only: elsewhere those cases are skipped and say why).

#include "FormStore.hpp"

#include "SysUtils.hpp"
#include "TempDir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string OldText = "object Form1: TForm\n  Caption = 'old'\nend\n";

std::string FileText(const std::string& Path)
{
    std::ifstream File(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

// A form's text of Size bytes.
std::string FormOfSize(std::size_t Size)
{
    std::string Text = "object Form1: TForm\n  Caption = '";
    Text.append(Size > Text.size() + 8 ? Size - Text.size() - 8 : 0, 'x');
    return Text + "'\nend\n";
}

// What saving raises, or "" when it saves.
std::string SaveError(const std::string& File, const std::string& Text)
{
    try {
        WriteFormFile(File, Text);
    } catch (const EInOutError& E) {
        return E.Message();
    }
    return "";
}

// /dev/full as the system makes it: a character device that refuses every write.
bool IsFullDevice()
{
    struct stat Info
    {
    };
    return ::stat("/dev/full", &Info) == 0 && S_ISCHR(Info.st_mode) && major(Info.st_rdev) == 1 &&
           minor(Info.st_rdev) == 7;
}

// A tmpfs of 64 kB mounted on a folder of its own, unmounted at the end.
class TSmallFileSystem
{
public:
    explicit TSmallFileSystem(const TempDir& Dir) : FPath(Dir.MakeDir("mount"))
    {
        if (::mount("tmpfs", FPath.c_str(), "tmpfs", 0, "size=64k") == 0)
            FMounted = true;
        else
            FWhyNot = std::strerror(errno);
    }
    ~TSmallFileSystem()
    {
        if (FMounted)
            ::umount2(FPath.c_str(), MNT_DETACH);
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& WhyNot() const { return FWhyNot; }
    std::string File(const std::string& Name) const { return FPath + "/" + Name; }

    // Fills what is left with a file of its own.
    void Fill() const
    {
        std::ofstream Filler(File("filler"), std::ios::binary);
        const std::string Block(4096, 'f');
        while (Filler.write(Block.data(), static_cast<std::streamsize>(Block.size())) && Filler.flush())
            ;
    }
    bool MakeReadOnly() const
    {
        return ::mount("tmpfs", FPath.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

private:
    std::string FPath;
    bool FMounted = false;
    std::string FWhyNot;
};

TEST(FormStoreTest, ANewFileAndAnOldOneAreWrittenWhole)
{
    const TempDir Dir;
    const std::string File = Dir.File("a.form");
    WriteFormFile(File, OldText);
    EXPECT_EQ(FileText(File), OldText);
    // A new file is made as any other program makes one, the user's umask applied.
    std::ofstream(Dir.File("plain")) << "x";
    EXPECT_EQ(fs::status(File).permissions(), fs::status(Dir.File("plain")).permissions());
    fs::remove(Dir.File("plain"));
    const std::string Large = FormOfSize(1 << 20);
    WriteFormFile(File, Large);
    EXPECT_EQ(FileText(File), Large);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1)
        << "a temporary file is left";
}

TEST(FormStoreTest, AFileKeepsItsPermissionsAndALinkTheFileItNames)
{
    const TempDir Dir;
    const std::string Target = Dir.Write("target.form", OldText);
    fs::permissions(Target, fs::perms::owner_read | fs::perms::owner_write);
    const std::string Link = Dir.File("link.form");
    fs::create_symlink(Target, Link);
    WriteFormFile(Link, "object Form1: TForm\nend\n");
    EXPECT_TRUE(fs::is_symlink(Link));
    EXPECT_EQ(FileText(Target), "object Form1: TForm\nend\n");
    EXPECT_EQ(fs::status(Target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FormStoreTest, TheFullDeviceIsAnErrorAndStaysADevice)
{
    ASSERT_TRUE(IsFullDevice()) << "/dev/full is no longer the system's device";
    EXPECT_EQ(SaveError("/dev/full", OldText),
              "Cannot save the form into /dev/full: No space left on device");
    if (!IsFullDevice()) {
        ADD_FAILURE() << "saving replaced /dev/full";
        // Made again as the system makes it, lest every other program lose it too.
        ::unlink("/dev/full");
        ::mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7));
        ::chmod("/dev/full", 0666);
    }
    EXPECT_EQ(SaveError("/dev/null", OldText), "");
}

struct RefusedCase
{
    const char* Name;
    const char* Cause;
};

TEST(FormStoreTest, WhatIsNoRegularFileIsRefusedAtOnceAndStays)
{
    const TempDir Dir;
    const std::string Fifo = Dir.File("fifo.form");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    Dir.MakeDir("folder.form");
    const RefusedCase Cases[] = {
        {"fifo.form", "it is not a regular file"},
        {"folder.form", "it is a folder"},
        {"missing/a.form", "No such file or directory"},
    };
    for (const RefusedCase& C : Cases) {
        const std::string File = Dir.File(C.Name);
        EXPECT_EQ(SaveError(File, OldText), "Cannot save the form into " + File + ": " + C.Cause);
    }
    EXPECT_TRUE(fs::is_fifo(Fifo));
    EXPECT_TRUE(fs::is_directory(Dir.File("folder.form")));
}

TEST(FormStoreTest, AFullFileSystemIsAnErrorAndTheOldFileStays)
{
    const TempDir Dir;
    const TSmallFileSystem Small(Dir);
    if (!Small.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << Small.WhyNot();
    const std::string File = Small.File("a.form");
    WriteFormFile(File, OldText);
    Small.Fill();
    EXPECT_EQ(SaveError(File, FormOfSize(100000)),
              "Cannot save the form into " + File + ": No space left on device");
    EXPECT_EQ(FileText(File), OldText);
    EXPECT_FALSE(fs::exists(Small.File("b.form")));
}

TEST(FormStoreTest, AReadOnlyFileSystemIsAnErrorAndTheOldFileStays)
{
    const TempDir Dir;
    const TSmallFileSystem Small(Dir);
    if (!Small.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << Small.WhyNot();
    const std::string File = Small.File("a.form");
    WriteFormFile(File, OldText);
    ASSERT_TRUE(Small.MakeReadOnly());
    for (const std::string& Target : {File, Small.File("new.form")})
        EXPECT_EQ(SaveError(Target, FormOfSize(1000)),
                  "Cannot save the form into " + Target + ": Read-only file system");
    EXPECT_EQ(FileText(File), OldText);
}

TEST(FormStoreTest, AShortWriteIsAnErrorAndTheOldFileStays)
{
    const TempDir Dir;
    const std::string File = Dir.Write("a.form", OldText);
    // Files of this process may grow to 8 kB: a longer write falls short.
    rlimit Old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
    rlimit Small = Old;
    Small.rlim_cur = 8192;
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    const std::string Error = SaveError(File, FormOfSize(100000));
    ::setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_EQ(Error, "Cannot save the form into " + File + ": File too large");
    EXPECT_EQ(FileText(File), OldText);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1)
        << "a temporary file is left";
}

} // namespace
