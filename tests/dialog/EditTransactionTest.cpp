/*
 * Opens the property editor's dialog through RunEdit and checks what each way of ending an edit
 * leaves in the sample component: OK writes the chosen file, Clear empties the property, and
 * Cancel, Esc and the close box write nothing. Each test gets an editor for a named property with
 * Editor, and RunEdit runs the lambda while the dialog is shown. Checks placed after RunEdit see
 * the property as the edit left it. Inside the lambdas, Enter first moves the dialog to a folder,
 * and files are then picked by name. Errors collects notices raised during an edit and is checked
 * to stay empty where nothing should fail.
 */
#include "DialogFixture.hpp"

#include <QCloseEvent>

namespace {

using EditTransaction = DialogTest;

TEST_F(EditTransaction, OkWritesTheSelectedBitmap)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        EXPECT_EQ(F.cbxFile->Mask(), "*.BMP");
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        EXPECT_TRUE(F.btnOK->Enabled());
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
    // The pixel is checked as well as the width, so another 8-wide image written instead of a.bmp
    // would fail.
    EXPECT_EQ(Sample.Glyph()->Pixel(0, 0), ColorOf(0xFF0000FF));
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
    EXPECT_EQ(Designer.Count, 0);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(EditTransaction, OkOnAnIconPropertyWritesTheIcon)
{
    auto E = Editor("Icon");
    RunEdit(*E, [&](TfrmTolvane& F) {
        EXPECT_EQ(F.cbxFile->Mask(), "*.ICO");
        Enter(F, Images.Path().string());
        // Under the *.ICO mask only c.ico is listed from the images folder. The bitmaps there are
        // left out.
        EXPECT_EQ(F.cbxFile->Items()->ToVector(), std::vector<std::string>{"c.ico"});
        ClickFile(F, "c.ico");
        EXPECT_EQ(F.imgView->Picture()->Width(), 32);
        EXPECT_TRUE(F.btnTest->Glyph()->Empty());
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Icon()->Width(), 32);
    EXPECT_EQ(E->GetValue(), "(TIcon)");
}

TEST_F(EditTransaction, ClearEmptiesThePropertyWithOrWithoutASelection)
{
    struct Case
    {
        const char* Property;
        const char* File;
        // An empty Select means nothing is clicked before Clear. The loop tests this by the
        // string's first character, *C.Select.
        const char* Select;
    };
    const Case Cases[] = {{"Glyph", "b.bmp", ""}, {"Glyph", "b.bmp", "a.bmp"}, {"Icon", "c.ico", ""}};
    for (const Case& C : Cases) {
        auto E = Editor(C.Property);
        // The file is loaded into the graphic object the property holds, read through its property
        // info, so one loop serves both Glyph and Icon. ASSERT_NE then proves the later "(None)"
        // comes from Clear.
        static_cast<TGraphic*>(GetOrdProp(&Sample, E->GetPropInfo()).Object)
            ->LoadFromFile(Images.File(C.File));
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

TEST_F(EditTransaction, CancelEscAndTheCloseBoxWriteNothing)
{
    const std::vector<std::pair<const char*, std::function<void(TfrmTolvane&)>>> Ways = {
        {"Cancel", [](TfrmTolvane& F) { Click(F.btnCancel); }},
        {"Esc", [](TfrmTolvane& F) { Key(F.cbxFile, Qt::Key_Escape); }},
        {"close box", [](TfrmTolvane& F) { WidgetOf(&F)->close(); }},
    };
    // The property starts as b.bmp, 16 wide. a.bmp is 8 wide, so a write of the first file clicked
    // would show in the width, and the pixel at (3, 3) must also match what was there before.
    Sample.Glyph()->LoadFromFile(Images.File("b.bmp"));
    const TColor Before = Sample.Glyph()->Pixel(3, 3);
    for (const auto& [Name, Close] : Ways) {
        auto E = Editor("Glyph");
        RunEdit(*E, [&, &CloseDialog = Close](TfrmTolvane& F) {
            Enter(F, Images.Path().string());
            ClickFile(F, "a.bmp");
            ClickFile(F, "b.bmp");
            CloseDialog(F);
        });
        EXPECT_EQ(Sample.Glyph()->Width(), 16) << Name;
        EXPECT_EQ(Sample.Glyph()->Pixel(3, 3), Before) << Name;
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(EditTransaction, OpensWithTheCurrentImageInThePreview)
{
    Sample.Glyph()->LoadFromFile(Images.File("b.bmp"));
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        // The current value is previewed at once, yet OK stays disabled until a file is chosen,
        // and Cleared starts false.
        EXPECT_EQ(F.imgView->Picture()->Width(), 16);
        EXPECT_FALSE(F.btnOK->Enabled());
        EXPECT_TRUE(F.btnTest->Glyph()->Empty());
        EXPECT_FALSE(F.Cleared);
        Click(F.btnCancel);
    });
    auto Empty = Editor("Icon");
    RunEdit(*Empty, [&](TfrmTolvane& F) {
        // An empty Icon property gives the preview no graphic at all.
        EXPECT_EQ(F.imgView->Picture()->Graphic(), nullptr);
        Click(F.btnCancel);
    });
}

TEST_F(EditTransaction, ValuesOfAnotherClassPreviewNothing)
{
    // Shaded is a bitmap class of its own name: the kind falls back to bitmaps, and its bitmap shows.
    Sample.Shaded()->LoadFromFile(Images.File("a.bmp"));
    auto Shaded = Editor("Shaded");
    RunEdit(*Shaded, [&](TfrmTolvane& F) {
        EXPECT_EQ(F.PropertyType, ptBitmap);
        EXPECT_EQ(F.cbxFile->Mask(), "*.BMP");
        EXPECT_EQ(F.imgView->Picture()->Width(), 8);
        Click(F.btnCancel);
    });
    // Missing holds no object at all.
    auto Missing = Editor("Missing");
    RunEdit(*Missing, [&](TfrmTolvane& F) {
        EXPECT_EQ(F.imgView->Picture()->Graphic(), nullptr);
        Click(F.btnCancel);
    });
    EXPECT_TRUE(Errors.empty());
}

TEST_F(EditTransaction, SelectingPreviewsAndSetsTheGlyphInTheBitmapKindOnly)
{
    auto Glyph = Editor("Glyph");
    RunEdit(*Glyph, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "b.bmp");
        EXPECT_EQ(F.imgView->Picture()->Width(), 16);
        // In the bitmap kind the chosen bitmap becomes the test button's glyph too. The icon run
        // below leaves that glyph empty.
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

TEST_F(EditTransaction, ArrowKeysPreviewEachFileInTurn)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        // Files are listed in the order a, b, bad. Down from a.bmp therefore reaches b.bmp, 16
        // wide, and Up returns to a.bmp, 8 wide, each key previewing as a click does.
        ASSERT_EQ(F.cbxFile->Items()->ToVector(), (std::vector<std::string>{"a.bmp", "b.bmp", "bad.bmp"}));
        ClickFile(F, "a.bmp");
        Key(F.cbxFile, Qt::Key_Down);
        EXPECT_EQ(F.imgView->Picture()->Width(), 16);
        EXPECT_TRUE(F.btnOK->Enabled());
        Key(F.cbxFile, Qt::Key_Up);
        EXPECT_EQ(F.imgView->Picture()->Width(), 8);
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 8);
        Click(F.btnCancel);
    });
}

TEST_F(EditTransaction, PreviewStretchAndEnableDisableToggle)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        // A click on the preview before any file is chosen turns Stretch on, and it stays on after
        // a.bmp is chosen. The next click turns it off.
        Click(F.imgView);
        EXPECT_TRUE(F.imgView->Stretch());
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        EXPECT_TRUE(F.imgView->Stretch());
        Click(F.imgView);
        EXPECT_FALSE(F.imgView->Stretch());

