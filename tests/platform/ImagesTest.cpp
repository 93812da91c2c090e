// The image control, the image list and the list view.

#include "ControlsFixture.hpp"

#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "GraphicsImage.hpp"
#include "ImageFiles.hpp"
#include "TempDir.hpp"
#include "Thumbnails.hpp"

#include <QImage>
#include <QListWidget>

namespace {

// Builds an icon file's bytes with one entry per image, kept in the given order. Each image is
// moved into its entry, which is why Images is taken by value.
std::string Ico(std::vector<TestImage> Images)
{
    std::vector<IconEntry> Entries(Images.size());
    for (std::size_t I = 0; I < Images.size(); ++I)
        Entries[I].Image = std::move(Images[I]);
    return IcoFile(Entries);
}

// Returns a Width by Height bitmap with every pixel set to Color, one at a time. The caller owns
// it and hands it to controls by raw pointer.
std::unique_ptr<TBitmap> Solid(int Width, int Height, TColor Color)
{
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetSize(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Bitmap->SetPixel(X, Y, Color);
    return Bitmap;
}

// Puts a 40 by 40 image control at 10, 10 on a borderless white 100 by 100 panel. Anything the
// image leaves unpainted therefore reads back as white.
class ImageTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        Back = Make<TPanel>(Form.get());
        Back->SetBevelOuter(bvNone);
        Back->SetColor(clWhite);
        Back->SetBounds(0, 0, 100, 100);
        // The image is a child of the panel, so grabbing the panel shows the image together with
        // the white around it.
        Image = Make<TImage>(Back);
        Image->SetBounds(10, 10, 40, 40);
    }

    // The colour shown at X, Y of the image control, as the screen would show it.
    QRgb At(int X, int Y) const { return WidgetOf(Back)->grab().toImage().pixel(10 + X, 10 + Y) & RGB_MASK; }

    // Both are owned by their parents through Make; the fixture keeps only pointers.
    TPanel* Back = nullptr;
    TImage* Image = nullptr;
};

// Alpha is masked off here as it is in At, so these comparisons are of colour only.
const QRgb White = qRgb(255, 255, 255) & RGB_MASK;
const QRgb Red = qRgb(255, 0, 0) & RGB_MASK;
const QRgb Blue = qRgb(0, 0, 255) & RGB_MASK;

TEST_F(ImageTest, DrawsAtOwnSizeOrStretched)
{
    // At its own size the 4 by 4 red bitmap fills 0..3 in each direction, and 4, 4 is the first
    // pixel past it.
    const auto Small = Solid(4, 4, clRed);
    Image->Picture()->SetBitmap(Small.get());
    EXPECT_EQ(At(0, 0), Red);
    EXPECT_EQ(At(3, 3), Red);
    EXPECT_EQ(At(4, 4), White);
    EXPECT_EQ(At(20, 20), White);

    // Stretched, the 4 by 4 bitmap fills all 40 by 40. The panel pixel at 50, 50 lies just past
    // the control's right and bottom edge (10 + 40 = 50), so it stays white.
    Image->SetStretch(true);
    EXPECT_EQ(At(20, 20), Red);
    EXPECT_EQ(At(39, 39), Red);
    EXPECT_EQ(WidgetOf(Back)->grab().toImage().pixel(50, 50) & RGB_MASK, White);

    // A new picture shows at once, stretched as the control is.
    const auto Other = Solid(2, 2, clBlue);
    Image->Picture()->Assign(Other.get());
    EXPECT_EQ(At(39, 0), Blue);
    // Back at its own size, the 2 by 2 bitmap covers only 0..1.
    Image->SetStretch(false);
    EXPECT_EQ(At(1, 1), Blue);
    EXPECT_EQ(At(2, 2), White);

    // A null picture empties the control's picture instead of being kept, and nothing is drawn.
    Image->SetPicture(nullptr);
    EXPECT_EQ(Image->Picture()->Graphic(), nullptr);
    EXPECT_EQ(At(1, 1), White);
}

