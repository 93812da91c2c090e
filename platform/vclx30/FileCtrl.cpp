/*
 * Drive, directory and file controls linked by pointers held at both ends of each link: a drive
 * box and a directory list point at each other, and so do a directory list and a file list, with
 * each destructor or relink clearing the other end. A move of the directory list reads the folder
 * once with TFolderListing::Read and hands that same shared reading to the linked file list, which
 * filters it by mask and hidden state without reading again. The drive box then selects the volume
 * whose root is the longest prefix of the new directory. The helpers above the classes normalize
 * paths, split them into levels and parse the mount table, and all three classes are registered
 * when the program loads.
 */
#include "FileCtrl.hpp"

#include "FolderListing.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The extra indent of each level of the directory list, in pixels.
constexpr int LevelIndent = 8;

// Avoids a doubled slash under the root: "/" and "etc" give "/etc", "/home" and "etc" give
// "/home/etc".
std::string JoinPath(const std::string& Directory, const std::string& Name)
{
    return Directory == "/" ? "/" + Name : Directory + "/" + Name;
}

// The names of the levels below the root: "/home/user" gives "home", "user".
std::vector<std::string> PathLevels(const std::string& Directory)
{
    // getline splits at every '/', and the empty parts a leading or doubled slash leaves are
    // skipped, so "/" gives no levels at all.
    std::vector<std::string> Levels;
    std::istringstream Parts(Directory);
    for (std::string Part; std::getline(Parts, Part, '/');)
        if (!Part.empty())
            Levels.push_back(Part);
    return Levels;
}

// The directory that holds Directory (a path as the directory list writes it); the root holds itself.
std::string ParentDirectory(const std::string& Directory)
{
    // "/home/user" gives "/home"; "/home" has its only slash at 0 and gives "/", and so does a
    // text with no slash.
    const std::size_t Slash = Directory.rfind('/');
    return Slash == std::string::npos || Slash == 0 ? "/" : Directory.substr(0, Slash);
}

// Backspace alone, the key that goes up a folder in file dialogs.
bool IsBackspace(TKey Key, TShiftStates Shift)
{
    return Key == vkBack && Shift.Empty();
}

// The home directory, else the current directory, else the root: the first that can be listed.
std::string StartingDirectory()
{
    // An unset or empty HOME is skipped; each candidate counts as listable when a
    // directory_iterator can be opened on it, and "/" is returned without that check.
    std::vector<std::string> Candidates;
    if (const char* Home = std::getenv("HOME"); Home != nullptr && *Home != '\0')
        Candidates.emplace_back(Home);
    std::error_code Error;
    fs::path Current = fs::current_path(Error);
    if (!Error)
        Candidates.push_back(Current.string());
    for (const std::string& Candidate : Candidates) {
        std::string Directory = NormalizeDirectory(Candidate);
        fs::directory_iterator It(Directory, Error);
        if (!Error)
            return Directory;
    }
    return "/";
}

// True when the volume rooted at Root holds Directory.
bool OnVolume(const std::string& Root, const std::string& Directory)
{
    // Comparing with Root + "/" keeps "/mnt/a" from claiming "/mnt/ab"; the root "/" holds every
    // path.
    return Root == "/" || Directory == Root || Directory.rfind(Root + "/", 0) == 0;
}

// Decodes the octal escapes (\040 for a space) of a mount table field.
std::string UnescapeMountField(const std::string& Field)
{
    std::string Text;
    for (std::size_t I = 0; I < Field.size(); ++I) {
        bool Octal = Field[I] == '\\' && I + 3 < Field.size();
        if (Octal)
            for (std::size_t K = 1; K <= 3; ++K)
                Octal = Octal && Field[I + K] >= '0' && Field[I + K] <= '7';
        if (Octal) {
            Text += static_cast<char>((Field[I + 1] - '0') * 64 + (Field[I + 2] - '0') * 8 +
                                      (Field[I + 3] - '0'));
            I += 3;
        } else {
            Text += Field[I];
        }
    }
    return Text;
}

} // namespace

