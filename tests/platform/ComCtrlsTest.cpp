// The image list and the list view.

#include "ControlsFixture.hpp"

#include "ComCtrls.hpp"
#include "GraphicsFixture.hpp"
#include "ImageFiles.hpp"
#include "Imaging.hpp"
#include "TempDir.hpp"

#include <QImage>
#include <QListWidget>

namespace {

// An image list of its own, and a form with a list view of three items that shows the images of
// another image list.
class ComCtrlsTest : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        Images = new TImageList(Form.get());
        View = Make<TListView>(Form.get(), "View");
        View->SetBounds(0, 0, 300, 200);
        View->SetLargeImages(Images);
        View->OnClick = [this](TObject*) { Log.push_back(Name(View->Selected())); };
        View->OnDblClick = [this](TObject*) { Log.push_back("double " + Name(View->Selected())); };
        for (const char* Caption : {"A.BMP", "B.ICO", "C.EMF"}) {
            TListItem* Item = View->Items()->Add();
            Item->SetCaption(Caption);
        }
    }

    // The pixel of image Index of the list as 0xAARRGGBB.
    QRgb Pixel(int Index, int X, int Y) const
    {
        TBitmap Copy;
        List.GetBitmap(Index, &Copy);
        EXPECT_EQ(Copy.Width(), List.Width());
        return BitmapImage(Copy).pixel(X, Y);
    }

    static std::string Name(const TListItem* Item) { return Item != nullptr ? Item->Caption() : "none"; }
    QListView* Widget() const { return WidgetOf<QListView>(View); }
    QModelIndex Entry(int Index) const { return Widget()->model()->index(Index, 0); }
    bool HasIcon(int Index) const { return !Entry(Index).data(Qt::DecorationRole).value<QImage>().isNull(); }

    TempDir Dir;
    TImageList List{nullptr};
    TImageList* Images = nullptr;
    TListView* View = nullptr;
    std::vector<std::string> Log;
};

// Image lists

TEST_F(ComCtrlsTest, ImageListBitmapFilesFitIntoTheImageSize)
{
    // 64 by 32: the left half in the mask colour (maroon), the right half blue.
    TestImage Wide = SolidImage(64, 32, 0xFF0000FF);
    for (int Y = 0; Y < 32; ++Y)
        for (int X = 0; X < 32; ++X)
            Wide.Set(X, Y, 0xFF800000);
    EXPECT_TRUE(List.FileLoad(rtBitmap, Dir.Write("wide.bmp", BmpFile(Wide)), clMaroon));
    ASSERT_EQ(List.Count(), 1);
    // Scaled to 32 by 16 and centred: transparent above and below.
    EXPECT_EQ(qAlpha(Pixel(0, 24, 2)), 0);
    EXPECT_EQ(qAlpha(Pixel(0, 24, 29)), 0);
    EXPECT_EQ(Pixel(0, 24, 16), 0xFF0000FFu);
    // The mask colour is transparent.
    EXPECT_EQ(qAlpha(Pixel(0, 6, 16)), 0);

    // A 32 by 32 bitmap is taken as it is; another mask colour leaves maroon opaque.
    EXPECT_TRUE(
        List.FileLoad(rtBitmap, Dir.Write("square.bmp", BmpFile(SolidImage(32, 32, 0xFF800000))), clRed));
    EXPECT_EQ(Pixel(1, 0, 0), 0xFF800000u);
    EXPECT_EQ(List.Count(), 2);
}

TEST_F(ComCtrlsTest, ImageListIconsAndUnreadableFiles)
{
    const std::string Icon =
        Dir.Write("two.ico", Ico({SolidImage(16, 16, 0xFFFF0000), SolidImage(32, 32, 0xFF00FF00)}));
    EXPECT_TRUE(List.FileLoad(rtIcon, Icon, clMaroon));
    // The entry of the list's size is taken.
    EXPECT_EQ(Pixel(0, 16, 16), 0xFF00FF00u);

    EXPECT_FALSE(List.FileLoad(rtBitmap, Dir.File("missing.bmp"), clMaroon));
    EXPECT_FALSE(List.FileLoad(rtBitmap, Dir.Write("broken.bmp", "BM not really"), clMaroon));
    EXPECT_FALSE(List.FileLoad(rtIcon, Dir.Write("broken.ico", std::string(30, '\0')), clMaroon));
    EXPECT_FALSE(List.FileLoad(rtBitmap, Dir.Path().string(), clMaroon));
    EXPECT_EQ(List.Count(), 1);
}

