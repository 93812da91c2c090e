// The dialog's directory history and settings: the creation and close handlers that read and write
// the settings store, the rule by which OK records a directory, and the history box's widening.

#include "frmTolvane.hpp"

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

} // namespace

void TfrmTolvane::FormCreate(TObject* Sender)
{
    // A store that cannot be opened is reported here, once; the dialog then works without it.
    try {
        Ini = std::make_unique<TRegIniFile>(SettingsKey);
    } catch (const Exception& E) {
        Application->HandleException(Sender, E);
    }
    // A settings file that could not be read was set aside and the store started anew: said once.
    if (Ini && !Ini->OpenWarning().empty())
        Application->HandleException(Sender, ERegistryException(Ini->OpenWarning()));
    OldHistoryWidth = cbxHistory->Width();
    if (Ini)
        EnterNearest(*cbxDir, Ini->ReadString(HistorySection, LastDirectoryIdent, cbxDir->Directory()));
    cbxHistory->Items()->Clear();
    int History = 0;
    while (Ini) {
        const std::string Entry = Ini->ReadString(HistorySection, HistoryIdent(History), "");
        if (Entry.empty())
            break;
        cbxHistory->Items()->Add(Entry);
        ++History;
        if (History == MaxHistory)
            break;
    }
}

void TfrmTolvane::FormClose(TObject* Sender, TCloseAction& /*Action*/)
{
    if (!Ini)
        return;
    // The close's values are saved together, in one atomic save: all of them or, when the store
    // cannot be written, none, which is reported once; the dialog closes and the edit goes on.
    try {
        Ini->BeginUpdate();
        for (int History = 0; History < cbxHistory->Items()->Count(); ++History)
            Ini->WriteString(HistorySection, HistoryIdent(History), cbxHistory->Items()->Strings(History));
        Ini->WriteString(HistorySection, LastDirectoryIdent, cbxDir->Directory());
        Ini->WriteInteger(WindowSection, "Height", Height());
        Ini->WriteInteger(WindowSection, "Width", Width());
        Ini->WriteInteger(WindowSection, "Top", Top());
        Ini->WriteInteger(WindowSection, "Left", Left());
        Ini->EndUpdate();
    } catch (const Exception& E) {
        Application->HandleException(Sender, E);
    }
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
