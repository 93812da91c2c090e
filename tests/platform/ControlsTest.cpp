// Controls: docking, z-order, tab order and focus, fonts, scaling and the published properties.

#include "ControlsFixture.hpp"

#include "Buttons.hpp"
#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "FormReader.hpp"
#include "QtConversions.hpp"
#include "StdCtrls.hpp"

#include <QFontInfo>
#include <QFontMetrics>

#include <cstdlib>

namespace {

// A control's position and size as one value, so a whole rectangle can be compared in one
// assertion; the defaulted == compares all four fields.
struct Bounds
{
    int Left, Top, Width, Height;
    bool operator==(const Bounds&) const = default;
};

Bounds BoundsOf(const TControl* C)
{
    return {C->Left(), C->Top(), C->Width(), C->Height()};
}

// Lets gtest print Bounds as (Left, Top, Width, Height) in failure messages instead of raw bytes.
void PrintTo(const Bounds& B, std::ostream* Out)
{
    *Out << "(" << B.Left << ", " << B.Top << ", " << B.Width << ", " << B.Height << ")";
}

// Docking

struct DockChild
{
    // Align is set after the child is placed at 5, 6 with Width and Height; Visible is applied
    // before Align.
    TAlign Align;
    int Width;
    int Height;
    bool Visible;
    // Where docking puts the child; for children it leaves alone, where they were put.
    Bounds Expected;
};

// One docking scenario: the parent panel's two bevels and bevel width, and its children in
// creation order.
struct DockCase
{
    const char* Name;
    TPanelBevel Outer;
    TPanelBevel Inner;
    int BevelWidth;
    std::vector<DockChild> Children;
};

// Children are created in the order listed, each first placed at 5, 6 with its own size; the
// parent panel is 200 by 100.
const DockCase DockCases[] = {
    {"strips by side, then the client",
     bvNone,
     bvNone,
     1,
     {{alClient, 10, 10, true, {30, 10, 130, 70}},
      {alLeft, 30, 10, true, {0, 10, 30, 70}},
      {alBottom, 10, 20, true, {0, 80, 200, 20}},
      {alTop, 10, 10, true, {0, 0, 200, 10}},
      {alRight, 40, 10, true, {160, 10, 40, 70}}}},
    {"a raised outer bevel keeps one pixel",
     bvRaised,
     bvNone,
     1,
     {{alTop, 10, 10, true, {1, 1, 198, 10}}, {alClient, 10, 10, true, {1, 11, 198, 88}}}},
    {"a lowered outer bevel too", bvLowered, bvNone, 1, {{alClient, 10, 10, true, {1, 1, 198, 98}}}},
    {"two bevels of width two keep four",
     bvRaised,
     bvLowered,
     2,
     {{alClient, 10, 10, true, {4, 4, 192, 92}}}},
    {"one side in creation order",
     bvNone,
     bvNone,
     1,
     {{alTop, 10, 10, true, {0, 0, 200, 10}},
      {alTop, 10, 15, true, {0, 10, 200, 15}},
      {alLeft, 20, 10, true, {0, 25, 20, 75}},
      {alLeft, 25, 10, true, {20, 25, 25, 75}}}},
    {"two client children overlap",
     bvNone,
     bvNone,
     1,
     {{alClient, 10, 10, true, {0, 20, 200, 80}},
      {alClient, 10, 10, true, {0, 20, 200, 80}},
      {alTop, 10, 20, true, {0, 0, 200, 20}}}},
    {"hidden children take no space",
     bvNone,
     bvNone,
     1,
     {{alTop, 10, 10, false, {5, 6, 10, 10}}, {alClient, 10, 10, true, {0, 0, 200, 100}}}},
    {"strips wider than the space leave the client empty",
     bvNone,
     bvNone,
     1,
     {{alLeft, 150, 10, true, {0, 0, 150, 100}},
      {alRight, 100, 10, true, {100, 0, 100, 100}},
      {alClient, 10, 10, true, {150, 0, 0, 100}}}},
    {"undocked children stay where they are",
     bvRaised,
     bvNone,
     1,
     {{alNone, 7, 8, true, {5, 6, 7, 8}}, {alTop, 10, 10, true, {1, 1, 198, 10}}}},
};

// Failure output names a docking case by its Name only.
void PrintTo(const DockCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Serves both as the parameterised docking suite and as the fixture for the TEST_F cases in this
// file.
class ControlsTest : public ControlsFixture, public ::testing::WithParamInterface<DockCase>
{
};

// Top and bottom strips take the full width first, then left and right strips take the rows
// between them, and alClient gets what is left. In the first case: top 0..10, bottom 80..100, left
// 0..30, right 160..200, so the client is {30, 10, 130, 70}. Bevels shrink the space: two bevels
// of width 2 keep 4 pixels on each side, giving 200 - 8 = 192 by 100 - 8 = 92.
TEST_P(ControlsTest, PlacesChildren)
{
    const DockCase& Case = GetParam();
    auto* Parent = Make<TPanel>(Form.get(), "Parent");
    Parent->SetBevelOuter(Case.Outer);
    Parent->SetBevelInner(Case.Inner);
    Parent->SetBevelWidth(Case.BevelWidth);
    Parent->SetBounds(0, 0, 200, 100);
    std::vector<TPanel*> Children;
    for (const DockChild& Wanted : Case.Children) {
        auto* Child = Make<TPanel>(Parent);
        // Each child is placed and sized before it is aligned, so an alNone or hidden child keeps
        // exactly 5, 6 and its own size.
        Child->SetBounds(5, 6, Wanted.Width, Wanted.Height);
        Child->SetVisible(Wanted.Visible);
        Child->SetAlign(Wanted.Align);
        Children.push_back(Child);
    }
    for (std::size_t I = 0; I < Children.size(); ++I) {
        EXPECT_EQ(BoundsOf(Children[I]), Case.Children[I].Expected) << "child " << I;
        // The widget is exactly where the control says.
        const QRect Geometry = WidgetOf(Children[I])->geometry();
        EXPECT_EQ((Bounds{Geometry.x(), Geometry.y(), Geometry.width(), Geometry.height()}),
                  Case.Children[I].Expected)
            << "widget of child " << I;
    }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// for example "a lowered outer bevel too" becomes "a_lowered_outer_bevel_too".
INSTANTIATE_TEST_SUITE_P(Docking, ControlsTest, ::testing::ValuesIn(DockCases),
                         [](const ::testing::TestParamInfo<DockCase>& Info) {
                             std::string Name;
                             for (const char* C = Info.param.Name; *C; ++C)
                                 Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
                             return Name;
                         });

TEST_F(ControlsTest, DockingFollowsChangesOfParentAndChildren)
{
    auto* Parent = Make<TPanel>(Form.get());
    Parent->SetBevelOuter(bvNone);
    Parent->SetBounds(0, 0, 200, 100);
    auto* Top = Make<TPanel>(Parent);
    Top->SetHeight(10);
    Top->SetAlign(alTop);
    auto* Client = Make<TPanel>(Parent);
    Client->SetAlign(alClient);
    // The 10-high top strip leaves the client 200 by 100 - 10 = 90, starting at y = 10.
    EXPECT_EQ(BoundsOf(Client), (Bounds{0, 10, 200, 90}));

    Parent->SetBounds(0, 0, 300, 150);
    EXPECT_EQ(BoundsOf(Top), (Bounds{0, 0, 300, 10}));
    EXPECT_EQ(BoundsOf(Client), (Bounds{0, 10, 300, 140}));

    Top->SetHeight(30);
    EXPECT_EQ(BoundsOf(Client), (Bounds{0, 30, 300, 120}));
    // A strip keeps its own height but not its width.
    Top->SetWidth(50);
    EXPECT_EQ(BoundsOf(Top), (Bounds{0, 0, 300, 30}));

    // Hiding the strip gives its space back to the client, and showing it takes the space again.
    Top->Hide();
    EXPECT_EQ(BoundsOf(Client), (Bounds{0, 0, 300, 150}));
    Top->Show();
    EXPECT_EQ(BoundsOf(Client), (Bounds{0, 30, 300, 120}));

    // Once undocked, the strip keeps its last docked bounds, 300 by 30, while the client spreads
    // over the whole parent.
    Top->SetAlign(alNone);
    EXPECT_EQ(BoundsOf(Top), (Bounds{0, 0, 300, 30}));
    EXPECT_EQ(BoundsOf(Client), (Bounds{0, 0, 300, 150}));

    // Docking inside docking: a client child of the client child follows it.
    auto* Inner = Make<TPanel>(Client);
    Inner->SetAlign(alClient);
    Parent->SetWidth(250);
    // Client has no bevel setting of its own and keeps a one-pixel border, so Inner is 250 - 2 =
    // 248 by 150 - 2 = 148 at 1, 1.
    EXPECT_EQ(BoundsOf(Inner), (Bounds{1, 1, 248, 148}));

    // A child that leaves stops taking space.
    Top->SetAlign(alTop);
    Top->SetParent(nullptr);
    EXPECT_EQ(BoundsOf(Client), (Bounds{0, 0, 250, 150}));
    delete Top;
}

// The picker's arrangement: a button row on top, a row at the bottom, a column on the left with a
// file list under a panel holding the directory list and the drive box, the preview on the right.
struct DesignedLayout
{
    // Pointers to the controls of one layout, filled in by BuildLayout.
    TPanel *Panel1, *Panel2, *Panel3, *Panel4, *BottomRow, *About;
    TListBox *FileList, *DirList;
    TComboBox* Drives;
    TImage* Preview;
    TLabel* Label;
};

// Every control is owned by the form and placed before it is aligned. Panel3 and BottomRow are
// created last, yet docking still puts them above and below Panel1 and Panel2, which share the 490
// - 37 - 41 = 412 rows between them.
DesignedLayout BuildLayout(TForm* Form)
{
    DesignedLayout L{};
    auto Panel = [Form](TWinControl* Parent, TAlign Align, Bounds B) {
        auto* P = new TPanel(Form);
        P->SetParent(Parent);
        P->SetBounds(B.Left, B.Top, B.Width, B.Height);
        P->SetAlign(Align);
        return P;
    };
    Form->SetClientWidth(643);
    Form->SetClientHeight(490);
    Form->Font()->SetHeight(-13);
    L.Panel1 = Panel(Form, alLeft, {0, 37, 157, 412});
    L.FileList = new TListBox(Form);
    L.FileList->SetParent(L.Panel1);
    L.FileList->SetBounds(1, 137, 155, 274);
    L.FileList->SetAlign(alClient);
    L.Panel4 = Panel(L.Panel1, alTop, {1, 1, 155, 136});
    L.Panel4->SetBevelOuter(bvNone);
    L.DirList = new TListBox(Form);
    L.DirList->SetParent(L.Panel4);
    L.DirList->SetBounds(0, 32, 155, 104);
    L.DirList->SetAlign(alBottom);
    L.Drives = new TComboBox(Form);
    L.Drives->SetParent(L.Panel4);
    L.Drives->SetBounds(4, 4, 145, 22);
    L.Panel2 = Panel(Form, alClient, {157, 37, 486, 412});
    L.Preview = new TImage(Form);
    L.Preview->SetParent(L.Panel2);
    L.Preview->SetAlign(alClient);
    L.About = Panel(L.Panel2, alNone, {28, 44, 273, 173});
    L.About->Font()->SetName("Arial");
    L.About->Font()->SetHeight(-13);
    L.Label = new TLabel(Form);
    L.Label->SetParent(L.About);
    L.Label->SetBounds(4, 20, 10, 10);
    L.Label->SetCaption("Tolvane");
    L.Panel3 = Panel(Form, alTop, {0, 0, 643, 37});
    L.BottomRow = Panel(Form, alBottom, {0, 449, 643, 41});
    return L;
}

TEST_F(ControlsTest, DesignedLayoutDocksAsDesignedAndFollowsTheWindow)
{
    const DesignedLayout L = BuildLayout(Form.get());
    // The client is 643 by 490 and the window 651 by 522, so the frame adds 8 in width and 32 in
    // height.
    EXPECT_EQ(Form->Width(), 651);
    EXPECT_EQ(Form->Height(), 522);
    EXPECT_EQ(BoundsOf(L.Panel1), (Bounds{0, 37, 157, 412}));
    EXPECT_EQ(BoundsOf(L.Panel2), (Bounds{157, 37, 486, 412}));
    EXPECT_EQ(BoundsOf(L.Panel3), (Bounds{0, 0, 643, 37}));
    EXPECT_EQ(BoundsOf(L.BottomRow), (Bounds{0, 449, 643, 41}));
    EXPECT_EQ(BoundsOf(L.Panel4), (Bounds{1, 1, 155, 136}));
    EXPECT_EQ(BoundsOf(L.FileList), (Bounds{1, 137, 155, 274}));
    EXPECT_EQ(BoundsOf(L.DirList), (Bounds{0, 32, 155, 104}));
    EXPECT_EQ(BoundsOf(L.Drives), (Bounds{4, 4, 145, 22}));
    // Preview fills Panel2 (486 by 412) inside a one-pixel border: 484 by 410 at 1, 1.
    EXPECT_EQ(BoundsOf(L.Preview), (Bounds{1, 1, 484, 410}));

    // The user resizes the window: its client area is what Qt resized, the frame stays constant.
    ShowForm();
    WidgetOf(Form.get())->resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(Form->ClientWidth(), 800);
    EXPECT_EQ(Form->Width(), 808);
    // The frame stays constant: 800 + 8 = 808 and 600 + 32 = 632.
    EXPECT_EQ(Form->Height(), 632);
    EXPECT_EQ(BoundsOf(L.Panel3), (Bounds{0, 0, 800, 37}));
    // The bottom row sits at 600 - 41 = 559, and the side panels get 600 - 37 - 41 = 522 rows.
    EXPECT_EQ(BoundsOf(L.BottomRow), (Bounds{0, 559, 800, 41}));
    EXPECT_EQ(BoundsOf(L.Panel1), (Bounds{0, 37, 157, 522}));
    EXPECT_EQ(BoundsOf(L.Panel2), (Bounds{157, 37, 643, 522}));
}

TEST_F(ControlsTest, ScalingFromDesignResolutionScalesEdgesAndFonts)
{
    // The screen's value is saved because the test changes this global and must restore it for
    // other tests.
    const int ScreenPixels = Screen->PixelsPerInch();
    Screen->SetPixelsPerInch(96);
    const DesignedLayout L = BuildLayout(Form.get());
    // The form records that it was designed at 120 pixels per inch with a text height of 16.
    // ScaleToScreen then scales it to the screen's 96, a factor of 0.8.
    Form->SetPixelsPerInch(120);
    Form->SetTextHeight(16);
    Form->ScaleToScreen();
    Screen->SetPixelsPerInch(ScreenPixels);

    EXPECT_EQ(Form->PixelsPerInch(), 96);
    // Each value is scaled and rounded: 643 × 0.8 = 514.4 gives 514, 490 × 0.8 gives 392, 37 gives
    // 30 (29.6) and 41 gives 33 (32.8). That leaves 392 - 30 - 33 = 329 rows for the side panels,
    // and 157 gives 126 (125.6).
    EXPECT_EQ(Form->ClientWidth(), 514);
    EXPECT_EQ(Form->ClientHeight(), 392);
    EXPECT_EQ(Form->Width(), 522);
    // 16 × 0.8 = 12.8 rounds to 13; font height -13 × 0.8 = -10.4 rounds to -10.
    EXPECT_EQ(Form->TextHeight(), 13);
    EXPECT_EQ(BoundsOf(L.Panel3), (Bounds{0, 0, 514, 30}));
    EXPECT_EQ(BoundsOf(L.BottomRow), (Bounds{0, 359, 514, 33}));
    EXPECT_EQ(BoundsOf(L.Panel1), (Bounds{0, 30, 126, 329}));
    EXPECT_EQ(BoundsOf(L.Panel2), (Bounds{126, 30, 388, 329}));
    // Undocked controls: edges scaled, so 28..301 becomes 22..241.
    EXPECT_EQ(BoundsOf(L.About), (Bounds{22, 35, 219, 139}));
    // Edges are scaled rather than sizes. Drives spans 4..149 and 4..26, which become 3..119 and
    // 3..21, giving 116 by 18.
    EXPECT_EQ(BoundsOf(L.Drives), (Bounds{3, 3, 116, 18}));
    EXPECT_EQ(Form->Font()->Height(), -10);
    EXPECT_EQ(L.About->Font()->Height(), -10);
    // Children with ParentFont follow their parent's scaled font.
    EXPECT_TRUE(L.Label->ParentFont());
    EXPECT_EQ(L.Label->Font()->Height(), -10);
    EXPECT_EQ(L.Label->Font()->Name(), "Arial");
    EXPECT_EQ(L.FileList->Font()->Height(), -10);
    // The file list's item height comes out equal to the form's scaled TextHeight of 13.
    EXPECT_EQ(L.FileList->ItemHeight(), 13);

    // At the screen's resolution nothing changes.
    Form->ScaleToScreen();
    EXPECT_EQ(Form->ClientWidth(), 514);
}

// ScaleBy(96, 120) multiplies by 96/120 = 0.8: 10, 20, 100 and 50 become 8, 16, 80 and 40. The
// child's 5 and 20 become 4 and 16, and font height -13 becomes -10.
TEST_F(ControlsTest, ScaleByScalesAControlAndItsChildren)
{
    auto* Panel = Make<TPanel>(Form.get());
    Panel->SetBounds(10, 20, 100, 50);
    Panel->Font()->SetHeight(-13);
    auto* Child = Make<TPanel>(Panel);
    Child->SetBounds(5, 5, 20, 20);
    Panel->ScaleBy(96, 120);
    EXPECT_EQ(BoundsOf(Panel), (Bounds{8, 16, 80, 40}));
    EXPECT_EQ(BoundsOf(Child), (Bounds{4, 4, 16, 16}));
    EXPECT_EQ(Panel->Font()->Height(), -10);
    EXPECT_EQ(Child->Font()->Height(), -10);
}

TEST_F(ControlsTest, AFormWithTheDefaultFontScalesItAndItsControlsFollow)
{
    // A form whose data sets the font's default height keeps ParentFont: it has no parent to follow,
    // so its font is its own and scales with its geometry.
    auto* Button = Make<TPanel>(Form.get());
    Button->SetBounds(24, 24, 113, 41);
    auto* Own = Make<TPanel>(Form.get());
    Own->Font()->SetHeight(-13);
    ASSERT_TRUE(Form->ParentFont());
    ASSERT_EQ(Form->Font()->Height(), -11);
    const int ScreenPixels = Screen->PixelsPerInch();
    Screen->SetPixelsPerInch(192);
    Form->SetPixelsPerInch(96);
    Form->ScaleToScreen();
    Screen->SetPixelsPerInch(ScreenPixels);

    // Going from 96 to 192 doubles everything: the edges 24..137 and 24..65 become 48..274 and
    // 48..130, giving 226 by 82.
    EXPECT_EQ(BoundsOf(Button), (Bounds{48, 48, 226, 82}));
    EXPECT_EQ(Form->Font()->Height(), -22);
    EXPECT_TRUE(Form->ParentFont()) << "the form data did not set it";
    EXPECT_EQ(Button->Font()->Height(), -22);
    EXPECT_TRUE(Button->ParentFont());
    EXPECT_EQ(WidgetOf(Button)->font().pixelSize(), 22);
    // A font set on its own scales too: -13 doubles to -26.
    EXPECT_EQ(Own->Font()->Height(), -26);
}

// Z-order

TEST_F(ControlsTest, LaterSiblingsLieAboveUntilBroughtToFront)
{
    // Three panels on the same rectangle; the one created last lies on top.
    TPanel* Panels[3];
    for (TPanel*& P : Panels) {
        P = Make<TPanel>(Form.get());
        P->SetBounds(10, 10, 100, 100);
    }
    ShowForm();
    QWidget* Window = WidgetOf(Form.get());
    // Finds the control whose widget is at (50, 50) in the window, which is the topmost visible
    // panel there.
    auto Top = [Window] { return ControlOf(Window->childAt(50, 50)); };
    EXPECT_EQ(Top(), Panels[2]);
    Panels[0]->BringToFront();
    EXPECT_EQ(Top(), Panels[0]);
    Panels[0]->SendToBack();
    EXPECT_EQ(Top(), Panels[2]);
    // SendToBack put Panels[0] below Panels[1], so hiding Panels[2] exposes Panels[1].
    Panels[2]->Hide();
    EXPECT_EQ(Top(), Panels[1]);
}

// Tab order

std::vector<std::string> TabNames(const TWinControl* Parent)
{
    // Pairs sort by tab order first, so names come out in tab order. The check that the orders
    // read 0..n-1 catches gaps and duplicates left by reordering or removal.
    std::vector<std::pair<int, std::string>> Ordered;
    for (int I = 0; I < Parent->ControlCount(); ++I)
        if (auto* W = dynamic_cast<TWinControl*>(Parent->Controls(I)))
            Ordered.emplace_back(W->TabOrder(), W->Name());
    std::sort(Ordered.begin(), Ordered.end());
    std::vector<std::string> Names;
    for (std::size_t I = 0; I < Ordered.size(); ++I) {
        EXPECT_EQ(Ordered[I].first, static_cast<int>(I)) << "tab orders are 0..n-1";
        Names.push_back(Ordered[I].second);
    }
    return Names;
}

// Sets Control to TabOrder and expects the siblings' names in tab order afterwards.
struct TabOrderCase
{
    const char* Control;
    int TabOrder;
    std::vector<std::string> Expected;
};

TEST_F(ControlsTest, SettingTabOrderShiftsTheSiblings)
{
    // Moving D to 0 shifts A, B and C up by one. An order past the end (99) puts B last, a
    // negative one puts C first, and B to 1 changes nothing.
    const TabOrderCase Cases[] = {
        {"D", 0, {"D", "A", "B", "C"}},  {"A", 2, {"B", "C", "A", "D"}}, {"B", 99, {"A", "C", "D", "B"}},
        {"C", -5, {"C", "A", "B", "D"}}, {"B", 1, {"A", "B", "C", "D"}},
    };
    for (const TabOrderCase& Case : Cases) {
        auto* Parent = Make<TPanel>(Form.get());
        for (const char* Name : {"A", "B", "C", "D"})
            Make<TBitBtn>(Parent, Name);
        EXPECT_EQ(TabNames(Parent), (std::vector<std::string>{"A", "B", "C", "D"}));
        // Subtracting 'A' from the name's letter gives the child's index, because the buttons are
        // created in the order A..D and are the parent's only children.
        static_cast<TWinControl*>(Parent->Controls(Case.Control[0] - 'A'))->SetTabOrder(Case.TabOrder);
        EXPECT_EQ(TabNames(Parent), Case.Expected) << Case.Control << " to " << Case.TabOrder;
        // Each case gets a fresh parent, and deleting it also removes its four buttons from the
        // form.
        delete Parent;
    }
}

TEST_F(ControlsTest, TabOrderSetBeforeTheParentAppliesWhenAdded)
{
    auto* Parent = Make<TPanel>(Form.get());
    Make<TBitBtn>(Parent, "A");
    Make<TBitBtn>(Parent, "B");
    // Late has no parent yet but keeps tab order 0. When it joins the parent, that order applies
    // and A and B shift to 1 and 2.
    auto* Late = new TBitBtn(Form.get());
    Late->SetName("Late");
    Late->SetTabOrder(0);
    EXPECT_EQ(Late->TabOrder(), 0);
    Late->SetParent(Parent);
    EXPECT_EQ(TabNames(Parent), (std::vector<std::string>{"Late", "A", "B"}));
}

// A form whose containers and controls stand in an order other than their tab order.
struct FocusLayout
{
    // Pointers to the controls BuildFocusLayout creates.
    TPanel *Left, *Top;
    TListBox* List;
    TComboBox* Combo;
    TBitBtn *First, *Second;
    TCheckBox* Box;
};

FocusLayout BuildFocusLayout(TForm* Form)
{
    FocusLayout L{};
    // Names, parents and places a control in a row at y = 5, returning it with its own type so the
    // caller can go on configuring it.
    auto Add = []<class C>(C* Control, TWinControl* Parent, const char* Name, int X) {
        Control->SetName(Name);
        Control->SetParent(Parent);
        Control->SetBounds(X, 5, 60, 25);
        return Control;
    };
    // Left is created first and gets tab order 0 until Top's SetTabOrder(0) pushes it to 1. Second
    // and First swap the same way, so tab order differs from creation order in both containers.
    L.Left = Add(new TPanel(Form), Form, "Left", 0);
    L.Left->SetBounds(0, 40, 200, 100);
    L.Top = Add(new TPanel(Form), Form, "Top", 0);
    L.Top->SetBounds(0, 0, 200, 40);
    L.Top->SetTabOrder(0);
    L.List = Add(new TListBox(Form), L.Left, "List", 5);
    L.Combo = Add(new TComboBox(Form), L.Left, "Combo", 80);
    L.Combo->SetStyle(csDropDownList);
    L.Second = Add(new TBitBtn(Form), L.Top, "Second", 80);
    L.First = Add(new TBitBtn(Form), L.Top, "First", 5);
    L.First->SetTabOrder(0);
    L.Box = Add(new TCheckBox(Form), Form, "Box", 210);
    return L;
}

// Name of the control behind Qt's focus widget, or "(none)" if no control has the focus.
std::string FocusedName()
{
    const TControl* C = ControlOf(QApplication::focusWidget());
    return C != nullptr ? C->Name() : "(none)";
}

TEST_F(ControlsTest, TabKeyFollowsTabOrderThroughContainers)
{
    const FocusLayout L = BuildFocusLayout(Form.get());
    ShowForm();
    L.First->SetFocus();
    EXPECT_TRUE(L.First->Focused());
    std::vector<std::string> Visited{FocusedName()};
    // Five Tabs from First go through Top's children, then Left's, then Box, and wrap back to
    // First.
    for (int I = 0; I < 5; ++I) {
        PressKey(QApplication::focusWidget(), {Qt::Key_Tab, {}});
        Visited.push_back(FocusedName());
    }
    EXPECT_EQ(Visited, (std::vector<std::string>{"First", "Second", "List", "Combo", "Box", "First"}));
    // Backtab from First wraps backwards to Box.
    PressKey(QApplication::focusWidget(), {Qt::Key_Backtab, {}});
    EXPECT_EQ(FocusedName(), "Box");
}

// The same layout read from form data: the focus chain is made once all controls are read.
TEST_F(ControlsTest, TabKeyFollowsTheTabOrderFormDataGives)
{
    // The form data lists Left before Top, and Second before First, each with a higher TabOrder.
    // The Tab walk must still match the built layout.
    ReadComponent(Form.get(), R"(object TestForm: TForm
  object Left: TPanel
    Top = 40
    Width = 200
    Height = 100
    TabOrder = 1
    object List: TListBox
      Left = 5
      TabOrder = 0
    end
    object Combo: TComboBox
      Left = 80
      TabOrder = 1
    end
  end
  object Top: TPanel
    Width = 200
    Height = 40
    TabOrder = 0
    object Second: TBitBtn
      Left = 80
      TabOrder = 1
    end
    object First: TBitBtn
      Left = 5
      TabOrder = 0
    end
  end
  object Box: TCheckBox
    Left = 210
    TabOrder = 2
  end
end
)",
                  "focus.form");
    ShowForm();
    static_cast<TWinControl*>(Form->FindComponent("First"))->SetFocus();
    std::vector<std::string> Visited{FocusedName()};
    for (int I = 0; I < 5; ++I) {
        PressKey(QApplication::focusWidget(), {Qt::Key_Tab, {}});
        Visited.push_back(FocusedName());
    }
    EXPECT_EQ(Visited, (std::vector<std::string>{"First", "Second", "List", "Combo", "Box", "First"}));
}

// Children leave their parent's and owner's lists in any order, the others keeping theirs.
TEST_F(ControlsTest, ChildrenLeaveTheListsInAnyOrder)
{
    auto* Parent = Make<TPanel>(Form.get(), "Parent");
    std::vector<TBitBtn*> Buttons;
    for (const char* Name : {"A", "B", "C", "D", "E", "F"})
        Buttons.push_back(Make<TBitBtn>(Parent, Name));
    // Counted after the six buttons are made, so Owned includes them.
    const int Owned = Form->ComponentCount();
    // Deletes C, A, F and D: a middle entry, the first, the last and another middle one.
    for (int Index : {2, 0, 5, 3}) {
        delete Buttons[static_cast<std::size_t>(Index)];
        Buttons[static_cast<std::size_t>(Index)] = nullptr;
    }
    // B and E are renumbered 0 and 1; TabNames fails if a gap remains.
    EXPECT_EQ(TabNames(Parent), (std::vector<std::string>{"B", "E"}));
    ASSERT_EQ(Parent->ControlCount(), 2);
    EXPECT_EQ(Parent->Controls(0), Buttons[1]);
    EXPECT_EQ(Parent->Controls(1), Buttons[4]);
    EXPECT_EQ(Form->ComponentCount(), Owned - 4);
    // E, made last of the remaining buttons, is still last in the form's component list.
    EXPECT_EQ(Form->Components(Form->ComponentCount() - 1), Buttons[4]);
    EXPECT_EQ(Form->FindComponent("C"), nullptr);
}

// Every container and control in the layout logs its OnEnter and OnExit with its name.
TEST_F(ControlsTest, FocusMovesRaiseExitThenEnterForControlsAndContainers)
{
    const FocusLayout L = BuildFocusLayout(Form.get());
    std::vector<std::string> Log;
    for (TWinControl* C :
         std::initializer_list<TWinControl*>{L.Left, L.Top, L.List, L.Combo, L.First, L.Second}) {
        C->OnEnter = [&Log](TObject* S) { Log.push_back("enter " + static_cast<TComponent*>(S)->Name()); };
        C->OnExit = [&Log](TObject* S) { Log.push_back("exit " + static_cast<TComponent*>(S)->Name()); };
    }
    ShowForm();
    L.Second->SetFocus();
    Log.clear();
    PressKey(QApplication::focusWidget(), {Qt::Key_Tab, {}});
    // Tab from Second in Top to List in Left: exits run from the inner control outwards, then
    // enters from the outer container inwards.
    EXPECT_EQ(Log, (std::vector<std::string>{"exit Second", "exit Top", "enter Left", "enter List"}));
    Log.clear();
    L.Combo->SetFocus();
    // List and Combo share Left, so the move raises no event for Left.
    EXPECT_EQ(Log, (std::vector<std::string>{"exit List", "enter Combo"}));
    EXPECT_EQ(Form->ActiveControl(), L.Combo);

    // Focus cannot go to a control that is hidden or disabled, or on a hidden form.
    L.List->SetEnabled(false);
    EXPECT_FALSE(L.List->CanFocus());
    EXPECT_THROW(L.List->SetFocus(), EInvalidOperation);
    L.Left->Hide();
    // Hiding the container makes its child unable to take the focus.
    EXPECT_FALSE(L.Combo->CanFocus());
}

// Fonts

TEST_F(ControlsTest, ChildrenFollowTheParentFontUntilTheyGetTheirOwn)
{
    auto* Parent = Make<TPanel>(Form.get());
    auto* Follower = Make<TPanel>(Parent);
    auto* Own = Make<TPanel>(Parent);
    // Changing any part of the font turns ParentFont off.
    Own->Font()->SetName("Arial");
    EXPECT_FALSE(Own->ParentFont());
    EXPECT_TRUE(Follower->ParentFont());

    Parent->Font()->SetHeight(-20);
    Parent->Font()->SetStyle({fsBold});
    EXPECT_EQ(Follower->Font()->Height(), -20);
    EXPECT_TRUE(Follower->Font()->Style().Contains(fsBold));
    // Own has its own font, so it keeps height -11 while the parent's font changes.
    EXPECT_EQ(Own->Font()->Height(), -11);
    EXPECT_EQ(WidgetOf(Follower)->font().pixelSize(), 20);
    EXPECT_TRUE(WidgetOf(Follower)->font().bold());

    // Turning ParentFont back on copies the parent's whole font, the name included.
    Own->SetParentFont(true);
    EXPECT_EQ(Own->Font()->Height(), -20);
    EXPECT_EQ(Own->Font()->Name(), Parent->Font()->Name());
}

TEST_F(ControlsTest, FontsMapToInstalledFamiliesAndHeights)
{
    TFont Font;
    Font.SetName("MS Sans Serif");
    Font.SetHeight(-13);
    Font.SetColor(clRed);
    const QFont Mapped = ToQFont(Font);
    // A negative Height is the pixel size: -13 gives 13.
    EXPECT_EQ(Mapped.pixelSize(), 13);
    // Not installed here: a metric-compatible family stands in.
    const QString Family = QFontInfo(Mapped).family();
    EXPECT_TRUE(Family == "Liberation Sans" || Family == "DejaVu Sans") << Family.toStdString();
    Font.SetName("Arial");
    EXPECT_EQ(QFontInfo(ToQFont(Font)).family(), "Liberation Sans");

    // A positive height is the cell height, internal leading included.
    Font.SetHeight(20);
    // Font rendering may round, so the cell height may be one pixel off.
    EXPECT_NEAR(QFontMetrics(ToQFont(Font)).height(), 20, 1);

    auto* Label = Make<TLabel>(Form.get());
    // Assigning a font clears ParentFont, and clRed reaches the widget as its WindowText colour.
    Label->SetFont(&Font);
    EXPECT_FALSE(Label->ParentFont());
    EXPECT_EQ(WidgetOf(Label)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(ControlsTest, ParentingRules)
{
    auto* Outer = Make<TPanel>(Form.get());
    auto* Inner = Make<TPanel>(Outer);
    // Making a control its own parent or its descendant's child throws.
    EXPECT_THROW(Outer->SetParent(Inner), EInvalidOperation);
    EXPECT_THROW(Outer->SetParent(Outer), EInvalidOperation);
    TImageList NotAControl(nullptr);
    // Only a control can be a parent, so a TImageList is rejected.
    EXPECT_THROW(Inner->SetParentComponent(&NotAControl), EInvalidOperation);
    Inner->SetParentComponent(Form.get());
    EXPECT_EQ(Inner->Parent(), Form.get());
    EXPECT_EQ(WidgetOf(Inner)->parentWidget(), WidgetOf(Form.get()));
    // Moving Inner to the form removed it from Outer's list.
    EXPECT_EQ(Outer->ControlCount(), 0);

    // Destroying a container destroys its children and leaves the parent's list.
    auto* Child = Make<TLabel>(Inner);
    const int Owned = Form->ComponentCount();
    delete Inner;
    // Deleting Inner also deletes its Label child, so both leave the form's component list.
    EXPECT_EQ(Form->ComponentCount(), Owned - 2);
    (void)Child;
    // An index past ControlCount throws EListError.
    EXPECT_THROW(Form->Controls(5), EListError);
}

// Published properties, as form data and the property grid find them.

struct PublishedCase
{
    const char* Class;
    std::vector<const char*> Properties;
};

TEST_F(ControlsTest, PublishedClassesAreRegisteredWithTheirProperties)
{
    // Properties every control must publish. Windowed adds the ones every class here except TImage
    // and TLabel must also publish.
    const std::vector<const char*> Control = {"Left",    "Top",     "Width",   "Height",     "Align",
                                              "Visible", "Enabled", "Font",    "ParentFont", "Color",
                                              "Cursor",  "Hint",    "OnClick", "OnDblClick"};
    const std::vector<const char*> Windowed = {"TabOrder", "TabStop", "OnEnter", "OnExit"};
    const PublishedCase Cases[] = {
        {"TPanel", {"Caption", "BevelOuter", "BevelInner", "BevelWidth"}},
        {"TImage", {"Picture", "Stretch"}},
        {"TLabel", {"Caption", "AutoSize", "Transparent"}},
        {"TCheckBox", {"Caption", "Checked"}},
        {"TComboBox", {"Style", "ItemHeight", "Items", "Text", "OnChange", "OnDropDown"}},
        {"TListBox", {"ItemHeight", "Items"}},
        {"TBitBtn", {"Caption", "Kind", "Glyph", "ModalResult", "Default", "Cancel"}},
        {"TListView", {"LargeImages", "SmallImages", "StateImages", "ViewStyle", "ReadOnly"}},
        {"TForm",
         {"Caption", "Position", "PixelsPerInch", "TextHeight", "ClientWidth", "ClientHeight", "OnCreate",
          "OnClose", "OnShow", "ActiveControl"}},
    };
    for (const PublishedCase& Case : Cases) {
        const TTypeInfo* Class = FindClass(Case.Class);
        ASSERT_NE(Class, nullptr) << Case.Class;
        // Create must be set, because the test constructs each class through it.
        ASSERT_TRUE(Class->Create) << Case.Class;
        std::vector<const char*> Expected = Case.Properties;
        Expected.insert(Expected.end(), Control.begin(), Control.end());
        if (std::string(Case.Class) != "TImage" && std::string(Case.Class) != "TLabel")
            Expected.insert(Expected.end(), Windowed.begin(), Windowed.end());
        for (const char* Name : Expected)
            EXPECT_NE(GetPropInfo(Class, Name), nullptr) << Case.Class << "." << Name;
        // Made with no owner, so the unique_ptr alone owns and deletes it.
        std::unique_ptr<TComponent> Made(Class->Create(nullptr));
        EXPECT_EQ(Made->ClassName(), Case.Class);
    }
    const TTypeInfo* Images = FindClass("TImageList");
    ASSERT_NE(Images, nullptr);
    EXPECT_NE(GetPropInfo(Images, "Width"), nullptr);
    EXPECT_NE(GetPropInfo(Images, "Height"), nullptr);
    EXPECT_EQ(GetEnumValue(AlignTypeInfo(), "alClient"), alClient);
    EXPECT_EQ(GetEnumValue(BitBtnKindTypeInfo(), "bkCancel"), bkCancel);
    EXPECT_EQ(GetEnumValue(ComboBoxStyleTypeInfo(), "csDropDownList"), csDropDownList);
    EXPECT_EQ(GetEnumValue(PanelBevelTypeInfo(), "bvNone"), bvNone);
    EXPECT_EQ(GetEnumValue(PositionTypeInfo(), "poScreenCenter"), poScreenCenter);
    EXPECT_EQ(GetEnumValue(ViewStyleTypeInfo(), "vsIcon"), vsIcon);
    const auto& Cursors = CursorTypeInfo()->Idents;
    EXPECT_NE(
        std::find(Cursors.begin(), Cursors.end(), std::pair<std::string, std::int64_t>{"crHourGlass", -11}),
        Cursors.end());
}

TEST_F(ControlsTest, PublishedPropertiesWriteThroughTypeInformation)
{
    std::unique_ptr<TComponent> Made(FindClass("TBitBtn")->Create(nullptr));
    auto* Button = static_cast<TBitBtn*>(Made.get());
    const TTypeInfo* Class = Button->ClassInfo();
    // Writing Kind as bkCancel through type information also sets ModalResult to mrCancel and
    // Cancel to true, as the checks below expect.
    SetOrdProp(Button, GetPropInfo(Class, "Kind"), bkCancel);
    SetStrProp(Button, GetPropInfo(Class, "Caption"), "&Cancel");
    SetOrdProp(Button, GetPropInfo(Class, "Width"), 80);
    EXPECT_EQ(Button->Kind(), bkCancel);
    EXPECT_EQ(Button->ModalResult(), mrCancel);
    EXPECT_TRUE(Button->Cancel());
    EXPECT_EQ(Button->Caption(), "&Cancel");
    EXPECT_EQ(Button->Width(), 80);
    // Sub-properties: the font is reached through its property and written in place.
    auto* Font = static_cast<TFont*>(GetOrdProp(Button, GetPropInfo(Class, "Font")).Object);
    SetOrdProp(Font, GetPropInfo(Font->ClassInfo(), "Height"), -13);
    EXPECT_EQ(Button->Font()->Height(), -13);
    EXPECT_FALSE(Button->ParentFont());
}

} // namespace
