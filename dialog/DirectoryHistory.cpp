// The dialog's directory history and settings: the creation and close handlers that read and write
// the settings store, the rule by which OK records a directory, and the history box's widening.

#include "frmTolvane.hpp"

#include <algorithm>
#include <filesystem>

namespace {

const char* const HistorySection = "Directory History";
const char* const WindowSection = "Window Position";
const char* const LastDirectoryIdent = "Last Directory";
constexpr int MaxHistory = 15;

std::string HistoryIdent(int Index)
{
    return "Dir" + IntToStr(Index);
}

// Moves the directory list to Directory or, when that can no longer be entered (deleted, or on a
// drive that is gone), to its nearest ancestor that can. When none can, the list stays where it
// started. A directory that cannot be entered is no error here: the list only falls back.
void EnterNearest(TDirectoryListBox& List, const std::string& Directory)
{
    for (std::filesystem::path Path(Directory);; Path = Path.parent_path()) {
        try {
            List.SetDirectory(Path.string());
            return;
        } catch (const EInOutError&) {
            if (!Path.has_relative_path())
                return;
        }
    }
}

// The history a close saves, when other dialogs may have saved theirs since this one read the
// store: the entries that others added meanwhile (stored now, not stored when this dialog read the
// history, compared as the history compares directories, without regard to letter case) are kept,
// newest first as stored, below the entries this dialog added itself (at the top of its list) and
// above those it read; the list is then cut to the history's limit of 15 entries, or to the
// dialog's own count when that is larger (a full history and one new entry, 16). With nobody else
// saving, the stored list is the one read and the dialog's own list is saved as it is.
std::vector<std::string> MergedHistory(const std::vector<std::string>& Read,
                                       const std::vector<std::string>& Own,
                                       const std::vector<std::string>& Stored)
{
    TStringList WasRead;
    for (const std::string& Entry : Read)
        WasRead.Add(Entry);
    TStringList Merged;
    for (const std::string& Entry : Own)
        Merged.Add(Entry);
    int Below = Own.size() > Read.size() ? int(Own.size() - Read.size()) : 0;
    for (const std::string& Entry : Stored)
        if (WasRead.IndexOf(Entry) == -1 && Merged.IndexOf(Entry) == -1)
            Merged.Insert(Below++, Entry);
    std::vector<std::string> Result = Merged.ToVector();
    Result.resize(std::min(Result.size(), std::max(Own.size(), std::size_t(MaxHistory))));
    return Result;
}

} // namespace

std::vector<std::string> ReadHistory(const TRegIniFile& Ini)
{
    std::vector<std::string> Entries;
    int History = 0;
    for (;;) {
        std::string Entry = Ini.ReadString(HistorySection, HistoryIdent(History), "");
        if (Entry.empty())
            break;
        Entries.push_back(std::move(Entry));
        ++History;
        if (History == MaxHistory)
            break;
    }
    return Entries;
}

void SaveClosingSettings(TRegIniFile& Ini, const TClosingSettings& Settings)
{
    // The update locks the store and reads it again: what others saved is seen, and nobody saves
    // between this reading and the save.
    Ini.BeginUpdate();
    const std::vector<std::string> History =
        MergedHistory(Settings.ReadHistory, Settings.History, ReadHistory(Ini));
    for (int Index = 0; Index < int(History.size()); ++Index)
        Ini.WriteString(HistorySection, HistoryIdent(Index), History[std::size_t(Index)]);
    Ini.WriteString(HistorySection, LastDirectoryIdent, Settings.LastDirectory);
    Ini.WriteInteger(WindowSection, "Height", Settings.Height);
    Ini.WriteInteger(WindowSection, "Width", Settings.Width);
    Ini.WriteInteger(WindowSection, "Top", Settings.Top);
    Ini.WriteInteger(WindowSection, "Left", Settings.Left);
    Ini.EndUpdate();
}

void TfrmTolvane::FormCreate(TObject* Sender)
{
    // A store that cannot be opened is reported here, once; the dialog then works without it.
    try {
        Ini = std::make_unique<TRegIniFile>(SettingsKey);
    } catch (const Exception& E) {
        Application->HandleException(Sender, E);
    }
    // A settings file that could not be read was set aside and the store started anew: said once.
    ReportWarning(Sender);
    OldHistoryWidth = cbxHistory->Width();
    if (Ini)
        EnterNearest(*cbxDir, Ini->ReadString(HistorySection, LastDirectoryIdent, cbxDir->Directory()));
    cbxHistory->Items()->Clear();
    if (Ini)
        for (const std::string& Entry : ReadHistory(*Ini))
            cbxHistory->Items()->Add(Entry);
    ReadHistoryList = cbxHistory->Items()->ToVector();
}

void TfrmTolvane::FormClose(TObject* Sender, TCloseAction& /*Action*/)
{
    if (!Ini)
        return;
    // The close's values are saved together, in one atomic save: all of them or, when the store
    // cannot be written, none, which is reported once; the dialog closes and the edit goes on.
    try {
        SaveClosingSettings(*Ini, {ReadHistoryList, cbxHistory->Items()->ToVector(), cbxDir->Directory(),
                                   Height(), Width(), Top(), Left()});
    } catch (const Exception& E) {
        Application->HandleException(Sender, E);
    }
    ReportWarning(Sender);
}

void TfrmTolvane::ReportWarning(TObject* Sender)
{
    if (!Ini)
        return;
    if (const std::string Warning = Ini->TakeWarning(); !Warning.empty())
        Application->HandleException(Sender, ERegistryException(Warning));
}

void TfrmTolvane::btnOKClick(TObject* /*Sender*/)
{
    if (cbxHistory->Items()->IndexOf(cbxDir->Directory()) == -1)
        cbxHistory->Items()->Insert(0, cbxDir->Directory());
}

void TfrmTolvane::cbxHistoryDropDown(TObject* /*Sender*/)
{
    cbxHistory->BringToFront();
    cbxHistory->SetWidth(cbxHistory->Left() + pnlBottom->Width() - 20);
}

void TfrmTolvane::cbxHistoryClick(TObject* /*Sender*/)
{
    const std::string S = cbxHistory->Items()->Strings(cbxHistory->ItemIndex());
    if (S != cbxDir->Directory()) {
        // A directory that can no longer be entered raises here; the box still returns to its width.
        try {
            cbxDir->SetDirectory(S);
        } catch (...) {
            cbxHistory->SetWidth(OldHistoryWidth);
            throw;
        }
        btnOK->SetEnabled(false);
    }
    cbxHistory->SetWidth(OldHistoryWidth);
}

void TfrmTolvane::cbxHistoryExit(TObject* /*Sender*/)
{
    cbxHistory->SetWidth(OldHistoryWidth);
}