TEST_F(ComCtrlsTest, ImageListAddClearAndSize)
{
    const auto Tall = Solid(8, 16, clBlue);
    EXPECT_EQ(List.Add(Tall.get()), 0);
    EXPECT_EQ(List.Add(Tall.get()), 1);
    EXPECT_EQ(Pixel(1, 16, 16), 0xFF0000FFu);
    EXPECT_EQ(qAlpha(Pixel(1, 2, 16)), 0);
    TBitmap Empty;
    EXPECT_THROW(List.Add(&Empty), EInvalidGraphic);
    EXPECT_THROW(List.Add(nullptr), EInvalidGraphic);
    TBitmap Copy;
    EXPECT_THROW(List.GetBitmap(2, &Copy), EListError);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);

    List.Add(Tall.get());
    List.SetWidth(16);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.Width(), 16);
    EXPECT_THROW(List.SetHeight(0), EInvalidOperation);
}

// List views

TEST_F(ComCtrlsTest, ListViewItemsShowTheirImages)
{
    EXPECT_EQ(View->Items()->Count(), 3);
    EXPECT_EQ(View->Items()->Item(1)->Caption(), "B.ICO");
    EXPECT_EQ(Entry(2).data().toString(), "C.EMF");
    EXPECT_EQ(View->Items()->Item(2)->Index(), 2);
    EXPECT_THROW(View->Items()->Item(3), EListError);
    EXPECT_EQ(View->ViewStyle(), vsIcon);
    EXPECT_EQ(Widget()->viewMode(), QListView::IconMode);
    EXPECT_FALSE(Widget()->model()->flags(Entry(0)) & Qt::ItemIsEditable);

    const auto Red = Solid(32, 32, clRed);
    View->Items()->Item(1)->SetImageIndex(0);
    EXPECT_FALSE(HasIcon(1));
    Images->Add(Red.get());
    EXPECT_TRUE(HasIcon(1));
    View->Items()->Item(0)->SetImageIndex(0);
    View->Items()->Item(2)->SetImageIndex(7);
    EXPECT_TRUE(HasIcon(0));
    EXPECT_FALSE(HasIcon(2));
    Images->Clear();
    EXPECT_FALSE(HasIcon(0));
    EXPECT_FALSE(HasIcon(1));

    // A destroyed image list is dropped.
    Images->Add(Red.get());
    delete Images;
    EXPECT_EQ(View->LargeImages(), nullptr);
    EXPECT_FALSE(HasIcon(0));

    View->Items()->Clear();
    EXPECT_EQ(View->Items()->Count(), 0);
    EXPECT_EQ(Widget()->model()->rowCount(), 0);
}

// Items changed after the view laid them out are shown as they now are: an image set later is
// painted, and a caption wider than any before widens every cell. In the icon style each item fills
// its cell.
TEST_F(ComCtrlsTest, ListViewShowsItemsChangedAfterItsLayout)
{
    const auto Red = Solid(32, 32, clRed);
    Images->Add(Red.get());
    View->Items()->Item(0)->SetCaption("A wide caption.BMP");
    ShowForm();
    Application->ProcessMessages();
    QListView* List = Widget();
    const QRect Before = List->visualRect(Entry(2));
    EXPECT_EQ(Before.size(), List->gridSize());
    View->Items()->Item(1)->SetImageIndex(0);
    View->Items()->Item(2)->SetCaption("A caption wider than any before it.EMF");
    Application->ProcessMessages();
    for (int I = 0; I < 3; ++I) {
        EXPECT_GT(List->visualRect(Entry(I)).width(), Before.width()) << I;
        EXPECT_EQ(List->visualRect(Entry(I)).size(), List->gridSize()) << I;
    }
    const QRect Cell = List->visualRect(Entry(1));
    const auto ImagePixel = [&] {
        return List->viewport()->grab().toImage().pixel(Cell.center().x(), Cell.top() + 16) & RGB_MASK;
    };
    EXPECT_EQ(ImagePixel(), 0xFF0000u);
    // A selected item's image is tinted as the style tints selected icons.
    View->SetSelected(View->Items()->Item(1));
    const QRgb Selected = ImagePixel();
    EXPECT_NE(Selected, 0xFF0000u);
    EXPECT_GT(qRed(Selected), qGreen(Selected));
}

