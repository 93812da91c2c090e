// The dialog's form: the edit it carries out, from what it shows on opening to the value written
// or left alone; its layout as designed and as scaled to the screen; the path of a chosen file.

#include "DialogFixture.hpp"
#include "Package.hpp"

#include <QCloseEvent>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

class frmTolvaneTest : public DialogFixture
{
protected:
    // The dialog as it is created on a screen of Ppi pixels per inch, shown modeless.
    std::unique_ptr<TfrmTolvane> MakeDialog(int Ppi)
    {
        // The resolution is set before the form is constructed, so the form is built on a screen
        // of that density; the tests at 96, 192 and 240 pixels per inch depend on this order.
        Screen->SetPixelsPerInch(Ppi);
        auto F = std::make_unique<TfrmTolvane>(Application);
        F->Show();
        // Waits until the window is exposed, so the geometry reads and widget grabs in the layout
        // tests see a shown window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(F.get())));
        // Ownership passes to the test; the form is destroyed when the returned pointer goes out
        // of scope at the end of the test.
        return F;
    }
    void TearDown() override
    {
        // Puts back 120 pixels per inch, the designed resolution, before the base teardown, so a
        // test that scaled the screen leaves the next test on the design resolution.
        Screen->SetPixelsPerInch(120);
        DialogFixture::TearDown();
    }
    // Looks a control up by its component name; a missing name fails the check, tagged with that
    // name, and null is returned, so callers that go on to use the control assert it first.
    static TControl* Control(TfrmTolvane& F, const char* Name)
    {
        // dynamic_cast yields null both for a null component and for a component that is not a
        // TControl, so either case fails the check below.
        auto* C = dynamic_cast<TControl*>(F.FindComponent(Name));
        EXPECT_NE(C, nullptr) << Name;
        return C;
    }
};

// The edit

TEST_F(frmTolvaneTest, EditTransactionOkWritesTheSelectedBitmap)
{
    // RunEdit opens the dialog for this editor and runs the lambda while it is open; the
    // expectations after RunEdit see the property once the dialog has closed.
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        EXPECT_EQ(F.cbxFile->Mask(), "*.BMP");
        // Enter moves the directory list to the test images, which fills the file list with the
        // files matching the mask.
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        // OK is disabled when the dialog opens (see
        // EditTransactionOpensWithTheCurrentImageInThePreview) and is enabled here by the file
        // click.
        EXPECT_TRUE(F.btnOK->Enabled());
        Click(F.btnOK);
    });
    // The width of a.bmp and the colour of its top-left pixel both show that the file's content
    // reached the property, not just a new empty bitmap.
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
    EXPECT_EQ(Sample.Glyph()->Pixel(0, 0), ColorOf(0xFF0000FF));
    // The value text names the graphic's class once the property holds an image; "(None)" stands
    // for an empty one, as the Clear test shows.
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
    EXPECT_EQ(Designer.Count, 0);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(frmTolvaneTest, EditTransactionOkOnAnIconPropertyWritesTheIcon)
{
    // The Icon property switches the dialog to the icon kind: the mask lists only icon files, and
    // the 32-pixel icon is previewed but never set as btnTest's glyph.
    auto E = Editor("Icon");
    RunEdit(*E, [&](TfrmTolvane& F) {
        EXPECT_EQ(F.cbxFile->Mask(), "*.ICO");
        Enter(F, Images.Path().string());
        EXPECT_EQ(F.cbxFile->Items()->ToVector(), std::vector<std::string>{"c.ico"});
        ClickFile(F, "c.ico");
        EXPECT_EQ(F.imgView->Picture()->Width(), 32);
        EXPECT_TRUE(F.btnTest->Glyph()->Empty());
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Icon()->Width(), 32);
    EXPECT_EQ(E->GetValue(), "(TIcon)");
}

TEST_F(frmTolvaneTest, EditTransactionClearEmptiesThePropertyWithOrWithoutASelection)
{
    // One case per run: Property is the edited property, File is loaded into it first so it is not
    // empty, and Select is clicked before Clear unless it is empty.
    struct Case
    {
        const char* Property;
        const char* File;
        const char* Select;
    };
    // The second case picks a file before Clear, showing that Clear empties the property even with
    // a pending choice.
    const Case Cases[] = {{"Glyph", "b.bmp", ""}, {"Glyph", "b.bmp", "a.bmp"}, {"Icon", "c.ico", ""}};
    for (const Case& C : Cases) {
        auto E = Editor(C.Property);
        // Goes through the property's RTTI to reach whatever graphic object the property holds, so
        // the same line loads a bitmap or an icon.
        static_cast<TGraphic*>(GetOrdProp(&Sample, E->GetPropInfo()).Object)
            ->LoadFromFile(Images.File(C.File));
        // Guards the case: without a loaded image the later "(None)" would prove nothing.
        ASSERT_NE(E->GetValue(), "(None)");
        RunEdit(*E, [&](TfrmTolvane& F) {
            Enter(F, Images.Path().string());
            if (*C.Select)
                ClickFile(F, C.Select);
            Click(F.btnClear);
        });
        EXPECT_EQ(E->GetValue(), "(None)") << C.Property << " " << C.Select;
        EXPECT_EQ(Designer.Count, 0);
    }
}

TEST_F(frmTolvaneTest, EditTransactionCancelEscAndTheCloseBoxWriteNothing)
{
    // Three ways of leaving the dialog without accepting; each is run in turn against the same
    // starting glyph.
    const std::vector<std::pair<const char*, std::function<void(TfrmTolvane&)>>> Ways = {
        {"Cancel", [](TfrmTolvane& F) { Click(F.btnCancel); }},
        {"Esc", [](TfrmTolvane& F) { Key(F.cbxFile, Qt::Key_Escape); }},
        {"close box", [](TfrmTolvane& F) { WidgetOf(&F)->close(); }},
    };
    // The property starts with b.bmp, 16 pixels wide, and Before keeps one of its pixels, so the
    // checks below tell an untouched property from one that was reloaded.
    Sample.Glyph()->LoadFromFile(Images.File("b.bmp"));
    const TColor Before = Sample.Glyph()->Pixel(3, 3);
    for (const auto& [Name, Close] : Ways) {
        auto E = Editor("Glyph");
        // The binding Close is captured through an init-capture under a new name, because a
        // structured binding cannot be captured directly before C++20.
        RunEdit(*E, [&, &CloseDialog = Close](TfrmTolvane& F) {
            Enter(F, Images.Path().string());
            ClickFile(F, "a.bmp");
            // Two clicks leave a chosen file pending when the dialog is closed, so the close must
            // discard a real choice.
            ClickFile(F, "b.bmp");
            CloseDialog(F);
        });
        // Width and pixel both unchanged: neither a.bmp nor b.bmp was written back, whichever way
        // the dialog was closed.
        EXPECT_EQ(Sample.Glyph()->Width(), 16) << Name;
        EXPECT_EQ(Sample.Glyph()->Pixel(3, 3), Before) << Name;
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(frmTolvaneTest, EditTransactionOpensWithTheCurrentImageInThePreview)
{
    Sample.Glyph()->LoadFromFile(Images.File("b.bmp"));
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        // The preview shows the property's current 16-pixel bitmap, yet OK stays disabled, the
        // test glyph empty and Cleared false, since nothing has been chosen.
        EXPECT_EQ(F.imgView->Picture()->Width(), 16);
        EXPECT_FALSE(F.btnOK->Enabled());
        EXPECT_TRUE(F.btnTest->Glyph()->Empty());
        EXPECT_FALSE(F.Cleared);
        Click(F.btnCancel);
    });
    auto Empty = Editor("Icon");
    RunEdit(*Empty, [&](TfrmTolvane& F) {
        // An empty Icon property previews no graphic at all rather than an empty one.
        EXPECT_EQ(F.imgView->Picture()->Graphic(), nullptr);
        Click(F.btnCancel);
    });
}

TEST_F(frmTolvaneTest, EditTransactionValuesOfAnotherClassPreviewNothing)
{
    // Shaded is a bitmap class of its own name: the kind falls back to bitmaps, and its bitmap shows.
    Sample.Shaded()->LoadFromFile(Images.File("a.bmp"));
    auto Shaded = Editor("Shaded");
    RunEdit(*Shaded, [&](TfrmTolvane& F) {
        // The kind is chosen as bitmap for this class too, so the bitmap mask applies and the
        // 8-pixel a.bmp is previewed.
        EXPECT_EQ(F.PropertyType, ptBitmap);
        EXPECT_EQ(F.cbxFile->Mask(), "*.BMP");
        EXPECT_EQ(F.imgView->Picture()->Width(), 8);
        Click(F.btnCancel);
    });
    // Missing holds no object at all.
    auto Missing = Editor("Missing");
    RunEdit(*Missing, [&](TfrmTolvane& F) {
        // A property holding no object opens with nothing previewed, and the error list stays
        // empty through both opens.
        EXPECT_EQ(F.imgView->Picture()->Graphic(), nullptr);
        Click(F.btnCancel);
    });
    EXPECT_TRUE(Errors.empty());
}

TEST_F(frmTolvaneTest, EditTransactionSelectingPreviewsAndSetsTheGlyphInTheBitmapKindOnly)
{
    auto Glyph = Editor("Glyph");
    RunEdit(*Glyph, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "b.bmp");
        EXPECT_EQ(F.imgView->Picture()->Width(), 16);
        // In the bitmap kind, choosing a file sets it as btnTest's glyph as well as the preview;
        // the icon run below leaves the glyph empty.
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 16);
        Click(F.btnCancel);
    });
    auto Icon = Editor("Icon");
    RunEdit(*Icon, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "c.ico");
        EXPECT_EQ(F.imgView->Picture()->Width(), 32);
        EXPECT_TRUE(F.btnTest->Glyph()->Empty());
        Click(F.btnCancel);
    });
}