std::string NormalizeDirectory(const std::string& Path)
{
    std::error_code Error;
    // The empty path is read as "." so that it resolves to the current directory; lexically_normal
    // resolves "." and ".." in the text only and can leave a trailing slash ("/a/b/.." gives
    // "/a/"), which the loop strips while keeping a lone "/".
    fs::path Absolute = fs::absolute(Path.empty() ? fs::path(".") : fs::path(Path), Error);
    if (Error)
        throw EInOutError("Cannot open directory '" + Path + "': " + Error.message());
    std::string Text = Absolute.lexically_normal().string();
    while (Text.size() > 1 && Text.back() == '/')
        Text.pop_back();
    return Text;
}

std::vector<std::string> ParseMountTable(const std::string& Text)
{
    // Real filesystems whose source is not a device path.
    static const std::vector<std::string> Sourceless = {"nfs",   "nfs4",       "cifs", "smb3",
                                                        "smbfs", "fuse.sshfs", "zfs"};
    std::vector<std::string> Roots;
    std::istringstream Lines(Text);
    // Only the first three whitespace-separated fields are read, and a line with fewer of them is
    // skipped; the mount point is unescaped before its trailing slashes are trimmed, and "/"
    // itself is left out here so that it can be inserted once, first, after sorting.
    for (std::string Line; std::getline(Lines, Line);) {
        std::istringstream Fields(Line);
        std::string Device;
        std::string MountPoint;
        std::string Type;
        if (!(Fields >> Device >> MountPoint >> Type))
            continue;
        bool BlockDevice = Device.rfind("/dev/", 0) == 0 && Type != "squashfs";
        bool Real = BlockDevice || std::find(Sourceless.begin(), Sourceless.end(), Type) != Sourceless.end();
        MountPoint = UnescapeMountField(MountPoint);
        while (MountPoint.size() > 1 && MountPoint.back() == '/')
            MountPoint.pop_back();
        if (Real && MountPoint.size() > 1 && MountPoint[0] == '/')
            Roots.push_back(MountPoint);
    }
    // Sorting and unique give byte order and drop a mount point that appears more than once.
    std::sort(Roots.begin(), Roots.end());
    Roots.erase(std::unique(Roots.begin(), Roots.end()), Roots.end());
    Roots.insert(Roots.begin(), "/");
    return Roots;
}

std::vector<std::string> MountedDrives()
{
    // An unreadable table still yields "/", so the drive box always has at least one entry.
    std::ifstream In("/proc/self/mounts");
    if (!In)
        return {"/"};
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::vector<std::string> Roots = ParseMountTable(Text);
    // Containers bind-mount single files (/etc/hosts) from real devices; only directories are drives.
    auto NotDirectory = [](const std::string& Root) {
        std::error_code Error;
        return Root != "/" && !fs::is_directory(Root, Error);
    };
    std::erase_if(Roots, NotDirectory);
    return Roots;
}

bool MatchesMask(const std::string& Name, const std::string& Mask)
{
    return TFileMask(Mask).Matches(Name);
}

// TDriveComboBox

const TTypeInfo* TDriveComboBox::TypeInfo()
{
    static const TTypeInfo Info = ComponentTypeInfo<TDriveComboBox>(
        "TDriveComboBox", TComboBox::TypeInfo(),
        {ClassProp("DirList", &TDriveComboBox::DirList, &TDriveComboBox::SetDirList)});
    return &Info;
}

TDriveComboBox::TDriveComboBox(TComponent* AOwner) : TComboBox(AOwner)
{
    // A drop-down list lets the user pick only listed volumes, not type one.
    SetStyle(csDropDownList);
    SetDrives(MountedDrives());
}

TDriveComboBox::~TDriveComboBox()
{
    Unlink();
}

std::string TDriveComboBox::Drive() const
{
    int Index = ItemIndex();
    return Index < 0 ? std::string() : Items()->Strings(Index);
}

void TDriveComboBox::SetDrive(const std::string& Value)
{
    // Normalizing lets "/mnt/usb/" match the entry "/mnt/usb". When linked, the selection comes
    // from the directory list's SetDirectory calling FollowDirectory, so a failed move leaves the
    // selection as it was.
    std::string Root = NormalizeDirectory(Value);
    const std::vector<std::string> Entries = Items()->ToVector();
    auto It = std::find(Entries.begin(), Entries.end(), Root);
    if (It == Entries.end())
        throw EInOutError("Drive '" + Value + "' is not one of the drives");
    if (FDirList != nullptr)
        FDirList->SetDirectory(Root);
    else
        SetItemIndex(static_cast<int>(It - Entries.begin()));
}

