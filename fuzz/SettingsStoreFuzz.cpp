// libFuzzer entry point: every input is the dialog's settings file, Tolvane.ini. The store opens it
// and the dialog's reads are made (the last directory, the history); a close then saves as the
// dialog's does, adding a directory made of the input's last bytes by the OK rule. Checked:
// - opening and the close's save raise nothing: whatever the file holds, it is read or set aside;
// - the store reads every value as QSettings (which wrote the files of earlier versions) does, and
//   finds the file invalid when QSettings does;
// - what the close saved reads back: the history, the last directory and the window's bounds, from a
//   file that is valid settings, read by QSettings as by the store;
// - no other value of the file is lost or changed by the close.
// Crashes, leaks, undefined behaviour and reads out of bounds are faults as well.

#include "FuzzSupport.hpp"
#include "IniFormat.hpp"
#include "frmTolvane.hpp"

#include <QFile>
#include <QSettings>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

std::filesystem::path ConfigFolder;
int Mirrors = 0;

std::filesystem::path StoreFile()
{
    return ConfigFolder / "Orvanda/Components/Tolvane.ini";
}

// The text QSettings reads for Key, as the store's ReadString gives it (none: no text).
std::optional<std::string> QSettingsText(QSettings& Settings, const QString& Key)
{
    const QVariant Value = Settings.value(Key);
    if (Value.typeId() == QMetaType::QByteArray)
        return Value.toByteArray().toStdString();
    if (Value.typeId() == QMetaType::QString)
        return Value.toString().toStdString();
    return std::nullopt;
}

// A key that QSettings can be asked for: it rewrites keys with empty parts before it looks them up.
bool Askable(const QString& Key)
{
    return !Key.isEmpty() && !Key.startsWith(u'/') && !Key.endsWith(u'/') && !Key.contains(u"//");
}

// Values whose text QSettings decodes with QDataStream, which the store never does.
bool Serialised(const TIniValue& Value)
{
    return !Value.IsList && !Value.Items.isEmpty() &&
           (Value.Items[0].startsWith(u"@Variant(") || Value.Items[0].startsWith(u"@DateTime("));
}

// Reads Bytes with QSettings (from a file of a name of its own: QSettings keeps what it read of a
// name) and checks that it reads each of Values as the store does. Valid: whether the store found
// the bytes valid settings.
void CompareWithQSettings(const QByteArray& Bytes, const TIniValues& Values, bool Valid, const char* What)
{
    const QString Mirror =
        QString::fromStdString((ConfigFolder / ("mirror-" + std::to_string(++Mirrors) + ".ini")).string());
    {
        QFile File(Mirror);
        if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
            FuzzFailure("cannot write " + Mirror.toStdString());
    }
    {
        QSettings Settings(Mirror, QSettings::IniFormat);
        // QSettings parses a section when it is first used, and only then finds its errors.
        (void)Settings.allKeys();
        const bool QtValid = Settings.status() == QSettings::NoError;
        if (QtValid != Valid)
            FuzzFailure(std::string(What) + ": QSettings finds it " + (QtValid ? "valid" : "invalid"));
        for (const auto& [Key, Value] : Values) {
            if (!Askable(Key))
                continue;
            if (QSettingsText(Settings, Key) != IniTextOf(Value))
                FuzzFailure(std::string(What) + ": QSettings reads " + Key.toStdString() + " otherwise");
        }
    }
    QFile::remove(Mirror);
}

