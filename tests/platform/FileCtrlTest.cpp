/*
 * Tests for the drive box, the directory list and the file list: parsing a mount table into roots,
 * matching file masks, listing and sorting real directories, and the chain in which a drive box
 * moves a directory list that moves a file list. SetUp fixes Root to the canonical path of a fresh
 * temporary folder, and WriteFiles and MakeLinked build on Root, so they run only after it. Most
 * cases move the directory and then check that every linked control shows the same directory and
 * the same reading of it. They also check that OnChange and OnClick fire only as stated, and that
 * failures either raise or go to the fixture's Errors.
 */
#include "FileCtrl.hpp"
#include "ControlsFixture.hpp"
#include "FormReader.hpp"
#include "TempDir.hpp"

#include <QListView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TNames = std::vector<std::string>;

// The controls on a form over a temporary folder (the drive list and mask cases use neither).
class FileCtrlTest : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        // Root is canonical, so paths built from it hold no '.', '..' or doubled separators, and
        // string comparisons with the directories the controls report can match.
        Root = fs::canonical(Tmp.Path()).string();
    }

    // Files, a hidden one, a directory and links, as the listing cases expect them.
    void WriteFiles()
    {
        // There are two names that differ only by case and one hidden name starting with a dot, so
        // the listing cases can check both case-blind order and the hiding of dot files.
        for (const char* Name : {"b.bmp", "A.BMP", "a.bmp", "c.ico", "notes.txt", "README", ".hidden.bmp"})
            Tmp.Write(Name, "x");
        // This directory matches "*.bmp" but must never appear in a file list.
        Tmp.MakeDir("dir.bmp");
        // There are three links: one to a file, which the file list shows; one to a directory,
        // which the directory list shows; and one dangling, which neither list shows.
        fs::create_symlink(Root + "/A.BMP", Root + "/link.bmp");
        fs::create_symlink(Root + "/dir.bmp", Root + "/dirlink.bmp");
        fs::create_symlink(Root + "/gone.bmp", Root + "/broken.bmp");
    }

    // Directory list, file list and drive box, linked, on a shown form.
    void MakeLinked()
    {
        Dir = Make<TDirectoryListBox>(Form.get(), "cbxDir");
        Dir->SetBounds(0, 0, 200, 150);
        Files = Make<TFileListBox>(Form.get(), "cbxFile");
        Files->SetBounds(0, 150, 200, 150);
        Drive = Make<TDriveComboBox>(Form.get(), "cbxDrive");
        Drive->SetBounds(200, 0, 150, 22);
        // Giving the volumes explicitly with SetDrives keeps the drive cases off the real mount
        // table. vol10 checks that a directory under it is not taken to be on vol1.
        for (const char* Volume : {"vol1", "vol2", "vol10"})
            Tmp.MakeDir(Volume);
        Drive->SetDrives({"/", Root + "/vol1", Root + "/vol2", Root + "/vol10"});
        // The chain runs drive box to directory list to file list, so one move of the drive
        // reaches both lists.
        Drive->SetDirList(Dir);
        Dir->SetFileList(Files);
    }

    // The underlying list view, for tests that click or double-click entries as a user would.
    QListView* List(const TCustomListBox* Box) { return WidgetOf<QListView>(Box); }

    TempDir Tmp;
    std::string Root;
    TDirectoryListBox* Dir = nullptr;
    TFileListBox* Files = nullptr;
    TDriveComboBox* Drive = nullptr;
};

// ---- Drive list ----

struct MountCase
{
    const char* Table;
    TNames Roots;
};

// Each table must give "/" first, even when it is empty or malformed. Pseudo filesystems and
// loop-mounted squashfs are dropped, trailing separators are stripped and "\040" becomes a space.
// Repeated mount points appear once, and the roots are sorted: in the last table "/mnt/b" comes
// first but is listed after "/mnt/a".
const MountCase MountCases[] = {
    {"", {"/"}},
    {"not a mount line\n", {"/"}},
    {"/dev/sda1 / ext4 rw,relatime 0 0\n", {"/"}},
    {"/dev/sda2 /home ext4 rw 0 0\n", {"/", "/home"}},
    {"/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n", {"/", "/boot/efi"}},
    {"/dev/mapper/vg-data /data/ xfs rw 0 0\n", {"/", "/data"}},
    {"/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n", {"/", "/media/My Disk"}},
    {"server:/export /mnt/nfs nfs4 rw 0 0\n", {"/", "/mnt/nfs"}},
    {"//srv/share /mnt/share cifs rw 0 0\n", {"/", "/mnt/share"}},
    {"tank/data /tank/data zfs rw 0 0\n", {"/", "/tank/data"}},
    {"/dev/loop3 /snap/core/123 squashfs ro 0 0\n", {"/"}},
    {"proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\ndevtmpfs /dev devtmpfs rw 0 0\n"
     "devpts /dev/pts devpts rw 0 0\ntmpfs /run tmpfs rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n"
     "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\noverlay / overlay rw 0 0\nmqueue /dev/mqueue mqueue rw 0 0\n"
     "binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw 0 0\nnsfs /run/netns/x nsfs rw 0 0\n",
     {"/"}},
    {"/dev/sdc1 /mnt/b ext4 rw 0 0\n/dev/sda2 /home ext4 rw 0 0\n/dev/sdc1 /mnt/b ext4 rw 0 0\n"
     "/dev/sdd1 /mnt/a ext4 rw 0 0\n",
     {"/", "/home", "/mnt/a", "/mnt/b"}},
};

