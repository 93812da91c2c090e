#pragma once
// File-system controls: the drive box, the directory list and the file list, linked so that the
// drive box drives the directory list and the directory list drives the file list.
//
// Paths are absolute with "/" as separator and no trailing separator except the root "/" itself.
// Names and paths are the file system's bytes throughout; the lists show them as UTF-8, bytes that
// are not UTF-8 as replacement characters, and Items, FileName and Directory give the bytes back.
// Hidden entries (names starting with '.') are not shown unless ShowHidden is set; Ctrl+H in the
// directory list or the file list toggles it. Names are sorted without regard to the case of the
// letters a to z; names equal that way keep their byte order.

#include "Classes.hpp"
#include "StdCtrls.hpp"

#include <memory>
#include <string>
#include <vector>

class TDirectoryListBox;
class TFileListBox;
// A folder's entries as read once for both lists; defined inside the file-system controls only.
class TFolderListing;

// The roots of the volumes listed in a mount table (the text of /proc/self/mounts): "/" always and
// first, then, in byte order and each once, the mount points of block devices (device paths under
// /dev/, except squashfs package images) and of network filesystems (nfs, nfs4, cifs, smb3, smbfs,
// fuse.sshfs). Pseudo-filesystems (proc, sysfs, tmpfs, cgroup, overlay and the like) are left out.
// Octal escapes in mount points (\040 for a space) are decoded.
std::vector<std::string> ParseMountTable(const std::string& Text);

// The volumes of this system: ParseMountTable of /proc/self/mounts, keeping the mount points that
// are directories. Only "/" when the table cannot be read.
std::vector<std::string> MountedDrives();

// Path as the directory list writes it: absolute ("." and ".." resolved in the text, a relative
// path taken from the process's current directory), no trailing separator but the root's. The
// empty path is the current directory. Raises EInOutError when there is no current directory.
std::string NormalizeDirectory(const std::string& Path);

// True when Name matches one of the semicolon-separated masks of Mask: '*' stands for any run of
// characters, '?' for one, letters a to z match either case, and "*.*" matches every name, with an
// extension or without. An empty mask matches nothing.
bool MatchesMask(const std::string& Name, const std::string& Mask);

// Drive selector: one entry per volume, shown as its root path (csDropDownList style). A choice by
// the user moves the linked directory list to that root, and the box follows the directory list to
// whichever volume holds its directory (the one whose root is the longest prefix of it).
class TDriveComboBox : public TComboBox
{
public:
    explicit TDriveComboBox(TComponent* AOwner);
    ~TDriveComboBox() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    // The selected volume's root, "" with none.
    std::string Drive() const;
    // Selects the volume with root Value and moves the linked directory list there. Raises
    // EInOutError for a root that is not in the list, and whatever the directory list raises.
    void SetDrive(const std::string& Value);
    // The volumes offered, MountedDrives() unless set.
    std::vector<std::string> Drives() const { return FDrives; }
    void SetDrives(const std::vector<std::string>& Roots);

    TDirectoryListBox* DirList() const { return FDirList; }
    // Links the directory list (nullptr unlinks); the box then shows its volume.
    void SetDirList(TDirectoryListBox* Value);

protected:
    // The user chose an entry: moves the directory list, then raises OnChange.
    void Change() override;

private:
    friend class TDirectoryListBox;
    // Selects the volume that holds Directory, without moving anything.
    void FollowDirectory(const std::string& Directory);
    void Unlink();

    std::vector<std::string> FDrives;
    TDirectoryListBox* FDirList = nullptr;
};

// The path from the root down to the current directory, one entry a level ("/", "home", "user"),
// then the current directory's subdirectories. A double-click on an entry, or Enter on the
// selected one, moves there: an ancestor entry up to it, a subdirectory entry into it. Enter on an
// entry other than the current directory opens it even while the form has an enabled default
// button (Enter on the current directory presses that button). Backspace moves up to the parent
// directory.
// The list starts in the user's home directory ($HOME), else in the process's current directory,
// else in "/", whichever is first to be listed.
class TDirectoryListBox : public TCustomListBox
{
public:
    explicit TDirectoryListBox(TComponent* AOwner);
    ~TDirectoryListBox() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    const std::string& Directory() const { return FDirectory; }
    // Moves to Value (a relative path is taken from the process's current directory; "." and ".."
    // are resolved in the text). Then the drive box follows, the linked file list shows the
    // directory with its own mask, and only then OnChange is raised, for programmatic moves too.
    // Every move reads the directory once, also the one shown already, and the linked file list
    // shows the files of that same reading.
    // A directory that cannot be listed (missing, not a directory, not readable) raises
    // EInOutError naming it and the reason, and nothing changes.
    void SetDirectory(const std::string& Value);

