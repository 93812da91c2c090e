/*
 * Tests the thumbnail view that View All shows in place of the file list. Each test writes a
 * folder of bitmaps, icons, metafiles or undecodable files, opens the editor on a property kind
 * (Picture, Glyph or Icon) and drives the dialog with clicks and keys. The fixture's helpers read
 * the result back through the thumbnail items' captions and image indexes and through the image
 * list behind them. The checks cover which files get an image, the messages and cursor while the
 * view fills, when OK is enabled, how one choice carries between the two views, and the
 * thumbnails' size at several screen resolutions.
 */
#include "DialogFixture.hpp"

namespace {

class ThumbnailViewTest : public DialogFixture
{
protected:
    // Writes Names into a folder of their own: bitmaps (.bmp), icons (.ico), metafiles (.emf) or,
    // with any other content, files that cannot be decoded.
    std::string Folder(const std::string& Name, const std::vector<std::pair<std::string, std::string>>& Files)
    {
        // MakeDir returns the folder's full path, which the tests pass to Enter; the files are
        // written by a path relative to the images' root, hence the Name prefix.
        const std::string Dir = Images.MakeDir(Name);
        for (const auto& [File, Bytes] : Files)
            Images.Write(Name + "/" + File, Bytes);
        return Dir;
    }
    // The widths differ from test to test, so the width of the written glyph tells which file was
    // chosen.
    static std::string Bitmap(int W = 8, int H = 8) { return BmpFile(PatternImage(W, H)); }
    static std::string Icon() { return IcoFile({{PatternImage(32, 32)}}); }

    // Captions in item order, for comparing with the file list's entries.
    static std::vector<std::string> Captions(TfrmTolvane& F)
    {
        std::vector<std::string> Result;
        for (int I = 0; I < F.lsvImages->Items()->Count(); ++I)
            Result.push_back(F.lsvImages->Items()->Item(I)->Caption());
        return Result;
    }
    // Linear search by caption that returns the first match; a missing caption records a non-fatal
    // failure and returns null, so callers must check before use.
    static TListItem* Item(TfrmTolvane& F, const std::string& Caption)
    {
        for (int I = 0; I < F.lsvImages->Items()->Count(); ++I)
            if (F.lsvImages->Items()->Item(I)->Caption() == Caption)
                return F.lsvImages->Items()->Item(I);
        ADD_FAILURE() << "no thumbnail " << Caption;
        return nullptr;
    }
    // An item whose ImageIndex is negative shows no thumbnail; a missing item also counts as
    // having no image.
    static bool HasOwnImage(TfrmTolvane& F, const std::string& Caption)
    {
        TListItem* I = Item(F, Caption);
        return I != nullptr && I->ImageIndex() >= 0;
    }
    static void ClickThumbnail(TfrmTolvane& F, const std::string& Caption)
    {
        ClickItem(F.lsvImages, Caption);
    }
    // The leading :: calls the fixture's free function of the same name rather than this member,
    // which would call itself.
    static void ClickEmptySpace(TfrmTolvane& F) { ::ClickEmptySpace(WidgetOf<QListView>(F.lsvImages)); }
    // ASSERT in a void helper returns only from the helper, so a failure here is recorded but the
    // test goes on.
    static void ShowThumbnails(TfrmTolvane& F, const std::string& Dir)
    {
        Enter(F, Dir);
        Click(F.btnView);
        ASSERT_TRUE(F.lsvImages->Visible());
        ASSERT_FALSE(F.cbxFile->Visible());
    }
};

TEST_F(ThumbnailViewTest, EachMatchingFileGetsAThumbnailInFileListOrder)
{
    // note.txt is left out by the file list's mask, and the thumbnails follow the file list's
    // entries in order.
    const std::string Dir = Folder("mixed", {{"A.BMP", Bitmap()}, {"B.ICO", Icon()}, {"note.txt", "text"}});
    auto E = Editor("Picture");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ASSERT_EQ(F.PropertyType, ptPicture);
        ShowThumbnails(F, Dir);
        EXPECT_EQ(Captions(F), F.cbxFile->Items()->ToVector());
        EXPECT_EQ(Captions(F), (std::vector<std::string>{"A.BMP", "B.ICO"}));
        EXPECT_TRUE(HasOwnImage(F, "A.BMP"));
        EXPECT_TRUE(HasOwnImage(F, "B.ICO"));
        // One image list entry for each file that could be decoded.
        EXPECT_EQ(F.iltImages->Count(), 2);
        // The cursor is back to the default once the view has filled.
        EXPECT_EQ(Screen->Cursor(), crDefault);
        Click(F.btnCancel);
    });
    EXPECT_TRUE(Messages.empty());
}

