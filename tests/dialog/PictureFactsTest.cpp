// What the dialog tells of the pictures: the hints of the file list's entries, of the thumbnails and
// of the preview, read as a user reads them (the mouse resting there), and the preview's checkerboard.

#include "DialogFixture.hpp"

#include <QToolTip>

#include <map>

namespace {

class PictureFactsTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        Dir = Images.MakeDir("facts");
        Write("rgb.bmp", BmpFile(SolidImage(8, 6, 0xFF0000FF)));
        Write("alpha.bmp", BmpFile(PatternImage(16, 16, 0, 1, true), {.BitsPerPixel = 32, .Header = bhV5}));
        IconEntry Png;
        Png.Image = PatternImage(256, 256, 0, 1, true);
        Png.Png = true;
        Write("sizes.ico", IcoFile({{PatternImage(16, 16, 16), 8},
                                    {PatternImage(32, 32, 0), 32},
                                    {PatternImage(48, 48, 0), 24},
                                    Png}));
        Write("bad.bmp", "BM this is no bitmap");
    }

    void Write(const std::string& Name, const std::string& Bytes)
    {
        Images.Write("facts/" + Name, Bytes);
        Sizes[Name] = Bytes.size();
    }

    static std::string EntryHint(const TControl* List, const std::string& Name)
    {
        auto* Widget = WidgetOf<QListView>(List);
        return EntryToolTip(Widget, RowOf(Widget, Name)).toStdString();
    }

    static std::string HintOf(const TControl* Control)
    {
        QWidget* W = WidgetOf(Control);
        return ToolTipAt(W, QPoint(4, 4)).toStdString();
    }

    std::string Dir;
    std::map<std::string, std::size_t> Sizes;
};

// 12345 as "12,345", as hints write numbers.
std::string Grouped(std::size_t Value)
{
    std::string Digits = std::to_string(Value);
    for (std::size_t At = Digits.size(); At > 3; At -= 3)
        Digits.insert(At - 3, ",");
    return Digits;
}

// Lines a hint must hold, in order.
struct HintCase
{
    const char* File;
    std::vector<std::string> Lines;
};

void ExpectLines(const std::string& Hint, const std::vector<std::string>& Lines)
{
    std::size_t From = 0;
    for (const std::string& Line : Lines) {
        const std::size_t At = Hint.find(Line, From);
        EXPECT_NE(At, std::string::npos) << "'" << Line << "' in:\n" << Hint;
        if (At != std::string::npos)
            From = At + Line.size();
    }
}