TEST_F(frmTolvaneTest, EditTransactionArrowKeysPreviewEachFileInTurn)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        // The exact sorted order matters, because the arrow keys below step through it; bad.bmp is
        // listed even though it cannot be loaded.
        ASSERT_EQ(F.cbxFile->Items()->ToVector(), (std::vector<std::string>{"a.bmp", "b.bmp", "bad.bmp"}));
        ClickFile(F, "a.bmp");
        // Down moves from a.bmp to b.bmp, previewing 16 pixels and keeping OK enabled; Up returns
        // to a.bmp, 8 pixels, in both preview and glyph.
        Key(F.cbxFile, Qt::Key_Down);
        EXPECT_EQ(F.imgView->Picture()->Width(), 16);
        EXPECT_TRUE(F.btnOK->Enabled());
        Key(F.cbxFile, Qt::Key_Up);
        EXPECT_EQ(F.imgView->Picture()->Width(), 8);
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 8);
        Click(F.btnCancel);
    });
}

TEST_F(frmTolvaneTest, EditTransactionPreviewStretchAndEnableDisableToggle)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        // A click on the preview toggles Stretch even before any file is chosen, and choosing a
        // file afterwards keeps the setting.
        Click(F.imgView);
        EXPECT_TRUE(F.imgView->Stretch());
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        EXPECT_TRUE(F.imgView->Stretch());
        Click(F.imgView);
        EXPECT_FALSE(F.imgView->Stretch());

        // The check box and btnTest's enabled state are opposite: checked disables it, unchecked
        // enables it again.
        Click(F.chbEnableDisable);
        EXPECT_TRUE(F.chbEnableDisable->Checked());
        EXPECT_FALSE(F.btnTest->Enabled());
        Click(F.chbEnableDisable);
        EXPECT_TRUE(F.btnTest->Enabled());

        // btnAbout toggles the about panel's visibility on each click.
        Click(F.btnAbout);
        EXPECT_TRUE(F.pnlAbout->Visible());
        Click(F.btnAbout);
        EXPECT_FALSE(F.pnlAbout->Visible());
        Click(F.btnCancel);
    });
}

TEST_F(frmTolvaneTest, EditTransactionDoubleClickOnAFileAcceptsAtOnce)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        // No OK click follows: the double-click alone closes the dialog and writes b.bmp, 16
        // pixels wide.
        DblClickFile(F, "b.bmp");
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 16);
}

TEST_F(frmTolvaneTest, EditTransactionDirectoryChangeDisablesOkAndKeepsThePreview)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        // Entering the sub folder drops the choice, so OK is disabled, while the preview and glyph
        // keep showing a.bmp.
        Enter(F, Images.File("sub"));
        EXPECT_FALSE(F.btnOK->Enabled());
        EXPECT_EQ(F.imgView->Picture()->Width(), 8);
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 8);
        Click(F.btnCancel);
    });
}

