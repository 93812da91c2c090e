// What screen readers are told of the dialog's controls: buttons, the check box and the labels are
// called by their captions; the lists, the boxes, the preview and the panels, which no caption or
// label names, by their roles. The preview's description tells what it shows (PictureFacts.cpp).

#include "frmTolvane.hpp"

#include <utility>

void TfrmTolvane::NameForScreenReaders()
{
    const std::pair<TControl*, const char*> Roles[] = {
        {cbxFile, "Files"},
        {cbxDir, "Directories"},
        {cbxDrive, "Drive"},
        {cbxHistory, "History"},
        {imgView, "Preview"},
        {lsvImages, "Thumbnails"},
        {Panel1, "Folders and files"},
        {Panel4, "Drive and directories"},
        {Panel2, "Picture"},
        {Panel3, "Commands"},
        {pnlBottom, "History and glyph test"},
        {pnlAbout, "About Tolvane"},
    };
    for (const auto& [Control, Name] : Roles)
        Control->SetAccessibleName(Name);
}