TEST_F(FileCtrlTest, DriveListKeepsTheRootAndRealVolumesOfAMountTable)
{
    for (const MountCase& C : MountCases)
        EXPECT_EQ(ParseMountTable(C.Table), C.Roots) << C.Table;
}

TEST_F(FileCtrlTest, DriveListTheSystemsDrivesStartWithTheRootAndAreDirectories)
{
    // This reads the mounts of the machine running the test, so it checks only what holds
    // everywhere: "/" comes first and every entry is a directory.
    TNames Drives = MountedDrives();
    ASSERT_FALSE(Drives.empty());
    EXPECT_EQ(Drives.front(), "/");
    for (const std::string& Root : Drives)
        EXPECT_TRUE(fs::is_directory(Root)) << Root;
}

// ---- Masks ----

struct MaskCase
{
    const char* Name;
    const char* Mask;
    bool Matches;
};

// Matching ignores ASCII case. ';' separates masks, and a space after it is allowed. "*.*" matches
// a name without a dot, such as README, and '?' takes one whole multibyte character. An empty mask
// or one made only of separators matches nothing, and the last pair of distinct non-ASCII names
// does not match.
const MaskCase MaskCases[] = {
    {"a.bmp", "*.BMP", true},
    {"A.BMP", "*.bmp", true},
    {"x.Bmp", "*.BMP", true},
    {"a.bmpx", "*.BMP", false},
    {"bmp", "*.BMP", false},
    {"a.ico", "*.BMP;*.ICO", true},
    {"a.ico", "*.BMP; *.ICO", true},
    {"a.emf", "*.BMP;*.ICO", false},
    {"README", "*.*", true},
    {"a.b.c", "*.*", true},
    {"README", "*", true},
    {"a.bmp", "?.bmp", true},
    {"ab.bmp", "?.bmp", false},
    {"\xC3\xA9.bmp", "?.bmp", true},
    {"ac", "a*c", true},
    {"aXbXc", "a*b*c", true},
    {"aXbX", "a*b*c", false},
    {"x", "", false},
    {"x", " ; ", false},
    {"\xC3\xA9", "\xC3\x89", false},
};

TEST_F(FileCtrlTest, FileMaskMatchesWildcardsWithoutRegardToCase)
{
    for (const MaskCase& C : MaskCases)
        EXPECT_EQ(MatchesMask(C.Name, C.Mask), C.Matches) << C.Name << " ~ " << C.Mask;
}

// ---- Controls on real directories ----

struct ListingCase
{
    const char* Mask;
    TNames Items;
};

TEST_F(FileCtrlTest, FileListShowsMatchingRegularFilesSortedWithoutHiddenOnes)
{
    WriteFiles();
    // Hidden files, directories, the directory link and the broken link never show; the link to a
    // file does. The order ignores case, so README follows notes.txt, and A.BMP precedes a.bmp
    // because names equal but for case fall back to byte order.
    const ListingCase Cases[] = {
        {"*.*", {"A.BMP", "a.bmp", "b.bmp", "c.ico", "link.bmp", "notes.txt", "README"}},
        {"*", {"A.BMP", "a.bmp", "b.bmp", "c.ico", "link.bmp", "notes.txt", "README"}},
        {"*.BMP", {"A.BMP", "a.bmp", "b.bmp", "link.bmp"}},
        {"*.BMP;*.ICO", {"A.BMP", "a.bmp", "b.bmp", "c.ico", "link.bmp"}},
        {"*.png", {}},
    };
    Files = Make<TFileListBox>(Form.get());
    Files->SetDirectory(Root);
    // Each SetMask filters the reading taken by SetDirectory again, without reading the directory
    // anew.
    for (const ListingCase& C : Cases) {
        Files->SetMask(C.Mask);
        EXPECT_EQ(Files->Items()->ToVector(), C.Items) << C.Mask;
    }
}

