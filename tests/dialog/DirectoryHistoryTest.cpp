/*
 * Tests how the image dialog remembers directories: the last directory, a history box of at most
 * fifteen entries, the window position, and how the settings file is read, replaced and saved.
 * Most tests seed values through TRegIniFile under SettingsKey, open the Glyph editor with Open,
 * act on the live dialog, and then compare what the box offered with what Stored and StoredHistory
 * read back. SetUp points HOME at a temporary folder so that a first use starts there. The last
 * tests fork separate host processes through StartHost and WaitForHost, to check saves that race
 * through the store's lock file and a settings folder that cannot be written.
 */
#include "Deadline.hpp"
#include "DialogFixture.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLockFile>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Values seeded and read under this key end up in the file that StoreFile names, below the
// fixture's Config folder.
const char* const SettingsKey = "\\Software\\Orvanda\\Components\\Tolvane";
// In the file, the space in this section name is stored as %20, as the hand-written file in
// ASettingsFileThatIsNotValidSettingsIsKeptAndReplacedWhole shows.
const char* const History = "Directory History";

class DirectoryHistoryTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The directory list starts in the home directory.
        OldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", Home.Path().c_str(), 1);
        // Full paths as MakeDir returns them, compared as strings with the directories the dialog
        // reports.
        A = Images.MakeDir("a");
        B = Images.MakeDir("b");
        C = Images.MakeDir("c");
    }
    void TearDown() override
    {
        setenv("HOME", OldHome.c_str(), 1);
        DialogFixture::TearDown();
    }

    // A new TRegIniFile for each read, so the values read are those in the file now, after the
    // dialog's own save.
    static TRegIniFile Store() { return TRegIniFile(SettingsKey); }
    static void Seed(const std::vector<std::pair<std::string, std::string>>& Values)
    {
        TRegIniFile S(SettingsKey);
        for (const auto& [Ident, Value] : Values)
            S.WriteString(History, Ident, Value);
    }
    static std::string Stored(const std::string& Ident)
    {
        // A missing value reads as "<absent>", which cannot be confused with an empty stored
        // value.
        return Store().ReadString(History, Ident, "<absent>");
    }

    // Opens the editor on Glyph, runs Steps in the dialog and returns what the history box offered
    // when the dialog opened.
    std::vector<std::string> Open(const std::function<void(TfrmTolvane&)>& Steps)
    {
        std::vector<std::string> Offered;
        auto E = Editor("Glyph");
        RunEdit(*E, [&](TfrmTolvane& F) {
            // Read before Steps acts, so this is the list that the dialog built on opening.
            Offered = F.cbxHistory->Items()->ToVector();
            Steps(F);
        });
        return Offered;
    }
    std::vector<std::string> OpenAndCancel()
    {
        return Open([](TfrmTolvane& F) { Click(F.btnCancel); });
    }
    // OK in Dir after choosing a file there.
    void AcceptIn(const std::string& Dir)
    {
        // Dir must lie inside Images, since the file is written by its path relative to the Images
        // folder.
        Images.Write(std::filesystem::path(Dir).lexically_relative(Images.Path()).string() + "/x.bmp",
                     BmpFile(SolidImage(2, 2, 0xFF00FF00)));
        Open([&](TfrmTolvane& F) {
            Enter(F, Dir);
            ClickFile(F, "x.bmp");
            Click(F.btnOK);
        });
    }

    // The user opens the history box's list with the mouse and clicks entry Index.
    static void Choose(TfrmTolvane& F, int Index)
    {
        // Clicking the box opens its drop-down list.
        Click(F.cbxHistory);
        // The list takes no click that comes within a double-click time of its opening.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QAbstractItemView* List = WidgetOf<QComboBox>(F.cbxHistory)->view();
        MouseClick(List->viewport(), List->visualRect(List->model()->index(Index, 0)).center());
    }

    std::filesystem::path StoreFile() const { return Config.Path() / "Orvanda/Components/Tolvane.ini"; }
    static std::vector<std::string> StoredHistory() { return ReadHistory(Store()); }

    // Starts the host running Script (written into the test's folder) with the dialog's settings in
    // this test's folder; Directory becomes the script's ${DIRECTORY}. With ReadOnly the settings
    // folder is a read-only mount for the host (which needs root). Its transcript goes to Output.
    pid_t StartHost(const std::string& Script, const std::string& Directory, const std::string& Output,
                    bool ReadOnly = false) const
    {
        // The script's name comes from a hash of Output, so hosts started together with different
        // outputs do not overwrite each other's scripts.
        const std::string ScriptFile =
            Images.Write("host-" + std::to_string(std::hash<std::string>{}(Output)) + ".script", Script);
        const std::string Settings = (Config.Path() / "Orvanda/Components").string();
        // Made before forking, because the read-only bind mount needs an existing folder to mount
        // on.
        std::filesystem::create_directories(Settings);
        const pid_t Child = fork();
        if (Child == 0) {
            // In the child: a new mount namespace with all mounts made private, so the read-only
            // bind of the settings folder onto itself is seen only by this process. If any step
            // fails, the child exits with 77, which the read-only test takes as a skip.
            if (ReadOnly &&
                (unshare(CLONE_NEWNS) != 0 ||
                 mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount(Settings.c_str(), Settings.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 mount(nullptr, Settings.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
                _exit(77);
            setenv("DIRECTORY", Directory.c_str(), 1);
            // The host inherits no X display from the test's environment.
            unsetenv("DISPLAY");
            const int Out = ::open(Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Both stdout and stderr go to Output, which Transcript reads back for failure
            // messages.
            dup2(Out, 1);
            dup2(Out, 2);
            execl(TOLVANE_HOST, TOLVANE_HOST, "--script", ScriptFile.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails.
            _exit(127);
        }
        return Child;
    }
    // The host's exit status, or -1 when it has not ended within a minute (it is killed then).
    static int WaitForHost(pid_t Host)
    {
        // Polls every 20 ms; 3000 polls make up the one-minute limit.
        for (int Waited = 0; Waited < 60000; Waited += 20) {
            int Status = 0;
            if (waitpid(Host, &Status, WNOHANG) == Host)
                return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
            usleep(20000);
        }
        kill(Host, SIGKILL);
        // Reaps the killed host, so no zombie is left.
        waitpid(Host, nullptr, 0);
        return -1;
    }

    // The temporary folder that HOME points to during each test.
    TempDir Home;
    std::string OldHome;
    std::string A, B, C;
};

std::string Transcript(const std::string& File)
{
    std::ifstream In(File);
    // A file that cannot be opened gives an empty transcript.
    return std::string(std::istreambuf_iterator<char>(In), {});
}

// OK in ${DIRECTORY} on the glyph of the host's sample button.
const char* const OkInDirectory = "select BitBtn1.Glyph\nedit\ndir ${DIRECTORY}\nclick cbxFile x.bmp\n"
                                  "click btnOK\nexpect result ok\nexpect value (TBitMap)\n";

// With no settings file, the history is empty and the dialog starts in the redirected HOME;
// closing creates the file with Last Directory but writes no Dir entries.
TEST_F(DirectoryHistoryTest, FirstUseCreatesTheKeyAndStartsAtHome)
{
    std::string Start;
    EXPECT_TRUE(Open([&](TfrmTolvane& F) {
                    Start = F.cbxDir->Directory();
                    Click(F.btnCancel);
                }).empty());
    EXPECT_EQ(Start, Home.Path().string());
    EXPECT_TRUE(std::filesystem::exists(Config.Path() / "Orvanda/Components/Tolvane.ini"));
    EXPECT_EQ(Stored("Last Directory"), Home.Path().string());
    EXPECT_EQ(Stored("Dir0"), "<absent>");
}

TEST_F(DirectoryHistoryTest, OpensInTheLastDirectory)
{
    Seed({{"Last Directory", B}});
    std::string Start;
    Open([&](TfrmTolvane& F) {
        Start = F.cbxDir->Directory();
        EXPECT_EQ(F.cbxFile->Directory(), B);
        // No file has been chosen yet in the last directory, so OK stays disabled.
        EXPECT_FALSE(F.btnOK->Enabled());
        Click(F.btnCancel);
    });
    EXPECT_EQ(Start, B);
}

TEST_F(DirectoryHistoryTest, AnEmptyValueEndsTheList)
{
    // Reading stops at the empty Dir1, so C in Dir2 is never offered.
    Seed({{"Dir0", A}, {"Dir1", ""}, {"Dir2", C}});
    EXPECT_EQ(OpenAndCancel(), std::vector<std::string>{A});
}

TEST_F(DirectoryHistoryTest, AtMostFifteenEntriesInStoredOrder)
{
    std::vector<std::pair<std::string, std::string>> Values;
    std::vector<std::string> First15;
    // Dir0 to Dir19 are seeded, and only the first fifteen are offered, in stored order.
    for (int I = 0; I < 20; ++I) {
        Values.emplace_back("Dir" + std::to_string(I), "/dir" + std::to_string(I));
        if (I < 15)
            First15.push_back("/dir" + std::to_string(I));
    }
    Seed(Values);
    EXPECT_EQ(OpenAndCancel(), First15);
}

TEST_F(DirectoryHistoryTest, OkInANewDirectoryPutsItOnTop)
{
    Seed({{"Dir0", A}});
    // B is not in the history, so it goes first and A moves to second place.
    AcceptIn(B);
    EXPECT_EQ(OpenAndCancel(), (std::vector<std::string>{B, A}));
    EXPECT_EQ(Stored("Last Directory"), B);
}

TEST_F(DirectoryHistoryTest, OkInAKnownDirectoryInAnyLetterCaseKeepsTheList)
{
    // B is stored only in upper case; OK in B matches it with case ignored, so the list and its
    // spelling stay, while Last Directory takes B as entered.
    Seed({{"Dir0", A}, {"Dir1", UpperCase(B)}});
    AcceptIn(B);
    EXPECT_EQ(OpenAndCancel(), (std::vector<std::string>{A, UpperCase(B)}));
    EXPECT_EQ(Stored("Last Directory"), B);
}

TEST_F(DirectoryHistoryTest, OkAfterAGapOverwritesOnlyTheEntriesItHas)
{
    // The history read stops at the gap, so it is {A}; OK in B saves {B, A} over Dir0 and Dir1 and
    // leaves Dir2 as it was. With the gap filled, the next open reads all three.
    Seed({{"Dir0", A}, {"Dir1", ""}, {"Dir2", C}});
    AcceptIn(B);
    EXPECT_EQ(Stored("Dir0"), B);
    EXPECT_EQ(Stored("Dir1"), A);
    EXPECT_EQ(Stored("Dir2"), C);
    EXPECT_EQ(OpenAndCancel(), (std::vector<std::string>{B, A, C}));
}

TEST_F(DirectoryHistoryTest, TheSixteenthEntryIsWrittenButNotReadBack)
{
    std::vector<std::pair<std::string, std::string>> Values;
    for (int I = 0; I < 15; ++I)
        Values.emplace_back("Dir" + std::to_string(I), "/dir" + std::to_string(I));
    Seed(Values);
    // Sixteen entries result: B and /dir0 to /dir14 are written as Dir0 to Dir15, but reading
    // stops at fifteen, so "/dir13" is the last one offered.
    AcceptIn(B);
    EXPECT_EQ(Stored("Dir0"), B);
    EXPECT_EQ(Stored("Dir15"), "/dir14");
    const std::vector<std::string> Offered = OpenAndCancel();
    ASSERT_EQ(Offered.size(), 15u);
    EXPECT_EQ(Offered.front(), B);
    EXPECT_EQ(Offered.back(), "/dir13");
}

TEST_F(DirectoryHistoryTest, EveryWayOfClosingWritesTheSettings)
{
    const std::vector<std::pair<const char*, std::function<void(TfrmTolvane&)>>> Ways = {
        {"Cancel", [](TfrmTolvane& F) { Click(F.btnCancel); }},
        {"Clear", [](TfrmTolvane& F) { Click(F.btnClear); }},
        {"close box", [](TfrmTolvane& F) { WidgetOf(&F)->close(); }},
        {"Esc", [](TfrmTolvane& F) { Key(F.cbxFile, Qt::Key_Escape); }},
    };
    for (const auto& [Name, Close] : Ways) {
        // Each way starts from a store that holds only Dir0, so every checked value comes from
        // this close.
        std::filesystem::remove(Config.Path() / "Orvanda/Components/Tolvane.ini");
        Seed({{"Dir0", A}});
        // Close reaches the lambda through an init-capture, because a structured binding cannot be
        // captured directly before C++20.
        Open([&, &CloseDialog = Close](TfrmTolvane& F) {
            Enter(F, C);
            CloseDialog(F);
        });
        EXPECT_EQ(Stored("Last Directory"), C) << Name;
        EXPECT_EQ(Stored("Dir0"), A) << Name;
        TRegIniFile S(SettingsKey);
        // The designed window size is written on every way of closing; Top and Left are only
        // checked to exist.
        EXPECT_EQ(S.ReadInteger("Window Position", "Width", 0), 651) << Name;
        EXPECT_EQ(S.ReadInteger("Window Position", "Height", 0), 522) << Name;
        EXPECT_TRUE(S.ValueExists("Window Position", "Top")) << Name;
        EXPECT_TRUE(S.ValueExists("Window Position", "Left")) << Name;
    }
}

TEST_F(DirectoryHistoryTest, ChoosingTheCurrentDirectoryChangesOnlyTheWidth)
{
    // The current directory is also history entry 0.
    Seed({{"Last Directory", Images.Path().string()}, {"Dir0", Images.Path().string()}});
    Open([&](TfrmTolvane& F) {
        ClickFile(F, "a.bmp");
        ASSERT_TRUE(F.btnOK->Enabled());
        // Choosing the directory already shown keeps the chosen file and OK; only the box narrows
        // back to 145 as its list closes.
        Choose(F, 0);
        EXPECT_EQ(F.cbxHistory->Width(), 145);
        EXPECT_TRUE(F.btnOK->Enabled());
        EXPECT_EQ(F.cbxDir->Directory(), Images.Path().string());
        EXPECT_EQ(F.cbxFile->FileName(), Images.File("a.bmp"));
        Click(F.btnCancel);
    });
}

TEST_F(DirectoryHistoryTest, ChoosingADirectoryThatDiffersOnlyInCaseMovesThere)
{
    // Two folders that differ only in case need a case-sensitive file system; the dialog opens in
    // Pics with p.bmp chosen.
    const std::string Upper = Images.MakeDir("Pics");
    const std::string Lower = Images.MakeDir("pics");
    Images.Write("Pics/p.bmp", BmpFile(SolidImage(2, 2, 0xFF000000)));
    Seed({{"Last Directory", Upper}, {"Dir0", Lower}});
    Open([&](TfrmTolvane& F) {
        ClickFile(F, "p.bmp");
        // Entry 0 is pics: the dialog moves there although the two names are equal with case
        // ignored, and the file choice is lost, so OK turns off.
        Choose(F, 0);
        EXPECT_EQ(F.cbxDir->Directory(), Lower);
        EXPECT_FALSE(F.btnOK->Enabled());
        EXPECT_EQ(F.cbxHistory->Width(), 145);
        Click(F.btnCancel);
    });
}

TEST_F(DirectoryHistoryTest, TheBoxWidensWhileItsListIsOpenAndNarrowsOnLeaving)
{
    Seed({{"Dir0", A}});
    Open([&](TfrmTolvane& F) {
        auto* Box = WidgetOf<QComboBox>(F.cbxHistory);
        // Opening the list widens the box to 631 and raises it above its siblings.
        Click(F.cbxHistory);
        EXPECT_EQ(F.cbxHistory->Width(), 631);
        // Above its siblings in the bottom row, covering Test, Enable/Disable and About.
        const QObjectList& Stack = WidgetOf(F.pnlBottom)->children();
        // The bottom panel's last child is drawn above the others.
        EXPECT_EQ(Stack.indexOf(Box), Stack.size() - 1);
        Box->hidePopup();
        // Moving the focus away narrows the box back to 145.
        F.cbxFile->SetFocus();
        EXPECT_EQ(F.cbxHistory->Width(), 145);
        Click(F.btnCancel);
    });
}

TEST_F(DirectoryHistoryTest, AStoredLastDirectoryThatIsGoneOpensInItsNearestAncestor)
{
    // Each case pairs a stored last directory, missing in part, with the folder the dialog should
    // open: the deepest ancestor that exists, down to the root.
    const std::pair<std::string, std::string> Cases[] = {
        {Images.File("gone"), Images.Path().string()},
        {A + "/gone/deeper/still", A},
        {"/no-such-root-folder/x", "/"},
    };
    for (const auto& [Last, Opened] : Cases) {
        Seed({{"Last Directory", Last}, {"Dir0", A}, {"Dir1", C}});
        std::string Start;
        EXPECT_EQ(Open([&, &Opened = Opened](TfrmTolvane& F) {
                      Start = F.cbxDir->Directory();
                      EXPECT_EQ(F.cbxFile->Directory(), Opened);
                      Click(F.btnCancel);
                  }),
                  (std::vector<std::string>{A, C}));
        EXPECT_EQ(Start, Opened) << Last;
        // On close, the folder that was opened is saved, not the missing one.
        EXPECT_EQ(Stored("Last Directory"), Opened);
    }
    // A missing last directory is handled silently, with no error and no message box.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

TEST_F(DirectoryHistoryTest, OkInADirectoryKnownInAnotherLetterCaseOfAnyAlphabet)
{
    const std::string Upper = Images.MakeDir("\xC3\x9C"); // "Ü"
    const std::string Lower = Images.MakeDir("\xC3\xBC"); // "ü"
    // The stored entry and the new directory differ only in the case of a non-ASCII letter; the
    // entry is kept and none is added, so case is ignored beyond A to Z, while Last Directory
    // keeps the spelling entered.
    Seed({{"Dir0", Upper}});
    AcceptIn(Lower);
    EXPECT_EQ(Stored("Dir0"), Upper);
    EXPECT_EQ(Stored("Dir1"), "<absent>");
    EXPECT_EQ(Stored("Last Directory"), Lower);
}

TEST_F(DirectoryHistoryTest, ASettingsFileThatIsNotValidSettingsIsKeptAndReplacedWhole)
{
    // A valid file followed by 64 NUL bytes is still rejected whole.
    const std::string Valid = "[Directory%20History]\nDir0=" + A + "\n";
    const std::pair<const char*, std::string> Cases[] = {
        {"garbage", std::string("\x01\x02 not settings \xFF\xFE\n[[[ no section\n")},
        {"trailing NULs", Valid + std::string(64, '\0')},
    };
    const auto File = Config.Path() / "Orvanda/Components/Tolvane.ini";
    for (const auto& [Name, Bytes] : Cases) {
        // Each case starts with only the broken file in an otherwise empty settings tree.
        std::filesystem::remove_all(Config.Path() / "Orvanda");
        std::filesystem::create_directories(File.parent_path());
        std::ofstream(File, std::ios::binary) << Bytes;
        Errors.clear();
        // Nothing is offered: no entry is taken from a rejected file, not even Dir0 of the valid
        // start.
        EXPECT_TRUE(Open([&](TfrmTolvane& F) {
                        Enter(F, B);
                        Click(F.btnCancel);
                    }).empty())
            << Name;
        // Exactly one error, giving the reason and the name under which the old file is kept.
        ASSERT_EQ(Errors.size(), 1u) << Name;
        EXPECT_NE(Errors[0].find("not valid settings"), std::string::npos) << Errors[0];
        EXPECT_NE(Errors[0].find("Tolvane.ini.unreadable"), std::string::npos) << Errors[0];
        // The old file is kept byte for byte; the new one holds every value of the close.
        std::ifstream Kept(File.string() + ".unreadable", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(Kept), {}), Bytes) << Name;
        TRegIniFile S = Store();
        EXPECT_TRUE(S.TakeWarning().empty()) << S.TakeWarning();
        EXPECT_EQ(S.ReadString(History, "Last Directory", ""), B) << Name;
        for (const char* Ident : {"Height", "Width", "Top", "Left"})
            EXPECT_TRUE(S.ValueExists("Window Position", Ident)) << Name << " " << Ident;
    }
}

TEST_F(DirectoryHistoryTest, AHistoryEntryThatIsGoneIsReportedAndOkKeepsItsState)
{
    Seed({{"Last Directory", Images.Path().string()}, {"Dir0", Images.File("gone")}});
    Open([&](TfrmTolvane& F) {
        ClickFile(F, "a.bmp");
        Choose(F, 0);
        EXPECT_EQ(F.cbxHistory->Width(), 145);
        EXPECT_TRUE(F.btnOK->Enabled());
        EXPECT_EQ(F.cbxDir->Directory(), Images.Path().string());
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_NE(Errors[0].find("gone"), std::string::npos) << Errors[0];
        Click(F.btnCancel);
    });
}

TEST_F(DirectoryHistoryTest, AStoreThatCannotBeUsedIsReportedOnceAndTheEditGoesOn)
{
    // The settings file's place is taken by a directory: it can be neither read nor written.
    std::filesystem::create_directories(Config.Path() / "Orvanda/Components/Tolvane.ini");
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        // The read failed, so the history is empty, yet the dialog still works.
        EXPECT_TRUE(F.cbxHistory->Items()->Count() == 0);
        Enter(F, Images.Path().string());
        ClickFile(F, "b.bmp");
        Click(F.btnOK);
    });
    // The 16-pixel-wide b.bmp was assigned; the failed store did not stop the edit.
    EXPECT_EQ(Sample.Glyph()->Width(), 16);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("Tolvane.ini"), std::string::npos) << Errors[0];
    // Only one error, although both the read on opening and the save on closing fail.
    EXPECT_NE(Errors[0].find("it is a directory"), std::string::npos) << Errors[0];
}

TEST_F(DirectoryHistoryTest, AStoreThatCannotBeWrittenIsReportedOnce)
{
    Seed({{"Dir0", A}});
    // The folder holding the settings file cannot take the new file that a save renames into place.
    const auto Folder = Config.Path() / "Orvanda/Components";
    // The folder is moved aside and a plain file takes its name, so no path below it can be
    // opened.
    std::filesystem::rename(Folder, Config.Path() / "moved");
    std::filesystem::create_directories(Config.Path() / "Orvanda");
    std::ofstream(Folder) << "not a folder";
    std::vector<std::string> Offered = OpenAndCancel();
    // The settings file can no longer be reached, so nothing is offered; reading and saving both
    // fail, yet only one error is reported.
    EXPECT_TRUE(Offered.empty());
    // On failure, the message shows the second error.
    ASSERT_EQ(Errors.size(), 1u) << (Errors.size() > 1 ? Errors[1] : "");
}

} // namespace

namespace {

TEST_F(DirectoryHistoryTest, SixHostsClosingAtOnceLoseNoEntry)
{
    // Each of six hosts accepts in its own new folder; all six saves must merge, keeping every
    // host's folder and the seeded A.
    Seed({{"Dir0", A}});
    std::vector<std::string> Directories;
    for (int I = 0; I < 6; ++I) {
        Directories.push_back(Images.MakeDir("host" + std::to_string(I)));
        Images.Write("host" + std::to_string(I) + "/x.bmp", BmpFile(SolidImage(2, 2, 0xFF00FF00)));
    }
    // The store's lock is held while the hosts start, so that each dialog reads the store before any
    // close saves: every close then has entries to merge. A close waits for the lock at most 5
    // seconds, longer than this.
    QLockFile Lock(QString::fromStdString(StoreFile().string() + ".lock"));
    // tryLock(0) does not wait, so the test fails at once if the lock is already taken.
    ASSERT_TRUE(Lock.tryLock(0));
    std::vector<pid_t> Hosts;
    for (int I = 0; I < 6; ++I)
        Hosts.push_back(
            StartHost(OkInDirectory, Directories[std::size_t(I)], Images.File("out" + std::to_string(I))));
    // Two and a half seconds let every host start and read the store while the saves wait on the
    // lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    Lock.unlock();
    for (int I = 0; I < 6; ++I)
        EXPECT_EQ(WaitForHost(Hosts[std::size_t(I)]), 0)
            << Transcript(Images.File("out" + std::to_string(I)));
    std::vector<std::string> Stored = StoredHistory();
    // Six new folders plus A make 7 entries, with A last because every new folder was put before
    // it.
    EXPECT_EQ(Stored.size(), 7u);
    EXPECT_EQ(Stored.back(), A);
    for (const std::string& Directory : Directories)
        EXPECT_NE(std::find(Stored.begin(), Stored.end(), Directory), Stored.end()) << Directory;
}

TEST_F(DirectoryHistoryTest, ACloseKeepsTheEntriesOthersSavedSinceTheDialogOpened)
{
    std::vector<std::pair<std::string, std::string>> Fifteen;
    for (int I = 0; I < 15; ++I)
        Fifteen.emplace_back("Dir" + std::to_string(I), "/dir" + std::to_string(I));
    // Keeps at most the first Count items, to compare with what is read back.
    auto First = [](std::vector<std::string> List, std::size_t Count) {
        List.resize(std::min(List.size(), Count));
        return List;
    };
    const struct
    {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Seeded;
        // What another dialog saved while this one was open, and how this one closes.
        std::vector<std::string> TheirsSaved;
        bool Ok;
        std::vector<std::string> Saved;
    } Cases[] = {
        {"OK in a new directory", {{"Dir0", A}}, {C, A}, true, {B, C, A}},
        {"Cancel", {{"Dir0", A}}, {C, A}, false, {C, A}},
        {"OK where the other one was, in another letter case",
         {{"Dir0", A}},
         {UpperCase(B), A},
         true,
         {B, A}},
        {"OK in a full history", Fifteen,
         [&] {
             // Another dialog saved /x and /y in front of /dir0 to /dir12, fifteen entries in all.
             std::vector<std::string> L = {"/x", "/y"};
             for (int I = 0; I < 13; ++I)
                 L.push_back("/dir" + std::to_string(I));
             return L;
         }(),
         true,
         [&] {
             // OK in B puts B in front, so sixteen entries are saved; the last one, /dir12, is
             // written as Dir15 but not read back.
             std::vector<std::string> L = {B, "/x", "/y"};
             for (int I = 0; I < 13; ++I)
                 L.push_back("/dir" + std::to_string(I));
             return L;
         }()},
    };
    for (const auto& Case : Cases) {
        // Each case starts from its own freshly seeded store.
        std::filesystem::remove(StoreFile());
        Seed(Case.Seeded);
        Images.Write("b/x.bmp", BmpFile(SolidImage(2, 2, 0xFF00FF00)));
        Open([&](TfrmTolvane& F) {
            {
                // Another writer saves while this dialog is open, and goes out of scope before the
                // dialog acts.
                TRegIniFile Theirs(SettingsKey);
                for (std::size_t I = 0; I < Case.TheirsSaved.size(); ++I)
                    Theirs.WriteString(History, "Dir" + std::to_string(I), Case.TheirsSaved[I]);
            }
            Enter(F, B);
            // Cancel also saves on closing, yet it must keep what the other writer stored.
            if (!Case.Ok) {
                Click(F.btnCancel);
                return;
            }
            ClickFile(F, "x.bmp");
            Click(F.btnOK);
        });
        // Checks the last saved entry by its index, which for the full history is Dir15, beyond
        // what StoredHistory returns.
        EXPECT_EQ(Stored("Dir" + std::to_string(Case.Saved.size() - 1)), Case.Saved.back()) << Case.Name;
        // Compared with at most fifteen entries, since reading stops there.
        EXPECT_EQ(StoredHistory(), First(Case.Saved, 15)) << Case.Name;
        EXPECT_TRUE(Errors.empty()) << Case.Name << ": " << Errors.front();
    }
}

TEST_F(DirectoryHistoryTest, AStoreThatIsNoFileOrTooLargeOrLockedByADirectoryLetsTheEditGoOn)
{
    // The lock file's path is the settings file's path with ".lock" added.
    const auto Lock = StoreFile().string() + ".lock";
    const struct
    {
        const char* Name;
        std::function<void()> Make;
        // The error reported when the dialog opens or closes, what it offers, and what is stored after.
        std::string Error;
        std::vector<std::string> Offered;
        std::vector<std::string> StoredAfter;
    } Cases[] = {
        {"a FIFO",
         [&] { ASSERT_EQ(mkfifo(StoreFile().c_str(), 0600), 0); },
         "Cannot read the settings " + StoreFile().string() + ": it is a FIFO, not a file",
         {},
         {}},
        {"a lock that is a directory",
         [&] {
             Seed({{"Dir0", A}});
             // The save cannot take its lock, so the seeded A is offered and stays stored.
             std::filesystem::create_directory(Lock);
         },
         "Cannot save the settings " + StoreFile().string() + ": its lock " + Lock +
             " is a directory, not a file",
         {A},
         {A}},
        {"50 MB",
         [&] {
             std::ofstream(StoreFile()) << "[Directory%20History]\nDir0=" << A << "\n";
             // 50 << 20 is 52428800 bytes, over the 1 MB limit, as the expected message shows.
             std::filesystem::resize_file(StoreFile(), 50 << 20);
         },
         "The settings " + StoreFile().string() +
             " could not be read: it is larger than 1 MB (52428800 bytes). "
             "They are kept as " +
             StoreFile().string() + ".unreadable, and new settings are started.",
         {},
         {B}},
    };
    for (const auto& Case : Cases) {
        std::filesystem::remove_all(Config.Path() / "Orvanda");
        std::filesystem::create_directories(StoreFile().parent_path());
        Case.Make();
        Errors.clear();
        // The glyph is emptied first, so a width of 2 proves that this case's OK assigned x.bmp.
        Sample.Glyph()->Assign(nullptr);
        Images.Write("b/x.bmp", BmpFile(SolidImage(2, 2, 0xFF00FF00)));
        std::vector<std::string> Offered;
        {
            const TWatchdog Watchdog(std::chrono::seconds(60), std::string("the dialog on ") + Case.Name);
            Offered = Open([&](TfrmTolvane& F) {
                Enter(F, B);
                ClickFile(F, "x.bmp");
                Click(F.btnOK);
            });
        }
        EXPECT_EQ(Offered, Case.Offered) << Case.Name;
        EXPECT_EQ(Sample.Glyph()->Width(), 2) << Case.Name;
        ASSERT_EQ(Errors.size(), 1u) << Case.Name;
        EXPECT_EQ(Errors[0], Case.Error);
        // In the FIFO case a FIFO stays in the file's place, so the stored history is read only
        // when a regular file is left.
        if (std::filesystem::is_regular_file(StoreFile())) {
            EXPECT_EQ(StoredHistory(), Case.StoredAfter) << Case.Name;
        }
    }
}

TEST_F(DirectoryHistoryTest, AReadOnlySettingsFolderIsNamedAsTheCauseAndTheEditGoesOn)
{
    Seed({{"Dir0", A}});
    const std::string Before = Transcript(StoreFile().string());
    Images.Write("b/x.bmp", BmpFile(SolidImage(2, 2, 0xFF00FF00)));
    // Permission bits do not stop root, so as root the folder is made read-only by a mount inside
    // the host instead.
    const bool Root = geteuid() == 0;
    if (!Root)
        std::filesystem::permissions(StoreFile().parent_path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    const std::string Folder = StoreFile().parent_path().string();
    // The expected cause depends on how writing is blocked: a read-only mount, or a folder without
    // write permission.
    const std::string Cause =
        Root ? "read-only file system" : "access denied: its folder " + Folder + " cannot be written";
    // The script adds the expected save error, with the exact folder and lock paths, to the
    // accepting steps.
    const std::string Script = std::string(OkInDirectory) + "expect error \"Cannot save the settings " +
                               StoreFile().string() + ": its lock " + StoreFile().string() +
                               ".lock cannot be made: " + Cause + "\"\nexpect errors 0\n";
    const int Status = WaitForHost(StartHost(Script, B, Images.File("out"), Root));
    // 77 is the code StartHost's child exits with when the read-only mount cannot be made.
    if (Status == 77)
        GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(Status, 0) << Transcript(Images.File("out"));
    // The failed save leaves the settings file byte for byte as it was seeded.
    EXPECT_EQ(Transcript(StoreFile().string()), Before);
}

} // namespace