TEST_F(PictureFactsTest, FileListHintsTellWhatEachFileHolds)
{
    // The sign between the sizes is U+00D7, with a space either side.
    const HintCase Cases[] = {
        {"rgb.bmp",
         {"/facts/rgb.bmp\n", "Bitmap, 8 \u00D7 6 pixels, 24 bits per pixel, no alpha\n", "198 bytes; ",
          // In the picture kind the class name comes first: 198 + 1 + 7 bytes.
          "412 hex digits in a saved form"}},
        {"alpha.bmp", {"/facts/alpha.bmp\n", "Bitmap, 16 \u00D7 16 pixels, 32 bits per pixel, alpha\n"}},
        {"sizes.ico",
         {"/facts/sizes.ico\n", "Icon, 32 \u00D7 32 pixels, 32 bits per pixel, alpha\n",
          "4 images: 16 \u00D7 16 at 8 bits, 32 \u00D7 32 at 32 bits, 48 \u00D7 48 at 24 bits, 256 \u00D7 "
          "256 at 32 "
          "bits (PNG)\n",
          "The preview and the thumbnail show image 2 (32 \u00D7 32)\n"}},
        {"bad.bmp", {"/facts/bad.bmp\n", "Cannot be read: "}},
    };
    auto E = Editor("Picture");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Dir);
        for (const HintCase& C : Cases) {
            SCOPED_TRACE(C.File);
            const std::string Hint = EntryHint(F.cbxFile, C.File);
            EXPECT_EQ(Hint.rfind(Dir + "/" + C.File + "\n", 0), 0u) << Hint;
            ExpectLines(Hint, C.Lines);
        }
        // An icon keeps the whole of its file: the class name and the file make the saved bytes.
        ExpectLines(EntryHint(F.cbxFile, "sizes.ico"),
                    {Grouped(Sizes["sizes.ico"]) + " bytes; " + Grouped(2 * (Sizes["sizes.ico"] + 6)) +
                     " hex digits in a saved form"});
        // Below the entries there is no hint.
        EXPECT_EQ(ToolTipAt(WidgetOf<QListView>(F.cbxFile)->viewport(), QPoint(20, F.cbxFile->Height() - 10))
                      .toStdString(),
                  "");
        Click(F.btnCancel);
    });
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(PictureFactsTest, ThumbnailAndPreviewHintsAtTheScreensResolution)
{
    struct Case
    {
        int Ppi;
        std::string Shows;
    };
    // At 192 pixels per inch the thumbnails are 51 pixels: the icon's 256 image is reduced for them.
    const Case Cases[] = {
        {96, "The preview and the thumbnail show image 2 (32 \u00D7 32)"},
        {192, "The preview shows image 2 (32 \u00D7 32), the thumbnail image 4 (256 \u00D7 256)"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Ppi);
        Screen->SetPixelsPerInch(C.Ppi);
        auto E = Editor("Icon");
        RunEdit(*E, [&](TfrmTolvane& F) {
            Enter(F, Dir);
            ClickFile(F, "sizes.ico");
            const std::string Preview = HintOf(F.imgView);
            ExpectLines(Preview, {Dir + "/sizes.ico\n", "Icon, 32 \u00D7 32 pixels", C.Shows});
            // In the icon kind the file's bytes alone are stored.
            ExpectLines(Preview, {Grouped(2 * Sizes["sizes.ico"]) + " hex digits in a saved form"});
            EXPECT_EQ(F.imgView->AccessibleDescription(), Preview);
            Click(F.btnView);
            ExpectLines(EntryHint(F.lsvImages, "sizes.ico"), {Dir + "/sizes.ico\n", C.Shows});
            Click(F.btnCancel);
        });
    }
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// The preview tells of a file from what loading it read of its headers: word for word what the file
// list's entry tells from reading them on its own, for each kind of picture.
TEST_F(PictureFactsTest, ThePreviewTellsOfAFileAsItsEntryDoes)
{
    TestImage Holed = PatternImage(20, 10, 8);
    ClearRect(Holed, 3, 2, 9, 4);
    Write("rle.bmp", BmpFile(Holed, {.BitsPerPixel = 8, .Rle = true}));
    Write("box.emf", EmfFile(0, 0, 30, 20));
    auto E = Editor("Picture");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Dir);
        for (const char* Name : {"rgb.bmp", "alpha.bmp", "rle.bmp", "sizes.ico", "box.emf"}) {
            SCOPED_TRACE(Name);
            ClickFile(F, Name);
            const std::string Preview = HintOf(F.imgView);
            EXPECT_EQ(Preview, EntryHint(F.cbxFile, Name));
            EXPECT_EQ(F.imgView->AccessibleDescription(), Preview);
        }
        ExpectLines(HintOf(F.imgView), {Dir + "/box.emf\n", "Enhanced metafile, "});
        Click(F.btnCancel);
    });
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(PictureFactsTest, ThePreviewTellsOfThePropertysOwnPictureUntilAFileIsChosen)
{
    Sample.Glyph()->LoadFromFile(Dir + "/rgb.bmp");
    auto E = Editor("Glyph");
    RunEdit(*E, [&](TfrmTolvane& F) {
        ExpectLines(HintOf(F.imgView), {"The property's current picture\n", "Bitmap, 8 \u00D7 6 pixels\n",
                                        "396 hex digits in a saved form"});
        Enter(F, Dir);
        ClickFile(F, "rgb.bmp");
        ExpectLines(HintOf(F.imgView), {Dir + "/rgb.bmp\n", "198 bytes; 396 hex digits in a saved form"});
        Click(F.btnCancel);
    });
    Sample.Glyph()->Assign(nullptr);
    RunEdit(*Editor("Glyph"), [&](TfrmTolvane& F) {
        EXPECT_EQ(F.imgView->AccessibleDescription(), "The property has no picture");
        Click(F.btnCancel);
    });
}

TEST_F(PictureFactsTest, TransparentPixelsOfThePreviewShowALightCheckerboard)
{
    // A black icon, its right half transparent: on grey it would vanish into the dark.
    TestImage Half = SolidImage(32, 32, 0xFF000000);
    ClearRect(Half, 16, 0, 16, 32);
    Write("half.ico", IcoFile({{Half, 32}}));
    auto E = Editor("Icon");
    RunEdit(*E, [&](TfrmTolvane& F) {
        Enter(F, Dir);
        ClickFile(F, "half.ico");
        const QImage Shown = WidgetOf(F.imgView)->grab().toImage();
        EXPECT_EQ(Shown.pixel(4, 4) & RGB_MASK, 0u);
        // The transparent half: squares of eight pixels, white and light grey in turn.
        const QRgb First = Shown.pixel(20, 4) & RGB_MASK;
        const QRgb Next = Shown.pixel(28, 4) & RGB_MASK;
        EXPECT_NE(First, Next);
        for (const QRgb Square : {First, Next}) {
            EXPECT_GE(qGray(Square), 200);
            EXPECT_EQ(qRed(Square), qBlue(Square));
        }
        EXPECT_EQ(Shown.pixel(20, 12) & RGB_MASK, Next);
        // The test button draws its glyph as a button does: no checkerboard there.
        Click(F.btnCancel);
    });
}

} // namespace
