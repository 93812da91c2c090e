#include "Registry.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QString>

struct TRegIniStore
{
    explicit TRegIniStore(const QString& Location)
#ifdef _WIN32
        : Settings(Location, QSettings::NativeFormat)
#else
        : Settings(Location, QSettings::IniFormat)
#endif
    {
    }
    QSettings Settings;
};

namespace {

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
#ifdef _WIN32
    return "HKEY_CURRENT_USER\\Software\\" + QString(Key).replace('/', '\\');
#else
    QString Base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Base.isEmpty())
        Base = QDir::homePath() + "/.config";
    return Base + "/" + Key + ".ini";
#endif
}

QString GroupKey(const std::string& Section, const std::string& Ident)
{
    return QString::fromStdString(Section) + "/" + QString::fromStdString(Ident);
}

bool IsUtf8(const std::string& S)
{
    const QByteArray Bytes = QByteArray::fromStdString(S);
    return QString::fromUtf8(Bytes).toUtf8() == Bytes;
}

// What keeps the settings file File from being read or saved, as the file system shows it: a
// directory in its place, a file where one of its folders should be, or missing permissions.
std::string Reason(const QString& File, QSettings::Status Status)
{
    const QFileInfo Info(File);
    if (Info.isDir())
        return "it is a directory, not a file";
    for (QFileInfo Folder(Info.absolutePath()); !Folder.isRoot(); Folder = QFileInfo(Folder.absolutePath()))
        if (Folder.exists() && !Folder.isDir())
            return "'" + Folder.absoluteFilePath().toStdString() + "' is a file, not a folder";
    if (Status == QSettings::FormatError)
        return "its contents are not valid settings";
    if (Info.exists() && !Info.isReadable())
        return "access denied: the file cannot be read";
    if (Info.exists() && !Info.isWritable())
        return "access denied: the file cannot be written";
    if (const QFileInfo Folder(Info.absolutePath()); Folder.exists() && !Folder.isWritable())
        return "access denied: its folder cannot be written";
    return "access denied";
}

// A name beside File that no file has yet and that says why the file was set aside.
QString SetAsideName(const QString& File)
{
    QString Name = File + ".unreadable";
    for (int N = 2; QFileInfo::exists(Name); ++N)
        Name = File + ".unreadable-" + QString::number(N);
    return Name;
}

} // namespace

const TTypeInfo* TRegIniFile::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TRegIniFile", TObject::TypeInfo());
    return &Info;
}

TRegIniFile::TRegIniFile(const std::string& FileName)
    : FFileName(FileName), FStore(std::make_unique<TRegIniStore>(StoreLocation(FileName)))
{
    Open();
}

TRegIniFile::~TRegIniFile() = default;

void TRegIniFile::Open()
{
    QSettings& S = FStore->Settings;
    const QString File = S.fileName();
#ifndef _WIN32
    const QFileInfo Info(File);
    if (Info.isDir() || (Info.exists() && !Info.isReadable()))
        throw ERegistryException("Cannot read the settings " + Location() + ": " +
                                 Reason(File, QSettings::AccessError));
#endif
#ifndef _WIN32
    // Read under the lock that saves take, so that what is judged is never a file another process
    // is saving this moment, and a file set aside is one that no save has replaced meanwhile.
    // A folder where no lock can be made (missing, read-only) goes without: nothing saves there either.
    QLockFile Lock(File + ".lock");
    if (QDir(QFileInfo(File).absolutePath()).exists())
        Lock.tryLock(10000);
#endif
    // QSettings parses the file on first use; reading every key finds a bad file now.
    S.allKeys();
    if (S.status() == QSettings::FormatError) {
        // Nothing of the user's is deleted: the file is kept under a new name, and the store starts
        // empty, to be written whole by the next save.
        const QString Kept = SetAsideName(File);
        if (!QFile::rename(File, Kept))
            throw ERegistryException("Cannot read the settings " + Location() +
                                     ": its contents are not valid settings, and it cannot be renamed to " +
                                     Kept.toStdString());
        FStore = std::make_unique<TRegIniStore>(File);
        FOpenWarning = "The settings " + Location() +
                       " could not be read: its contents are not valid settings. " + "They are kept as " +
                       Kept.toStdString() + ", and new settings are started.";
        FStore->Settings.allKeys();
    }
    if (FStore->Settings.status() != QSettings::NoError)
        throw ERegistryException("Cannot read the settings " + Location() + ": " +
                                 Reason(File, FStore->Settings.status()));
}

std::string TRegIniFile::Location() const
{
    return FStore->Settings.fileName().toStdString();
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) const
{
    const QVariant Value = FStore->Settings.value(GroupKey(Section, Ident));
    if (!Value.isValid())
        return Default;
    // Text that is not UTF-8 was stored as its bytes.
    if (Value.typeId() == QMetaType::QByteArray)
        return Value.toByteArray().toStdString();
    return Value.toString().toStdString();
}

int TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const
{
    bool Ok = false;
    const int Value = FStore->Settings.value(GroupKey(Section, Ident)).toInt(&Ok);
    return Ok ? Value : Default;
}

bool TRegIniFile::ValueExists(const std::string& Section, const std::string& Ident) const
{
    return FStore->Settings.contains(GroupKey(Section, Ident));
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    if (IsUtf8(Value))
        FStore->Settings.setValue(GroupKey(Section, Ident), QString::fromStdString(Value));
    else
        FStore->Settings.setValue(GroupKey(Section, Ident), QByteArray::fromStdString(Value));
    Changed();
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    FStore->Settings.setValue(GroupKey(Section, Ident), Value);
    Changed();
}

void TRegIniFile::BeginUpdate()
{
    ++FUpdateCount;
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
    QSettings& S = FStore->Settings;
#ifndef _WIN32
    // QSettings saves through a temporary file renamed over the old one, under a lock file.
    QDir().mkpath(QFileInfo(S.fileName()).absolutePath());
#endif
    S.sync();
    if (S.status() != QSettings::NoError)
        throw ERegistryException("Cannot save the settings " + Location() + ": " +
                                 Reason(S.fileName(), S.status()));
}