// In the icon style a caption is painted below its image in as many lines as the cell holds: a short
// one on one line, a long one of words on two, a long one without spaces elided on one, none of them
// past its cell. A selected item's caption is on the highlight colour; an empty one shows nothing.
TEST_F(ComCtrlsTest, ListViewPaintsCaptionsWithinTheirCells)
{
    const auto Red = Solid(32, 32, clRed);
    Images->Add(Red.get());
    const std::string Long(120, 'W');
    std::string Words;
    for (int I = 0; I < 12; ++I)
        Words += "word ";
    View->Items()->Item(0)->SetCaption("A.BMP");
    View->Items()->Item(1)->SetCaption(Words);
    View->Items()->Item(2)->SetCaption(Long);
    TListItem* Blank = View->Items()->Add();
    Blank->SetCaption("");
    for (int I = 0; I < 4; ++I)
        View->Items()->Item(I)->SetImageIndex(0);
    View->SetBounds(0, 0, 1200, 300);
    ShowForm();
    Application->ProcessMessages();
    QListView* List = Widget();
    const int Line = List->fontMetrics().lineSpacing();
    const QRgb Base = List->palette().color(QPalette::Base).rgb() & RGB_MASK;
    // The pixels in the middle half of caption line K of item I's cell that are Colour, or with
    // Colour 0 those that are bluish (the highlight), and their number when all of them are.
    const auto Count = [&](const QImage& Shot, int I, int K, QRgb Colour) {
        const QRect Cell = List->visualRect(Entry(I));
        const int Top = Cell.top() + List->iconSize().height() + 4 + K * Line + Line / 4;
        int N = 0;
        for (int Y = Top; Y < Top + Line / 2; ++Y)
            for (int X = Cell.left(); X <= Cell.right(); ++X) {
                const QRgb Pixel = Shot.pixel(X, Y);
                N += Colour != 0 ? (Pixel & RGB_MASK) == Colour : qBlue(Pixel) > qRed(Pixel) + 64;
            }
        return N;
    };
    const int All = List->gridSize().width() * (Line / 2);
    const auto Lines = [&](const QImage& Shot, int I) {
        return std::vector<bool>{Count(Shot, I, 0, Base) < All, Count(Shot, I, 1, Base) < All};
    };
    QImage Shot = List->viewport()->grab().toImage();
    EXPECT_EQ(Lines(Shot, 0), (std::vector<bool>{true, false}));
    EXPECT_EQ(Lines(Shot, 1), (std::vector<bool>{true, true}));
    EXPECT_EQ(Lines(Shot, 2), (std::vector<bool>{true, false}));
    EXPECT_EQ(Count(Shot, 0, 0, 0), 0);
    // The long captions stay in their cells: the blank item's cell, next to them, has no text.
    EXPECT_EQ(List->visualRect(Entry(3)).left(), List->visualRect(Entry(2)).right() + 1);
    EXPECT_EQ(Lines(Shot, 3), (std::vector<bool>{false, false}));

    View->SetSelected(View->Items()->Item(0));
    Shot = List->viewport()->grab().toImage();
    EXPECT_GT(Count(Shot, 0, 0, 0), 4 * Line);
    EXPECT_EQ(Count(Shot, 1, 0, 0), 0);
    // A selected item without a caption has nothing highlighted.
    View->SetSelected(Blank);
    Shot = List->viewport()->grab().toImage();
    EXPECT_EQ(Count(Shot, 0, 0, 0), 0);
    EXPECT_EQ(Count(Shot, 3, 0, 0), 0);
}