TEST_F(ThumbnailViewTest, AFileOfAnotherKindGetsAnUnknownBoxAndNoImage)
{
    const std::string Dir =
        Folder("emf", {{"A.BMP", Bitmap()}, {"C.EMF", EmfFile(0, 0, 9, 9)}, {"D.BMP", Bitmap(4, 4)}});
    // Records the cursor while the message box is up, to show the hourglass is held through the
    // message.
    TCursor CursorDuringBox = crDefault;
    // Replaces the message box: keeps its text, checks that it is an error with only OK, and
    // answers with its default.
    Application->OnMessageShown = [&](const TMessageBox& Box) {
        Messages.push_back(Box.Text);
        CursorDuringBox = Screen->Cursor();
        EXPECT_EQ(Box.DlgType, mtError);
        EXPECT_EQ(Box.Results, std::vector<TModalResult>{mrOk});
        return Box.DefaultResult;
    };
    auto E = Editor("Picture");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ShowThumbnails(F, Dir);
        EXPECT_EQ(Captions(F), (std::vector<std::string>{"A.BMP", "C.EMF", "D.BMP"}));
        EXPECT_TRUE(HasOwnImage(F, "A.BMP"));
        EXPECT_FALSE(HasOwnImage(F, "C.EMF"));
        EXPECT_TRUE(HasOwnImage(F, "D.BMP"));
        // The image list holds only decoded images, so C.EMF takes no slot: A.BMP has index 0 and
        // D.BMP index 1.
        EXPECT_EQ(Item(F, "D.BMP")->ImageIndex(), 1);
        Click(F.btnCancel);
    });
    EXPECT_EQ(Messages, std::vector<std::string>{"Unknown: C.EMF"});
    // The hourglass was up while the message showed and the default cursor is back after the fill.
    EXPECT_EQ(CursorDuringBox, crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(ThumbnailViewTest, NamesAreClassifiedBySubstringBitmapFirst)
{
    // A bitmap named .BMP.ICO is read as a bitmap; an icon named .ICO.BMP would be read as a bitmap
    // too, and fails, leaving its item without an image.
    const std::string Dir = Folder("names", {{"X.BMP.ICO", Bitmap()}, {"Y.ICO.BMP", Icon()}});
    auto E = Editor("Picture");
    RunEdit(*E, [&](TfrmTolvane& F) {
        // The mask "*" lets the names with two extensions into the file list, and so into the
        // thumbnails.
        F.cbxFile->SetMask("*");
        ShowThumbnails(F, Dir);
        EXPECT_TRUE(HasOwnImage(F, "X.BMP.ICO"));
        EXPECT_FALSE(HasOwnImage(F, "Y.ICO.BMP"));
        Click(F.btnCancel);
    });
    EXPECT_TRUE(Messages.empty());
}

TEST_F(ThumbnailViewTest, AFileThatCannotBeReadLeavesItsItemWithoutAnImage)
{
    // "BM broken" begins as a bitmap file does but cannot be decoded; in the Glyph kind this gives
    // no error, and the item just has no image.
    const std::string Dir = Folder("bad", {{"a.bmp", Bitmap()}, {"b.bmp", "BM broken"}, {"c.bmp", Bitmap()}});
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ShowThumbnails(F, Dir);
        EXPECT_TRUE(HasOwnImage(F, "a.bmp"));
        EXPECT_FALSE(HasOwnImage(F, "b.bmp"));
        EXPECT_TRUE(HasOwnImage(F, "c.bmp"));
        // c.bmp takes index 1 because b.bmp added nothing to the image list.
        EXPECT_EQ(Item(F, "c.bmp")->ImageIndex(), 1);
        Click(F.btnCancel);
    });
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ThumbnailViewTest, MaroonIsTransparentInABitmapsThumbnail)
{
    // A solid image in the colour the test names maroon, with one row of another colour at y = 16;
    // that row stays opaque while the maroon pixels become fully transparent.
    TestImage Image = SolidImage(32, 32, 0xFF800000);
    for (int X = 0; X < 32; ++X)
        Image.Set(X, 16, 0xFF00FF00);
    const std::string Dir = Folder("maroon", {{"m.bmp", BmpFile(Image)}});
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ShowThumbnails(F, Dir);
        TBitmap Thumbnail;
        F.iltImages->GetBitmap(0, &Thumbnail);
        EXPECT_EQ(Thumbnail.Alpha(4, 4), 0);
        EXPECT_EQ(Thumbnail.Alpha(4, 16), 255);
        Click(F.btnCancel);
    });
}

