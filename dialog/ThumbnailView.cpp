// The thumbnail view: thumbnails of every file of the current directory that the file list shows,
// each captioned with its name, in place of the single-image preview.

#include "Dialogs.hpp"
#include "frmTolvane.hpp"

namespace {

// Maroon: its pixels are transparent in a bitmap's thumbnail.
constexpr TColor ThumbnailMaskColor = clMaroon;

// Restores the default cursor however the fill ends.
class THourGlass
{
public:
    THourGlass() { Screen->SetCursor(crHourGlass); }
    ~THourGlass() { Screen->SetCursor(crDefault); }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

// Selects in the file list the file of the chosen thumbnail, or nothing when none is chosen, so
// that both views show the one choice. Raises no click.
void FollowThumbnail(TfrmTolvane& Form)
{
    int Index = -1;
    if (const TListItem* Chosen = Form.lsvImages->Selected()) {
        // Items stand for the file list's entries in its order.
        const int At = Chosen->Index();
        if (At < Form.cbxFile->Items()->Count() && Form.cbxFile->Items()->Strings(At) == Chosen->Caption())
            Index = At;
    }
    Form.cbxFile->SetItemIndex(Index);
}

// Shows the chosen thumbnail's bitmap on the test button, as a selection in the file list does.
void LoadThumbnailGlyph(TfrmTolvane& Form)
{
    if (Form.PropertyType == ptBitmap)
        Form.btnTest->Glyph()->LoadFromFile(
            ImagePath(Form.cbxDir->Directory(), Form.lsvImages->Selected()->Caption()));
}

} // namespace

void TfrmTolvane::btnViewClick(TObject* /*Sender*/)
{
    if (lsvImages->Visible()) {
        lsvImages->Hide();
        cbxFile->Show();
        // The preview shows what OK would write: the file chosen among the thumbnails, which the
        // file list has selected too.
        if (lsvImages->Selected() != nullptr && cbxFile->ItemIndex() >= 0 &&
            cbxFile->FileName() != PreviewFile)
            LoadPreview(cbxFile->FileName());
    } else {
        lsvImages->Show();
        cbxFile->Hide();
        LoadListView();
    }
}

void TfrmTolvane::LoadListView()
{
    if (!lsvImages->Visible())
        return;
    THourGlass Cursor;
    iltImages->Clear();
    lsvImages->Items()->Clear();
    for (int Cnt = 0; Cnt < cbxFile->Items()->Count(); ++Cnt) {
        const std::string N = cbxFile->Items()->Strings(Cnt);
        TListItem* NewItem = lsvImages->Items()->Add();
        NewItem->SetCaption(N);
        const std::string U = UpperCase(N);
        auto LoadThumbnail = [&](TResType ResType) {
            const int C = iltImages->Count();
            iltImages->FileLoad(ResType, ImagePath(cbxDir->Directory(), N), ThumbnailMaskColor);
            if (iltImages->Count() > C)
                NewItem->SetImageIndex(C);
        };
        if (U.find(".BMP") != std::string::npos)
            LoadThumbnail(rtBitmap);
        else if (U.find(".ICO") != std::string::npos)
            LoadThumbnail(rtIcon);
        else
            MessageDlg("Unknown: " + N, mtError, TMsgDlgButtons{mbOK}, 0);
    }
    // The file chosen in the file list stays the choice here; selecting it raises no click.
    if (const int Chosen = cbxFile->ItemIndex(); Chosen >= 0 && Chosen < lsvImages->Items()->Count())
        lsvImages->SetSelected(lsvImages->Items()->Item(Chosen));
}

void TfrmTolvane::lsvImagesClick(TObject* /*Sender*/)
{
    FollowThumbnail(*this);
    if (lsvImages->Selected() != nullptr) {
        LoadThumbnailGlyph(*this);
        btnOK->SetEnabled(true);
    } else {
        btnOK->SetEnabled(false);
    }
}

void TfrmTolvane::lsvImagesDblClick(TObject* /*Sender*/)
{
    if (lsvImages->Selected() == nullptr)
        return;
    FollowThumbnail(*this);
    LoadThumbnailGlyph(*this);
    btnOK->SetEnabled(true);
    btnOK->Click();
}
