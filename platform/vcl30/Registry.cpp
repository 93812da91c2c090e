#include "Registry.hpp"

#include "IniFormat.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QString>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

struct TRegIniStore
{
    QString File;
    // The file as last read or saved, and this store's writes not saved yet.
    TIniValues Stored;
    TIniValues Written;
    // Held from BeginUpdate to EndUpdate.
    std::unique_ptr<QLockFile> Lock;
};

namespace {

// A store past these is set aside unread: the dialog's settings take a few kB at most (17 paths).
constexpr qint64 MaxStoreBytes = 1 << 20;
constexpr std::size_t MaxStoreValues = 10000;
constexpr auto LockWait = std::chrono::seconds(5);
constexpr auto LockPoll = std::chrono::milliseconds(10);
// A lock file older than this that no process holds (QLockFile checks with flock) is stale.
constexpr int StaleLockMs = 10000;

// The key without its leading "\Software\" (or "Software\"), with forward slashes.
QString KeyPath(const std::string& FileName)
{
    QString Key = QString::fromStdString(FileName);
    Key.replace('\\', '/');
    while (Key.startsWith('/'))
        Key.remove(0, 1);
    if (Key.startsWith("Software/", Qt::CaseInsensitive))
        Key.remove(0, int(sizeof("Software/")) - 1);
    while (Key.endsWith('/'))
        Key.chop(1);
    return Key;
}

QString StoreLocation(const std::string& FileName)
{
    const QString Key = KeyPath(FileName);
    if (Key.isEmpty() || Key.split('/').contains(".."))
        throw ERegistryException("Invalid settings key '" + FileName + "'");
    QString Base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Base.isEmpty())
        Base = QDir::homePath() + "/.config";
    return Base + "/" + Key + ".ini";
}

// The store's key of a value: "Section/Ident", without empty parts.
QString GroupKey(const std::string& Section, const std::string& Ident)
{
    return QString::fromStdString(Section + "/" + Ident).split('/', Qt::SkipEmptyParts).join('/');
}

std::string Text(const QString& S)
{
    return S.toStdString();
}

// Closes a file descriptor when it goes.
class TFileHandle
{
public:
    explicit TFileHandle(int Fd) : FFd(Fd) {}
    ~TFileHandle()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return FFd; }
    // Closes now; the result of close().
    int Close() { return ::close(std::exchange(FFd, -1)); }

private:
    int FFd;
};

// The cause of a failed system call, as the end of a message.
std::string Cause(int Error)
{
    switch (Error) {
    case EACCES:
    case EPERM:
        return "access denied";
    case EROFS:
        return "read-only file system";
    case ENOSPC:
        return "no space left on the device";
    case EDQUOT:
        return "disk quota exceeded";
    case EIO:
        return "input/output error";
    default: {
        std::string Message = std::strerror(Error);
        if (!Message.empty())
            Message[0] = char(std::tolower(static_cast<unsigned char>(Message[0])));
        return Message;
    }
    }
}

// What a file system entry is that is no regular file.
std::string KindOf(mode_t Mode)
{
    if (S_ISDIR(Mode))
        return "a directory";
    if (S_ISFIFO(Mode))
        return "a FIFO";
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return "a device";
    if (S_ISSOCK(Mode))
        return "a socket";
    if (S_ISLNK(Mode))
        return "a symbolic link";
    return "no regular file";
}

// A folder on the way to File that is a file, as "'/x/Components' is a file, not a folder"; "" when
// there is none.
std::string FileInFoldersPlace(const QString& File)
{
    for (QFileInfo Folder(QFileInfo(File).absolutePath()); !Folder.isRoot();
         Folder = QFileInfo(Folder.absolutePath()))
        if (Folder.exists() && !Folder.isDir())
            return Text("'" + Folder.absoluteFilePath() + "' is a file, not a folder");
    return "";
}

// The cause of Error met on File or in its folder, for a read or a write.
std::string ReadCause(const QString& File, int Error)
{
    if (Error == ENOTDIR && !FileInFoldersPlace(File).empty())
        return FileInFoldersPlace(File);
    if (Error == EACCES || Error == EPERM)
        return "access denied: the file cannot be read";
    return Cause(Error);
}

std::string WriteCause(const QString& File, int Error)
{
    if (Error == ENOTDIR && !FileInFoldersPlace(File).empty())
        return FileInFoldersPlace(File);
    if (Error == EACCES || Error == EPERM)
        return "access denied: its folder " + Text(QFileInfo(File).absolutePath()) + " cannot be written";
    return Cause(Error);
}