        // The check box toggles the test button's Enabled, and the About button toggles the
        // panel's visibility, each in two clicks.
        Click(F.chbEnableDisable);
        EXPECT_TRUE(F.chbEnableDisable->Checked());
        EXPECT_FALSE(F.btnTest->Enabled());
        Click(F.chbEnableDisable);
        EXPECT_TRUE(F.btnTest->Enabled());

        Click(F.btnAbout);
        EXPECT_TRUE(F.pnlAbout->Visible());
        Click(F.btnAbout);
        EXPECT_FALSE(F.pnlAbout->Visible());
        Click(F.btnCancel);
    });
}

TEST_F(EditTransaction, DoubleClickOnAFileAcceptsAtOnce)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        // The double-click alone closes the dialog, so the lambda ends with no OK and RunEdit
        // returns with b.bmp, 16 wide, written.
        DblClickFile(F, "b.bmp");
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 16);
}

TEST_F(EditTransaction, DirectoryChangeDisablesOkAndKeepsThePreview)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        // Entering sub drops the choice, so OK is disabled. The preview and the glyph keep a.bmp's
        // width of 8.
        Enter(F, Images.File("sub"));
        EXPECT_FALSE(F.btnOK->Enabled());
        EXPECT_EQ(F.imgView->Picture()->Width(), 8);
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 8);
        Click(F.btnCancel);
    });
}