void TDriveComboBox::SetDrives(const std::vector<std::string>& Roots)
{
    // Roots are normalized and duplicates dropped, keeping the first one's place; the selection
    // then follows the linked list's directory, or the starting directory with no list.
    FDrives.clear();
    for (const std::string& Root : Roots) {
        std::string Normal = NormalizeDirectory(Root);
        if (std::find(FDrives.begin(), FDrives.end(), Normal) == FDrives.end())
            FDrives.push_back(Normal);
    }
    Items()->Clear();
    for (const std::string& Root : FDrives)
        Items()->Add(Root);
    FollowDirectory(FDirList != nullptr ? FDirList->Directory() : StartingDirectory());
}

void TDriveComboBox::SetDirList(TDirectoryListBox* Value)
{
    // The link is kept at both ends: the old list is unlinked, Value is taken from any other drive
    // box, and this box then shows Value's volume.
    if (Value == FDirList)
        return;
    Unlink();
    if (Value == nullptr)
        return;
    if (Value->FDriveCombo != nullptr)
        Value->FDriveCombo->FDirList = nullptr;
    Value->FDriveCombo = this;
    FDirList = Value;
    FollowDirectory(Value->Directory());
}

void TDriveComboBox::Change()
{
    // When the move fails, the box is reset to the volume the directory list is still on and the
    // error is rethrown, so OnChange is not raised.
    std::string Root = Drive();
    if (FDirList != nullptr && !Root.empty()) {
        try {
            FDirList->SetDirectory(Root);
        } catch (...) {
            // The box keeps showing the volume the directory list is still on.
            FollowDirectory(FDirList->Directory());
            throw;
        }
    }
    TComboBox::Change();
}

void TDriveComboBox::FollowDirectory(const std::string& Directory)
{
    // Takes the longest root that holds Directory: with roots "/" and "/home", "/home/user"
    // selects "/home" (length 5 over 1); with no match, -1 selects nothing.
    int Best = -1;
    std::size_t BestLength = 0;
    for (int I = 0; I < Items()->Count(); ++I) {
        std::string Root = Items()->Strings(I);
        if (OnVolume(Root, Directory) && (Best < 0 || Root.size() > BestLength)) {
            Best = I;
            BestLength = Root.size();
        }
    }
    SetItemIndex(Best);
}

void TDriveComboBox::Unlink()
{
    if (FDirList != nullptr)
        FDirList->FDriveCombo = nullptr;
    FDirList = nullptr;
}

// TDirectoryListBox

const TTypeInfo* TDirectoryListBox::TypeInfo()
{
    static const TTypeInfo Info = ComponentTypeInfo<TDirectoryListBox>(
        "TDirectoryListBox", TCustomListBox::TypeInfo(),
        {ClassProp("FileList", &TDirectoryListBox::FileList, &TDirectoryListBox::SetFileList),
         EventProp("OnChange", NotifyEventTypeInfo(), &TDirectoryListBox::OnChange)});
    return &Info;
}

TDirectoryListBox::TDirectoryListBox(TComponent* AOwner) : TCustomListBox(AOwner)
{
    // The error is discarded here: StartingDirectory has already tested its candidates.
    std::string Start = StartingDirectory();
    std::error_code Unreadable;
    ShowDirectory(Start, TFolderListing::Read(Start, Unreadable));
}

TDirectoryListBox::~TDirectoryListBox()
{
    // Clears the back-pointers so that linked controls do not keep a pointer to this list.
    if (FFileList != nullptr)
        FFileList->FDirList = nullptr;
    if (FDriveCombo != nullptr)
        FDriveCombo->FDirList = nullptr;
}

