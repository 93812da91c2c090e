#pragma once
// Message boxes, and the file dialogs that choose a file to open or to save.

#include "Controls.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum TMsgDlgType : std::uint8_t
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};
enum TMsgDlgBtn : std::uint8_t
{
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbHelp
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// A message box as it is shown: what automation (Application->OnMessageShown) is told.
struct TMessageBox
{
    TMsgDlgType DlgType = mtInformation;
    std::string Title;
    std::string Text;
    // The results of its buttons in order, and the one the default button gives.
    std::vector<TModalResult> Results;
    TModalResult DefaultResult = mrNone;
};

// Shows a real modal message box with the buttons in Buttons (OK when empty) and returns the
// modal result of the button pressed (mrOk, mrYes, ...; mrCancel when the box is closed otherwise).
// The default button is OK, else Yes, else the first. Automation answers it through
// Application->OnMessageShown. HelpCtx is accepted and not used: there is no help system.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

// A message box with the text and an OK button.
void ShowMessage(const std::string& Msg);

// A file dialog as it is shown: what automation (Application->OnFileDialogShown) is told.
struct TFileDialogRequest
{
    bool Save = false;
    std::string Title;
    std::string Filter;
    std::string FileName;
};

// Chooses a file with the platform's standard file dialog. Filter lists pairs of a description
// and its masks, all separated by '|': "Bitmaps (*.bmp)|*.bmp|All files (*)|*". Automation answers
// the dialog instead of a user through Application->OnFileDialogShown.
class TOpenDialog : public TComponent
{
public:
    using TComponent::TComponent;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    // Shows the dialog; true when a file was chosen, which FileName then holds.
    bool Execute();
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value) { FFileName = Value; }
    const std::string& Filter() const { return FFilter; }
    void SetFilter(const std::string& Value) { FFilter = Value; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value) { FTitle = Value; }

protected:
    virtual bool Saving() const { return false; }

private:
    std::string FFileName;
    std::string FFilter;
    std::string FTitle;
};

// The same, choosing a file to save into; the dialog asks before an existing file is replaced.
class TSaveDialog : public TOpenDialog
{
public:
    using TOpenDialog::TOpenDialog;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

protected:
    bool Saving() const override { return true; }
};
