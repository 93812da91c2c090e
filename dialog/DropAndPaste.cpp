// Files dropped on the dialog or pasted into it: the directory list moves to the file's folder and
// the file is chosen as a click on its entry chooses it, in whichever view is shown.

#include "Clipbrd.hpp"
#include "frmTolvane.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The path a pasted text names: its first line, without the quotes and spaces around it, a file URL
// as its path; relative to Directory unless absolute.
std::string PastedPath(const std::string& Text, const std::string& Directory)
{
    std::string Line = Text.substr(0, Text.find_first_of("\r\n", Text.find_first_not_of(" \t\r\n")));
    const auto Trim = [](std::string& S, const char* Chars) {
        S.erase(0, S.find_first_not_of(Chars) == std::string::npos ? S.size() : S.find_first_not_of(Chars));
        S.erase(S.find_last_not_of(Chars) + 1);
    };
    Trim(Line, " \t\r\n");
    if (Line.size() >= 2 && (Line.front() == '"' || Line.front() == '\'') && Line.back() == Line.front())
        Line = Line.substr(1, Line.size() - 2);
    if (Line.rfind("file://", 0) == 0) {
        // Its path, with %XX decoded.
        std::string Path;
        for (std::size_t I = 7; I < Line.size(); ++I) {
            const auto Hex = [](char C) {
                return C >= '0' && C <= '9'   ? C - '0'
                       : C >= 'a' && C <= 'f' ? C - 'a' + 10
                       : C >= 'A' && C <= 'F' ? C - 'A' + 10
                                              : -1;
            };
            if (Line[I] == '%' && I + 2 < Line.size() && Hex(Line[I + 1]) >= 0 && Hex(Line[I + 2]) >= 0) {
                Path += static_cast<char>(Hex(Line[I + 1]) * 16 + Hex(Line[I + 2]));
                I += 2;
            } else {
                Path += Line[I];
            }
        }
        Line = Path.rfind("localhost/", 0) == 0 ? Path.substr(9) : Path;
    }
    if (Line.empty())
        return Line;
    return fs::path(Line).is_absolute() ? Line : (fs::path(Directory) / Line).string();
}

} // namespace

void TfrmTolvane::FormDropFiles(TObject* /*Sender*/, const std::vector<std::string>& Files)
{
    ChooseFirstShown(Files);
}

void TfrmTolvane::FormKeyDown(TObject* /*Sender*/, TKey& Key, TShiftStates Shift)
{
    if (Key != 'V' || !(Shift == TShiftStates{ssCtrl}))
        return;
    Key = 0;
    std::vector<std::string> Files = Clipboard()->Files();
    if (Files.empty()) {
        const std::string Path = PastedPath(Clipboard()->AsText(), cbxDir->Directory());
        if (Path.empty())
            throw EInvalidOperation("Nothing to paste: the clipboard holds no file and no path");
        Files.push_back(Path);
    }
    ChooseFirstShown(Files);
}

void TfrmTolvane::ChooseFirstShown(const std::vector<std::string>& Files)
{
    // Of several files, the first that the file list would show; when none would, the first is
    // refused with the reason.
    for (const std::string& File : Files)
        if (MatchesMask(fs::path(File).filename().string(), cbxFile->Mask())) {
            ChooseFile(File);
            return;
        }
    ChooseFile(Files.front());
}

void TfrmTolvane::ChooseFile(const std::string& FileName)
{
    std::error_code Error;
    const fs::file_status Status = fs::status(FileName, Error);
    // A folder is entered, as the directory list enters it.
    if (fs::is_directory(Status)) {
        cbxDir->SetDirectory(FileName);
        return;
    }
    if (!fs::is_regular_file(Status))
        throw EFOpenError("Cannot choose " + FileName + ": " +
                          (Error ? Error.message() : std::string("it is no regular file")));
    const std::string Name = fs::path(FileName).filename().string();
    if (!MatchesMask(Name, cbxFile->Mask()))
        throw EInvalidOperation("Cannot choose " + FileName + ": the file list shows " + cbxFile->Mask() +
                                " files only");
    if (Name.front() == '.' && !cbxDir->ShowHidden())
        throw EInvalidOperation(
            "Cannot choose " + FileName +
            ": the file list does not show names that start with a dot (Ctrl+H shows them)");
    cbxDir->SetDirectory(fs::path(FileName).parent_path().string());
    // By its exact name: names that differ in letter case are files of their own.
    int Index = cbxFile->Items()->Count() - 1;
    while (Index >= 0 && cbxFile->Items()->Strings(Index) != Name)
        --Index;
    if (Index < 0)
        throw EInvalidOperation("Cannot choose " + FileName + ": the file list does not show it");
    if (lsvImages->Visible()) {
        lsvImages->SetSelected(lsvImages->Items()->Item(Index));
        lsvImages->Click();
    } else {
        cbxFile->SetItemIndex(Index);
        cbxFile->Click();
    }
}