TEST_F(ThumbnailViewTest, ADirectoryChangeRefillsAndDisablesOk)
{
    const std::string First = Folder("one", {{"a.bmp", Bitmap()}});
    const std::string Second = Folder("two", {{"b.bmp", Bitmap()}, {"c.bmp", Bitmap()}});
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ShowThumbnails(F, First);
        // Clicking a thumbnail enables OK; entering another folder must drop that choice along
        // with the old thumbnails.
        ClickThumbnail(F, "a.bmp");
        EXPECT_TRUE(F.btnOK->Enabled());
        Enter(F, Second);
        EXPECT_FALSE(F.btnOK->Enabled());
        EXPECT_EQ(Captions(F), (std::vector<std::string>{"b.bmp", "c.bmp"}));
        EXPECT_EQ(F.iltImages->Count(), 2);
        Click(F.btnCancel);
    });
}

TEST_F(ThumbnailViewTest, AClickChoosesAndAClickOnEmptySpaceDisablesOk)
{
    const std::string Dir = Folder("click", {{"a.bmp", Bitmap(8, 8)}, {"b.bmp", Bitmap(16, 8)}});
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ShowThumbnails(F, Dir);
        ClickThumbnail(F, "b.bmp");
        EXPECT_TRUE(F.btnOK->Enabled());
        // In the Glyph kind a thumbnail click loads the file into the Test button's glyph (16
        // wide, so b.bmp) and leaves the preview without a graphic.
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 16);
        EXPECT_EQ(F.imgView->Picture()->Graphic(), nullptr);
        ClickEmptySpace(F);
        EXPECT_EQ(F.lsvImages->Selected(), nullptr);
        EXPECT_FALSE(F.btnOK->Enabled());
        Click(F.btnCancel);
    });
}

TEST_F(ThumbnailViewTest, ADoubleClickAcceptsWithThatFile)
{
    const std::string Dir = Folder("dbl", {{"a.bmp", Bitmap(8, 8)}, {"b.bmp", Bitmap(16, 8)}});
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ShowThumbnails(F, Dir);
        // The double click itself closes the dialog and accepts, with no click on OK.
        DblClickItem(F.lsvImages, "b.bmp");
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 16);
    // The editor's value is the class name of the picture written.
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
}

TEST_F(ThumbnailViewTest, InTheIconKindAThumbnailEnablesOkAndLeavesTheGlyph)
{
    const std::string Dir = Folder("icons", {{"i.ico", Icon()}});
    auto E = Editor("Icon");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ShowThumbnails(F, Dir);
        ClickThumbnail(F, "i.ico");
        EXPECT_TRUE(F.btnOK->Enabled());
        // In the Icon kind the Test button's glyph stays empty after a thumbnail is chosen.
        EXPECT_TRUE(F.btnTest->Glyph()->Empty());
        Click(F.btnOK);
    });
    EXPECT_EQ(E->GetValue(), "(TIcon)");
}

TEST_F(ThumbnailViewTest, AnEmptyDirectoryGivesAnEmptyViewAndNoMessage)
{
    const std::string Dir = Images.MakeDir("empty");
    auto E = Editor("Picture");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ShowThumbnails(F, Dir);
        // An empty folder gives no items, no images, and no message.
        EXPECT_EQ(F.lsvImages->Items()->Count(), 0);
        EXPECT_EQ(F.iltImages->Count(), 0);
        Click(F.btnCancel);
    });
    EXPECT_TRUE(Messages.empty());
}

TEST_F(ThumbnailViewTest, SwitchingBackKeepsOkAndTheFileViewsSelection)
{
    const std::string Dir = Folder("switch", {{"a.bmp", Bitmap()}});
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Dir);
        ClickFile(F, "a.bmp");
        // A file chosen in the list keeps OK enabled through both switches between the views.
        Click(F.btnView);
        EXPECT_TRUE(F.btnOK->Enabled());
        Click(F.btnView);
        EXPECT_TRUE(F.cbxFile->Visible());
        EXPECT_FALSE(F.lsvImages->Visible());
        EXPECT_EQ(F.lsvImages->Items()->Count(), 1);
        EXPECT_TRUE(F.btnOK->Enabled());
        Click(F.btnOK);
    });
    // Width 8 shows that a.bmp, the file chosen in the list, was written.
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
}

