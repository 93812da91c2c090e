#pragma once
// The picker dialog: a drive, directory and file browser with a preview, a thumbnail view, a glyph
// test button, a directory history, and OK, Cancel and Clear.

#include "Buttons.hpp"
#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "FileCtrl.hpp"
#include "FormReader.hpp"
#include "Forms.hpp"
#include "PictureKinds.hpp"
#include "Registry.hpp"
#include "StdCtrls.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The key of the dialog's per-user settings store (sections "Directory History" and "Window
// Position").
inline constexpr const char* SettingsKey = "\\Software\\Orvanda\\Components\\Tolvane";

class TfrmTolvane : public TForm
{
public:
    // Creates the dialog from its form data; the creation handler runs last.
    explicit TfrmTolvane(TComponent* AOwner);
    ~TfrmTolvane() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
    static const TPublished<TfrmTolvane>& Published();

    // Controls and components, owned by the form and bound from its form data.
    TPanel* Panel1 = nullptr;
    TPanel* Panel2 = nullptr;
    TFileListBox* cbxFile = nullptr;
    TImage* imgView = nullptr;
    TPanel* Panel3 = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;
    TPanel* pnlBottom = nullptr;
    TComboBox* cbxHistory = nullptr;
    TBitBtn* btnTest = nullptr;
    TBitBtn* btnClear = nullptr;
    TPanel* Panel4 = nullptr;
    TDirectoryListBox* cbxDir = nullptr;
    TDriveComboBox* cbxDrive = nullptr;
    TBitBtn* btnAbout = nullptr;
    TCheckBox* chbEnableDisable = nullptr;
    TPanel* pnlAbout = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;
    TListView* lsvImages = nullptr;
    TBitBtn* btnView = nullptr;
    TImageList* iltImages = nullptr;
    TBitBtn* btnSave = nullptr;

    // Event handlers.
    void cbxFileClick(TObject* Sender);
    void cbxFileDblClick(TObject* Sender);
    void cbxHistoryClick(TObject* Sender);
    void FormCreate(TObject* Sender);
    void cbxHistoryExit(TObject* Sender);
    void cbxHistoryDropDown(TObject* Sender);
    void cbxDirChange(TObject* Sender);
    void btnClearClick(TObject* Sender);
    void imgViewClick(TObject* Sender);
    void btnOKClick(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void chbEnableDisableClick(TObject* Sender);
    void btnAboutClick(TObject* Sender);
    void btnViewClick(TObject* Sender);
    void lsvImagesClick(TObject* Sender);
    void lsvImagesDblClick(TObject* Sender);

    // The kind of the property being edited, set by the edit transaction.
    TPropertyType PropertyType = ptBitmap;
    // True once Clear has been pressed.
    bool Cleared = false;

private:
    int OldHistoryWidth = 0;
    std::unique_ptr<TRegIniFile> Ini;
    // The history as the store held it when the dialog read it.
    std::vector<std::string> ReadHistoryList;
    // Reports what the store found wrong with its file and did about it, if anything.
    void ReportWarning(TObject* Sender);
    void LoadListView();

    // What the dialog tells a person and a screen reader of the pictures, and the files a person
    // drops on it or pastes into it; wired by the constructor.
    // The file the preview shows; "" while it shows the property's own picture.
    std::string PreviewFile;
    // What its headers said when it was loaded, if they told it.
    std::optional<TPictureFacts> PreviewFacts;
    void FormShow(TObject* Sender);
    void cbxFileShowHint(TObject* Sender, THintInfo& HintInfo);
    void lsvImagesShowHint(TObject* Sender, THintInfo& HintInfo);
    void FormDropFiles(TObject* Sender, const std::vector<std::string>& Files);
    void FormKeyDown(TObject* Sender, TKey& Key, TShiftStates Shift);
    // Loads FileName into the preview and describes it (PictureFacts.cpp).
    void LoadPreview(const std::string& FileName);
    // The preview's hint and description: what it shows.
    void DescribePreview();
    // Moves the directory list to the folder of FileName and chooses the file as a click on its
    // entry does, in whichever view is shown; a folder is entered. A file that the file list does
    // not show is refused with the reason (DropAndPaste.cpp).
    void ChooseFile(const std::string& FileName);
    // The first of Files that the file list's mask shows; when none, the first, refused.
    void ChooseFirstShown(const std::vector<std::string>& Files);
    // Names the controls that no caption names, by their role.
    void NameForScreenReaders();
};

// The history as Ini holds it: Dir0 upward, until an empty value or 15 entries.
std::vector<std::string> ReadHistory(const TRegIniFile& Ini);

// What the dialog's close saves into its settings store.
struct TClosingSettings
{
    // The history as the store held it when the dialog read it, and the history box's entries now.
    std::vector<std::string> ReadHistory;
    std::vector<std::string> History;
    std::string LastDirectory;
    int Height = 0;
    int Width = 0;
    int Top = 0;
    int Left = 0;
};

// The close's save, in one update of Ini: the history merged with what other dialogs saved since this
// one read it, then "Last Directory" and the window's bounds. Raises ERegistryException when the
// store cannot be locked, read or saved; nothing is saved then.
void SaveClosingSettings(TRegIniFile& Ini, const TClosingSettings& Settings);

// The dialog of the running edit transaction, or nullptr.
extern TfrmTolvane* frmTolvane;

// The path of a file in a directory: Directory + "/" + FileName, with no test for a separator that
// Directory already ends with.
std::string ImagePath(const std::string& Directory, const std::string& FileName);