TEST_F(ComCtrlsTest, ListViewItemWithoutAnImageKeepsItsCaptionWhereTheOthersHaveTheirs)
{
    const auto Red = Solid(32, 32, clRed);
    Images->Add(Red.get());
    View->Items()->Item(0)->SetImageIndex(0);
    View->Items()->Item(1)->SetCaption("A.BMP");
    ShowForm();
    Application->ProcessMessages();
    QListView* List = Widget();
    const QImage Shot = List->viewport()->grab().toImage();
    const QRgb Base = List->palette().color(QPalette::Base).rgb() & RGB_MASK;
    // The first row of a cell, from its top, that holds ink below the image's place.
    const auto CaptionTop = [&](int I) {
        const QRect Cell = List->visualRect(Entry(I));
        for (int Y = Cell.top() + List->iconSize().height() + 2; Y <= Cell.bottom(); ++Y)
            for (int X = Cell.left(); X <= Cell.right(); ++X)
                if ((Shot.pixel(X, Y) & RGB_MASK) != Base)
                    return Y - Cell.top();
        return -1;
    };
    ASSERT_GT(CaptionTop(0), 0);
    EXPECT_EQ(CaptionTop(1), CaptionTop(0));
    // In the image's place an empty frame: its edge drawn, its inside left blank.
    const QRect Cell = List->visualRect(Entry(1));
    const QPoint Corner(Cell.left() + (Cell.width() - 32) / 2, Cell.top());
    int Edge = 0;
    for (int Y = Corner.y(); Y < Corner.y() + 8; ++Y)
        Edge += (Shot.pixel(Corner.x(), Y) & RGB_MASK) != Base;
    EXPECT_GT(Edge, 4);
    EXPECT_EQ(Shot.pixel(Corner + QPoint(16, 16)) & RGB_MASK, Base);
}

// A view shown and filled at once is painted once, with its items laid out: the layout that the
// items ask for is done before the paint that showing the view asks for.
TEST_F(ComCtrlsTest, ListViewShownAndFilledIsPaintedOnceLaidOut)
{
    const auto Red = Solid(32, 32, clRed);
    Images->Add(Red.get());
    View->SetVisible(false);
    ShowForm();
    Application->ProcessMessages();
    QListView* List = Widget();
    struct TPaints : QObject
    {
        std::vector<QRect> Cells; // item 2's place at each paint
        QListView* List = nullptr;
        bool eventFilter(QObject*, QEvent* Event) override
        {
            if (Event->type() == QEvent::Paint)
                Cells.push_back(List->visualRect(List->model()->index(2, 0)));
            return false;
        }
    } Paints;
    Paints.List = List;
    List->viewport()->installEventFilter(&Paints);
    View->SetVisible(true);
    View->Items()->Clear();
    for (const char* Caption : {"D.BMP", "E.ICO", "F.EMF"}) {
        TListItem* Item = View->Items()->Add();
        Item->SetCaption(Caption);
        Item->SetImageIndex(0);
    }
    for (int Round = 0; Round < 5; ++Round)
        Application->ProcessMessages();
    List->viewport()->removeEventFilter(&Paints);
    ASSERT_EQ(Paints.Cells.size(), 1u);
    EXPECT_EQ(Paints.Cells[0], List->visualRect(Entry(2)));
    EXPECT_EQ(Paints.Cells[0].size(), List->gridSize());
}

// A caption edited in place (F2, typing, Enter) becomes the item's caption; a caption that is not
// UTF-8 (a file name's bytes) comes back as it was set while it is not edited.
TEST_F(ComCtrlsTest, ListViewCaptionsEditedInPlace)
{
    const std::string Bytes = "caf\xe9.BMP";
    View->Items()->Item(0)->SetCaption(Bytes);
    EXPECT_EQ(View->Items()->Item(0)->Caption(), Bytes);
    ShowForm();
    ClickEntry(Widget(), 1);
    PressKey(View, TKeyStroke{Qt::Key_F2, Qt::NoModifier});
    SettleEvents();
    // Read-only: no editor opens, and typing changes nothing.
    EXPECT_EQ(QApplication::focusWidget(), Widget());
    View->SetReadOnly(false);
    EXPECT_TRUE(Widget()->model()->flags(Entry(1)) & Qt::ItemIsEditable);
    PressKey(View, TKeyStroke{Qt::Key_F2, Qt::NoModifier});
    SettleEvents();
    QWidget* Editor = QApplication::focusWidget();
    ASSERT_NE(Editor, Widget());
    PressKey(Editor, TKeyStroke{Qt::Key_A, Qt::ControlModifier});
    TypeText(Editor, "Renamed.ICO");
    PressKey(Editor, TKeyStroke{Qt::Key_Return, Qt::NoModifier});
    SettleEvents();
    EXPECT_EQ(View->Items()->Item(1)->Caption(), "Renamed.ICO");
    EXPECT_EQ(Entry(1).data().toString(), "Renamed.ICO");
    EXPECT_EQ(View->Items()->Item(0)->Caption(), Bytes);
}