// Why nothing can be created in Folder, as far as the file system shows it; "" when it shows nothing.
// For failures that come without their cause (QLockFile's).
std::string FolderWriteCause(const QString& Folder)
{
    const QByteArray Path = QFile::encodeName(Folder);
    struct statvfs Fs
    {
    };
    const bool HaveFs = statvfs(Path.constData(), &Fs) == 0;
    if (HaveFs && (Fs.f_flag & ST_RDONLY) != 0)
        return Cause(EROFS);
    if (::access(Path.constData(), W_OK) != 0)
        return errno == EACCES ? "access denied: its folder " + Text(Folder) + " cannot be written"
                               : Cause(errno);
    if (HaveFs && (Fs.f_bavail == 0 || Fs.f_favail == 0))
        return Cause(ENOSPC);
    return "";
}

// Creates File's folder and those above it that are missing.
void MakeFolder(const QString& File, const std::string& Failure)
{
    const QString Folder = QFileInfo(File).absolutePath();
    std::error_code Error;
    std::filesystem::create_directories(QFile::encodeName(Folder).toStdString(), Error);
    if (Error)
        throw ERegistryException(Failure + ": its folder cannot be made: " + WriteCause(File, Error.value()));
}

struct TStoredFile
{
    TIniValues Values;
    // Why the file must be set aside unread; "" when it was read.
    std::string Unreadable;
};

std::string TooLarge(qint64 Size)
{
    return "it is larger than 1 MB (" + std::to_string(Size) + " bytes)";
}

