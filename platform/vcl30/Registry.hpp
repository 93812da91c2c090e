#pragma once
// Per-user settings: an ini-style view of a key of the current user's settings. Sections are
// subkeys of the key, idents the values inside them.
//
// The key "\Software\A\B\C" is the file $XDG_CONFIG_HOME/A/B/C.ini (~/.config when XDG_CONFIG_HOME
// is unset), in the ini format of Qt's QSettings, which earlier versions wrote: a file saved by
// either reads the same in both. Strings are kept as given, bytes that are not UTF-8 included.
//
// The store is safe in company and against what it finds:
// - Only a regular file is read (a FIFO, a device or a directory in its place is an error, and is
//   never opened for reading). A file past 1 MB or 10,000 values is set aside unread, as one whose
//   contents are not valid settings is, so a store is read in bounded time and memory.
// - Every save is atomic (a new file written, synced and renamed over the old one: a crash or a full
//   disk never leaves a half-written file) and takes the store's lock, "C.ini.lock", which earlier
//   versions take as well. Under it the file is read again, and what this store wrote is saved over
//   what others have saved meanwhile, value by value: concurrent writers lose nothing of each
//   other's other values. Reading takes no lock; it always finds a whole file.
// - Every wait on the lock is bounded: a lock that another process keeps for more than 5 seconds,
//   or a lock that is no regular file (a directory), is an error that says so. A lock left by a
//   process that is gone is taken over.
// - Every failure names the file and its cause (access denied, read-only file system, no space).

#include "Classes.hpp"

#include <memory>
#include <string>

struct TRegIniStore;

class TRegIniFile : public TObject
{
public:
    // Opens the key; it and its sections are created when first written. A settings file that
    // cannot be read as settings (not valid settings, too large) is renamed beside itself
    // ("Tolvane.ini.unreadable", numbered when that name is taken) and the store starts empty;
    // TakeWarning then says so. Raises ERegistryException naming the store and the reason when it
    // cannot be read (access denied, a directory, FIFO or device in the file's place, a file in a
    // folder's place, or an unreadable file that cannot be set aside).
    explicit TRegIniFile(const std::string& FileName);
    ~TRegIniFile() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    // The key, as given.
    const std::string& FileName() const { return FFileName; }
    // Where the settings are kept: the ini file.
    std::string Location() const;
    // What the store last found wrong with the file (on opening, or when a save read it again) and
    // did about it, then forgotten; "" when nothing.
    std::string TakeWarning();

    // The value stored under Ident in Section, or Default when there is none or it is not text (a
    // list, or a value of a type other programs store).
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const;
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
    bool ValueExists(const std::string& Section, const std::string& Ident) const;
    // Store a value, creating the section when absent, and save it. Raise ERegistryException naming
    // the store and the reason when it cannot be saved; what was saved before stays intact.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);

    // An update: BeginUpdate takes the store's lock and reads the file again, so that the reads
    // until EndUpdate see what others have saved (with this store's own writes over it) and nobody
    // saves meanwhile; the writes until the matching EndUpdate are saved by it, all in one atomic
    // save, and the lock is released. BeginUpdate raises when the lock cannot be had or the file
    // cannot be read (then no update is open); when the save fails, EndUpdate raises as a write does,
    // the file keeps what it had and the lock is released all the same.
    void BeginUpdate();
    void EndUpdate();

private:
    void Open();
    // Reads the file into the store, setting it aside when it cannot be read as settings (under the
    // lock, which it takes unless Locked). Failure starts the message of an error.
    void ReadFile(const std::string& Failure, bool Locked);
    void Changed();
    void Save();
    std::string FFileName;
    std::unique_ptr<TRegIniStore> FStore;
    std::string FWarning;
    int FUpdateCount = 0;
};