TEST_F(ThumbnailViewTest, BothViewsShowTheOneChoiceAndOkWritesIt)
{
    const std::string Dir =
        Folder("one", {{"a.bmp", Bitmap(8, 8)}, {"b.bmp", Bitmap(16, 8)}, {"c.bmp", Bitmap(24, 8)}});
    // Caption of the selected thumbnail, or "none" when nothing is selected.
    auto Selected = [](TfrmTolvane& F) {
        return F.lsvImages->Selected() ? F.lsvImages->Selected()->Caption() : std::string("none");
    };
    struct Case
    {
        const char* Name;
        std::function<void(TfrmTolvane&)> Steps;
        // Width the glyph must have after OK: 8, 16 or 24 identifies a.bmp, b.bmp or c.bmp.
        int Written;
    };
    const Case Cases[] = {
        {"a file, then View All",
         [&](TfrmTolvane& F) {
             ClickFile(F, "b.bmp");
             Click(F.btnView);
             EXPECT_EQ(Selected(F), "b.bmp");
             EXPECT_TRUE(F.btnOK->Enabled());
         },
         16},
        {"a thumbnail, then back to the files",
         [&](TfrmTolvane& F) {
             ClickFile(F, "b.bmp");
             Click(F.btnView);
             EXPECT_EQ(F.imgView->Picture()->Width(), 16);
             ClickThumbnail(F, "c.bmp");
             EXPECT_EQ(F.btnTest->Glyph()->Width(), 24);
             Click(F.btnView);
             // Going back to the file list selects the file of the thumbnail just chosen.
             EXPECT_EQ(F.cbxFile->FileName(), Dir + "/c.bmp");
             // The preview shows what OK writes, not the file chosen before the thumbnails.
             EXPECT_EQ(F.imgView->Picture()->Width(), 24);
             EXPECT_NE(F.imgView->AccessibleDescription().find(Dir + "/c.bmp"), std::string::npos);
             EXPECT_TRUE(F.btnOK->Enabled());
         },
         24},
        {"a thumbnail, back and forth",
         [&](TfrmTolvane& F) {
             Click(F.btnView);
             ClickThumbnail(F, "a.bmp");
             Click(F.btnView);
             // Two clicks: back to the files and on to the thumbnails again; the selection
             // survives the round trip.
             Click(F.btnView);
             EXPECT_EQ(Selected(F), "a.bmp");
         },
         8},
    };
    for (const Case& C : Cases) {
        // Clears the glyph before each case so that a width left by the previous case cannot
        // satisfy the check.
        Sample.Glyph()->Assign(nullptr);
        auto E = Editor("Glyph");
        RunEdit(*E, [&](TfrmTolvane& F) {
            Enter(F, Dir);
            C.Steps(F);
            Click(F.btnOK);
        });
        EXPECT_EQ(Sample.Glyph()->Width(), C.Written) << C.Name;
    }
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(ThumbnailViewTest, EmptySpaceClearsTheChoiceInBothViews)
{
    const std::string Dir = Folder("clear", {{"a.bmp", Bitmap()}, {"b.bmp", Bitmap()}});
    // Loads a 16-wide picture from the images' root, unlike the folder's 8-wide files, so a width
    // of 16 after OK means nothing was written.
    Sample.Glyph()->LoadFromFile(Images.File("b.bmp"));
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Dir);
        ClickFile(F, "a.bmp");
        Click(F.btnView);
        ClickEmptySpace(F);
        EXPECT_FALSE(F.btnOK->Enabled());
        Click(F.btnView);
        // The click on empty space among the thumbnails also clears the file list's selection.
        EXPECT_EQ(F.cbxFile->ItemIndex(), -1);
        EXPECT_FALSE(F.btnOK->Enabled());
        // Should OK still be pressed with nothing chosen, it writes nothing and raises nothing.
        F.btnOK->SetEnabled(true);
        Click(F.btnOK);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 16);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(ThumbnailViewTest, HomeAndEndChooseWithNothingChosenAndBackspaceGoesUp)
{
    const std::string Dir = Folder("edges", {{"a.bmp", Bitmap(8, 8)}, {"b.bmp", Bitmap(16, 8)}});
    RunEdit(*Editor("Glyph"), [&](TfrmTolvane& F) {
        for (const auto& [Key, Chosen] :
             {std::pair{Qt::Key_Home, "a.bmp"}, std::pair{Qt::Key_End, "b.bmp"}}) {
            // Each pass enters the folder again, which refills the thumbnails with nothing
            // selected, as the ASSERT confirms; Home then picks the first, End the last.
            ShowThumbnails(F, Dir);
            ASSERT_EQ(F.lsvImages->Selected(), nullptr);
            DialogFixture::Key(F.lsvImages, Key);
            ASSERT_NE(F.lsvImages->Selected(), nullptr);
            EXPECT_EQ(F.lsvImages->Selected()->Caption(), Chosen);
            EXPECT_TRUE(F.btnOK->Enabled());
            // Back to the file list, so the next pass and the Backspace below start from it.
            Click(F.btnView);
        }
        // Backspace in the file list opens the folder above, which disables OK.
        DialogFixture::Key(F.cbxFile, Qt::Key_Backspace);
        // Backspace went from the test folder up to the images' root.
        EXPECT_EQ(F.cbxDir->Directory(), Images.Path().string());
        EXPECT_FALSE(F.btnOK->Enabled());
        Click(F.btnCancel);
    });
}

