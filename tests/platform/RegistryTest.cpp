/*
 * Tests a settings store, TRegIniFile, that turns a registry-style key into an INI file in the
 * user's configuration folder. The cases cover reading and writing, batched updates, refused keys,
 * targets that are not regular files, unreadable or oversized files being set aside, locks shared
 * between processes, a writer killed mid-save, full and read-only disks, and byte-for-byte
 * agreement with QSettings' INI format. The fixture points XDG_CONFIG_HOME at a fresh temporary
 * folder for each test, so every file a store makes lands there. Steps that could block run
 * through RunInChild under Bound, and a step that never finishes reports "hangs". Forked writers
 * make later reads in the parent come from the file.
 */
#include "Registry.hpp"
#include "Deadline.hpp"
#include "PeakMemory.hpp"
#include "TempDir.hpp"

#include <QByteArray>
#include <QLockFile>
#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The first test checks that this key becomes Config/Orvanda/Components/Tolvane.ini: the parts
// after the leading "Software" become folders, and the last part becomes the .ini file.
const char* const Key = "\\Software\\Orvanda\\Components\\Tolvane";

using namespace std::chrono_literals;

// Every step that could hang runs within this; a store's own waits end within 5 seconds.
constexpr auto Bound = 30s;

// The stream is opened in binary mode, so the exact bytes are compared. A file that is missing or
// cannot be opened gives an empty string, because the iterator ends at once.
std::string Contents(const std::filesystem::path& Name)
{
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

class RegistryTest : public ::testing::Test
{
protected:
    // Each test gets its own configuration folder, overriding any inherited value. TearDown
    // removes the variable so nothing outside the fixture sees a folder that is about to be
    // deleted.
    void SetUp() override { setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    // This is where the tests expect the store to keep Key. Every check on disk goes through this
    // path.
    std::filesystem::path File() const { return Config.Path() / "Orvanda/Components/Tolvane.ini"; }
    std::filesystem::path Folder() const { return File().parent_path(); }
    void Store(const std::string& Bytes) const
    {
        // ofstream does not create missing folders, so they are made first.
        std::filesystem::create_directories(Folder());
        std::ofstream(File(), std::ios::binary) << Bytes;
    }

    // Opens the store and writes one value, in a child process within the bound: "saved", or the
    // error raised, or "hangs".
    static std::string OpenAndWrite()
    {
        // Running in a child means a store waiting on a lock cannot stall the test process.
        // "saved" comes back only when both the constructor and the write return.
        return RunInChild(Bound,
                          [] {
                              TRegIniFile S(Key);
                              S.WriteString("Directory History", "Dir0", "/new");
                              return std::string("saved");
                          })
            .value_or("hangs");
    }

    // Runs Step in a child process whose settings folder is a file system of its own, a tmpfs of
    // Size bytes holding Bytes as the store (read-only when ReadOnly). "no mount" when the system
    // does not let the test make one (not root).
    std::string InOwnFileSystem(const std::string& Options, const std::string& Bytes, bool ReadOnly,
                                const std::function<std::string()>& Step) const
    {
        // The folder is made in the parent so that the mount point exists before the child mounts
        // over it.
        std::filesystem::create_directories(Folder());
        const std::string Path = Folder().string();
        return RunInChild(Bound,
                          [&] {
                              // A private mount namespace keeps the tmpfs visible only to the
                              // child. Making "/" recursively private stops the mount from
                              // spreading back to the host. Any failure, typically from missing
                              // privilege, returns "no mount" so the caller can skip.
                              if (unshare(CLONE_NEWNS) != 0 ||
                                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                  mount("tolvane-test", Path.c_str(), "tmpfs", 0, Options.c_str()) != 0)
                                  return std::string("no mount");
                              // The store is written after mounting, because the tmpfs hides
                              // whatever the folder held before.
                              std::ofstream(File(), std::ios::binary) << Bytes;
                              // The remount to read-only comes only after the file exists, since
                              // it could not be written afterwards.
                              if (ReadOnly &&
                                  mount(nullptr, Path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                                  return std::string("no mount");
                              return Step();
                          })
            .value_or("hangs");
    }

    // Runs Body in a child process and returns its process id.
    template <class F> static pid_t Spawn(F Body)
    {
        // The child runs Body and ends with _exit. This skips the atexit handlers and static
        // destructors it inherited, and avoids flushing stdio buffers copied at fork. The exit
        // code is 1 only when a std::exception escapes.
        const pid_t Pid = fork();
        if (Pid == 0) {
            int Status = 0;
            try {
                Body();
            } catch (const std::exception&) {
                Status = 1;
            }
            _exit(Status);
        }
        return Pid;
    }
    // Returns the raw waitpid status. 0 means a normal exit with code 0, and a child killed by a
    // signal gives a nonzero value.
    static int Wait(pid_t Pid)
    {
        int Status = 0;
        waitpid(Pid, &Status, 0);
        return Status;
    }

    TempDir Config;
};

// The inner block ends S before the file is checked and reopened. This shows the values reached
// the disk and are not just shared in memory.
TEST_F(RegistryTest, TheKeyIsAFileOfTheUsersConfiguration)
{
    {
        TRegIniFile S(Key);
        EXPECT_EQ(S.ReadString("Directory History", "Last Directory", "default"), "default");
        EXPECT_FALSE(S.ValueExists("Directory History", "Last Directory"));
        S.WriteString("Directory History", "Last Directory", "/home/a b");
        S.WriteInteger("Window Position", "Top", -12);
        EXPECT_EQ(S.Location(), File().string());
    }
    ASSERT_TRUE(std::filesystem::exists(File()));
    TRegIniFile Again(Key);
    EXPECT_EQ(Again.ReadString("Directory History", "Last Directory", ""), "/home/a b");
    EXPECT_EQ(Again.ReadInteger("Window Position", "Top", 0), -12);
    // "/home/a b" is not a number, so ReadInteger falls back to its default, 7.
    EXPECT_EQ(Again.ReadInteger("Directory History", "Last Directory", 7), 7);
    EXPECT_TRUE(Again.ValueExists("Window Position", "Top"));
}

TEST_F(RegistryTest, WithoutXdgConfigHomeTheFileIsInDotConfig)
{
    TempDir Home;
    const std::string OldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // With XDG_CONFIG_HOME unset, the store must fall back to $HOME/.config. HOME is restored
    // before the check so later code sees the original.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", Home.Path().c_str(), 1);
    TRegIniFile(Key).WriteString("S", "I", "v");
    setenv("HOME", OldHome.c_str(), 1);
    EXPECT_TRUE(std::filesystem::exists(Home.Path() / ".config/Orvanda/Components/Tolvane.ini"));
}

TEST_F(RegistryTest, InvalidKeysAreRefused)
{
    // The cases are an empty key, a key with nothing after "Software", and a key whose ".." parts
    // would climb out of the configuration folder. Each one must throw at construction.
    for (const char* Bad : {"", "\\Software\\", "\\Software\\..\\..\\etc"})
        EXPECT_THROW(TRegIniFile{Bad}, ERegistryException) << Bad;
}

TEST_F(RegistryTest, AStoreThatCannotBeSavedRaisesNamingIt)
{
    std::filesystem::create_directories(Config.Path() / "Orvanda");
    // A regular file named Components blocks the folder that must hold Tolvane.ini. Opening still
    // succeeds, and the first save must fail naming the file.
    std::ofstream(Config.Path() / "Orvanda/Components") << "a file where the folder should be";
    TRegIniFile S(Key);
    try {
        S.WriteString("S", "I", "v");
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& E) {
        EXPECT_NE(E.Message().find("Tolvane.ini"), std::string::npos) << E.Message();
    }
}

TEST_F(RegistryTest, AStoreThatCannotBeUsedSaysWhatIsInTheWay)
{
    // A directory in the file's place cannot even be opened.
    std::filesystem::create_directories(File());
    try {
        TRegIniFile S(Key);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& E) {
        EXPECT_NE(E.Message().find("it is a directory, not a file"), std::string::npos) << E.Message();
    }
    // A file in the place of the file's folder: the store opens empty and the first save says why.
    std::filesystem::remove_all(Config.Path() / "Orvanda");
    // The folder is remade empty so that only the Components file is in the way.
    std::filesystem::create_directories(Config.Path() / "Orvanda");
    std::ofstream(Config.Path() / "Orvanda/Components") << "in the way";
    TRegIniFile S(Key);
    try {
        S.WriteString("S", "I", "v");
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& E) {
        EXPECT_NE(E.Message().find("Components' is a file, not a folder"), std::string::npos) << E.Message();
    }
}

TEST_F(RegistryTest, WritesBetweenBeginAndEndUpdateAreSavedTogether)
{
    TRegIniFile(Key).WriteString("Directory History", "Dir0", "/old");
    TRegIniFile S(Key);
    // Writes after BeginUpdate stay unsaved until EndUpdate. The two checks below see the old Dir0
    // and no Top in the file.
    S.BeginUpdate();
    S.WriteString("Directory History", "Dir0", "/new");
    S.WriteInteger("Window Position", "Top", 5);
    // Other stores of this process share the unsaved values, so the file itself is looked at.
    auto Saved = [this] {
        std::ifstream In(File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    };
    EXPECT_NE(Saved().find("Dir0=/old"), std::string::npos) << Saved();
    EXPECT_EQ(Saved().find("Top"), std::string::npos) << Saved();
    // EndUpdate writes both changes in one save, so the file then holds Dir0=/new and Top=5
    // together.
    S.EndUpdate();
    EXPECT_NE(Saved().find("Dir0=/new"), std::string::npos) << Saved();
    EXPECT_NE(Saved().find("Top=5"), std::string::npos) << Saved();
    TRegIniFile Again(Key);
    EXPECT_EQ(Again.ReadString("Directory History", "Dir0", ""), "/new");
    EXPECT_EQ(Again.ReadInteger("Window Position", "Top", 0), 5);
}

TEST_F(RegistryTest, AFileThatIsNotValidSettingsIsSetAsideUnderAFreeName)
{
    std::filesystem::create_directories(File().parent_path());
    // The trailing NUL bytes make the contents invalid settings, even though a valid section comes
    // first.
    const std::string Bad = std::string("[Directory%20History]\nDir0=/a\n") + std::string(8, '\0');
    std::ofstream(File(), std::ios::binary) << Bad;
    // Because ".unreadable" is already taken, the store must pick the next free name,
    // ".unreadable-2", and leave the older file as it was.
    std::ofstream(File().string() + ".unreadable") << "set aside before";
    TRegIniFile S(Key);
    const std::string Warning = S.TakeWarning();
    EXPECT_NE(Warning.find("Tolvane.ini.unreadable-2"), std::string::npos) << Warning;
    // Nothing is read from the set-aside file: the store starts empty.
    EXPECT_FALSE(S.ValueExists("Directory History", "Dir0"));
    EXPECT_EQ(Contents(File().string() + ".unreadable-2"), Bad);
    EXPECT_EQ(Contents(File().string() + ".unreadable"), "set aside before");
    // This write saves a fresh valid file, so the next opening gives no warning.
    S.WriteString("Directory History", "Dir0", "/b");
    TRegIniFile Again(Key);
    EXPECT_TRUE(Again.TakeWarning().empty());
    EXPECT_EQ(Again.ReadString("Directory History", "Dir0", ""), "/b");
}

TEST_F(RegistryTest, StringsKeepTheirBytes)
{
    // The values are a Latin-1 byte, valid UTF-8, and bytes that are not UTF-8. Each must read
    // back byte for byte.
    const std::string Values[] = {"/pics/caf\xE9", "/pics/\xC3\xBC", "/pics/\xFF\xFE"};
    // Written by another process, so that what is read comes from the file.
    EXPECT_EQ(Wait(Spawn([&] {
                  // An exit status of 0 from this child shows that none of the three writes threw.
                  TRegIniFile W(Key);
                  for (std::size_t I = 0; I < std::size(Values); ++I)
                      W.WriteString("Directory History", "Dir" + std::to_string(I), Values[I]);
              })),
              0);
    TRegIniFile S(Key);
    for (std::size_t I = 0; I < std::size(Values); ++I)
        EXPECT_EQ(S.ReadString("Directory History", "Dir" + std::to_string(I), ""), Values[I]) << I;
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothingOfEachOther)
{
    // Six writers each save 20 values into a section of their own. If each save did not merge with
    // what the others had saved, the last file written would drop the other sections.
    constexpr int Writers = 6;
    constexpr int Values = 20;
    std::vector<pid_t> Children;
    for (int W = 0; W < Writers; ++W)
        Children.push_back(Spawn([W] {
            TRegIniFile S(Key);
            for (int V = 0; V < Values; ++V)
                S.WriteString("Writer" + std::to_string(W), "Value" + std::to_string(V),
                              std::to_string(W * V));
        }));
    for (pid_t Child : Children)
        EXPECT_EQ(Wait(Child), 0);
    // Each value is W*V as text, so writer 3 value 7 must read "21". "lost" marks a value that
    // some save overwrote.
    TRegIniFile S(Key);
    for (int W = 0; W < Writers; ++W)
        for (int V = 0; V < Values; ++V)
            EXPECT_EQ(S.ReadString("Writer" + std::to_string(W), "Value" + std::to_string(V), "lost"),
                      std::to_string(W * V));
}

TEST_F(RegistryTest, AWriterKilledMidSaveLeavesAWholeFile)
{
    TRegIniFile(Key).WriteString("Directory History", "Dir0", "/kept");
    // A 200,000-byte value makes each save take long enough to be killed partway through.
    const std::string Big(200000, 'x');
    for (int Round = 0; Round < 8; ++Round) {
        const pid_t Child = Spawn([&] {
            TRegIniFile S(Key);
            for (int I = 0;; ++I)
                S.WriteString("Directory History", "Big", Big + std::to_string(I));
        });
        // The kill comes after 20 ms plus 7 ms per round, from 20 to 69 ms, so each round cuts the
        // endless loop of saves at a different moment.
        usleep(20000 + 7000 * Round);
        kill(Child, SIGKILL);
        Wait(Child);
        // A torn file would lose Dir0 or shorten Big. A whole file holds Dir0 and a Big value that
        // is the 200,000 x's followed by a counter.
        TRegIniFile S(Key);
        EXPECT_EQ(S.ReadString("Directory History", "Dir0", ""), "/kept") << Round;
        // The default Big+"0" also passes both checks, so a round where no Big value was saved yet
        // still counts as whole.
        const std::string Value = S.ReadString("Directory History", "Big", Big + "0");
        EXPECT_EQ(Value.compare(0, Big.size(), Big), 0) << Round;
        EXPECT_GT(Value.size(), Big.size()) << Round;
    }
}

} // namespace

namespace {

TEST_F(RegistryTest, OnlyARegularFileIsRead)
{
    // The "device" case is a symbolic link to /dev/zero. The store follows links, so it sees a
    // character device.
    const std::pair<const char*, std::function<void(const std::filesystem::path&)>> Cases[] = {
        {"a FIFO", [](const std::filesystem::path& F) { ASSERT_EQ(mkfifo(F.c_str(), 0600), 0); }},
        {"a directory", [](const std::filesystem::path& F) { std::filesystem::create_directory(F); }},
        {"a device", [](const std::filesystem::path& F) { std::filesystem::create_symlink("/dev/zero", F); }},
    };
    for (const auto& [Kind, Make] : Cases) {
        std::filesystem::remove_all(Config.Path() / "Orvanda");
        std::filesystem::create_directories(Folder());
        Make(File());
        // Each kind must be refused with a message naming it. Afterwards the path is still not a
        // regular file and no ".unreadable" copy exists, so nothing was replaced or moved.
        const std::string Result = OpenAndWrite();
        EXPECT_EQ(Result,
                  "raised: Cannot read the settings " + File().string() + ": it is " + Kind + ", not a file");
        // Left as it was.
        EXPECT_FALSE(std::filesystem::is_regular_file(File())) << Kind;
        EXPECT_FALSE(std::filesystem::exists(File().string() + ".unreadable")) << Kind;
    }
}

TEST_F(RegistryTest, ALockThatIsNoFileIsAnErrorAtOnce)
{
    // The store keeps its lock beside the file, under the same name with ".lock" added.
    const std::filesystem::path Lock = File().string() + ".lock";
    const std::pair<const char*, std::function<void()>> Cases[] = {
        {"a directory", [&] { std::filesystem::create_directory(Lock); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(Lock.c_str(), 0600), 0); }},
    };
    for (const auto& [Kind, Make] : Cases) {
        std::filesystem::remove_all(Config.Path() / "Orvanda");
        Store("[Directory%20History]\nDir0=/kept\n");
        // With the lock path taken by a directory or FIFO, the save must fail at once with a
        // message naming the lock, and the stored Dir0 must survive.
        Make();
        EXPECT_EQ(OpenAndWrite(), "raised: Cannot save the settings " + File().string() + ": its lock " +
                                      Lock.string() + " is " + Kind + ", not a file");
        EXPECT_EQ(TRegIniFile(Key).ReadString("Directory History", "Dir0", ""), "/kept") << Kind;
        // A file that must be set aside cannot be, either: opening says why.
        Store("not settings");
        // Setting invalid contents aside also needs the lock, so here the opening itself raises
        // and the file keeps its bytes. RunInChild bounds the step in case a FIFO would block.
        EXPECT_EQ(RunInChild(Bound, [] { return TRegIniFile(Key).TakeWarning(); }).value_or("hangs"),
                  "raised: Cannot read the settings " + File().string() +
                      ": its contents are not valid settings, and it cannot be set aside: its lock " +
                      Lock.string() + " is " + Kind + ", not a file");
        EXPECT_EQ(Contents(File()), "not settings");
    }
}

TEST_F(RegistryTest, ALockKeptByAnotherProcessEndsTheWaitWithinSeconds)
{
    Store("[Directory%20History]\nDir0=/kept\n");
    int Ready[2];
    ASSERT_EQ(pipe(Ready), 0);
    // The holder takes the lock with tryLock(0), which does not wait. It reports the result
    // through the pipe, then keeps the lock for 60 seconds.
    const pid_t Holder = Spawn([&] {
        QLockFile Lock(QString::fromStdString(File().string() + ".lock"));
        const char Locked = Lock.tryLock(0) ? 'y' : 'n';
        (void)!write(Ready[1], &Locked, 1);
        sleep(60);
    });
    // Blocking on the pipe guarantees the lock is held before OpenAndWrite starts.
    char Locked = 0;
    ASSERT_EQ(read(Ready[0], &Locked, 1), 1);
    ASSERT_EQ(Locked, 'y');
    const std::string Result = OpenAndWrite();
    // The message must start with the holder's process id (find returns 0) and say the wait gave
    // up after 5 seconds.
    EXPECT_EQ(Result.find("raised: Cannot save the settings " + File().string() +
                          ": another program (process " + std::to_string(Holder)),
              0u)
        << Result;
    EXPECT_NE(Result.find("has kept its lock " + File().string() + ".lock for more than 5 seconds"),
              std::string::npos)
        << Result;
    // After the kill, the lock file stays behind with a dead process id. The next save must treat
    // it as stale and take it over.
    kill(Holder, SIGKILL);
    Wait(Holder);
    // The holder is gone: its lock is stale, and taken over.
    EXPECT_EQ(OpenAndWrite(), "saved");
    EXPECT_EQ(TRegIniFile(Key).ReadString("Directory History", "Dir0", ""), "/new");
}

TEST_F(RegistryTest, AStaleLockIsTakenOver)
{
    // Gone is the id of a child that has already exited and been reaped, so the lock below names a
    // process that no longer runs.
    const pid_t Gone = Spawn([] {});
    Wait(Gone);
    const std::string Lock = File().string() + ".lock";
    // The first case has the layout of a lock naming a process; the second has contents that
    // cannot be parsed as one.
    const std::pair<const char*, std::string> Cases[] = {
        {"of a process that is gone", std::to_string(Gone) + "\nRegistryTest\n\n"},
        {"unreadable and old", "\x01\x02"},
    };
    for (const auto& [Name, Bytes] : Cases) {
        Store("");
        std::ofstream(Lock, std::ios::binary) << Bytes;
        // The lock is dated one minute back, so it counts as old.
        std::filesystem::last_write_time(Lock, std::filesystem::file_time_type::clock::now() - 1min);
        EXPECT_EQ(OpenAndWrite(), "saved") << Name;
        // After taking over a stale lock and saving, the store leaves no lock file behind.
        EXPECT_FALSE(std::filesystem::exists(Lock)) << Name;
    }
}

TEST_F(RegistryTest, AStorePastItsBoundsIsSetAsideUnread)
{
    // Keys D0 through D10000 give 10,001 values, one more than the limit in the message.
    std::string TooMany = "[Directory%20History]\n";
    for (int I = 0; I <= 10000; ++I)
        TooMany += "D" + std::to_string(I) + "=x\n";
    const struct
    {
        const char* Name;
        std::function<void()> Make;
        const char* Why;
    } Cases[] = {
        {"50 MB",
         [&] {
             Store("");
             // 50 << 20 is 52,428,800 bytes, the figure the message must quote. resize_file fills
             // the file with zero bytes.
             std::filesystem::resize_file(File(), 50 << 20);
         },
         "it is larger than 1 MB (52428800 bytes)"},
        {"10,001 values", [&] { Store(TooMany); }, "it holds more than 10000 values"},
    };
    for (const auto& Case : Cases) {
        std::filesystem::remove_all(Config.Path() / "Orvanda");
        Case.Make();
        // Comparing sizes afterwards shows the oversized file was set aside whole rather than
        // copied in part.
        const auto Size = std::filesystem::file_size(File());
        const std::string Warning =
            RunInChild(Bound, [] { return TRegIniFile(Key).TakeWarning(); }).value_or("hangs");
        EXPECT_EQ(Warning, "The settings " + File().string() + " could not be read: " + Case.Why +
                               ". They are kept as " + File().string() +
                               ".unreadable, and new settings are started.")
            << Case.Name;
        EXPECT_EQ(std::filesystem::file_size(File().string() + ".unreadable"), Size) << Case.Name;
    }
}

TEST_F(RegistryTest, AStoreWithinItsBoundsIsReadInLittleMemory)
{
    // The most a store may hold: 1 MB of sections, or of the values within their limit.
    std::string Sections;
    // Section lines are added until the total is within 16 bytes of 1 MiB, just under the limit,
    // as the assertion below checks.
    for (int I = 0; Sections.size() < (1 << 20) - 16; ++I)
        Sections += "[" + std::to_string(I) + "]\n";
    // Each line is at most 4 digits, "=", 90 v's and a newline: 96 bytes. So 10,000 values stay
    // under 1 MiB.
    std::string Values = "[S]\n";
    for (int I = 0; I < 10000; ++I)
        Values += std::to_string(I) + "=" + std::string(90, 'v') + "\n";
        // AddressSanitizer keeps freed memory in quarantine: the peak then counts every temporary.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long Allowed = 64 << 20;
#else
    constexpr long Allowed = 8 << 20;
#endif
    for (const std::string* Bytes : {&Sections, &Values}) {
        Store(*Bytes);
        ASSERT_LE(Bytes->size(), std::size_t(1 << 20));
        // The "not opened" start makes the check fail if the measured step never ran.
        std::string Warning = "not opened";
        const std::optional<long> Growth =
            PeakMemoryGrowth([&] { Warning = TRegIniFile(Key).TakeWarning(); });
        EXPECT_EQ(Warning, "");
        // When PeakMemoryGrowth gives no figure, only the warning is checked.
        if (Growth) {
            EXPECT_LT(*Growth, Allowed) << Bytes->substr(0, 8);
        }
    }
    // The last value written, key 9999, must still read back after the measurement.
    EXPECT_EQ(TRegIniFile(Key).ReadString("S", "9999", ""), std::string(90, 'v'));
}

TEST_F(RegistryTest, AReadOnlyFileSystemKeepsTheStoreReadableAndIsNamedWhenSaving)
{
    // A 1 MB tmpfs is remounted read-only. Reading still works, and the save fails because the
    // lock file cannot be created.
    const std::string Result = InOwnFileSystem("size=1m", "[Directory%20History]\nDir0=/kept\n", true, [] {
        TRegIniFile S(Key);
        std::string Read = S.ReadString("Directory History", "Dir0", "");
        try {
            S.WriteString("Directory History", "Dir0", "/new");
        } catch (const ERegistryException& E) {
            return Read + " | " + E.Message();
        }
        return Read + " | saved";
    });
    if (Result == "no mount")
        GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(Result, "/kept | Cannot save the settings " + File().string() + ": its lock " +
                          File().string() + ".lock cannot be made: read-only file system");
}

TEST_F(RegistryTest, AFullDiskKeepsTheOldFileAndIsNamed)
{
    const std::string Old = "[Directory%20History]\nDir0=/kept\n";
    // A 100,000-byte value cannot fit in a 64 KB tmpfs, so the save must run out of space.
    const std::string Result = InOwnFileSystem("size=64k", Old, false, [&] {
        TRegIniFile S(Key);
        std::string Why;
        try {
            S.WriteString("Directory History", "Dir1", std::string(100000, 'x'));
            Why = "saved";
        } catch (const ERegistryException& E) {
            Why = E.Message();
        }
        // Nothing is left of the failed save but the old file.
        std::string Files;
        // Listing the folder shows whether a lock or a partly written file was left behind. The
        // expected list holds only Tolvane.ini, still with the old contents.
        for (const auto& Entry : std::filesystem::directory_iterator(File().parent_path()))
            Files += " " + Entry.path().filename().string();
        return Why + " |" + Files + " | " + Contents(File());
    });
    if (Result == "no mount")
        GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(Result, "Cannot save the settings " + File().string() +
                          ": no space left on the device | Tolvane.ini | " + Old);
}

TEST_F(RegistryTest, AnUpdateSeesWhatOthersSavedSinceTheStoreWasOpened)
{
    TRegIniFile Mine(Key);
    TRegIniFile(Key).WriteString("Directory History", "Dir0", "/theirs");
    // Mine was opened before the other store saved, so a plain read still sees none of it.
    EXPECT_EQ(Mine.ReadString("Directory History", "Dir0", "none"), "none");
    Mine.BeginUpdate();
    // BeginUpdate rereads the file, so the update starts from /theirs. EndUpdate then saves Dir1
    // without losing it.
    EXPECT_EQ(Mine.ReadString("Directory History", "Dir0", "none"), "/theirs");
    Mine.WriteString("Directory History", "Dir1", "/mine");
    Mine.EndUpdate();
    TRegIniFile Again(Key);
    EXPECT_EQ(Again.ReadString("Directory History", "Dir0", ""), "/theirs");
    EXPECT_EQ(Again.ReadString("Directory History", "Dir1", ""), "/mine");
    // The update's lock is released: another save goes through at once.
    EXPECT_EQ(OpenAndWrite(), "saved");
}

TEST_F(RegistryTest, ASymbolicLinkIsFollowed)
{
    TempDir Elsewhere;
    const std::filesystem::path Target = Elsewhere.Path() / "real.ini";
    std::ofstream(Target) << "[Directory%20History]\nDir0=/a\n";
    std::filesystem::create_directories(Folder());
    // The settings file is a link to a file in another folder.
    std::filesystem::create_symlink(Target, File());
    TRegIniFile(Key).WriteString("Directory History", "Dir1", "/b");
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    // The save writes through the link: the link stays a link, and the target gains Dir1 after its
    // existing line.
    EXPECT_EQ(Contents(Target), "[Directory%20History]\nDir0=/a\nDir1=/b\n");
}

// Values as the dialog writes them, and as earlier versions wrote them through QSettings.
struct FormatCase
{
    const char* Section;
    const char* Ident;
    std::string Value;
};

void WriteWithQSettings(const std::filesystem::path& Path, const std::vector<FormatCase>& Cases)
{
    // QSettings writes its file when S is destroyed at the end of this function.
    QSettings S(QString::fromStdString(Path.string()), QSettings::IniFormat);
    for (const FormatCase& C : Cases) {
        const QByteArray Bytes = QByteArray::fromStdString(C.Value);
        const QString Key = QString::fromUtf8(C.Section) + "/" + QString::fromUtf8(C.Ident);
        // Decoding and re-encoding gives back the same bytes only for valid UTF-8. Those are
        // stored as text; any other bytes are stored as a byte array.
        if (QString::fromUtf8(Bytes).toUtf8() == Bytes)
            S.setValue(Key, QString::fromUtf8(Bytes));
        else
            S.setValue(Key, Bytes);
    }
}

TEST_F(RegistryTest, FilesAreWrittenAndReadAsEarlierVersionsDid)
{
    // The cases include non-UTF-8 bytes, NUL, control characters, separators, leading and trailing
    // blanks, a leading "@", and section and key names that need encoding. Dir10 sorts differently
    // from Dir1..Dir7, so key order is checked too.
    const std::vector<FormatCase> Cases = {
        {"Directory History", "Dir0", "/home/ann/pics"},
        {"Directory History", "Dir1", "/pics/caf\xC3\xA9 \xE2\x82\xAC"},
        {"Directory History", "Dir2",
         "/pics/caf\xE9"
         "12"},
        {"Directory History", "Dir10", "/a,b;c=d"},
        {"Directory History", "Dir3", " leading and trailing "},
        {"Directory History", "Dir4", "@at"},
        {"Directory History", "Dir5",
         std::string("nul\0"
                     "1",
                     5)},
        {"Directory History", "Dir6",
         "tab\tquote\"back\\slash\x01"
         "2\x7F"},
        {"Directory History", "Dir7", "\xFF\xFE\x80"},
        {"Directory History", "Last Directory", "/home/ann/pics"},
        {"Window Position", "Height", "522"},
        {"Window Position", "Width", "651"},
        {"Window Position", "Top", "-12"},
        {"Window Position", "Left", "474"},
        {"Other \xC3\xA9 \xE2\x82\xAC", "general", "x"},
        {"General", "k.e_y-1", "y"},
    };
    const std::filesystem::path Theirs = Config.Path() / "theirs.ini";
    WriteWithQSettings(Theirs, Cases);
    {
        TRegIniFile S(Key);
        S.BeginUpdate();
        for (const FormatCase& C : Cases)
            S.WriteString(C.Section, C.Ident, C.Value);
        S.EndUpdate();
    }
    // For the same values, the store's file must match what QSettings writes, byte for byte.
    EXPECT_EQ(Contents(File()), Contents(Theirs));
    // What earlier versions wrote, with a change made by each: the same file again, read alike.
    // (QSettings keeps what it wrote of a file in memory: it reads a copy of another name.)
    const std::filesystem::path Again = Config.Path() / "theirs-again.ini";
    // The QSettings file becomes the store, and a second copy is made for QSettings. Each gets
    // Height=600, and the two results must match.
    std::filesystem::copy_file(Theirs, File(), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(Theirs, Again);
    TRegIniFile(Key).WriteString("Window Position", "Height", "600");
    WriteWithQSettings(Again, {{"Window Position", "Height", "600"}});
    EXPECT_EQ(Contents(File()), Contents(Again));
    TRegIniFile S(Key);
    for (const FormatCase& C : Cases)
        if (std::string(C.Ident) != "Height") {
            // Height is skipped because it was changed to 600. Every other value must read back
            // exactly as written.
            EXPECT_EQ(S.ReadString(C.Section, C.Ident, "absent"), C.Value) << C.Ident;
        }
}

TEST_F(RegistryTest, ValuesOtherProgramsWroteReadAsQSettingsReadsThem)
{
    // Hand-edited: blanks, comments, quotes, escapes, continued lines, lists and typed values.
    const std::string Bytes =
        "; settings\r\n[Directory History]\r\nDir0 = /spaced  ; comment\r\n"
        "Dir1=\"quoted ; semicolon\"\r\nDir2=/continued\\\r\n  line\r\nDir3=a, b , c\r\n"
        "Dir4=\\101\\x42\\q\r\nDir5=@Rect(1 2 3 4)\r\nDir6=@Rect(x)\r\nDir7=@Invalid()\r\n"
        "Dir8=@ByteArray(\\xe9)\r\n[General]\r\ntop=t\r\n[a]\r\nb\\c=1\r\n";
    // The file uses CRLF line ends, a comment line, blanks around "=", a quoted value, a continued
    // line, a list, escapes and @-typed values.
    Store(Bytes);
    const struct
    {
        const char* Section;
        const char* Ident;
        const char* Expected;
    } Cases[] = {
        {"Directory History", "Dir0", "/spaced"},
        {"Directory History", "Dir1", "quoted ; semicolon"},
        {"Directory History", "Dir2", "/continued  line"},
        {"Directory History", "Dir3", "<none>"},
        {"Directory History", "Dir4", "AB"},
        {"Directory History", "Dir5", "<none>"},
        {"Directory History", "Dir6", "@Rect(x)"},
        {"Directory History", "Dir7", "<none>"},
        {"Directory History", "Dir8", "\xE9"},
        {"", "top", "t"},
        {"a/b", "c", "1"},
    };
    TRegIniFile S(Key);
    EXPECT_EQ(S.TakeWarning(), "");
    QSettings Theirs(QString::fromStdString(File().string()), QSettings::IniFormat);
    for (const auto& C : Cases) {
        EXPECT_EQ(S.ReadString(C.Section, C.Ident, "<none>"), C.Expected) << C.Ident;
        // QSettings reads the same file, and its value becomes a string only when it is a byte
        // array or text. Both readers must agree with the expected result.
        const QVariant Value = Theirs.value(QString::fromUtf8(C.Section) + "/" + C.Ident);
        const std::string Read = Value.typeId() == QMetaType::QByteArray ? Value.toByteArray().toStdString()
                                 : Value.typeId() == QMetaType::QString  ? Value.toString().toStdString()
                                                                         : "<none>";
        EXPECT_EQ(Read, C.Expected) << C.Ident;
    }
    EXPECT_TRUE(S.ValueExists("Directory History", "Dir3"));
}

} // namespace

namespace {

TEST_F(RegistryTest, WhatQSettingsWouldSaveWrongIsSavedSoThatItReadsBack)
{
    // QSettings writes the first key as "k\\=v", whose backslash escapes the '=', and the file is
    // then invalid and set aside with every value in it at the next opening; the second among the
    // keys outside any section, where it loses its '/'; the value, a surrogate without its pair, as
    // a replacement character; the fourth, a byte order mark after an escape, as UTF-8 that both
    // readers then drop; the last, a section named "General" in another letter case, as "[%General]".
    const std::pair<const char*, const char*> Cases[] = {
        {"[S]\nk/=v\n", "[General]\nother=w\n\n[S]\nk%2F=v\n"},
        {"[]\nk=v\n", "[General]\nother=w\n\n[]\nk=v\n"},
        {"[S]\nk=\\xdddd\n", "[General]\nother=w\n\n[S]\nk=\\xdddd\n"},
        {"[S]\nk=\\a\\xfeff\\a\n", "[General]\nother=w\n\n[S]\nk=\\a\\xfeff\\a\n"},
        {"[%GEneral]\nk=v\n", "[General]\nother=w\n\n[%GEneral]\nk=v\n"},
    };
    // The store rewrites each Before while adding an unrelated value, and the result must be
    // exactly After. Reopening must give no warning, and saving again must produce the same bytes.
    for (const auto& [Before, After] : Cases) {
        Store(Before);
        TRegIniFile(Key).WriteString("", "other", "w");
        EXPECT_EQ(Contents(File()), After);
        TRegIniFile Again(Key);
        EXPECT_EQ(Again.TakeWarning(), "");
        EXPECT_EQ(Again.ReadString("", "other", ""), "w");
        Again.WriteString("", "other", "w");
        EXPECT_EQ(Contents(File()), After);
    }
    // The last two values, each in the section it was saved in.
    EXPECT_EQ(TRegIniFile(Key).ReadString("GEneral", "k", ""), "v");
    // The \xfeff escape must read back as the three UTF-8 bytes between the two \a bytes.
    Store("[S]\nk=\\a\\xfeff\\a\n");
    TRegIniFile(Key).WriteString("", "other", "w");
    EXPECT_EQ(TRegIniFile(Key).ReadString("S", "k", ""), "\a\xEF\xBB\xBF\a");
}

} // namespace