TEST_F(ComCtrlsTest, ListViewClicksOnItemsAndEmptySpace)
{
    ShowForm();
    ClickEntry(Widget(), 1);
    EXPECT_EQ(View->Selected(), View->Items()->Item(1));
    MouseClick(Widget()->viewport(), QPoint(290, 190));
    EXPECT_EQ(View->Selected(), nullptr);
    DoubleClickEntry(Widget(), 2);
    EXPECT_EQ(Log, (std::vector<std::string>{"B.ICO", "none", "C.EMF", "double C.EMF"}));

    View->SetSelected(View->Items()->Item(0));
    EXPECT_TRUE(View->Items()->Item(0)->Selected());
    View->SetSelected(nullptr);
    EXPECT_EQ(View->Selected(), nullptr);
    EXPECT_EQ(Log.size(), 4u);
}

struct ListViewKeyCase
{
    const char* What;
    // The item selected before the key (-1: none), the key, and the item selected after it.
    int Before;
    Qt::Key Key;
    int After;
};

TEST_F(ComCtrlsTest, ListViewHomeEndAndPagesSelectWithOrWithoutASelection)
{
    // More items than a page holds, in rows of more than one.
    for (int I = 3; I < 60; ++I)
        View->Items()->Add()->SetCaption("item " + std::to_string(I));
    const int Last = View->Items()->Count() - 1;
    ShowForm();
    // Page Up and Page Down with a selection move by a page: Down from the first below it, Up from
    // the last above it (AnyBelow and AnyAbove stand for "somewhere between").
    constexpr int AnyBelow = -2;
    constexpr int AnyAbove = -3;
    const ListViewKeyCase Cases[] = {
        {"Home without a selection", -1, Qt::Key_Home, 0},
        {"End without a selection", -1, Qt::Key_End, Last},
        {"Page Down without a selection", -1, Qt::Key_PageDown, 0},
        {"Page Up without a selection", -1, Qt::Key_PageUp, 0},
        {"Home with a selection", 7, Qt::Key_Home, 0},
        {"End with a selection", 7, Qt::Key_End, Last},
        {"Home on the first item", 0, Qt::Key_Home, 0},
        {"Page Down with a selection", 0, Qt::Key_PageDown, AnyBelow},
        {"Page Up with a selection", Last, Qt::Key_PageUp, AnyAbove},
    };
    for (const ListViewKeyCase& C : Cases) {
        SCOPED_TRACE(C.What);
        View->SetSelected(C.Before >= 0 ? View->Items()->Item(C.Before) : nullptr);
        // Without a selection the focus is on the first item, as after a fill: Qt's own Home then
        // moved nowhere and selected nothing.
        if (C.Before < 0)
            Widget()->selectionModel()->setCurrentIndex(Entry(0), QItemSelectionModel::NoUpdate);
        Log.clear();
        PressKey(View, {C.Key, {}});
        ASSERT_NE(View->Selected(), nullptr);
        const int After = View->Selected()->Index();
        if (C.After == AnyBelow)
            EXPECT_GT(After, C.Before);
        else if (C.After == AnyAbove)
            EXPECT_LT(After, C.Before);
        else
            EXPECT_EQ(After, C.After);
        // A click for every change of the choice, none for a key that keeps it.
        EXPECT_EQ(Log.size(), After != C.Before ? 1u : 0u);
    }
}

} // namespace
