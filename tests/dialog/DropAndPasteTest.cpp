// Files dropped on the dialog or pasted into it, through the real drag-and-drop events and the real
// Ctrl+V: each moves the directory list to its folder and chooses the file as a click on its entry
// does, in the file view and in the thumbnail view; a file the file list would not show is refused.

#include "DialogFixture.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <filesystem>
#include <functional>

namespace {

class DropAndPasteTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The dot-named bitmap feeds the hidden-file refusal case. e.bmp, 10 pixels wide, is the
        // file every choose case aims at, and the glyph width of 10 checked below tells it apart
        // from the other images.
        Images.Write("sub/.hidden.bmp", BmpFile(PatternImage(4, 4)));
        Images.Write("sub/e.bmp", BmpFile(PatternImage(10, 2)));
        // Starting with an empty clipboard keeps each test from seeing what an earlier test left,
        // so the "empty clipboard" case really finds nothing to paste.
        QGuiApplication::clipboard()->clear();
    }

    // Drops Files onto Control, where a user aims at it.
    static void Drop(const TControl* Control, const std::vector<std::string>& Files)
    {
        // ASSERT_TRUE in a void helper returns only from Drop. A widget with no hit point fails
        // the test, but the calling lambda goes on.
        QWidget* W = WidgetOf(Control);
        const std::optional<QPoint> Point = HitPoint(W);
        ASSERT_TRUE(Point.has_value());
        EXPECT_TRUE(DropFiles(W, *Point, Files));
    }

    // The paste goes through Key as a real Ctrl+V on Control, so the dialog reads the clipboard by
    // itself, as it would for a user.
    static void Paste(const TControl* Control) { Key(Control, Qt::Key_V, Qt::ControlModifier); }

public:
    // What the dialog shows of a choice.
    struct TChoice
    {
        std::string Directory;
        std::string File;
        std::string Thumbnail;
        // Preview and Glyph hold widths, of the preview picture and of the test button's glyph.
        // The defaulted == lets one EXPECT_EQ compare all six fields.
        int Preview;
        int Glyph;
        bool Ok;
        bool operator==(const TChoice&) const = default;
    };
    static TChoice ChoiceOf(TfrmTolvane& F)
    {
        // "none" stands for no selection in the file list or the thumbnails, so a case that
        // selects nothing cannot equal a click snapshot that selected e.bmp.
        return {F.cbxDir->Directory(),
                F.cbxFile->ItemIndex() >= 0 ? F.cbxFile->Items()->Strings(F.cbxFile->ItemIndex()) : "none",
                F.lsvImages->Selected() != nullptr ? F.lsvImages->Selected()->Caption() : "none",
                F.imgView->Picture()->Width(),
                F.btnTest->Glyph()->Width(),
                F.btnOK->Enabled()};
    }
};

// Google Test finds this PrintTo by argument-dependent lookup in TChoice's namespace, so a failed
// EXPECT_EQ prints the fields instead of raw bytes.
void PrintTo(const DropAndPasteTest::TChoice& C, std::ostream* Out)
{
    *Out << C.Directory << ", file " << C.File << ", thumbnail " << C.Thumbnail << ", preview " << C.Preview
         << ", glyph " << C.Glyph << (C.Ok ? ", OK enabled" : ", OK disabled");
}

struct ChooseCase
{
    const char* What;
    // Thumbnails switches the dialog to the thumbnail view before Act runs, and picks which click
    // snapshot, Clicked[0] or Clicked[1], the result must equal.
    bool Thumbnails;
    // Acts on the dialog with the file to choose.
    std::function<void(TfrmTolvane&, const std::string&)> Act;
};