    // The directory that entry Index stands for; raises EListError out of bounds.
    std::string GetItemPath(int Index) const;

    TFileListBox* FileList() const { return FFileList; }
    // Links the file list (nullptr unlinks); it shows this list's directory as this list last read
    // it, and its hidden entries when this list does, from now on.
    void SetFileList(TFileListBox* Value);

    // Whether entries whose names start with '.' are shown, here and in the linked file list; off
    // by default. Setting it re-reads the directory as SetDirectory does, OnChange included.
    bool ShowHidden() const { return FShowHidden; }
    void SetShowHidden(bool Value);

    TNotifyEvent OnChange;

protected:
    // Raises OnChange.
    virtual void Change();
    // A double-click moves to the entry, then raises OnDblClick.
    void DblClick() override;
    void ItemActivated(int Index) override;
    // True on every entry but the current directory's: Enter opens the folder highlighted.
    bool TakesEnter(int Index) const override;
    // Ctrl+H toggles ShowHidden.
    bool CtrlKey(char Letter) override;
    // Backspace moves to the parent directory.
    void KeyDown(TKey& Key, TShiftStates Shift) override;

private:
    friend class TDriveComboBox;
    friend class TFileListBox;
    // Shows Directory with the subdirectories of its Listing.
    void ShowDirectory(const std::string& Directory, std::shared_ptr<const TFolderListing> Listing);

    std::string FDirectory;
    // The reading of FDirectory shown, which a file list linked later shows too.
    std::shared_ptr<const TFolderListing> FListing;
    bool FShowHidden = false;
    // The number of entries that are levels of the path; the subdirectories follow them.
    int FLevels = 0;
    TFileListBox* FFileList = nullptr;
    TDriveComboBox* FDriveCombo = nullptr;
};

// The regular files of a directory (symbolic links to regular files included) whose names match
// the mask. A directory that cannot be read gives an empty list. OnClick is raised on every change
// of the selection by the user, OnDblClick on a double-click on a file. Backspace opens the parent
// directory: the linked directory list moves there (and this list with it).
class TFileListBox : public TCustomListBox
{
public:
    explicit TFileListBox(TComponent* AOwner);
    ~TFileListBox() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    // The directory shown, in the same form as the directory list's. Setting it reads the directory
    // and leaves nothing selected.
    const std::string& Directory() const { return FDirectory; }
    void SetDirectory(const std::string& Value);
    // Semicolon-separated masks, see MatchesMask; "*.*" by default. Setting it shows the files of
    // the directory as last read that the new mask matches, and leaves nothing selected.
    const std::string& Mask() const { return FMask; }
    void SetMask(const std::string& Value);
    // The full path of the selected file, "" with none.
    std::string FileName() const;
    // Re-reads the directory; the selected file stays selected while it is still listed.
    void Update();

    // Whether files whose names start with '.' are shown; off by default. Linked to a directory
    // list, this is the directory list's setting (see TDirectoryListBox::SetShowHidden); alone,
    // setting it shows the files of the directory as last read, and leaves nothing selected.
    bool ShowHidden() const { return FShowHidden; }
    void SetShowHidden(bool Value);

protected:
    // Ctrl+H toggles ShowHidden.
    bool CtrlKey(char Letter) override;
    // Backspace opens the parent directory.
    void KeyDown(TKey& Key, TShiftStates Shift) override;

private:
    friend class TDirectoryListBox;
    // Reads the directory, then shows its files.
    void ReadFiles();
    // Shows the files of Listing, a reading of Directory (the directory list's).
    void ShowListing(const std::string& Directory, std::shared_ptr<const TFolderListing> Listing);
    // Shows the files of the reading kept that the mask matches.
    void ShowFiles();

    std::string FDirectory;
    // The reading of FDirectory: a new mask or ShowHidden filters it again without reading.
    std::shared_ptr<const TFolderListing> FListing;
    bool FShowHidden = false;
    std::string FMask = "*.*";
    TDirectoryListBox* FDirList = nullptr;
};