// The order of names: letters a to z without regard to case, other bytes as they are (unsigned),
// a name before its continuations, names equal but for case in byte order; the same for folders.
TEST_F(FileCtrlTest, BothListsSortTheirNamesAlike)
{
    // Names longer than sixteen bytes that agree up to there, in both cases.
    const TNames Sorted{"_under",
                        "Ab",
                        "ab",
                        "ab-c",
                        "aB_",
                        "abc",
                        "ABCDEFGHIJKLMNOP",
                        "abcdefghijklmnop",
                        "abcdefghijklmnop-",
                        "abcdefghijklmnopq",
                        "ABCDEFGHIJKLMNOPQR",
                        "abcdefghijklmnopr",
                        "ABD",
                        "b",
                        "Z",
                        "z1",
                        "\xC3\xA9t\xC3\xA9"};
    // Letters compare as lower case: "aB_" sorts before "abc" because '_' (0x5F) is below 'c'
    // (0x63), while folding to upper case would put it after 'C' (0x43).
    Tmp.MakeDir("files");
    Tmp.MakeDir("dirs");
    // Entries are created in reverse order, so a listing in creation order would fail.
    for (auto It = Sorted.rbegin(); It != Sorted.rend(); ++It) {
        Tmp.Write("files/" + *It, "x");
        Tmp.MakeDir("dirs/" + *It);
    }
    Files = Make<TFileListBox>(Form.get());
    Files->SetDirectory(Root + "/files");
    EXPECT_EQ(Files->Items()->ToVector(), Sorted);
    Dir = Make<TDirectoryListBox>(Form.get());
    Dir->SetDirectory(Root + "/dirs");
    TNames Subdirectories = Dir->Items()->ToVector();
    // The entries up to and including the current directory are the path, so dropping them leaves
    // only the subdirectories.
    Subdirectories.erase(Subdirectories.begin(), Subdirectories.begin() + Dir->ItemIndex() + 1);
    EXPECT_EQ(Subdirectories, Sorted);
}

// A directory is read once per move: the mask and the hidden entries filter that reading again,
// in its order; Update and a move read it anew.
TEST_F(FileCtrlTest, FileListFiltersItsReadingAndRereadsOnUpdate)
{
    for (const char* Name : {"b.bmp", "a.ico", "c.BMP", ".d.bmp"})
        Tmp.Write(Name, "x");
    Files = Make<TFileListBox>(Form.get());
    Files->SetDirectory(Root);
    // This file appears after the directory was read, so only Update or a new SetDirectory can
    // bring it into the list.
    Tmp.Write("0.bmp", "x");
    Files->SetMask("*.bmp");
    EXPECT_EQ(Files->Items()->ToVector(), (TNames{"b.bmp", "c.BMP"}));
    // Showing hidden files refilters the old reading: .d.bmp now shows, sorted first because '.'
    // (0x2E) is below the digits and letters, while 0.bmp is still absent.
    Files->SetShowHidden(true);
    EXPECT_EQ(Files->Items()->ToVector(), (TNames{".d.bmp", "b.bmp", "c.BMP"}));
    Files->SetMask("*.*");
    EXPECT_EQ(Files->Items()->ToVector(), (TNames{".d.bmp", "a.ico", "b.bmp", "c.BMP"}));
    // Update rereads the directory, so 0.bmp joins the list.
    Files->Update();
    EXPECT_EQ(Files->Items()->ToVector(), (TNames{".d.bmp", "0.bmp", "a.ico", "b.bmp", "c.BMP"}));
    Tmp.Write("1.bmp", "x");
    // Setting the same directory again rereads it. With hidden files shown and mask "*.*", that is
    // b.bmp, a.ico, c.BMP, .d.bmp, 0.bmp and 1.bmp, six in all.
    Files->SetDirectory(Root);
    EXPECT_EQ(Files->Count(), 6);
}

// The file list linked to a directory list shows the directory list's reading: after a move both
// show what the directory held then, the file list filled before OnChange; a file list linked
// later takes the same reading.
TEST_F(FileCtrlTest, LinkedListsShowOneReadingOfTheDirectory)
{
    Tmp.MakeDir("pics/sub");
    Tmp.Write("pics/one.bmp", "x");
    MakeLinked();
    Files->SetMask("*.bmp");
    TNames Seen;
    // OnChange records the last directory entry and the last file, so it proves both lists were
    // already filled when it ran.
    Dir->OnChange = [&](TObject*) {
        Seen.push_back(Dir->Items()->ToVector().back() + " " + Dir->FileList()->Items()->ToVector().back());
    };
    Dir->SetDirectory(Root + "/pics");
    EXPECT_EQ(Seen, (TNames{"sub one.bmp"}));
    Tmp.MakeDir("pics/sub2");
    Tmp.Write("pics/two.bmp", "x");
    // Files made after the move stay out of the list, because a mask change only refilters the
    // directory list's earlier reading.
    Files->SetMask("*.*");
    EXPECT_EQ(Files->Items()->ToVector(), (TNames{"one.bmp"}));
    // A file list linked later is filled from that same earlier reading, so two.bmp is absent
    // until the directory list moves again.
    auto* Later = Make<TFileListBox>(Form.get());
    Dir->SetFileList(Later);
    EXPECT_EQ(Later->Items()->ToVector(), (TNames{"one.bmp"}));
    Dir->SetDirectory(Root + "/pics");
    EXPECT_EQ(Seen.back(), "sub2 two.bmp");
    EXPECT_EQ(Later->Items()->ToVector(), (TNames{"one.bmp", "two.bmp"}));
}