void RemoveStoreFiles()
{
    std::error_code Error;
    std::filesystem::remove_all(ConfigFolder / "Orvanda", Error);
    std::filesystem::create_directories(StoreFile().parent_path());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Saves sync their file: on a file system in memory that costs nothing.
    const std::filesystem::path Base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    ConfigFolder = Base / ("tolvane-settings-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(ConfigFolder);
    setenv("XDG_CONFIG_HOME", ConfigFolder.c_str(), 1);
    std::atexit([] {
        std::error_code Error;
        std::filesystem::remove_all(ConfigFolder, Error);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    RemoveStoreFiles();
    std::ofstream(StoreFile(), std::ios::binary).write(Bytes.constData(), Bytes.size());

    TIniValues Input;
    const TIniRead Read = ReadIni(Bytes, Input, 10000);
    // QSettings decodes serialised values, which could be anything, as it parses their section.
    bool AnySerialised = false;
    for (const auto& Entry : Input)
        AnySerialised = AnySerialised || Serialised(Entry.second);
    if (Read != irTooMany && !AnySerialised)
        CompareWithQSettings(Bytes, Input, Read == irRead, "the input");

    TClosingSettings Closing;
    try {
        TRegIniFile Ini(SettingsKey);
        const bool SetAside = !Ini.TakeWarning().empty();
        if (SetAside != (Read != irRead))
            FuzzFailure(SetAside ? "a valid file was set aside" : "an invalid file was read");
        Closing.LastDirectory = Ini.ReadString("Directory History", "Last Directory", "/start");
        Closing.ReadHistory = ReadHistory(Ini);
        // OK in a directory named by the input's last bytes, any bytes but none empty.
        TStringList History;
        for (const std::string& Entry : Closing.ReadHistory)
            History.Add(Entry);
        const std::string Chosen = "/" + Bytes.right(12).toStdString();
        if (History.IndexOf(Chosen) == -1)
            History.Insert(0, Chosen);
        Closing.History = History.ToVector();
        Closing.Height = int(Size);
        Closing.Width = -int(Size);
        Closing.Top = 2147483647;
        Closing.Left = -2147483647 - 1;
        SaveClosingSettings(Ini, Closing);
    } catch (const Exception& E) {
        FuzzFailure("the store raised: " + E.Message());
    }

    QFile SavedFile(QString::fromStdString(StoreFile().string()));
    if (!SavedFile.open(QIODevice::ReadOnly))
        FuzzFailure("the close saved no file");
    const QByteArray Saved = SavedFile.readAll();
    TIniValues Values;
    if (ReadIni(Saved, Values, 10000) != irRead)
        FuzzFailure("the saved file is not valid settings");
    CompareWithQSettings(Saved, Values, true, "the saved file");

    TRegIniFile Again(SettingsKey);
    if (!Again.TakeWarning().empty())
        FuzzFailure("the saved file was set aside");
    // The close's entries, then those stored beyond them (left as they were), up to an empty one or 15.
    std::vector<std::string> Expected;
    for (std::size_t Index = 0; Expected.size() < 15; ++Index) {
        std::string Entry;
        if (Index < Closing.History.size()) {
            Entry = Closing.History[Index];
        } else if (Read == irRead) {
            const auto Stored = Input.find("Directory History/Dir" + QString::number(Index));
            Entry = Stored == Input.end() ? "" : IniTextOf(Stored->second).value_or("");
        }
        if (Entry.empty())
            break;
        Expected.push_back(Entry);
    }
    if (ReadHistory(Again) != Expected)
        FuzzFailure("the history does not read back");
    if (Again.ReadString("Directory History", "Last Directory", "") != Closing.LastDirectory)
        FuzzFailure("the last directory does not read back");
    const std::pair<const char*, int> Bounds[] = {
        {"Height", Closing.Height}, {"Width", Closing.Width}, {"Top", Closing.Top}, {"Left", Closing.Left}};
    for (const auto& [Ident, Value] : Bounds)
        if (Again.ReadInteger("Window Position", Ident, 0) != Value)
            FuzzFailure(std::string("Window Position/") + Ident + " does not read back");

    // Every value the close did not write is kept as it was.
    if (Read == irRead)
        for (const auto& [Key, Value] : Input) {
            bool Written = Key == u"Directory History/Last Directory";
            for (int Index = 0; Index < int(Closing.History.size()); ++Index)
                Written = Written || Key == "Directory History/Dir" + QString::number(Index);
            for (const auto& Bound : Bounds)
                Written = Written || Key == "Window Position/" + QString::fromLatin1(Bound.first);
            if (Written)
                continue;
            const auto Kept = Values.find(Key);
            if (Kept == Values.end() || !(Kept->second == Value))
                FuzzFailure("the close lost " + Key.toStdString());
        }
    return 0;
}