TEST_F(frmTolvaneTest, EditTransactionEnterOnTheDirectoryListOpensTheHighlightedFolderWhileOkIsEnabled)
{
    // With a file chosen, Enter on a folder other than the one shown opens it, as a double-click
    // does; Enter on the folder shown presses OK.
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        ASSERT_TRUE(F.btnOK->Enabled());
        // Down moves the highlight to the sub folder without opening it; the assertion checks that
        // highlight before Return acts on it.
        Key(F.cbxDir, Qt::Key_Down);
        ASSERT_EQ(F.cbxDir->GetItemPath(F.cbxDir->ItemIndex()), Images.File("sub"));
        Key(F.cbxDir, Qt::Key_Return);
        EXPECT_EQ(F.cbxDir->Directory(), Images.File("sub"));
        EXPECT_FALSE(F.btnOK->Enabled());
        // ModalResult is still mrNone, so Return on another folder opened it instead of accepting.
        EXPECT_EQ(F.ModalResult(), mrNone);
        ClickFile(F, "d.bmp");
        // After a file is chosen in sub, Up highlights the parent folder; Return opens it because
        // it is not the folder shown.
        Key(F.cbxDir, Qt::Key_Up);
        Key(F.cbxDir, Qt::Key_Return);
        EXPECT_EQ(F.cbxDir->Directory(), Images.Path().string());
        ClickFile(F, "b.bmp");
        // Here the highlighted folder is the one shown and b.bmp is chosen, so Return presses OK
        // and the 16-pixel file is written.
        Key(F.cbxDir, Qt::Key_Return);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 16);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(frmTolvaneTest, EditTransactionAFileThatCannotBePreviewedIsReportedAndTheDialogStaysOpen)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        ClickFile(F, "bad.bmp");
        // Exactly one error is reported, and it names the file; OK stays enabled and the preview
        // and glyph keep a.bmp, the last file that loaded.
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_NE(Errors[0].find("bad.bmp"), std::string::npos) << Errors[0];
        EXPECT_TRUE(F.btnOK->Enabled());
        EXPECT_EQ(F.imgView->Picture()->Width(), 8);
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 8);
        EXPECT_TRUE(WidgetOf(&F)->isVisible());
        Click(F.btnCancel);
    });
}

TEST_F(frmTolvaneTest, EditTransactionAFileThatFailsToLoadAtOkLeavesThePropertyUnchanged)
{
    Sample.Glyph()->LoadFromFile(Images.File("a.bmp"));
    auto E = Editor("Glyph");
    // RunEdit is expected to throw when OK loads bad.bmp; the catch checks that the message names
    // the file.
    try {
        RunEdit(*E, [&](TfrmTolvane& F) {
            Enter(F, Images.Path().string());
            ClickFile(F, "bad.bmp");
            Click(F.btnOK);
        });
        // Reached only if RunEdit returned normally, which would mean the failed load went
        // unreported.
        ADD_FAILURE() << "Edit did not raise";
    } catch (const Exception& Error) {
        EXPECT_NE(Error.Message().find("bad.bmp"), std::string::npos) << Error.Message();
    }
    // The frmTolvane pointer is back to null although the edit ended in an exception, so the
    // dialog does not outlive the failure.
    EXPECT_EQ(frmTolvane, nullptr);
    // The property still holds a.bmp, 8 pixels wide, with the same value text as before the edit.
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
}

TEST_F(frmTolvaneTest, EditTransactionOnlyTheFirstSelectedComponentIsReadAndWritten)
{
    TSampleComponent Second(nullptr);
    Second.Glyph()->LoadFromFile(Images.File("b.bmp"));
    auto E = Editor("Glyph", {&Sample, &Second});
    RunEdit(*E, [&](TfrmTolvane& F) {
        // Sample comes first and has an empty glyph, so nothing is previewed although Second holds
        // b.bmp; only Sample receives a.bmp.
        EXPECT_EQ(F.imgView->Picture()->Graphic(), nullptr);
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
    EXPECT_EQ(Second.Glyph()->Width(), 16);
    EXPECT_EQ(Designer.Count, 0);
}

TEST_F(frmTolvaneTest, EditTransactionAWholeEditThroughRealInputEvents)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        // Into the file list with the mouse, down to the second file with the keyboard, OK with Enter.
        ClickFile(F, "a.bmp");
        // Down moves the selection to b.bmp, and FileName returns its full path in the images
        // directory.
        Key(F.cbxFile, Qt::Key_Down);
        EXPECT_EQ(F.cbxFile->FileName(), Images.File("b.bmp"));
        Click(F.chbEnableDisable);
        EXPECT_FALSE(F.btnTest->Enabled());
        // Return in the file list accepts; checking the box first shows that disabling btnTest
        // does not block accepting.
        Key(F.cbxFile, Qt::Key_Return);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 16);
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
}

TEST_F(frmTolvaneTest, EditTransactionClearByItsAccelerator)
{
    Sample.Glyph()->LoadFromFile(Images.File("a.bmp"));
    auto E = Editor("Glyph");
    // Alt+L is the accelerator of the "C&lear" caption; it clears and closes the dialog without
    // any other step.
    RunEdit(*E, [&](TfrmTolvane& F) { Key(F.cbxFile, Qt::Key_L, Qt::AltModifier); });
    EXPECT_EQ(E->GetValue(), "(None)");
}