void TDirectoryListBox::SetDirectory(const std::string& Value)
{
    // The directory is read before anything changes, so an error leaves the list, the drive box
    // and the file list as they were. OnChange comes last, so its handlers see all three updated.
    std::string Directory = NormalizeDirectory(Value);
    std::error_code Error;
    std::shared_ptr<const TFolderListing> Listing = TFolderListing::Read(Directory, Error);
    if (Error)
        throw EInOutError("Cannot open directory '" + Directory + "': " + Error.message());
    ShowDirectory(Directory, Listing);
    if (FDriveCombo != nullptr)
        FDriveCombo->FollowDirectory(Directory);
    // The file list shows the files of the same reading.
    if (FFileList != nullptr)
        FFileList->ShowListing(Directory, Listing);
    Change();
}

std::string TDirectoryListBox::GetItemPath(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("Directory list '" + Name() + "': item index out of bounds (" + IntToStr(Index) +
                         ")");
    // Entries from FLevels on are subdirectories of FDirectory. An entry below FLevels is an
    // ancestor: for "/home/user", index 0 gives "/", 1 gives "/home" and 2 gives "/home/user".
    if (Index >= FLevels)
        return JoinPath(FDirectory, Items()->Strings(Index));
    std::string Path = "/";
    std::vector<std::string> Levels = PathLevels(FDirectory);
    for (int I = 0; I < Index; ++I)
        Path = JoinPath(Path, Levels[static_cast<std::size_t>(I)]);
    return Path;
}

void TDirectoryListBox::SetFileList(TFileListBox* Value)
{
    // Relinks as SetDirList does, then passes the file list this list's hidden setting and its
    // current reading, with no new read.
    if (Value == FFileList)
        return;
    if (FFileList != nullptr)
        FFileList->FDirList = nullptr;
    FFileList = nullptr;
    if (Value == nullptr)
        return;
    if (Value->FDirList != nullptr)
        Value->FDirList->FFileList = nullptr;
    Value->FDirList = this;
    FFileList = Value;
    Value->FShowHidden = FShowHidden;
    Value->ShowListing(FDirectory, FListing);
}

void TDirectoryListBox::SetShowHidden(bool Value)
{
    // Re-reading through SetDirectory also refreshes the linked file list and raises OnChange.
    FShowHidden = Value;
    if (FFileList != nullptr)
        FFileList->FShowHidden = Value;
    SetDirectory(FDirectory);
}

bool TDirectoryListBox::CtrlKey(char Letter)
{
    if (Letter != 'H')
        return false;
    SetShowHidden(!FShowHidden);
    return true;
}

void TDirectoryListBox::KeyDown(TKey& Key, TShiftStates Shift)
{
    // The base class handles the key first; Backspace is then consumed even at the root, where
    // there is no parent to move to.
    TCustomListBox::KeyDown(Key, Shift);
    if (!IsBackspace(Key, Shift))
        return;
    Key = 0;
    if (FDirectory != "/")
        SetDirectory(ParentDirectory(FDirectory));
}

void TDirectoryListBox::Change()
{
    // Not raised while the list is being destroyed.
    if (OnChange && !Destroying())
        OnChange(this);
}

void TDirectoryListBox::DblClick()
{
    // The move comes before the base class raises OnDblClick.
    int Index = ItemIndex();
    if (Index >= 0)
        SetDirectory(GetItemPath(Index));
    TCustomListBox::DblClick();
}

void TDirectoryListBox::ItemActivated(int Index)
{
    SetDirectory(GetItemPath(Index));
}

bool TDirectoryListBox::TakesEnter(int Index) const
{
    // Entry FLevels - 1 is the current directory itself; Enter on it is left to the form's default
    // button.
    return Index != FLevels - 1;
}

void TDirectoryListBox::ShowDirectory(const std::string& Directory,
                                      std::shared_ptr<const TFolderListing> Listing)
{
    // Rows are "/", the path's levels, then the subdirectory names. The indent is min(I, levels) *
    // 8: for "/home/user", rows 0 to 2 get 0, 8 and 16 and every subdirectory gets 24.
    std::vector<std::string> Levels = PathLevels(Directory);
    Levels.insert(Levels.begin(), "/");
    std::vector<std::string_view> Entries(Levels.begin(), Levels.end());
    const std::vector<std::string_view> Names = Listing->Names(ekDirectory, FShowHidden);
    Entries.insert(Entries.end(), Names.begin(), Names.end());
    SetEntries(Entries);
    for (std::size_t I = 0; I < Entries.size(); ++I)
        SetItemImage(static_cast<int>(I), nullptr,
                     static_cast<int>(std::min(I, Levels.size())) * LevelIndent);
    FDirectory = Directory;
    FListing = std::move(Listing);
    FLevels = static_cast<int>(Levels.size());
    // Selects the row of the current directory.
    SetItemIndex(FLevels - 1);
}