// Reads the settings file. Raises "Failure: cause" when it is no regular file or cannot be read; a
// file that is too large or not valid settings comes back with Unreadable saying so, and no values.
// A missing file holds no values. Nothing but a regular file is ever opened (a FIFO would block the
// open, a device could do anything), and nothing past the bounds is read.
TStoredFile ReadStoredFile(const QString& File, const std::string& Failure)
{
    const QByteArray Path = QFile::encodeName(File);
    auto NotAFile = [&](mode_t Mode) {
        return ERegistryException(Failure + ": it is " + KindOf(Mode) + ", not a file");
    };
    struct stat Info
    {
    };
    if (::stat(Path.constData(), &Info) != 0) {
        // No file yet, or a file in a folder's place, which the first save reports.
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw ERegistryException(Failure + ": " + ReadCause(File, errno));
    }
    if (!S_ISREG(Info.st_mode))
        throw NotAFile(Info.st_mode);
    if (Info.st_size > MaxStoreBytes)
        return {{}, TooLarge(Info.st_size)};
    // Non-blocking, in case a FIFO has taken the file's place since.
    TFileHandle Fd(::open(Path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (Fd.Get() < 0) {
        if (errno == ENOENT)
            return {};
        throw ERegistryException(Failure + ": " + ReadCause(File, errno));
    }
    if (::fstat(Fd.Get(), &Info) != 0)
        throw ERegistryException(Failure + ": " + Cause(errno));
    if (!S_ISREG(Info.st_mode))
        throw NotAFile(Info.st_mode);
    QByteArray Bytes;
    char Block[65536];
    while (Bytes.size() <= MaxStoreBytes) {
        const ssize_t Got = ::read(Fd.Get(), Block, sizeof Block);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw ERegistryException(Failure + ": " + Cause(errno));
        if (Got == 0)
            break;
        Bytes.append(Block, Got);
    }
    if (Bytes.size() > MaxStoreBytes)
        return {{}, TooLarge(Bytes.size())};
    TStoredFile Result;
    switch (ReadIni(Bytes, Result.Values, MaxStoreValues)) {
    case irRead:
        return Result;
    case irInvalid:
        return {{}, "its contents are not valid settings"};
    case irTooMany:
        break;
    }
    return {{}, "it holds more than " + std::to_string(MaxStoreValues) + " values"};
}

// A name beside File that no file has yet and that says why the file was set aside.
QString SetAsideName(const QString& File)
{
    QString Name = File + ".unreadable";
    for (int N = 2; QFileInfo::exists(Name) || QFileInfo(Name).isSymLink(); ++N)
        Name = File + ".unreadable-" + QString::number(N);
    return Name;
}

// Takes the store's lock, File + ".lock", waiting at most LockWait for another process to release
// it, or raises "Failure: cause".
std::unique_ptr<QLockFile> TakeLock(const QString& File, const std::string& Failure)
{
    const QString Name = File + ".lock";
    const QByteArray Path = QFile::encodeName(Name);
    auto Lock = std::make_unique<QLockFile>(Name);
    Lock->setStaleLockTime(StaleLockMs);
    const auto Deadline = std::chrono::steady_clock::now() + LockWait;
    for (;;) {
        // QLockFile reads a lock that it finds: a FIFO would block it, a directory it waits on for ever.
        struct stat Info
        {
        };
        if (::lstat(Path.constData(), &Info) == 0 && !S_ISREG(Info.st_mode))
            throw ERegistryException(Failure + ": its lock " + Text(Name) + " is " + KindOf(Info.st_mode) +
                                     ", not a file");
        if (Lock->tryLock(0))
            return Lock;
        if (Lock->error() != QLockFile::LockFailedError) {
            const std::string Why = FolderWriteCause(QFileInfo(File).absolutePath());
            throw ERegistryException(Failure + ": its lock " + Text(Name) + " cannot be made" +
                                     (Why.empty() ? "" : ": " + Why));
        }
        if (std::chrono::steady_clock::now() >= Deadline)
            break;
        std::this_thread::sleep_for(LockPoll);
    }
    std::string Holder;
    qint64 Pid = 0;
    QString Host;
    QString Program;
    if (Lock->getLockInfo(&Pid, &Host, &Program))
        Holder = " (process " + std::to_string(Pid) + (Program.isEmpty() ? "" : ", " + Text(Program)) +
                 (Host.isEmpty() ? "" : ", on " + Text(Host)) + ")";
    throw ERegistryException(Failure + ": another program" + Holder + " has kept its lock " + Text(Name) +
                             " for more than " + std::to_string(LockWait.count()) + " seconds");
}

QByteArray RandomSuffix()
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 Random(std::random_device{}() ^ unsigned(::getpid()));
    QByteArray Suffix;
    for (int I = 0; I < 8; ++I)
        Suffix += Letters[Random() % (sizeof Letters - 1)];
    return Suffix;
}

// Replaces File with Bytes atomically: a new file beside it (with the old one's permissions),
// written whole, synced and renamed over it. A symbolic link is followed: its target is replaced.
// On any failure the new file is removed, File keeps what it had, and "Failure: cause" is raised.
void WriteAtomically(const QString& File, const QByteArray& Bytes, const std::string& Failure)
{
    QString Target = File;
    if (QFileInfo(File).isSymLink() && !QFileInfo(File).canonicalFilePath().isEmpty())
        Target = QFileInfo(File).canonicalFilePath();
    const QByteArray TargetPath = QFile::encodeName(Target);
    struct stat Old
    {
    };
    const bool Replacing = ::stat(TargetPath.constData(), &Old) == 0;
    QByteArray Temp;
    int Fd = -1;
    while (Fd < 0) {
        Temp = TargetPath + ".save-" + RandomSuffix();
        Fd = ::open(Temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (Fd < 0 && errno != EEXIST)
            throw ERegistryException(Failure + ": " + WriteCause(Target, errno));
    }
    TFileHandle Handle(Fd);
    auto Fail = [&](int Error) {
        Handle.Close();
        ::unlink(Temp.constData());
        return ERegistryException(Failure + ": " + WriteCause(Target, Error));
    };
    if (Replacing && ::fchmod(Fd, Old.st_mode & 07777) != 0)
        throw Fail(errno);
    for (qsizetype Done = 0; Done < Bytes.size();) {
        const ssize_t Wrote = ::write(Fd, Bytes.constData() + Done, std::size_t(Bytes.size() - Done));
        if (Wrote < 0 && errno == EINTR)
            continue;
        if (Wrote < 0)
            throw Fail(errno);
        Done += Wrote;
    }
    if (::fsync(Fd) != 0)
        throw Fail(errno);
    if (Handle.Close() != 0) {
        const int Error = errno;
        ::unlink(Temp.constData());
        throw ERegistryException(Failure + ": " + WriteCause(Target, Error));
    }
    if (::rename(Temp.constData(), TargetPath.constData()) != 0) {
        const int Error = errno;
        ::unlink(Temp.constData());
        throw ERegistryException(Failure + ": " + WriteCause(Target, Error));
    }
}

} // namespace

const TTypeInfo* TRegIniFile::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TRegIniFile", TObject::TypeInfo());
    return &Info;
}