TEST_F(ImageTest, LargeBitmapsPaintWhatShowsWithoutDecodingTheWhole)
{
    TempDir Dir;
    // At 300 by 200, the bitmap is larger than the 40 by 40 control in both directions.
    const TestImage Pattern = PatternImage(300, 200, 0);
    Image->Picture()->LoadFromFile(Dir.Write("large.bmp", BmpFile(Pattern)));
    const TBitmap& Bitmap = *Image->Picture()->Bitmap();
    // At its own size the control shows the image's top-left corner.
    for (const QPoint P : {QPoint(0, 0), QPoint(39, 0), QPoint(17, 23), QPoint(39, 39)})
        EXPECT_EQ(At(P.x(), P.y()), Pattern.At(P.x(), P.y()) & RGB_MASK) << P.x() << ", " << P.y();
    // Stretched, it shows the whole image reduced to its size.
    Image->SetStretch(true);
    // The expected stretched view is reduced from the loaded bitmap, not from Pattern, by the same
    // call the control's output is compared with.
    const QImage Reduced = BitmapScaledDown(Bitmap, QSize(40, 40));
    for (const QPoint P : {QPoint(0, 0), QPoint(39, 0), QPoint(17, 23), QPoint(39, 39)})
        EXPECT_EQ(At(P.x(), P.y()), Reduced.pixel(P) & RGB_MASK) << P.x() << ", " << P.y();
    // Painting at its own size and stretched has left the file undecoded.
    EXPECT_TRUE(Bitmap.Data().BitmapFile->Decoded.isNull());
    // Asking for its pixels decodes it.
    EXPECT_EQ(Bitmap.Pixel(299, 199), Bitmap.Pixel(299, 199));
    EXPECT_FALSE(Bitmap.Data().BitmapFile->Decoded.isNull());
}

TEST_F(ImageTest, ShowsIconsAndOutlinesMetafiles)
{
    TempDir Dir;
    // A single opaque blue 16 by 16 icon, which at its own size ends before 16, 16.
    Image->Picture()->LoadFromFile(Dir.Write("app.ico", Ico({SolidImage(16, 16, 0xFF0000FF)})));
    EXPECT_EQ(At(15, 15), Blue);
    EXPECT_EQ(At(16, 16), White);
    Image->Picture()->LoadFromFile(Dir.Write("shape.emf", EmfFile(0, 0, 20, 20)));
    // The picture's size in pixels is read back rather than taken from the 20 by 20 box in the
    // file.
    ASSERT_NE(dynamic_cast<TMetafile*>(Image->Picture()->Graphic()), nullptr);
    const int Width = Image->Picture()->Width();
    const int Height = Image->Picture()->Height();
    // Above 4 pixels, the centre lies clear of the outline along the edges, so it can be told
    // apart from the corners.
    ASSERT_GT(Width, 4);
    EXPECT_NE(At(0, 0), White);
    EXPECT_NE(At(Width - 1, Height - 1), White);
    EXPECT_EQ(At(Width / 2, Height / 2), White);
}

TEST_F(ImageTest, ClicksAndDoubleClicks)
{
    std::vector<std::string> Log;
    Image->OnClick = [&Log](TObject*) { Log.push_back("click"); };
    Image->OnDblClick = [&Log](TObject*) { Log.push_back("double"); };
    ShowForm();
    Click(Image);
    DoubleClick(Image);
    // A double click also delivers the press that starts it, so two clicks come before the one
    // double click.
    EXPECT_EQ(Log, (std::vector<std::string>{"click", "click", "double"}));
    // A press that is released outside the control is no click.
    MouseDrag(WidgetOf(Image), QPoint(5, 5), QPoint(60, 60));
    EXPECT_EQ(Log.size(), 3u);
}

// Image lists

class ImageListTest : public ::testing::Test
{
protected:
    // The pixel of image Index of the list as 0xAARRGGBB.
    QRgb Pixel(int Index, int X, int Y) const
    {
        // The copy must come out at the list's width, because each image is fitted into the list's
        // size whatever its source size.
        TBitmap Copy;
        List.GetBitmap(Index, &Copy);
        EXPECT_EQ(Copy.Width(), List.Width());
        return BitmapImage(Copy).pixel(X, Y);
    }

    TempDir Dir;
    // The list has no owner, so it lives and dies with the fixture.
    TImageList List{nullptr};
};