// TFileListBox

const TTypeInfo* TFileListBox::TypeInfo()
{
    static const TTypeInfo Info =
        ComponentTypeInfo<TFileListBox>("TFileListBox", TCustomListBox::TypeInfo(),
                                        {StrProp("Mask", &TFileListBox::Mask, &TFileListBox::SetMask)});
    return &Info;
}

TFileListBox::TFileListBox(TComponent* AOwner) : TCustomListBox(AOwner), FDirectory(StartingDirectory())
{
    ReadFiles();
}

TFileListBox::~TFileListBox()
{
    if (FDirList != nullptr)
        FDirList->FFileList = nullptr;
}

void TFileListBox::SetDirectory(const std::string& Value)
{
    // Only normalizing can raise here; a directory that cannot be read shows as an empty list.
    FDirectory = NormalizeDirectory(Value);
    ReadFiles();
}

void TFileListBox::SetMask(const std::string& Value)
{
    FMask = Value;
    ShowFiles();
}

std::string TFileListBox::FileName() const
{
    int Index = ItemIndex();
    return Index < 0 ? std::string() : JoinPath(FDirectory, Items()->Strings(Index));
}

void TFileListBox::Update()
{
    // Keeps the selected name rather than its index, since a new reading can shift rows.
    int Index = ItemIndex();
    std::string Selected = Index < 0 ? std::string() : Items()->Strings(Index);
    ReadFiles();
    if (Selected.empty())
        return;
    const std::vector<std::string> Names = Items()->ToVector();
    auto It = std::find(Names.begin(), Names.end(), Selected);
    if (It != Names.end())
        SetItemIndex(static_cast<int>(It - Names.begin()));
}

void TFileListBox::SetShowHidden(bool Value)
{
    // Linked, the setting belongs to the directory list, which sets this list's flag and shows it
    // again.
    if (FDirList != nullptr) {
        FDirList->SetShowHidden(Value);
        return;
    }
    FShowHidden = Value;
    ShowFiles();
}

bool TFileListBox::CtrlKey(char Letter)
{
    if (Letter != 'H')
        return false;
    SetShowHidden(!FShowHidden);
    return true;
}

void TFileListBox::KeyDown(TKey& Key, TShiftStates Shift)
{
    TCustomListBox::KeyDown(Key, Shift);
    if (!IsBackspace(Key, Shift))
        return;
    Key = 0;
    if (FDirectory == "/")
        return;
    // Linked, the move goes through the directory list, so the drive box and this list follow it.
    if (FDirList != nullptr)
        FDirList->SetDirectory(ParentDirectory(FDirectory));
    else
        SetDirectory(ParentDirectory(FDirectory));
}

void TFileListBox::ReadFiles()
{
    // A directory that cannot be read shows as empty.
    std::error_code Unreadable;
    // The error is dropped; the reading stands in for the directory even when it could not be
    // read.
    FListing = TFolderListing::Read(FDirectory, Unreadable);
    ShowFiles();
}

void TFileListBox::ShowListing(const std::string& Directory, std::shared_ptr<const TFolderListing> Listing)
{
    // Takes the directory list's reading as it is, without touching the file system.
    FDirectory = Directory;
    FListing = std::move(Listing);
    ShowFiles();
}

void TFileListBox::ShowFiles()
{
    // The mask is parsed anew on each call, and Names filters the reading by kind, hidden state
    // and mask.
    const TFileMask Mask(FMask);
    SetEntries(FListing->Names(ekFile, FShowHidden, &Mask));
}

namespace {

// Runs during static initialization, so the three classes can be created by name before main
// starts.
[[maybe_unused]] const bool Registered = [] {
    RegisterClass(TDriveComboBox::TypeInfo());
    RegisterClass(TDirectoryListBox::TypeInfo());
    RegisterClass(TFileListBox::TypeInfo());
    return true;
}();

} // namespace