TEST_F(FileCtrlTest, FileListUpdateRereadsAndKeepsTheSelectedFile)
{
    Tmp.Write("b.bmp", "x");
    Files = Make<TFileListBox>(Form.get());
    Files->SetDirectory(Root);
    // b.bmp is at index 0 before the reread and at index 1 after, so the check shows the selection
    // follows the name, not the index.
    Files->SetItemIndex(0);
    Tmp.Write("a.bmp", "x");
    Files->Update();
    EXPECT_EQ(Files->Items()->ToVector(), (TNames{"a.bmp", "b.bmp"}));
    EXPECT_EQ(Files->FileName(), Root + "/b.bmp");
}

// Unlike the directory list, the file list does not raise on a missing directory. It keeps the
// path, shows no entries and has no file name.
TEST_F(FileCtrlTest, FileListOfAnUnreadableDirectoryIsEmpty)
{
    Files = Make<TFileListBox>(Form.get());
    Files->SetDirectory(Root + "/missing");
    EXPECT_EQ(Files->Count(), 0);
    EXPECT_EQ(Files->Directory(), Root + "/missing");
    EXPECT_EQ(Files->FileName(), "");
}

TEST_F(FileCtrlTest, FileNameJoinsTheDirectoryAndTheSelectedName)
{
    Tmp.Write("a.bmp", "x");
    Files = Make<TFileListBox>(Form.get());
    // With a trailing separator in the directory, FileName must still join with exactly one
    // separator.
    Files->SetDirectory(Root + "/");
    EXPECT_EQ(Files->FileName(), "");
    Files->SetItemIndex(0);
    EXPECT_EQ(Files->FileName(), Root + "/a.bmp");

    // The root directory takes no second separator.
    Files->SetDirectory("/");
    // The check needs a visible file in "/", which a given machine may not have.
    if (Files->Count() == 0)
        GTEST_SKIP() << "no visible file in / to select";
    Files->SetItemIndex(0);
    EXPECT_EQ(Files->FileName(), "/" + Files->Items()->Strings(0));
}

TEST_F(FileCtrlTest, DirectoryListShowsThePathThenTheVisibleSubdirectoriesSorted)
{
    WriteFiles();
    for (const char* Name : {"sub/Beta", "sub/alpha", "sub/Alpha", "sub/.git", "sub/gamma"})
        Tmp.MakeDir(Name);
    Tmp.Write("sub/file", "x");
    Dir = Make<TDirectoryListBox>(Form.get());
    Dir->SetDirectory(Root + "/sub");

    // The expected entries are "/", each component of Root, then "sub" as the current entry, then
    // the visible subdirectories in case-blind order. ".git" and the plain file are left out.
    TNames Expected{"/"};
    for (const fs::path& Level : fs::path(Root).relative_path())
        Expected.push_back(Level.string());
    Expected.push_back("sub");
    const int Current = static_cast<int>(Expected.size()) - 1;
    for (const char* Name : {"Alpha", "alpha", "Beta", "gamma"})
        Expected.push_back(Name);
    EXPECT_EQ(Dir->Items()->ToVector(), Expected);
    EXPECT_EQ(Dir->ItemIndex(), Current);
    EXPECT_EQ(Dir->GetItemPath(0), "/");
    EXPECT_EQ(Dir->GetItemPath(Current), Root + "/sub");
    EXPECT_EQ(Dir->GetItemPath(Current - 1), Root);
    EXPECT_EQ(Dir->GetItemPath(Current + 1), Root + "/sub/Alpha");
    // An index one past the last entry raises rather than giving a path.
    EXPECT_THROW(Dir->GetItemPath(static_cast<int>(Expected.size())), EListError);

    // A link to a directory is one; a link to a file or nowhere is not.
    Dir->SetDirectory(Root);
    EXPECT_EQ(Dir->Items()->ToVector().back(), "sub");
    // The link to a directory lists after the current entry, among the subdirectories.
    EXPECT_EQ(Dir->Items()->IndexOf("dirlink.bmp") > Dir->ItemIndex(), true);
    EXPECT_EQ(Dir->Items()->IndexOf("link.bmp"), -1);
    EXPECT_EQ(Dir->Items()->IndexOf("broken.bmp"), -1);
}