TEST_F(DropAndPasteTest, ADropOrAPasteChoosesAsAClickOnTheEntryDoes)
{
    const std::string Wanted = Images.File("sub/e.bmp");
    const ChooseCase Cases[] = {
        {"a drop on the preview", false,
         [](TfrmTolvane& F, const std::string& File) { Drop(F.imgView, {File}); }},
        {"a drop on a button", false,
         [](TfrmTolvane& F, const std::string& File) { Drop(F.btnClear, {File}); }},
        {"a drop on the thumbnails", true,
         [](TfrmTolvane& F, const std::string& File) { Drop(F.lsvImages, {File}); }},
        {"a drop of two files, the first not shown", false,
         [](TfrmTolvane& F, const std::string& File) {
             // The first path names c.ico in the images root, which the bitmap mask does not show.
             // The dialog must pass over it and choose e.bmp, and Errors must still be empty
             // afterwards.
             Drop(F.cbxDir,
                  {(std::filesystem::path(File).parent_path().parent_path() / "c.ico").string(), File});
         }},
        {"a copied file pasted in the file list", false,
         [](TfrmTolvane& F, const std::string& File) {
             CopyFilesToClipboard({File});
             Paste(F.cbxFile);
         }},
        {"a copied file pasted in the thumbnails", true,
         [](TfrmTolvane& F, const std::string& File) {
             CopyFilesToClipboard({File});
             Paste(F.lsvImages);
         }},
        {"a path pasted in the history box", false,
         [](TfrmTolvane& F, const std::string& File) {
             // The spaces, quotes and newline around the path check that pasted text is trimmed
             // and unquoted before it is taken as a path.
             QGuiApplication::clipboard()->setText(QString::fromStdString("  \"" + File + "\"\n"));
             Paste(F.cbxHistory);
         }},
        {"a path relative to the folder shown", false,
         [](TfrmTolvane& F, const std::string&) {
             // The relative path resolves against the folder shown, which Enter set to the images
             // root, and so reaches sub/e.bmp.
             QGuiApplication::clipboard()->setText(QStringLiteral("sub/e.bmp"));
             Paste(F.cbxDir);
         }},
        {"a file URL as text", false,
         [](TfrmTolvane& F, const std::string& File) {
             QGuiApplication::clipboard()->setText(
                 QUrl::fromLocalFile(QString::fromStdString(File)).toString());
             Paste(F.cbxFile);
         }},
    };
    // What a click on the entry shows, in each view.
    TChoice Clicked[2];
    // The reference choice is made by a real click in sub, once per view. The bool indexes Clicked
    // as 0 or 1, and Cancel leaves the property untouched.
    for (const bool Thumbnails : {false, true}) {
        RunEdit(*Editor("Glyph"), [&](TfrmTolvane& F) {
            Enter(F, Images.File("sub"));
            if (Thumbnails) {
                Click(F.btnView);
                ClickItem(F.lsvImages, "e.bmp");
            } else {
                ClickFile(F, "e.bmp");
            }
            Clicked[Thumbnails] = ChoiceOf(F);
            Click(F.btnCancel);
        });
    }
    // If the reference click did not give a 10-wide glyph, every case below could equal a wrong
    // snapshot and still pass.
    ASSERT_EQ(Clicked[0].Glyph, 10);
    for (const ChooseCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // Emptying the glyph first means a width of 10 after OK can only come from this case's
        // choice.
        Sample.Glyph()->Assign(nullptr);
        RunEdit(*Editor("Glyph"), [&](TfrmTolvane& F) {
            Enter(F, Images.Path());
            if (C.Thumbnails)
                Click(F.btnView);
            C.Act(F, Wanted);
            EXPECT_EQ(ChoiceOf(F), Clicked[C.Thumbnails]);
            Click(F.btnOK);
        });
        EXPECT_EQ(Sample.Glyph()->Width(), 10);
        EXPECT_EQ(Errors, std::vector<std::string>{});
        // Each case must raise no notice, and clearing Errors keeps one case's notices out of the
        // next.
        Errors.clear();
    }
}

struct RefusedCase
{
    const char* What;
    // Acts on the dialog, whose images lie in the folder given.
    std::function<void(TfrmTolvane&, const std::string&)> Act;
    // What the notice says; and the folder the directory list is in afterwards ("" where it was).
    std::string Notice;
    // Folder is relative to the images root. Empty means the directory list must stay where Enter
    // put it.
    std::string Folder;
};

TEST_F(DropAndPasteTest, WhatTheFileListWouldNotShowIsRefusedWithANotice)
{
    const RefusedCase Cases[] = {
        {"an icon while a bitmap is edited",
         [](TfrmTolvane& F, const std::string& Root) { Drop(F.imgView, {Root + "/" + "c.ico"}); },
         "c.ico: the file list shows *.BMP files only", ""},
        {"a file that is gone",
         [](TfrmTolvane& F, const std::string& Root) { Drop(F.cbxFile, {Root + "/" + "sub/gone.bmp"}); },
         "gone.bmp: No such file or directory", ""},
        {"a hidden file",
         [](TfrmTolvane& F, const std::string& Root) { Drop(F.imgView, {Root + "/" + "sub/.hidden.bmp"}); },
         ".hidden.bmp: the file list does not show names that start with a dot (Ctrl+H shows them)", ""},
        {"an empty clipboard", [](TfrmTolvane& F, const std::string&) { Paste(F.cbxFile); },
         "Nothing to paste: the clipboard holds no file and no path", ""},
        {"text that names no file",
         [](TfrmTolvane& F, const std::string&) {
             QGuiApplication::clipboard()->setText(QStringLiteral("no such picture.bmp"));
             Paste(F.cbxFile);
         },
         "no such picture.bmp: No such file or directory", ""},
        // A folder is entered, and nothing chosen there.
        {"a folder", [](TfrmTolvane& F, const std::string& Root) { Drop(F.imgView, {Root + "/" + "sub"}); },
         "", "sub"},
    };
    for (const RefusedCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Sample.Glyph()->Assign(nullptr);
        RunEdit(*Editor("Glyph"), [&](TfrmTolvane& F) {
            Enter(F, Images.Path());
            // b.bmp, 16 wide, is chosen first, so a refusal shows as the preview still at 16 with
            // OK still enabled. In the folder case OK goes disabled as a directory change does,
            // while the preview stays at 16.
            ClickFile(F, "b.bmp");
            C.Act(F, Images.Path().string());
            EXPECT_EQ(F.cbxDir->Directory(),
                      C.Folder.empty() ? Images.Path().string() : Images.File(C.Folder));
            // The choice before stays, unless the folder changed.
            EXPECT_EQ(F.btnOK->Enabled(), C.Folder.empty());
            EXPECT_EQ(F.imgView->Picture()->Width(), 16);
            Click(F.btnCancel);
        });
        if (C.Notice.empty()) {
            EXPECT_TRUE(Errors.empty());
        } else {
            ASSERT_EQ(Errors.size(), 1u);
            // The notice only has to contain the expected text, so a path or prefix before it
            // still matches. The full notice is printed on failure.
            EXPECT_NE(Errors.front().find(C.Notice), std::string::npos) << Errors.front();
        }
        Errors.clear();
        // Clearing after each case keeps text pasted in one case from reaching a later paste case.
        QGuiApplication::clipboard()->clear();
    }
}

} // namespace