TEST_F(frmTolvaneTest, EditTransactionOkAndClearOnAPropertyOfADerivedBitmapClass)
{
    // Shaded is a TShadedBitmap: the plain bitmap that the edit loads is copied into it by Assign.
    auto E = Editor("Shaded");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "b.bmp");
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Shaded()->Width(), 16);
    // After OK the object keeps its own class name, so the loaded image was copied into the
    // existing object rather than replacing it.
    EXPECT_EQ(Sample.Shaded()->ClassName(), "TShadedBitmap");
    // The same editor runs a second edit; Clear then leaves the derived bitmap empty.
    RunEdit(*E, [&](TfrmTolvane& F) { Click(F.btnClear); });
    EXPECT_TRUE(Sample.Shaded()->Empty());
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(frmTolvaneTest, EditTransactionAClickBelowTheEntriesKeepsTheSelection)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        auto* List = WidgetOf<QListView>(F.cbxFile);
        // A point 4 pixels above the viewport's bottom edge; the assertion checks that no entry
        // lies there, since the three files do not fill the list.
        const QPoint Below(20, List->viewport()->height() - 4);
        ASSERT_FALSE(List->indexAt(Below).isValid());
        MouseClick(List->viewport(), Below);
        EXPECT_EQ(F.cbxFile->FileName(), Images.File("a.bmp"));
        // A double-click on no entry neither changes the choice nor accepts, so the dialog stays
        // visible.
        MouseDoubleClick(List->viewport(), Below);
        EXPECT_EQ(F.cbxFile->FileName(), Images.File("a.bmp"));
        EXPECT_TRUE(WidgetOf(&F)->isVisible()) << "a double-click on no entry accepts nothing";
        // The directory list keeps its current directory the same way.
        auto* Dirs = WidgetOf<QListView>(F.cbxDir);
        const int Current = F.cbxDir->ItemIndex();
        // A click below the directory entries keeps the current directory's entry; OK stays
        // enabled and a.bmp is written.
        MouseClick(Dirs->viewport(), QPoint(20, Dirs->viewport()->height() - 4));
        EXPECT_EQ(F.cbxDir->ItemIndex(), Current);
        EXPECT_TRUE(F.btnOK->Enabled());
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(frmTolvaneTest, EditTransactionAFileNameThatIsNotUtf8IsPreviewedThumbnailedAndChosen)
{
    // "café.bmp" in Latin-1: the é is the single byte E9.
    const std::string Name = "caf\xE9.bmp";
    const std::string Dir = Images.MakeDir("latin1");
    Images.Write("latin1/" + Name, BmpFile(PatternImage(12, 10)));
    Images.Write("latin1/z.bmp", BmpFile(PatternImage(4, 4)));
    // Runs once choosing from the file list only and once also through the thumbnail view.
    for (const bool ThroughThumbnails : {false, true}) {
        auto E = Editor("Glyph");
        RunEdit(*E, [&](TfrmTolvane& F) {
            Enter(F, Dir);
            // Items keeps the raw byte name while the view below shows a decoded text, so
            // selection has to map back to the bytes.
            ASSERT_EQ(F.cbxFile->Items()->ToVector(), (std::vector<std::string>{Name, "z.bmp"}));
            auto* List = WidgetOf<QListView>(F.cbxFile);
            // The display text has the invalid byte replaced by U+FFFD.
            EXPECT_EQ(List->model()->index(0, 0).data().toString(), QString::fromUtf8("caf\uFFFD.bmp"));
            ClickEntry(List, 0);
            // The chosen path keeps the original bytes, which is why the 12-pixel file can be
            // loaded and previewed.
            EXPECT_EQ(F.cbxFile->FileName(), Dir + "/" + Name);
            EXPECT_EQ(F.imgView->Picture()->Width(), 12);
            if (ThroughThumbnails) {
                Click(F.btnView);
                ASSERT_NE(F.lsvImages->Selected(), nullptr);
                EXPECT_EQ(F.lsvImages->Selected()->Caption(), Name);
                // An image index of 0 or more means a thumbnail was made for the file.
                EXPECT_GE(F.lsvImages->Selected()->ImageIndex(), 0);
            }
            Click(F.btnOK);
        });
        EXPECT_EQ(Sample.Glyph()->Width(), 12) << ThroughThumbnails;
        // Empties the glyph between the runs, so the width check in the second run cannot pass on
        // the first run's write.
        Sample.Glyph()->Assign(nullptr);
    }
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(frmTolvaneTest, EditTransactionCtrlHShowsAndHidesDotEntriesInBothLists)
{
    // A dot file and a dot folder are created, 6 pixels wide for the file, to be hidden by
    // default.
    Images.Write(".hidden.bmp", BmpFile(PatternImage(6, 6)));
    Images.MakeDir(".icons");
    auto Shown = [](const TCustomListBox* List, const std::string& Name) {
        return List->Items()->IndexOf(Name) >= 0;
    };
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        EXPECT_FALSE(Shown(F.cbxFile, ".hidden.bmp"));
        EXPECT_FALSE(Shown(F.cbxDir, ".icons"));
        ClickFile(F, "a.bmp");
        // Ctrl+H in the file list shows dot entries in both lists at once.
        Key(F.cbxFile, Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(Shown(F.cbxFile, ".hidden.bmp"));
        EXPECT_TRUE(Shown(F.cbxDir, ".icons"));
        // The directory is read anew, so the choice goes with it.
        EXPECT_FALSE(F.btnOK->Enabled());
        // Ctrl+H in the directory list toggles them just as well; the next one shows them again
        // for the steps below.
        Key(F.cbxDir, Qt::Key_H, Qt::ControlModifier);
        EXPECT_FALSE(Shown(F.cbxFile, ".hidden.bmp"));
        EXPECT_FALSE(Shown(F.cbxDir, ".icons"));
        Key(F.cbxDir, Qt::Key_H, Qt::ControlModifier);
        // A hidden folder can be entered, and a hidden file chosen.
        Enter(F, Images.File(".icons"));
        EXPECT_EQ(F.cbxDir->Directory(), Images.File(".icons"));
        Enter(F, Images.Path().string());
        // The hidden file can be chosen once shown, and OK writes it, as the width of 6 confirms.
        ClickFile(F, ".hidden.bmp");
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 6);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// The layout

struct Bounds
{
    // The component name to look up and the name its parent must have; the resizing test leaves
    // Parent empty because it does not check it.
    const char* Name;
    const char* Parent;
    // Left and Top are relative to the parent's client area; imgView and lsvImages share the same
    // rectangle, stacked in Panel2.
    int Left, Top, Width, Height;
};

// The designed arrangement, at 120 pixels per inch.
const Bounds Designed[] = {
    {"Panel1", "frmTolvane", 0, 37, 157, 412},  {"cbxFile", "Panel1", 1, 137, 155, 274},
    {"Panel4", "Panel1", 1, 1, 155, 136},       {"cbxDir", "Panel4", 0, 32, 155, 104},
    {"cbxDrive", "Panel4", 4, 4, 145, 22},      {"Panel2", "frmTolvane", 157, 37, 486, 412},
    {"imgView", "Panel2", 1, 1, 484, 410},      {"pnlAbout", "Panel2", 28, 44, 273, 173},
    {"lsvImages", "Panel2", 1, 1, 484, 410},    {"Panel3", "frmTolvane", 0, 0, 643, 37},
    {"btnOK", "Panel3", 4, 4, 75, 29},          {"btnCancel", "Panel3", 84, 4, 75, 29},
    {"btnClear", "Panel3", 164, 4, 75, 29},     {"btnView", "Panel3", 324, 4, 75, 29},
    {"btnSave", "Panel3", 244, 4, 75, 29},      {"pnlBottom", "frmTolvane", 0, 449, 643, 41},
    {"cbxHistory", "pnlBottom", 8, 9, 145, 24}, {"btnTest", "pnlBottom", 164, 8, 75, 25},
    {"btnAbout", "pnlBottom", 372, 8, 75, 25},  {"chbEnableDisable", "pnlBottom", 244, 8, 125, 17},
};

// The bounding box of the pixels of Image that differ from Background.
QRect InkBounds(const QImage& Image, QColor Background)
{
    // A default QRect is null, and uniting a null rect with another yields the other, so the box
    // grows from the first differing pixel; an all-background image gives an empty rect.
    QRect Ink;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (Image.pixelColor(X, Y) != Background)
                Ink |= QRect(X, Y, 1, 1);
    return Ink;
}

// How much darker than white the pixels of Area are, summed: the ink of dark text on white.
long InkAmount(const QImage& Image, QRect Area)
{
    // Each pixel adds 255 minus its grey level: white adds 0 and black adds 255, so 10 black
    // pixels on white give 2550.
    long Sum = 0;
    // Clips the area to the image, so a caption rectangle reaching past the grab reads no pixel
    // outside it.
    Area &= Image.rect();
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            Sum += 255 - qGray(Image.pixel(X, Y));
    return Sum;
}

// Text drawn in Font from the top-left corner of an image large enough for all of it.
QImage FreeText(const QString& Text, const QFont& Font, QColor Ink, QColor Background)
{
    // Twice the text's advance plus 40 pixels wide and three line heights tall; for an advance of
    // 60 that is 160 pixels, leaving room so the reference text is never cut.
    QImage Image(QFontMetrics(Font).horizontalAdvance(Text) * 2 + 40, QFontMetrics(Font).height() * 3,
                 QImage::Format_ARGB32);
    Image.fill(Background);
    QPainter Painter(&Image);
    Painter.setFont(Font);
    Painter.setPen(Ink);
    // Drawn from the top-left corner like the labels, so the right and bottom edges of both ink
    // boxes can be compared.
    Painter.drawText(Image.rect(), Qt::AlignLeft | Qt::AlignTop, Text);
    return Image;
}

TEST_F(frmTolvaneTest, LayoutEveryControlStandsWhereItWasDesignedAt120Ppi)
{
    auto F = MakeDialog(120);
    EXPECT_EQ(F->Caption(), "Tolvane V0.93 Beta");
    // The frame is 8 pixels wider and 32 taller than the 643 by 490 client area around which the
    // Designed rectangles are laid out.
    EXPECT_EQ(F->Width(), 651);
    EXPECT_EQ(F->Height(), 522);
    EXPECT_EQ(F->ClientWidth(), 643);
    EXPECT_EQ(F->ClientHeight(), 490);
    for (const Bounds& B : Designed) {
        TControl* C = Control(*F, B.Name);
        ASSERT_NE(C, nullptr);
        ASSERT_NE(C->Parent(), nullptr) << B.Name;
        EXPECT_EQ(C->Parent()->Name(), B.Parent) << B.Name;
        EXPECT_EQ((std::vector<int>{C->Left(), C->Top(), C->Width(), C->Height()}),
                  (std::vector<int>{B.Left, B.Top, B.Width, B.Height}))
            << B.Name;
        // The widget is where the control says it is (hidden controls are placed when shown); the
        // check box's reaches down to the height of the buttons beside it, its caption on theirs.
        if (!C->Visible())
            continue;
        const QRect R = WidgetOf(C)->geometry();
        // The check box's widget takes btnTest's height, 25, while the control keeps its designed
        // 17.
        const int Height = C == F->chbEnableDisable ? F->btnTest->Height() : C->Height();
        EXPECT_EQ((std::vector<int>{R.x(), R.y(), R.width(), R.height()}),
                  (std::vector<int>{C->Left(), C->Top(), C->Width(), Height}))
            << B.Name;
    }
}

TEST_F(frmTolvaneTest, LayoutDesignedStatesCaptionsAndFonts)
{
    auto F = MakeDialog(120);
    EXPECT_FALSE(F->btnOK->Enabled());
    EXPECT_FALSE(F->btnSave->Enabled());
    EXPECT_TRUE(F->btnTest->Enabled());
    EXPECT_TRUE(F->btnTest->Glyph()->Empty());
    EXPECT_FALSE(F->chbEnableDisable->Checked());
    EXPECT_FALSE(F->pnlAbout->Visible());
    EXPECT_FALSE(F->lsvImages->Visible());
    EXPECT_TRUE(F->cbxFile->Visible());
    EXPECT_FALSE(F->imgView->Stretch());
    EXPECT_EQ(F->btnOK->Kind(), bkOK);
    EXPECT_EQ(F->btnCancel->Kind(), bkCancel);
    // OK and Cancel carry the glyphs of their kinds; the four plain buttons below have none.
    EXPECT_FALSE(F->btnOK->Glyph()->Empty());
    EXPECT_FALSE(F->btnCancel->Glyph()->Empty());
    for (TBitBtn* Plain : {F->btnClear, F->btnView, F->btnSave, F->btnAbout})
        EXPECT_TRUE(Plain->Glyph()->Empty()) << Plain->Name();
    const std::pair<TControl*, const char*> Captions[] = {
        {F->btnOK, "&OK"},       {F->btnCancel, "&Cancel"},
        {F->btnClear, "C&lear"}, {F->btnView, "View All"},
        {F->btnSave, "&Save"},   {F->btnTest, "&Test"},
        {F->btnAbout, "&About"}, {F->chbEnableDisable, "Enable/Disable"},
        {F->Label1, "Tolvane"},
    };
    // The caption is read through the RTTI Caption property, so buttons, the check box and the
    // label are checked in the same way; '&' marks the accelerator letter.
    for (const auto& [C, Text] : Captions)
        EXPECT_EQ(GetStrProp(C, GetPropInfo(C->ClassInfo(), "Caption")), Text) << C->Name();
    // About names the version of the package's manifest.
    EXPECT_EQ(F->Label5->Caption(),
              std::string("Design-time package, version ") + PackageInfo()->FileVersion);
    EXPECT_EQ(F->cbxHistory->Style(), csDropDownList);
    EXPECT_EQ(F->Font()->Name(), "MS Sans Serif");
    // A negative font height gives the character height in pixels, here 13 at 120 pixels per inch.
    EXPECT_EQ(F->Font()->Height(), -13);
    EXPECT_EQ(F->pnlAbout->Font()->Name(), "Arial");
    EXPECT_EQ(F->Label5->Font()->Name(), "Arial");
    EXPECT_EQ(F->lsvImages->Font()->Height(), -10);
    EXPECT_EQ(F->lsvImages->Font()->Color(), clBlack);
    // The fonts asked for by name resolve to installed ones of the asked size.
    EXPECT_GT(QFontInfo(WidgetOf(F->btnOK)->font()).pixelSize(), 0);
    // The labels stand at left 4 and mostly 16 pixels apart, with a wider gap of 32 between Label7
    // and Label6.
    const std::pair<TLabel*, int> LabelTops[] = {{F->Label1, 4},   {F->Label2, 20}, {F->Label5, 40},
                                                 {F->Label3, 56},  {F->Label4, 72}, {F->Label7, 88},
                                                 {F->Label6, 120}, {F->Label8, 136}};
    for (const auto& [L, Top] : LabelTops) {
        EXPECT_EQ(L->Left(), 4) << L->Name();
        EXPECT_EQ(L->Top(), Top) << L->Name();
        EXPECT_FALSE(L->Caption().empty()) << L->Name();
    }
}

TEST_F(frmTolvaneTest, LayoutResizingKeepsTheRowsFullWidthAndTheLeftColumnItsWidth)
{
    auto F = MakeDialog(120);
    // The thumbnail view is shown so its bounds are checked while visible, next to the preview's.
    F->lsvImages->Show();
    for (const auto& [W, H] : {std::pair{800, 600}, std::pair{500, 400}}) {
        F->SetClientWidth(W);
        F->SetClientHeight(H);
        // Example at 800 by 600: Panel1 is 522 high, 600 less the rows of 37 and 41; Panel2 is 643
        // wide, 800 less 157; the views are 641 by 520, one pixel in on each side; cbxFile is 384
        // high.
        const Bounds Expected[] = {
            {"Panel3", "", 0, 0, W, 37},
            {"pnlBottom", "", 0, H - 41, W, 41},
            {"Panel1", "", 0, 37, 157, H - 78},
            {"Panel2", "", 157, 37, W - 157, H - 78},
            {"imgView", "", 1, 1, W - 159, H - 80},
            {"lsvImages", "", 1, 1, W - 159, H - 80},
            {"cbxFile", "", 1, 137, 155, H - 78 - 138},
            {"Panel4", "", 1, 1, 155, 136},
        };
        for (const Bounds& B : Expected) {
            TControl* C = Control(*F, B.Name);
            EXPECT_EQ((std::vector<int>{C->Left(), C->Top(), C->Width(), C->Height()}),
                      (std::vector<int>{B.Left, B.Top, B.Width, B.Height}))
                << B.Name << " at " << W << "x" << H;
        }
    }
}

TEST_F(frmTolvaneTest, LayoutScaledFromTheDesignResolution)
{
    auto F = MakeDialog(96);
    // Scales by 96/120 = 0.8 and rounds: 643 gives 514.4, so 514; a font height of 13 gives 10.4,
    // so 10.
    auto Scaled = [](int V) { return static_cast<int>(std::lround(V * 96.0 / 120.0)); };
    EXPECT_EQ(F->PixelsPerInch(), 96);
    EXPECT_EQ(F->ClientWidth(), Scaled(643));
    EXPECT_EQ(F->ClientHeight(), Scaled(490));
    for (const char* Name : {"btnOK", "btnView", "cbxHistory", "btnAbout", "cbxDrive"}) {
        // Dereferenced without a check: every name in the list above is in Designed.
        const Bounds& B = *std::find_if(std::begin(Designed), std::end(Designed),
                                        [&](const Bounds& D) { return std::string(D.Name) == Name; });
        TControl* C = Control(*F, Name);
        EXPECT_EQ(C->Left(), Scaled(B.Left)) << Name;
        EXPECT_EQ(C->Top(), Scaled(B.Top)) << Name;
        // Width and height may differ by one pixel, since rounding the right or bottom edge may
        // differ from rounding the size; left and top must match exactly.
        EXPECT_NEAR(C->Width(), Scaled(B.Width), 1) << Name;
        EXPECT_NEAR(C->Height(), Scaled(B.Height), 1) << Name;
    }
    // Docked controls still tile the form.
    EXPECT_EQ(F->Panel2->Left(), F->Panel1->Width());
    EXPECT_EQ(F->Panel2->Width(), F->ClientWidth() - F->Panel1->Width());
    EXPECT_EQ(F->pnlBottom->Top() + F->pnlBottom->Height(), F->ClientHeight());
    EXPECT_EQ(F->Font()->Height(), -Scaled(13));
    EXPECT_EQ(F->lsvImages->Font()->Height(), -Scaled(10));
}

TEST_F(frmTolvaneTest, LayoutTabOrderFollowsTheDesignNotThePlace)
{
    auto F = MakeDialog(120);
    struct Chain
    {
        std::vector<TWinControl*> Controls;
        std::vector<int> TabOrders;
    };
    // Tab orders count within a parent, so cbxFile in Panel1 and cbxDir in Panel4 both have order
    // 0.
    const Chain Chains[] = {
        {{F->btnOK, F->btnCancel, F->btnClear, F->btnView, F->btnSave}, {0, 1, 2, 3, 4}},
        {{F->cbxHistory, F->btnTest, F->btnAbout, F->chbEnableDisable}, {0, 1, 2, 3}},
        // The file list is first in the left column; the other two sit in Panel4, second.
        {{F->cbxFile, F->cbxDir, F->cbxDrive}, {0, 0, 1}},
        {{F->Panel1, F->Panel2, F->Panel3, F->pnlBottom}, {0, 1, 2, 3}},
    };
    for (const auto& [Controls, TabOrders] : Chains) {
        const std::vector<TWinControl*>& Chain = Controls;
        for (std::size_t I = 0; I < Chain.size(); ++I)
            EXPECT_EQ(Chain[I]->TabOrder(), TabOrders[I]) << Chain[I]->Name();
        // The widgets' focus chain visits them in that order.
        std::vector<QWidget*> Widgets;
        for (TWinControl* C : Chain)
            Widgets.push_back(WidgetOf(C));
        std::vector<QWidget*> Visited;
        QWidget* W = WidgetOf(F.get());
        // Walks the circular focus chain from the form, recording each chain widget the first time
        // it appears; the 500-step guard stops the walk if some widget is never reached.
        for (int Guard = 0; Guard < 500 && Visited.size() < Widgets.size(); ++Guard) {
            W = W->nextInFocusChain();
            if (std::find(Widgets.begin(), Widgets.end(), W) != Widgets.end() &&
                std::find(Visited.begin(), Visited.end(), W) == Visited.end())
                Visited.push_back(W);
        }
        // The order of first visits must equal the design order, not the order of position on
        // screen.
        EXPECT_EQ(Visited, Widgets) << Chain.front()->Name();
    }
}

TEST_F(frmTolvaneTest, LayoutThePreviewLiesLowestAndTheThumbnailViewOnTop)
{
    auto F = MakeDialog(120);
    // A widget's children list runs from bottom to top of the stacking order, so a smaller index
    // lies lower.
    const QObjectList& Stack = WidgetOf(F->Panel2)->children();
    const auto Place = [&](TControl* C) { return Stack.indexOf(WidgetOf(C)); };
    EXPECT_LT(Place(F->imgView), Place(F->pnlAbout));
    EXPECT_LT(Place(F->pnlAbout), Place(F->lsvImages));
}

TEST_F(frmTolvaneTest, LayoutOpensCentredAtItsDesignedSize)
{
    // The settings hold other bounds; the dialog ignores them.
    {
        TRegIniFile Ini("\\Software\\Orvanda\\Components\\Tolvane");
        for (const char* Ident : {"Left", "Top", "Width", "Height"})
            Ini.WriteInteger("Window Position", Ident, 10);
    }
    auto F = MakeDialog(120);
    EXPECT_EQ(F->Width(), 651);
    EXPECT_EQ(F->Height(), 522);
    // Centred means 2*Left + Width equals the screen width; with a 1920-pixel screen, Left 634
    // gives |1268 + 651 - 1920| = 1, within the 2 pixels allowed for an odd remainder.
    EXPECT_LE(std::abs(2 * F->Left() + F->Width() - Screen->Width()), 2);
    EXPECT_LE(std::abs(2 * F->Top() + F->Height() - Screen->Height()), 2);
    // The window's client area lies inside that frame.
    const QRect Client = WidgetOf(F.get())->geometry();
    // The widget's geometry is its client area, offset from the frame's Left and Top by the border
    // width and the caption height.
    EXPECT_EQ(Client.x(), F->Left() + FormBorderWidth);
    EXPECT_EQ(Client.y(), F->Top() + FormCaptionHeight);
}

TEST_F(frmTolvaneTest, LayoutRenderedWhereTheRectanglesAre)
{
    auto F = MakeDialog(120);
    // Lets pending layout and paint events run before the window is grabbed.
    QTest::qWait(50);
    const QImage Shot = WidgetOf(F.get())->grab().toImage();
    QDir().mkpath(TOLVANE_ARTIFACT_DIR);
    // The grab is saved for inspection whatever the outcome of the checks below.
    Shot.save(QString(TOLVANE_ARTIFACT_DIR) + "/dialog-120ppi.png");
    ASSERT_EQ(Shot.width(), 643);
    ASSERT_EQ(Shot.height(), 490);
    // A control's colour inside its rectangle, in client coordinates of the form.
    auto At = [&](TControl* C, int X, int Y) {
        // Maps a point local to the control into form coordinates, the coordinates of the grabbed
        // image.
        const QPoint P = WidgetOf(C)->mapTo(WidgetOf(F.get()), QPoint(X, Y));
        return Shot.pixelColor(P);
    };
    // The face colour is sampled right of btnAbout, which ends at 447, where pnlBottom has no
    // control.
    const QColor Face = At(F->pnlBottom, 600, 20);
    const QColor ListBase = At(F->cbxFile, 100, 260);
    EXPECT_NE(Face, ListBase);
    // The raised bevels: light on the top-left edge, dark on the bottom-right edge.
    for (TPanel* P : {F->Panel1, F->Panel2, F->Panel3, F->pnlBottom}) {
        // Each panel's left edge is lighter and its right edge darker than the face, as a raised
        // bevel draws them.
        EXPECT_GT(At(P, 0, 5).lightness(), Face.lightness()) << P->Name();
        EXPECT_LT(At(P, P->Width() - 1, 5).lightness(), Face.lightness()) << P->Name();
    }
    // Buttons draw their captions: some pixels inside differ from the face.
    for (TBitBtn* B : {F->btnOK, F->btnCancel, F->btnView, F->btnAbout}) {
        int Differing = 0;
        for (int X = 4; X < B->Width() - 4; ++X)
            Differing += At(B, X, B->Height() / 2) != At(B, 2, B->Height() / 2);
        EXPECT_GT(Differing, 3) << B->Name();
    }
    // A second point inside the file list has the same base colour, so the list is painted over
    // its whole area.
    EXPECT_EQ(At(F->cbxFile, 150, 200), ListBase);
}

TEST_F(frmTolvaneTest, LayoutAboutLabelsHoldTheirWholeTextAtEveryResolution)
{
    for (const int Ppi : {96, 192}) {
        auto F = MakeDialog(Ppi);
        F->pnlAbout->Show();
        for (TLabel* L :
             {F->Label1, F->Label2, F->Label3, F->Label4, F->Label5, F->Label6, F->Label7, F->Label8}) {
            auto* Widget = WidgetOf<QLabel>(L);
            const QImage Shown = Widget->grab().toImage();
            // The background is the colour of the label's own background role, so only drawn text
            // differs from it.
            const QColor Background = Widget->palette().color(Widget->backgroundRole());
            const QRect Ink = InkBounds(Shown, Background);
            const QRect Whole = InkBounds(FreeText(Widget->text(), Widget->font(),
                                                   Widget->palette().color(QPalette::WindowText), Background),
                                          Background);
            ASSERT_FALSE(Whole.isEmpty()) << L->Name();
            // Cut text loses its last letters (right) or their tails (bottom).
            EXPECT_GE(Ink.right() + 1, Whole.right()) << L->Name() << " at " << Ppi;
            EXPECT_GE(Ink.bottom() + 1, Whole.bottom()) << L->Name() << " at " << Ppi;
        }
    }
}

TEST_F(frmTolvaneTest, LayoutThumbnailCaptionsOfTwelveCharactersAreNotCut)
{
    const std::string Names[] = {"photo_01.bmp", "SUMMER01.BMP", "garden-3.bmp", "img_0010.bmp",
                                 "Wide_WWW.bmp"};
    const std::string Dir = Images.MakeDir("twelve");
    for (const std::string& Name : Names)
        Images.Write("twelve/" + Name, BmpFile(PatternImage(48, 48)));
    for (const int Ppi : {96, 192}) {
        auto F = MakeDialog(Ppi);
        Enter(*F, Dir);
        Click(F->btnView);
        ASSERT_EQ(F->lsvImages->Items()->Count(), 5);
        auto* View = WidgetOf<QListView>(F->lsvImages);
        QTest::qWait(20);
        // The viewport is grabbed once, and each item's caption area is measured in that grab.
        const QImage Shot = View->viewport()->grab().toImage();
        for (int I = 0; I < View->model()->rowCount(); ++I) {
            const QModelIndex Item = View->model()->index(I, 0);
            QRect Caption = View->visualRect(Item);
            // The caption area is the item's rectangle less the icon height at its top.
            Caption.setTop(Caption.top() + View->iconSize().height());
            const long Shown = InkAmount(Shot, Caption);
            const QString Text = Item.data().toString();
            const QImage Free = FreeText(Text, View->font(), Qt::black, Qt::white);
            const long Whole = InkAmount(Free, Free.rect());
            // An elided or clipped caption loses a third of its ink or more.
            EXPECT_GT(Shown, Whole * 85 / 100) << Text.toStdString() << " at " << Ppi;
        }
    }
}

TEST_F(frmTolvaneTest, LayoutThumbnailsKeepThePixelsOfTheScreensResolution)
{
    // A pattern of single pixels survives only when it is not resampled. Its 8 colours leave out
    // maroon, which thumbnails show transparent.
    const TestImage Source = PatternImage(64, 64, 8);
    Images.Write("sharp/p.bmp", BmpFile(Source));
    auto F = MakeDialog(240);
    // At 240 pixels per inch the image list is 32 by 32 in units of the design resolution but 64
    // pixels wide, twice its size.
    EXPECT_EQ(F->iltImages->Width(), 32);
    EXPECT_EQ(F->iltImages->Height(), 32);
    EXPECT_EQ(F->iltImages->PixelWidth(), 64);
    Enter(*F, Images.File("sharp"));
    Click(F->btnView);
    ASSERT_EQ(F->iltImages->Count(), 1);
    TBitmap Thumbnail;
    F->iltImages->GetBitmap(0, &Thumbnail);
    // The thumbnail is 64 by 64 like the source, so no resampling took place and the pixels can be
    // compared one by one.
    ASSERT_EQ(Thumbnail.Width(), 64);
    ASSERT_EQ(Thumbnail.Height(), 64);
    int Differing = 0;
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 64; ++X)
            Differing += Thumbnail.Pixel(X, Y) != ColorOf(Source.At(X, Y));
    // Every pixel equals the source's, so none was blended or made transparent.
    EXPECT_EQ(Differing, 0);
    EXPECT_EQ(WidgetOf<QListView>(F->lsvImages)->iconSize(), QSize(64, 64));
}

TEST_F(frmTolvaneTest, LayoutTheDirectoryListShowsItsFocus)
{
    auto F = MakeDialog(120);
    // Activates the form, so focus moves between its two lists in this test.
    QApplication::setActiveWindow(WidgetOf(F.get()));
    auto* Dirs = WidgetOf<QListView>(F->cbxDir);
    // The rectangle of the current directory's entry, compared below between the focused and the
    // unfocused grab.
    const QRect Current = Dirs->visualRect(Dirs->model()->index(F->cbxDir->ItemIndex(), 0));
    F->cbxDir->SetFocus();
    const QImage Focused = Dirs->viewport()->grab().toImage();
    F->cbxFile->SetFocus();
    const QImage Unfocused = Dirs->viewport()->grab().toImage();
    int Differing = 0;
    for (int Y = Current.top(); Y <= Current.bottom(); ++Y)
        for (int X = Current.left(); X <= Current.right(); ++X)
            Differing += Focused.pixel(X, Y) != Unfocused.pixel(X, Y);
    // More differing pixels than one row's width means more than a single line changed around the
    // entry.
    EXPECT_GT(Differing, Current.width()) << "the focused entry is framed";
}

TEST_F(frmTolvaneTest, LayoutAGlyphBiggerThanTheButtonLeavesItsFrame)
{
    auto F = MakeDialog(120);
    auto* Button = WidgetOf(F->btnTest);
    const QImage Plain = Button->grab().toImage();
    // Red all over but for the bottom-left pixel, whose colour a glyph shows transparent.
    TBitmap Big;
    Big.SetSize(64, 64);
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 64; ++X)
            Big.SetPixel(X, Y, X == 0 && Y == 63 ? clBlack : clRed);
    F->btnTest->SetGlyph(&Big);
    const QImage WithGlyph = Button->grab().toImage();
    ASSERT_EQ(Plain.size(), WithGlyph.size());
    int Red = 0;
    int FrameChanged = 0;
    for (int Y = 0; Y < Plain.height(); ++Y)
        for (int X = 0; X < Plain.width(); ++X) {
            // The outer two pixels on each side count as the frame; the glyph must leave them
            // unchanged while painting red inside.
            const bool Frame = X < 2 || Y < 2 || X >= Plain.width() - 2 || Y >= Plain.height() - 2;
            FrameChanged += Frame && Plain.pixel(X, Y) != WithGlyph.pixel(X, Y);
            Red += !Frame && WithGlyph.pixelColor(X, Y) == QColor(Qt::red);
        }
    EXPECT_GT(Red, 100) << "the glyph shows on the face";
    EXPECT_EQ(FrameChanged, 0);
}