TEST_F(EditTransaction, AFileThatCannotBePreviewedIsReportedAndTheDialogStaysOpen)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        // The unreadable bad.bmp raises exactly one notice naming it, while the preview and glyph
        // keep a.bmp's 8. OK stays enabled and the dialog stays open.
        ClickFile(F, "bad.bmp");
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_NE(Errors[0].find("bad.bmp"), std::string::npos) << Errors[0];
        EXPECT_TRUE(F.btnOK->Enabled());
        EXPECT_EQ(F.imgView->Picture()->Width(), 8);
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 8);
        EXPECT_TRUE(WidgetOf(&F)->isVisible());
        Click(F.btnCancel);
    });
}

TEST_F(EditTransaction, AFileThatFailsToLoadAtOkLeavesThePropertyUnchanged)
{
    Sample.Glyph()->LoadFromFile(Images.File("a.bmp"));
    auto E = Editor("Glyph");
    // A load failure at OK leaves RunEdit as an Exception. ADD_FAILURE marks the case where none
    // was thrown, and the catch checks that the message names the file.
    try {
        RunEdit(*E, [&](TfrmTolvane& F) {
            Enter(F, Images.Path().string());
            ClickFile(F, "bad.bmp");
            Click(F.btnOK);
        });
        ADD_FAILURE() << "Edit did not raise";
    } catch (const Exception& Error) {
        EXPECT_NE(Error.Message().find("bad.bmp"), std::string::npos) << Error.Message();
    }
    // After the failure no dialog is left in frmTolvane, and the property still holds a.bmp at 8
    // with its value text unchanged.
    EXPECT_EQ(frmTolvane, nullptr);
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
}

TEST_F(EditTransaction, OnlyTheFirstSelectedComponentIsReadAndWritten)
{
    TSampleComponent Second(nullptr);
    Second.Glyph()->LoadFromFile(Images.File("b.bmp"));
    auto E = Editor("Glyph", {&Sample, &Second});
    RunEdit(*E, [&](TfrmTolvane& F) {
        // The preview reads only Sample, whose glyph is empty, even though Second holds b.bmp.
        EXPECT_EQ(F.imgView->Picture()->Graphic(), nullptr);
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        Click(F.btnOK);
    });
    // OK writes a.bmp into Sample only, and Second keeps its 16-wide b.bmp.
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
    EXPECT_EQ(Second.Glyph()->Width(), 16);
    EXPECT_EQ(Designer.Count, 0);
}

TEST_F(EditTransaction, AWholeEditThroughRealInputEvents)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        // Into the file list with the mouse, down to the second file with the keyboard, OK with Enter.
        ClickFile(F, "a.bmp");
        Key(F.cbxFile, Qt::Key_Down);
        EXPECT_EQ(F.cbxFile->FileName(), Images.File("b.bmp"));
        Click(F.chbEnableDisable);
        EXPECT_FALSE(F.btnTest->Enabled());
        // Return in the file list accepts like OK, so b.bmp, reached with Down, is written at 16.
        // The Enable check box has no effect on the write.
        Key(F.cbxFile, Qt::Key_Return);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 16);
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
}

TEST_F(EditTransaction, ClearByItsAccelerator)
{
    Sample.Glyph()->LoadFromFile(Images.File("a.bmp"));
    auto E = Editor("Glyph");
    // Alt+L, pressed while the file list has focus, clears the property just as the Clear button
    // does.
    RunEdit(*E, [&](TfrmTolvane& F) { Key(F.cbxFile, Qt::Key_L, Qt::AltModifier); });
    EXPECT_EQ(E->GetValue(), "(None)");
}