TEST_F(ImageListTest, BitmapFilesFitIntoTheImageSize)
{
    // 64 by 32: the left half in the mask colour (maroon), the right half blue.
    TestImage Wide = SolidImage(64, 32, 0xFF0000FF);
    // Paints the left 32 columns maroon and leaves the right 32 blue.
    for (int Y = 0; Y < 32; ++Y)
        for (int X = 0; X < 32; ++X)
            Wide.Set(X, Y, 0xFF800000);
    EXPECT_TRUE(List.FileLoad(rtBitmap, Dir.Write("wide.bmp", BmpFile(Wide)), clMaroon));
    ASSERT_EQ(List.Count(), 1);
    // Scaled to 32 by 16 and centred: transparent above and below.
    EXPECT_EQ(qAlpha(Pixel(0, 24, 2)), 0);
    EXPECT_EQ(qAlpha(Pixel(0, 24, 29)), 0);
    // Column 24 of the image comes from column 48 of the source, in its blue right half.
    EXPECT_EQ(Pixel(0, 24, 16), 0xFF0000FFu);
    // The mask colour is transparent.
    EXPECT_EQ(qAlpha(Pixel(0, 6, 16)), 0);

    // A 32 by 32 bitmap is taken as it is; another mask colour leaves maroon opaque.
    EXPECT_TRUE(
        List.FileLoad(rtBitmap, Dir.Write("square.bmp", BmpFile(SolidImage(32, 32, 0xFF800000))), clRed));
    // Each load appends after the images already held, so this one is index 1.
    EXPECT_EQ(Pixel(1, 0, 0), 0xFF800000u);
    EXPECT_EQ(List.Count(), 2);
}

TEST_F(ImageListTest, IconsAndUnreadableFiles)
{
    const std::string Icon =
        Dir.Write("two.ico", Ico({SolidImage(16, 16, 0xFFFF0000), SolidImage(32, 32, 0xFF00FF00)}));
    // The 16 and 32 entries differ in colour, so the pixel read shows which entry was chosen.
    EXPECT_TRUE(List.FileLoad(rtIcon, Icon, clMaroon));
    // The entry of the list's size is taken.
    EXPECT_EQ(Pixel(0, 16, 16), 0xFF00FF00u);

    // Each of these four loads returns false and adds nothing: a missing file, a bitmap header
    // followed by junk, an icon of zero bytes, and a directory given as a file. The count stays at
    // the one icon.
    EXPECT_FALSE(List.FileLoad(rtBitmap, Dir.File("missing.bmp"), clMaroon));
    EXPECT_FALSE(List.FileLoad(rtBitmap, Dir.Write("broken.bmp", "BM not really"), clMaroon));
    EXPECT_FALSE(List.FileLoad(rtIcon, Dir.Write("broken.ico", std::string(30, '\0')), clMaroon));
    EXPECT_FALSE(List.FileLoad(rtBitmap, Dir.Path().string(), clMaroon));
    EXPECT_EQ(List.Count(), 1);
}

TEST_F(ImageListTest, AddClearAndSize)
{
    // 8 by 16 differs from the list's size in both sides. The filled pixel at 16, 16 and the empty
    // one at 2, 16 show the image is placed in the middle, with empty columns on either side.
    const auto Tall = Solid(8, 16, clBlue);
    EXPECT_EQ(List.Add(Tall.get()), 0);
    EXPECT_EQ(List.Add(Tall.get()), 1);
    EXPECT_EQ(Pixel(1, 16, 16), 0xFF0000FFu);
    EXPECT_EQ(qAlpha(Pixel(1, 2, 16)), 0);
    TBitmap Empty;
    // An empty bitmap and a null pointer are both refused with an exception, not added.
    EXPECT_THROW(List.Add(&Empty), EInvalidGraphic);
    EXPECT_THROW(List.Add(nullptr), EInvalidGraphic);
    TBitmap Copy;
    // Two images are held, so index 2 is one past the end.
    EXPECT_THROW(List.GetBitmap(2, &Copy), EListError);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);

    List.Add(Tall.get());
    // Changing the width drops every image held.
    List.SetWidth(16);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.Width(), 16);
    // A height of 0 is refused with an exception.
    EXPECT_THROW(List.SetHeight(0), EInvalidOperation);
}

// List views

class ListViewTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The form owns the list, yet the test deletes it directly later to check that the view
        // lets go of it.
        Images = new TImageList(Form.get());
        View = Make<TListView>(Form.get(), "View");
        View->SetBounds(0, 0, 300, 200);
        View->SetLargeImages(Images);
        // Each click logs the selected item's caption at the time of the event.
        View->OnClick = [this](TObject*) { Log.push_back(Name(View->Selected())); };
        View->OnDblClick = [this](TObject*) { Log.push_back("double " + Name(View->Selected())); };
        for (const char* Caption : {"A.BMP", "B.ICO", "C.EMF"}) {
            TListItem* Item = View->Items()->Add();
            Item->SetCaption(Caption);
        }
    }

    // Maps no selection to "none", so a click on empty space still leaves a readable entry in the
    // log.
    static std::string Name(const TListItem* Item) { return Item != nullptr ? Item->Caption() : "none"; }
    QListWidget* Widget() const { return WidgetOf<QListWidget>(View); }
    // An item has an icon when its decoration data holds a non-null image.
    bool HasIcon(int Index) const
    {
        return !Widget()->item(Index)->data(Qt::DecorationRole).value<QImage>().isNull();
    }

    TImageList* Images = nullptr;
    TListView* View = nullptr;
    std::vector<std::string> Log;
};

TEST_F(ListViewTest, ItemsShowTheirImages)
{
    EXPECT_EQ(View->Items()->Count(), 3);
    EXPECT_EQ(View->Items()->Item(1)->Caption(), "B.ICO");
    EXPECT_EQ(Widget()->item(2)->text(), "C.EMF");
    EXPECT_EQ(View->Items()->Item(2)->Index(), 2);
    EXPECT_THROW(View->Items()->Item(3), EListError);
    EXPECT_EQ(View->ViewStyle(), vsIcon);
    EXPECT_EQ(Widget()->viewMode(), QListView::IconMode);
    EXPECT_FALSE(Widget()->item(0)->flags() & Qt::ItemIsEditable);

    const auto Red = Solid(32, 32, clRed);
    // Index 0 is set while the list is still empty, so no icon shows until the image is added, and
    // the add updates the item at once.
    View->Items()->Item(1)->SetImageIndex(0);
    EXPECT_FALSE(HasIcon(1));
    Images->Add(Red.get());
    EXPECT_TRUE(HasIcon(1));
    View->Items()->Item(0)->SetImageIndex(0);
    // Index 7 is past the one image, so this item shows no icon.
    View->Items()->Item(2)->SetImageIndex(7);
    EXPECT_TRUE(HasIcon(0));
    EXPECT_FALSE(HasIcon(2));
    // Clearing the list takes the icons away from the items that pointed into it.
    Images->Clear();
    EXPECT_FALSE(HasIcon(0));
    EXPECT_FALSE(HasIcon(1));

    // A destroyed image list is dropped.
    Images->Add(Red.get());
    // Deleting the list clears the view's reference to it, and the items lose its image.
    delete Images;
    EXPECT_EQ(View->LargeImages(), nullptr);
    EXPECT_FALSE(HasIcon(0));

    View->Items()->Clear();
    EXPECT_EQ(View->Items()->Count(), 0);
    EXPECT_EQ(Widget()->count(), 0);
}

TEST_F(ListViewTest, ClicksOnItemsAndEmptySpace)
{
    ShowForm();
    ClickEntry(Widget(), 1);
    EXPECT_EQ(View->Selected(), View->Items()->Item(1));
    // 290, 190 lies inside the 300 by 200 view but past the three items. The click clears the
    // selection and logs "none".
    MouseClick(Widget()->viewport(), QPoint(290, 190));
    EXPECT_EQ(View->Selected(), nullptr);
    // The double click logs its click and then the double click, both with C.EMF selected.
    DoubleClickEntry(Widget(), 2);
    EXPECT_EQ(Log, (std::vector<std::string>{"B.ICO", "none", "C.EMF", "double C.EMF"}));

    // Selecting from code raises no click, so the log stays at four entries.
    View->SetSelected(View->Items()->Item(0));
    EXPECT_TRUE(View->Items()->Item(0)->Selected());
    View->SetSelected(nullptr);
    EXPECT_EQ(View->Selected(), nullptr);
    EXPECT_EQ(Log.size(), 4u);
}

} // namespace
