// The list box driven by real mouse and keyboard input.

#include "ControlsFixture.hpp"

#include "Buttons.hpp"
#include "StdCtrls.hpp"

#include <QAbstractEventDispatcher>
#include <QFontMetrics>
#include <QListView>
#include <QScrollBar>

#include <string>

namespace {

// A list box that records what the keyboard hook receives, as the directory list uses it.
class TRecordingListBox : public TListBox
{
public:
    using TListBox::TListBox;
    std::vector<int> Activated;

protected:
    void ItemActivated(int Index) override { Activated.push_back(Index); }
};

class ListBoxTest : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        List = new TRecordingListBox(Form.get());
        List->SetParent(Form.get());
        List->SetBounds(10, 10, 120, 120);
        for (const char* Name : {"a.bmp", "b.bmp", "c.ico", "d.bmp", "e.ico"})
            List->Items()->Add(Name);
        List->OnClick = [this](TObject*) { Clicks.push_back(List->ItemIndex()); };
        List->OnDblClick = [this](TObject*) { DoubleClicks.push_back(List->ItemIndex()); };
        ShowForm();
        List->SetFocus();
    }

    QListView* View() const { return WidgetOf<QListView>(List); }
    QString Shown(int Row) const { return View()->model()->index(Row, 0).data().toString(); }
    void Key(Qt::Key K) { PressKey(List, {K, {}}); }

    TRecordingListBox* List = nullptr;
    std::vector<int> Clicks;
    std::vector<int> DoubleClicks;
};

TEST_F(ListBoxTest, ItemsAreTheEntries)
{
    TStrings* Items = List->Items();
    EXPECT_EQ(List->Count(), 5);
    EXPECT_EQ(Shown(2), "c.ico");
    Items->Insert(0, "first");
    EXPECT_EQ(Shown(0), "first");
    EXPECT_EQ(Items->IndexOf("C.ICO"), 3);
    Items->Delete(0);
    EXPECT_EQ(Items->Strings(0), "a.bmp");
    EXPECT_THROW(Items->Strings(5), EListError);
    EXPECT_THROW(Items->Insert(7, "x"), EListError);
    EXPECT_THROW(List->SetItemIndex(5), EListError);
    EXPECT_THROW(List->SetItemIndex(-2), EListError);
    TStringList Other{"x", "y"};
    List->SetItems(&Other);
    EXPECT_EQ(List->Items()->ToVector(), (std::vector<std::string>{"x", "y"}));
    // Another list box's entries are copied from its rows, whatever was deleted from them before.
    TListBox Copy(Form.get());
    Copy.Items()->Add("old");
    for (const char* Entry : {"gone", "p", "", "q"})
        List->Items()->Add(Entry);
    List->Items()->Delete(2);
    Copy.SetItems(List->Items());
    EXPECT_EQ(Copy.Items()->ToVector(), (std::vector<std::string>{"x", "y", "p", "", "q"}));
    List->Items()->Delete(0);
    EXPECT_EQ(Copy.Items()->Strings(0), "x");
    Items->Clear();
    EXPECT_EQ(View()->model()->rowCount(), 0);
    EXPECT_EQ(List->ItemIndex(), -1);
    EXPECT_TRUE(Clicks.empty());
}

TEST_F(ListBoxTest, ClickIsRaisedByTheUserOnly)
{
    List->SetItemIndex(2);
    EXPECT_EQ(List->ItemIndex(), 2);
    List->SetItemIndex(-1);
    EXPECT_EQ(List->ItemIndex(), -1);
    List->Items()->Add("f.bmp");
    List->SetItemHeight(18);
    EXPECT_TRUE(Clicks.empty());

    ClickEntry(View(), 1);
    // A click on the entry already selected raises it again.
    ClickEntry(View(), 1);
    Key(Qt::Key_Down);
    Key(Qt::Key_End);
    Key(Qt::Key_Home);
    // Up on the first entry changes nothing and raises nothing.
    Key(Qt::Key_Up);
    EXPECT_EQ(Clicks, (std::vector<int>{1, 1, 2, 5, 0}));
    EXPECT_TRUE(DoubleClicks.empty());
}

TEST_F(ListBoxTest, DoubleClickOnAnEntry)
{
    DoubleClickEntry(View(), 3);
    EXPECT_EQ(DoubleClicks, (std::vector<int>{3}));
    EXPECT_EQ(Clicks, (std::vector<int>{3}));
    // Below the last entry there is none to double-click.
    MouseDoubleClick(View()->viewport(), QPoint(20, View()->viewport()->height() - 3));
    EXPECT_EQ(DoubleClicks.size(), 1u);
}