TEST_F(EditTransaction, OkAndClearOnAPropertyOfADerivedBitmapClass)
{
    // Shaded is a TShadedBitmap: the plain bitmap that the edit loads is copied into it by Assign.
    auto E = Editor("Shaded");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "b.bmp");
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Shaded()->Width(), 16);
    EXPECT_EQ(Sample.Shaded()->ClassName(), "TShadedBitmap");
    RunEdit(*E, [&](TfrmTolvane& F) { Click(F.btnClear); });
    EXPECT_TRUE(Sample.Shaded()->Empty());
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(EditTransaction, AClickBelowTheEntriesKeepsTheSelection)
{
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Images.Path().string());
        ClickFile(F, "a.bmp");
        auto* List = WidgetOf<QListWidget>(F.cbxFile);
        // Below lies 4 pixels above the viewport's bottom, and the ASSERT proves no entry is
        // there. A click and a double-click there keep a.bmp chosen and do not accept.
        const QPoint Below(20, List->viewport()->height() - 4);
        ASSERT_EQ(List->itemAt(Below), nullptr);
        MouseClick(List->viewport(), Below);
        EXPECT_EQ(F.cbxFile->FileName(), Images.File("a.bmp"));
        MouseDoubleClick(List->viewport(), Below);
        EXPECT_EQ(F.cbxFile->FileName(), Images.File("a.bmp"));
        EXPECT_TRUE(WidgetOf(&F)->isVisible()) << "a double-click on no entry accepts nothing";
        // The directory list keeps its current directory the same way.
        auto* Dirs = WidgetOf<QListWidget>(F.cbxDir);
        const int Current = F.cbxDir->ItemIndex();
        // The same empty-area click on the directory list keeps its current index, so OK stays
        // enabled and a.bmp is still written.
        MouseClick(Dirs->viewport(), QPoint(20, Dirs->viewport()->height() - 4));
        EXPECT_EQ(F.cbxDir->ItemIndex(), Current);
        EXPECT_TRUE(F.btnOK->Enabled());
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(EditTransaction, AFileNameThatIsNotUtf8IsPreviewedThumbnailedAndChosen)
{
    // "café.bmp" in Latin-1: the é is the single byte E9.
    const std::string Name = "caf\xE9.bmp";
    const std::string Dir = Images.MakeDir("latin1");
    Images.Write("latin1/" + Name, BmpFile(PatternImage(12, 10)));
    Images.Write("latin1/z.bmp", BmpFile(PatternImage(4, 4)));
    for (const bool ThroughThumbnails : {false, true}) {
        auto E = Editor("Glyph");
        RunEdit(*E, [&](TfrmTolvane& F) {
            Enter(F, Dir);
            ASSERT_EQ(F.cbxFile->Items()->ToVector(), (std::vector<std::string>{Name, "z.bmp"}));
            auto* List = WidgetOf<QListWidget>(F.cbxFile);
            // The list shows the name decoded as UTF-8, with the lone byte turned into the
            // replacement character. Items and FileName keep the raw bytes, so the file opens
            // under its real name.
            EXPECT_EQ(List->item(0)->text(), QString::fromUtf8("caf\uFFFD.bmp"));
            ClickEntry(List, 0);
            EXPECT_EQ(F.cbxFile->FileName(), Dir + "/" + Name);
            EXPECT_EQ(F.imgView->Picture()->Width(), 12);
            if (ThroughThumbnails) {
                Click(F.btnView);
                ASSERT_NE(F.lsvImages->Selected(), nullptr);
                EXPECT_EQ(F.lsvImages->Selected()->Caption(), Name);
                // A non-negative image index means a thumbnail was made from the raw-byte name
                // too.
                EXPECT_GE(F.lsvImages->Selected()->ImageIndex(), 0);
            }
            Click(F.btnOK);
        });
        EXPECT_EQ(Sample.Glyph()->Width(), 12) << ThroughThumbnails;
        // Emptying the glyph between the two passes lets the second pass's width of 12 prove its
        // own write.
        Sample.Glyph()->Assign(nullptr);
    }
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(EditTransaction, CtrlHShowsAndHidesDotEntriesInBothLists)
{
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
        // Ctrl+H in the file list shows dot entries in both lists at once, and Ctrl+H in the
        // directory list hides them again.
        Key(F.cbxFile, Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(Shown(F.cbxFile, ".hidden.bmp"));
        EXPECT_TRUE(Shown(F.cbxDir, ".icons"));
        // The directory is read anew, so the choice goes with it.
        EXPECT_FALSE(F.btnOK->Enabled());
        Key(F.cbxDir, Qt::Key_H, Qt::ControlModifier);
        EXPECT_FALSE(Shown(F.cbxFile, ".hidden.bmp"));
        EXPECT_FALSE(Shown(F.cbxDir, ".icons"));
        // A third Ctrl+H shows the dot entries again, so .icons can be entered and .hidden.bmp
        // chosen. Its width of 6 proves the write.
        Key(F.cbxDir, Qt::Key_H, Qt::ControlModifier);
        // A hidden folder can be entered, and a hidden file chosen.
        Enter(F, Images.File(".icons"));
        EXPECT_EQ(F.cbxDir->Directory(), Images.File(".icons"));
        Enter(F, Images.Path().string());
        ClickFile(F, ".hidden.bmp");
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 6);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

} // namespace