TEST_F(FileCtrlTest, DirectoryIsNormalised)
{
    Tmp.MakeDir("a/b");
    Dir = Make<TDirectoryListBox>(Form.get());
    // Normalisation is lexical: '.', '..', doubled and trailing separators go, and ".." above "/"
    // stays at "/".
    const std::pair<std::string, std::string> Cases[] = {
        {Root + "/a/b/", Root + "/a/b"},
        {Root + "/a/./b", Root + "/a/b"},
        {Root + "/a/b/../b/.", Root + "/a/b"},
        {Root + "//a//b", Root + "/a/b"},
        {"/", "/"},
        {"/..", "/"},
        {"///", "/"},
    };
    for (const auto& [Given, Normal] : Cases) {
        Dir->SetDirectory(Given);
        EXPECT_EQ(Dir->Directory(), Normal) << Given;
    }
    // A relative path is taken from the process's current directory.
    fs::path Before = fs::current_path();
    // The relative path is resolved against the current directory at the moment of SetDirectory.
    // The old directory is restored before any check, so a failing check leaves other tests in
    // their own directory.
    fs::current_path(Root + "/a");
    Dir->SetDirectory("b/..");
    fs::current_path(Before);
    EXPECT_EQ(Dir->Directory(), Root + "/a");
    EXPECT_EQ(Dir->Items()->ToVector().back(), "b");
}

TEST_F(FileCtrlTest, DirectoryListStartsInTheHomeDirectory)
{
    const char* Home = std::getenv("HOME");
    std::string Saved = Home ? Home : "";
    // HOME points at Root only while the two controls are constructed. It is then restored, or
    // unset if it was unset before.
    setenv("HOME", Root.c_str(), 1);
    Dir = Make<TDirectoryListBox>(Form.get());
    Files = Make<TFileListBox>(Form.get());
    Home ? setenv("HOME", Saved.c_str(), 1) : unsetenv("HOME");
    EXPECT_EQ(Dir->Directory(), Root);
    EXPECT_EQ(Files->Directory(), Root);
}

TEST_F(FileCtrlTest, SettingTheDirectoryUpdatesTheFileListBeforeOnChange)
{
    Tmp.MakeDir("pics");
    Tmp.Write("pics/one.bmp", "x");
    Tmp.Write("pics/two.ico", "x");
    MakeLinked();
    Files->SetMask("*.bmp");
    std::vector<std::string> Seen;
    Dir->OnChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, Dir);
        Seen.push_back(Files->Directory() + " " + (Files->Count() ? Files->Items()->Strings(0) : "-"));
    };
    Dir->SetDirectory(Root + "/pics");
    EXPECT_EQ(Seen, (TNames{Root + "/pics one.bmp"}));
    EXPECT_EQ(Files->Mask(), "*.bmp");
    // Setting the directory shown again re-reads it and runs the chain again.
    Tmp.Write("pics/three.bmp", "x");
    Dir->SetDirectory(Root + "/pics");
    EXPECT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Files->Items()->ToVector(), (TNames{"one.bmp", "three.bmp"}));
}

TEST_F(FileCtrlTest, LinkingAFileListShowsTheDirectoryListsDirectory)
{
    Tmp.Write("x.bmp", "x");
    Dir = Make<TDirectoryListBox>(Form.get());
    Dir->SetDirectory(Root);
    Files = Make<TFileListBox>(Form.get());
    Dir->SetFileList(Files);
    EXPECT_EQ(Files->Directory(), Root);
    EXPECT_EQ(Files->Items()->ToVector(), (TNames{"x.bmp"}));
}

TEST_F(FileCtrlTest, ADirectoryThatCannotBeEnteredRaisesAndChangesNothing)
{
    Tmp.MakeDir("start/sub");
    Tmp.Write("start/f.bmp", "x");
    Tmp.Write("plain.txt", "x");
    Tmp.MakeDir("locked");
    // With no permissions the directory cannot be opened, except by root, which ignores permission
    // bits; hence the geteuid check below.
    fs::permissions(Root + "/locked", fs::perms::none);
    MakeLinked();
    Dir->SetDirectory(Root + "/start");
    int Changes = 0;
    Dir->OnChange = [&](TObject*) { ++Changes; };
    const TNames Entries = Dir->Items()->ToVector();

    struct BadCase
    {
        std::string Path;
        const char* Reason;
    };
    std::vector<BadCase> Cases = {{Root + "/missing", "No such file or directory"},
                                  {Root + "/plain.txt", "Not a directory"}};
    if (geteuid() != 0)
        Cases.push_back({Root + "/locked", "Permission denied"});
    for (const BadCase& C : Cases) {
        SCOPED_TRACE(C.Path);
        try {
            Dir->SetDirectory(C.Path);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& E) {
            // The message names the path as given and the system's reason for the failure.
            EXPECT_EQ(E.Message(), "Cannot open directory '" + C.Path + "': " + C.Reason);
        }
        // Every failed move leaves the directory list, its entries, the linked file list and the
        // drive box as they were.
        EXPECT_EQ(Dir->Directory(), Root + "/start");
        EXPECT_EQ(Dir->Items()->ToVector(), Entries);
        EXPECT_EQ(Files->Directory(), Root + "/start");
        EXPECT_EQ(Files->Items()->ToVector(), (TNames{"f.bmp"}));
        EXPECT_EQ(Drive->Drive(), "/");
    }
    // OnChange never fires for a move that failed.
    EXPECT_EQ(Changes, 0);
}