TEST_F(ListBoxTest, EnterGoesToTheEnabledDefaultButtonFirst)
{
    List->SetItemIndex(2);
    Key(Qt::Key_Return);
    EXPECT_EQ(List->Activated, (std::vector<int>{2}));

    auto* Ok = Make<TBitBtn>(Form.get(), "Ok");
    Ok->SetKind(bkOK);
    Ok->SetBounds(200, 10, 75, 25);
    int Pressed = 0;
    Ok->OnClick = [&Pressed](TObject*) { ++Pressed; };
    List->SetFocus();
    Key(Qt::Key_Return);
    EXPECT_EQ(Pressed, 1);
    EXPECT_EQ(List->Activated.size(), 1u);

    Ok->SetEnabled(false);
    Key(Qt::Key_Enter);
    EXPECT_EQ(Pressed, 1);
    EXPECT_EQ(List->Activated, (std::vector<int>{2, 2}));
    EXPECT_TRUE(Clicks.empty());
}

// Rows are all as wide as the widest, found without shaping each entry: whichever entry is the
// widest, wherever it stands, the view scrolls far enough to show all of it, and no further.
TEST_F(ListBoxTest, TheWidestEntryCanBeScrolledIntoView)
{
    const std::string Long(60, 'W');
    const std::string Accented = "\xC3\xA9" + std::string(70, 'M');
    const std::string Narrow(90, 'i');
    for (const std::string& Widest : {Long, Accented, Narrow}) {
        SCOPED_TRACE(Widest.substr(0, 4));
        List->Items()->Clear();
        for (const char* Name : {"a.bmp", "b.bmp"})
            List->Items()->Add(Name);
        List->Items()->Insert(1, Widest);
        QApplication::processEvents();
        const QFontMetrics Metrics(View()->font());
        const int Needed = Metrics.horizontalAdvance(QString::fromStdString(Widest));
        const int Room = View()->horizontalScrollBar()->maximum() + View()->viewport()->width();
        EXPECT_GE(Room, Needed);
        EXPECT_LE(Room, Needed + 2 * Metrics.height());
        List->Items()->Delete(1);
        QApplication::processEvents();
        EXPECT_EQ(View()->horizontalScrollBar()->maximum(), 0) << "the short entries fit";
    }
}

// Choosing an entry by ItemIndex brings it into view; choosing again the entry already chosen and
// shown changes nothing on the screen and paints nothing.
TEST_F(ListBoxTest, ItemIndexScrollsToItsEntryAndRepaintsOnlyWhatChanges)
{
    for (int I = 0; I < 60; ++I)
        List->Items()->Add("more" + std::to_string(I) + ".bmp");
    struct TPaints : QObject
    {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* Event) override
        {
            Count += Event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } Paints;
    View()->viewport()->installEventFilter(&Paints);
    auto Shown = [this](int Index) {
        return View()->viewport()->rect().contains(View()->visualRect(View()->model()->index(Index, 0)));
    };
    struct TStep
    {
        int Index;
        bool Painted;
    };
    for (const TStep Step : {TStep{2, true}, TStep{2, false}, TStep{50, true}, TStep{50, false},
                             TStep{3, true}, TStep{64, true}}) {
        Paints.Count = 0;
        List->SetItemIndex(Step.Index);
        QApplication::processEvents();
        EXPECT_EQ(List->ItemIndex(), Step.Index);
        EXPECT_TRUE(Shown(Step.Index)) << Step.Index;
        EXPECT_EQ(Paints.Count > 0, Step.Painted) << Step.Index;
    }
}

// Timers of no interval that View has started and that wait for the event loop.
int DueTimers(QListView* View)
{
    int Due = 0;
    for (const auto& Timer : QAbstractEventDispatcher::instance()->registeredTimers(View))
        Due += Timer.interval == 0 ? 1 : 0;
    return Due;
}

// A form of thousands of list boxes made, filled and shown before the event loop runs: none keeps
// a timer waiting (Qt looks each one up among all that wait), and each still lays its rows out.
TEST_F(ListBoxTest, AListBoxMadeFilledAndShownKeepsNoTimerWaiting)
{
    TListBox Made(nullptr);
    EXPECT_EQ(DueTimers(WidgetOf<QListView>(&Made)), 0) << "made";
    for (const char* Name : {"one", "two", "three"})
        Made.Items()->Add(Name);
    EXPECT_EQ(DueTimers(WidgetOf<QListView>(&Made)), 0) << "added to";
    const std::vector<std::string_view> Texts{"four", "five"};
    Made.Items()->SetTexts(Texts);
    EXPECT_EQ(DueTimers(WidgetOf<QListView>(&Made)), 0) << "filled";

    auto* Shown = new TListBox(Form.get());
    Shown->SetBounds(150, 10, 100, 100);
    Shown->Items()->SetTexts(Texts);
    Shown->SetParent(Form.get());
    QListView* View = WidgetOf<QListView>(Shown);
    ASSERT_TRUE(View->isVisible());
    EXPECT_EQ(DueTimers(View), 0) << "shown";
    // Laid out when shown: the rows are where a click finds them.
    const QRect First = View->visualRect(View->model()->index(0, 0));
    const QRect Second = View->visualRect(View->model()->index(1, 0));
    ASSERT_FALSE(First.isEmpty());
    EXPECT_LT(First.top(), Second.top());
    EXPECT_EQ(View->indexAt(Second.center()).row(), 1);
}

} // namespace