TRegIniFile::TRegIniFile(const std::string& FileName)
    : FFileName(FileName), FStore(std::make_unique<TRegIniStore>())
{
    FStore->File = StoreLocation(FileName);
    Open();
}

TRegIniFile::~TRegIniFile() = default;

void TRegIniFile::Open()
{
    ReadFile("Cannot read the settings " + Location(), false);
}

void TRegIniFile::ReadFile(const std::string& Failure, bool Locked)
{
    const QString& File = FStore->File;
    TStoredFile Stored = ReadStoredFile(File, Failure);
    std::unique_ptr<QLockFile> Lock;
    if (!Stored.Unreadable.empty() && !Locked) {
        // Set aside under the lock, so that what is renamed is never a file that another process is
        // saving this moment; a file that a save has replaced meanwhile is read instead.
        Lock = TakeLock(File, Failure + ": " + Stored.Unreadable + ", and it cannot be set aside");
        Stored = ReadStoredFile(File, Failure);
    }
    if (!Stored.Unreadable.empty()) {
        // Nothing of the user's is deleted: the file is kept under a new name, and the store starts
        // empty, to be written whole by the next save.
        const QString Kept = SetAsideName(File);
        if (::rename(QFile::encodeName(File).constData(), QFile::encodeName(Kept).constData()) != 0)
            throw ERegistryException(Failure + ": " + Stored.Unreadable + ", and it cannot be renamed to " +
                                     Text(Kept) + ": " + WriteCause(Kept, errno));
        FWarning = "The settings " + Location() + " could not be read: " + Stored.Unreadable +
                   ". They are kept as " + Text(Kept) + ", and new settings are started.";
    }
    FStore->Stored = std::move(Stored.Values);
}

std::string TRegIniFile::Location() const
{
    return Text(FStore->File);
}

std::string TRegIniFile::TakeWarning()
{
    return std::exchange(FWarning, std::string());
}

namespace {

const TIniValue* Find(const TRegIniStore& Store, const QString& Key)
{
    if (auto It = Store.Written.find(Key); It != Store.Written.end())
        return &It->second;
    if (auto It = Store.Stored.find(Key); It != Store.Stored.end())
        return &It->second;
    return nullptr;
}

} // namespace

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) const
{
    const TIniValue* Value = Find(*FStore, GroupKey(Section, Ident));
    if (Value == nullptr)
        return Default;
    return IniTextOf(*Value).value_or(Default);
}

int TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const
{
    const TIniValue* Value = Find(*FStore, GroupKey(Section, Ident));
    const std::optional<std::string> Text = Value == nullptr ? std::nullopt : IniTextOf(*Value);
    bool Ok = false;
    const int Number = Text ? QByteArray::fromStdString(*Text).toInt(&Ok) : 0;
    return Ok ? Number : Default;
}

bool TRegIniFile::ValueExists(const std::string& Section, const std::string& Ident) const
{
    return Find(*FStore, GroupKey(Section, Ident)) != nullptr;
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    FStore->Written[GroupKey(Section, Ident)] = IniText(Value);
    Changed();
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    FStore->Written[GroupKey(Section, Ident)] = TIniValue{{QString::number(Value)}, false};
    Changed();
}

void TRegIniFile::BeginUpdate()
{
    if (FUpdateCount++ > 0)
        return;
    const std::string Failure = "Cannot save the settings " + Location();
    try {
        MakeFolder(FStore->File, Failure);
        FStore->Lock = TakeLock(FStore->File, Failure);
        ReadFile(Failure, true);
    } catch (...) {
        FStore->Lock.reset();
        --FUpdateCount;
        throw;
    }
}

void TRegIniFile::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        Save();
}

void TRegIniFile::Changed()
{
    if (FUpdateCount == 0)
        Save();
}

void TRegIniFile::Save()
{
    const std::string Failure = "Cannot save the settings " + Location();
    // The update's lock, or one taken now; released when the save is done or has failed.
    std::unique_ptr<QLockFile> Lock = std::move(FStore->Lock);
    if (!Lock) {
        MakeFolder(FStore->File, Failure);
        Lock = TakeLock(FStore->File, Failure);
        ReadFile(Failure, true);
    }
    TIniValues Saved = FStore->Stored;
    for (const auto& [Key, Value] : FStore->Written)
        Saved[Key] = Value;
    WriteAtomically(FStore->File, WriteIni(Saved), Failure);
    FStore->Stored = std::move(Saved);
    FStore->Written.clear();
}