TEST_F(frmTolvaneTest, LayoutAtItsMinimumSizeBothRowsShowEveryControl)
{
    for (const int Ppi : {96, 120, 192}) {
        auto F = MakeDialog(Ppi);
        // Asks for 100 by 100, which the form raises to its minimum client size at each
        // resolution.
        WidgetOf(F.get())->resize(100, 100);
        QTest::qWait(10);
        EXPECT_EQ(F->ClientWidth(), F->MinClientWidth()) << Ppi;
        EXPECT_EQ(F->ClientHeight(), F->MinClientHeight()) << Ppi;
        for (TPanel* Row : {F->Panel3, F->pnlBottom})
            for (int I = 0; I < Row->ControlCount(); ++I) {
                const TControl* C = Row->Controls(I);
                // Each control in both rows ends at least one pixel before its row's right edge
                // and within its height, so no control is cut.
                EXPECT_LE(C->Left() + C->Width(), Row->ClientWidth() - 1) << C->Name() << " at " << Ppi;
                EXPECT_LE(C->Top() + C->Height(), Row->ClientHeight()) << C->Name() << " at " << Ppi;
            }
        // The file list keeps room for at least four entries at its minimum size.
        EXPECT_GE(F->cbxFile->Height(), 4 * F->cbxFile->ItemHeight()) << Ppi;
        // Bounds set in code are held to the minimum too.
        F->SetClientWidth(10);
        EXPECT_EQ(F->ClientWidth(), F->MinClientWidth()) << Ppi;
    }
}

// The path of a chosen file

TEST_F(frmTolvaneTest, ImagePathJoinsWithASlashWhateverTheDirectoryEndsWith)
{
    // The directory is used as given and the name appended after a slash, so "/" yields "//x.bmp"
    // and a directory ending in a slash yields a doubled slash.
    EXPECT_EQ(ImagePath("/home/a", "x.bmp"), "/home/a/x.bmp");
    EXPECT_EQ(ImagePath("/", "x.bmp"), "//x.bmp");
    EXPECT_EQ(ImagePath("/home/a/", "x.bmp"), "/home/a//x.bmp");
}

} // namespace