TEST_F(ThumbnailViewTest, ThumbnailsHaveTheImageListsPixelsAt96PpiAndMoreAt192)
{
    const std::string Dir = Folder("sizes", {{"a.bmp", Bitmap(64, 64)}, {"bad.bmp", "no bitmap"}});
    // Screen resolution and the expected thumbnail size in pixels: 96 and 120 keep 32, 192 gives
    // 51.
    for (const auto& [Ppi, Pixels] : {std::pair{96, 32}, std::pair{120, 32}, std::pair{192, 51}}) {
        SCOPED_TRACE(Ppi);
        Screen->SetPixelsPerInch(Ppi);
        RunEdit(*Editor("Glyph"), [&](TfrmTolvane& F) {
            ShowThumbnails(F, Dir);
            // Width stays 32 at every resolution while PixelWidth gives the size the images really
            // have.
            EXPECT_EQ(F.iltImages->Width(), 32);
            EXPECT_EQ(F.iltImages->PixelWidth(), Pixels);
            // Only a.bmp gives an image; bad.bmp cannot be decoded.
            ASSERT_EQ(F.iltImages->Count(), 1);
            TBitmap Thumbnail;
            F.iltImages->GetBitmap(0, &Thumbnail);
            EXPECT_EQ(Thumbnail.Width(), Pixels);
            EXPECT_EQ(Thumbnail.Height(), Pixels);
            EXPECT_EQ(WidgetOf<QListView>(F.lsvImages)->iconSize(), QSize(Pixels, Pixels));
            // The item without an image keeps its place: its cell as high as the other's.
            EXPECT_FALSE(HasOwnImage(F, "bad.bmp"));
            EXPECT_EQ(Item(F, "bad.bmp")->DisplayRect().Bottom - Item(F, "bad.bmp")->DisplayRect().Top,
                      Item(F, "a.bmp")->DisplayRect().Bottom - Item(F, "a.bmp")->DisplayRect().Top);
            Click(F.btnCancel);
        });
    }
}

TEST_F(ThumbnailViewTest, TheKeyboardChoosesAThumbnailAndEnterAccepts)
{
    const std::string Dir =
        Folder("keys", {{"a.bmp", Bitmap(8, 8)}, {"b.bmp", Bitmap(16, 8)}, {"c.bmp", Bitmap(24, 8)}});
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ShowThumbnails(F, Dir);
        ASSERT_FALSE(F.btnOK->Enabled());
        // With nothing selected, Right selects the first thumbnail.
        Key(F.lsvImages, Qt::Key_Right);
        ASSERT_NE(F.lsvImages->Selected(), nullptr);
        EXPECT_EQ(F.lsvImages->Selected()->Caption(), "a.bmp");
        EXPECT_TRUE(F.btnOK->Enabled());
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 8);
        Key(F.lsvImages, Qt::Key_End);
        EXPECT_EQ(F.lsvImages->Selected()->Caption(), "c.bmp");
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 24);
        Key(F.lsvImages, Qt::Key_Home);
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 8);
        Key(F.lsvImages, Qt::Key_Right);
        EXPECT_EQ(F.btnTest->Glyph()->Width(), 16);
        // The file list follows the thumbnail chosen with the keyboard.
        EXPECT_EQ(F.cbxFile->FileName(), Dir + "/b.bmp");
        // Space chooses the current thumbnail again after a click on empty space.
        ClickEmptySpace(F);
        EXPECT_FALSE(F.btnOK->Enabled());
        Key(F.lsvImages, Qt::Key_Space);
        EXPECT_TRUE(F.btnOK->Enabled());
        // Return accepts with b.bmp, the current thumbnail, so the glyph written is 16 wide.
        Key(F.lsvImages, Qt::Key_Return);
    });
    EXPECT_EQ(Sample.Glyph()->Width(), 16);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

} // namespace