struct MoveCase
{
    const char* What;
    bool ByEnter;
    // The entry moved to, counted from the current directory's entry.
    int Offset;
    const char* Expected;
};

TEST_F(FileCtrlTest, TheUserMovesByDoubleClickOrEnter)
{
    Tmp.MakeDir("a/b/c");
    Tmp.MakeDir("a/b/d");
    MakeLinked();
    ShowForm();
    // From /a/b the entries run ..., "a", "b" (current), "c", "d", so +2 is d, -1 is a, +1 is c,
    // and -2 is Root itself (the empty Expected). Offset 0 rereads the current directory and still
    // counts as one change.
    const MoveCase Cases[] = {
        {"double-click a subdirectory", false, +2, "/a/b/d"},
        {"double-click the parent", false, -1, "/a"},
        {"Enter on a subdirectory", true, +1, "/a/b/c"},
        {"Enter on the grandparent", true, -2, ""},
        {"double-click the current directory", false, 0, "/a/b"},
    };
    for (const MoveCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // Each case starts from /a/b. The counter is set up after that move, so only the user's
        // move is counted.
        Dir->SetDirectory(Root + "/a/b");
        int Changes = 0;
        Dir->OnChange = [&](TObject*) { ++Changes; };
        const int Target = Dir->ItemIndex() + C.Offset;
        if (C.ByEnter) {
            Dir->SetItemIndex(Target);
            PressKey(Dir, {Qt::Key_Return, {}});
        } else {
            DoubleClickEntry(List(Dir), Target);
        }
        EXPECT_EQ(Dir->Directory(), Root + C.Expected);
        EXPECT_EQ(Files->Directory(), Root + C.Expected);
        EXPECT_EQ(Changes, 1);
        // The handler holds a reference to this iteration's counter, so it is cleared before that
        // counter goes out of scope and the next case's SetDirectory runs.
        Dir->OnChange = nullptr;
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(FileCtrlTest, BackspaceOpensTheParentFolderAndTypingStillFinds)
{
    Tmp.MakeDir("a/b");
    for (const char* Name : {"a/b/x.bmp", "a/apple.bmp", "a/banana.bmp"})
        Tmp.Write(Name, "x");
    MakeLinked();
    ShowForm();
    Dir->SetDirectory(Root + "/a/b");
    int Changes = 0;
    Dir->OnChange = [&](TObject*) { ++Changes; };
    struct Case
    {
        const char* What;
        TCustomListBox* List;
        TKeyStroke Key;
        std::string From;
        std::string To;
    };
    // Backspace moves to the parent from either list. Shift+Backspace moves nothing, so the last
    // case expects no change.
    const Case Cases[] = {
        {"in the file list", Files, {Qt::Key_Backspace, {}}, "/a/b", "/a"},
        {"in the directory list", Dir, {Qt::Key_Backspace, {}}, "/a", ""},
        {"with Shift", Files, {Qt::Key_Backspace, Qt::ShiftModifier}, "/a/b", "/a/b"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        Dir->SetDirectory(Root + C.From);
        Changes = 0;
        PressKey(C.List, C.Key);
        EXPECT_EQ(Dir->Directory(), Root + C.To);
        EXPECT_EQ(Files->Directory(), Root + C.To);
        EXPECT_EQ(Changes, C.From != C.To ? 1 : 0);
        // Focus stays in the list where the key was pressed, even though the directory changed.
        EXPECT_TRUE(C.List->Focused());
    }
    // The root has no parent: the key changes nothing.
    Dir->SetDirectory("/");
    Changes = 0;
    PressKey(Dir, {Qt::Key_Backspace, {}});
    PressKey(Files, {Qt::Key_Backspace, {}});
    EXPECT_EQ(Dir->Directory(), "/");
    EXPECT_EQ(Changes, 0);
    // Typing the start of a name still selects it.
    Dir->SetDirectory(Root + "/a");
    // Typing "b" in /a selects banana.bmp by its first letter, after Backspace handling is in
    // place.
    FocusWidget(List(Files));
    TypeText(List(Files), "b");
    EXPECT_EQ(Files->FileName(), Root + "/a/banana.bmp");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(FileCtrlTest, AMoveThatFailsGoesToTheApplicationAndLeavesTheList)
{
    Tmp.MakeDir("a/gone");
    MakeLinked();
    ShowForm();
    Dir->SetDirectory(Root + "/a");
    // The entry is still listed but its directory is gone, so the user's double-click fails.
    fs::remove(Root + "/a/gone");
    DoubleClickEntry(List(Dir), Dir->ItemIndex() + 1);
    // The error goes to the application's error report instead of leaving the event handler, and
    // the list stays where it was.
    EXPECT_EQ(Errors, (TNames{"Cannot open directory '" + Root + "/a/gone': No such file or directory"}));
    EXPECT_EQ(Dir->Directory(), Root + "/a");
}

TEST_F(FileCtrlTest, FileListRaisesOnClickForUserSelectionsOnly)
{
    for (const char* Name : {"a.bmp", "b.bmp", "c.bmp"})
        Tmp.Write(Name, "x");
    Files = Make<TFileListBox>(Form.get());
    Files->SetBounds(0, 0, 200, 200);
    Files->SetDirectory(Root);
    ShowForm();
    TNames Clicks;
    int DoubleClicks = 0;
    Files->OnClick = [&](TObject*) { Clicks.push_back(Files->FileName()); };
    Files->OnDblClick = [&](TObject*) { ++DoubleClicks; };

    // SetItemIndex, SetMask, Update and SetDirectory are all program changes, so none of them
    // raises OnClick.
    Files->SetItemIndex(1);
    Files->SetMask("*.bmp");
    Files->Update();
    Files->SetDirectory(Root);
    EXPECT_TRUE(Clicks.empty());

    // A click and two Down keys are three user selections. Each raises OnClick with FileName
    // already naming the new file.
    ClickEntry(List(Files), 0);
    PressKey(Files, {Qt::Key_Down, {}});
    PressKey(Files, {Qt::Key_Down, {}});
    EXPECT_EQ(Clicks, (TNames{Root + "/a.bmp", Root + "/b.bmp", Root + "/c.bmp"}));
    DoubleClickEntry(List(Files), 1);
    EXPECT_EQ(DoubleClicks, 1);
    EXPECT_EQ(Files->FileName(), Root + "/b.bmp");
}

TEST_F(FileCtrlTest, DriveBoxFollowsTheVolumeHoldingTheDirectory)
{
    Tmp.MakeDir("vol1/sub");
    Tmp.MakeDir("vol2/x");
    Tmp.MakeDir("other");
    Tmp.MakeDir("vol1x");
    MakeLinked();
    // The drive is the volume whose path contains the directory on a component boundary: /vol1x is
    // not on vol1, and /vol10 is its own volume. A directory on no listed volume expects "/".
    const std::pair<const char*, const char*> Cases[] = {
        {"/vol1", "/vol1"}, {"/vol1/sub", "/vol1"}, {"/vol10", "/vol10"},
        {"/vol1x", ""},     {"/vol2/x", "/vol2"},   {"/other", ""},
    };
    for (const auto& [Directory, Volume] : Cases) {
        Dir->SetDirectory(Root + Directory);
        EXPECT_EQ(Drive->Drive(), *Volume ? Root + Volume : "/") << Directory;
    }
}

TEST_F(FileCtrlTest, ChoosingADriveMovesTheDirectoryList)
{
    Tmp.Write("vol2/v.bmp", "x");
    MakeLinked();
    ShowForm();
    Dir->SetDirectory(Root + "/vol1");
    TNames Seen;
    Dir->OnChange = [&](TObject*) { Seen.push_back("dir " + Files->Directory()); };
    Drive->OnChange = [&](TObject*) { Seen.push_back("drive " + Drive->Drive()); };

    // The drives are "/", vol1, vol2 and vol10, so Down from vol1 picks vol2. The directory list's
    // OnChange runs before the drive box's.
    PressKey(Drive, {Qt::Key_Down, {}});
    EXPECT_EQ(Dir->Directory(), Root + "/vol2");
    EXPECT_EQ(Files->Items()->ToVector(), (TNames{"v.bmp"}));
    EXPECT_EQ(Seen, (TNames{"dir " + Root + "/vol2", "drive " + Root + "/vol2"}));

    // Set by program, the drive moves the list too, but the box raises nothing.
    Seen.clear();
    // The trailing separator is dropped, and a drive set by the program raises no OnChange of the
    // box.
    Drive->SetDrive(Root + "/vol1/");
    EXPECT_EQ(Dir->Directory(), Root + "/vol1");
    EXPECT_EQ(Seen, (TNames{"dir " + Root + "/vol1"}));
    // Set by the program, a drive that cannot be entered raises instead of being reported.
    EXPECT_THROW(Drive->SetDrive(Root + "/nowhere"), EInOutError);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(FileCtrlTest, ADriveThatCannotBeEnteredIsReportedAndTheBoxStaysWithTheList)
{
    MakeLinked();
    // This replaces MakeLinked's drives, so the entry after vol1 names a directory that does not
    // exist.
    Drive->SetDrives({"/", Root + "/vol1", Root + "/vanished"});
    ShowForm();
    Dir->SetDirectory(Root + "/vol1");
    // The user's choice fails, so it is reported to Errors and the box returns to the directory
    // list's volume.
    PressKey(Drive, {Qt::Key_Down, {}});
    EXPECT_EQ(Errors, (TNames{"Cannot open directory '" + Root + "/vanished': No such file or directory"}));
    EXPECT_EQ(Dir->Directory(), Root + "/vol1");
    EXPECT_EQ(Drive->Drive(), Root + "/vol1");
}

TEST_F(FileCtrlTest, LinkedControlsMayBeDestroyedInAnyOrder)
{
    MakeLinked();
    // Destroying either end of a link clears the other end's pointer, so later moves do not reach
    // the freed control.
    delete Files;
    EXPECT_EQ(Dir->FileList(), nullptr);
    Dir->SetDirectory(Root);
    delete Dir;
    EXPECT_EQ(Drive->DirList(), nullptr);
    Drive->SetDrive("/");
    EXPECT_EQ(Drive->Drive(), "/");
}

TEST_F(FileCtrlTest, ALinkHasOneOtherEnd)
{
    MakeLinked();
    auto* Second = Make<TDirectoryListBox>(Form.get());
    Second->SetFileList(Files);
    // Linking Files to Second unlinked it from Dir, because a link has one other end. The drive
    // box now moves Second and not Dir.
    Drive->SetDirList(Second);
    EXPECT_EQ(Dir->FileList(), nullptr);
    Tmp.MakeDir("moved");
    // Dir no longer moves Files; only Second does.
    Dir->SetDirectory(Root + "/moved");
    EXPECT_NE(Files->Directory(), Root + "/moved");
    Second->SetDirectory(Root + "/moved");
    EXPECT_EQ(Files->Directory(), Root + "/moved");
}

// A form whose published table maps the names in form data to its fields and handler, so ReadForm
// can fill them and bind them.
class TLinkedForm : public TForm
{
public:
    TLinkedForm() : TForm(nullptr) {}
    static const TPublished<TLinkedForm>& Published()
    {
        static const TPublished<TLinkedForm> Table{
            Field("cbxDrive", &TLinkedForm::cbxDrive),
            Field("cbxDir", &TLinkedForm::cbxDir),
            Field("cbxFile", &TLinkedForm::cbxFile),
            Handler("cbxDirChange", &TLinkedForm::cbxDirChange),
        };
        return Table;
    }
    void cbxDirChange(TObject* /*Sender*/) { ++Changes; }

    TDriveComboBox* cbxDrive = nullptr;
    TDirectoryListBox* cbxDir = nullptr;
    TFileListBox* cbxFile = nullptr;
    int Changes = 0;
};

TEST_F(FileCtrlTest, FormDataCreatesLinksAndBindsOnChange)
{
    Tmp.Write("p.BMP", "x");
    Tmp.Write("q.ico", "x");
    TLinkedForm Linked;
    // cbxDrive names cbxDir, and cbxDir names cbxFile, before either object appears in the text.
    // The check that the links exist therefore shows that references are resolved after all
    // objects are created.
    ReadForm(&Linked,
             "object Linked: TForm\n"
             "  object cbxDrive: TDriveComboBox\n"
             "    DirList = cbxDir\n"
             "  end\n"
             "  object cbxDir: TDirectoryListBox\n"
             "    FileList = cbxFile\n"
             "    ItemHeight = 16\n"
             "    OnChange = cbxDirChange\n"
             "  end\n"
             "  object cbxFile: TFileListBox\n"
             "    Mask = '*.bmp'\n"
             "  end\n"
             "end\n",
             "linked.form", TLinkedForm::Published());
    ASSERT_NE(Linked.cbxDir, nullptr);
    EXPECT_EQ(Linked.cbxDrive->DirList(), Linked.cbxDir);
    EXPECT_EQ(Linked.cbxDir->FileList(), Linked.cbxFile);
    // Objects nested in the form data get the form as their parent.
    EXPECT_EQ(Linked.cbxFile->Parent(), &Linked);
    Linked.cbxDir->SetDirectory(Root);
    // The OnChange bound by name from the form data ran once for this move, and the file list
    // applies its '*.bmp' mask without regard to case.
    EXPECT_EQ(Linked.Changes, 1);
    EXPECT_EQ(Linked.cbxFile->Items()->ToVector(), (TNames{"p.BMP"}));
}

} // namespace
