// The host's window: its question before closing over unsaved changes, answered each way, and the
// designed form's controls and non-visual components chosen with the mouse.

#include "HostWindowFixture.hpp"

#include "Buttons.hpp"
#include "FormReader.hpp"
#include "TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

class HostWindowTest : public HostWindowFixture
{
};

std::string ReadText(const std::string& File)
{
    std::ifstream In(File);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

struct TCloseCase
{
    TModalResult Answer;
    bool Closes;
    bool Saves;
};

TEST_F(HostWindowTest, CloseAsksOnlyOverUnsavedChangesAndFollowsTheAnswer)
{
    const TCloseCase Cases[] = {{mrCancel, false, false}, {mrNo, true, false}, {mrYes, true, true}};
    for (const TCloseCase& C : Cases) {
        SCOPED_TRACE(C.Answer);
        TempDir Folder;
        const std::string File = Folder.File("form1.form");
        THostDesigner Designer;
        THostWindow Window(OpenDesignedForm(""), Designer);
        Window.SaveForm(File);
        Window.show();
        std::vector<std::string> Asked;
        Application->OnMessageShown = [&](const TMessageBox& Box) {
            Asked.push_back(Box.Text);
            return C.Answer;
        };
        // Unchanged: it closes without a question.
        EXPECT_TRUE(Window.close());
        EXPECT_TRUE(Asked.empty());
        Window.show();
        // A change that no editor announced.
        dynamic_cast<TBitBtn*>(Window.FindDesigned("BitBtn1"))->SetCaption("Changed");
        EXPECT_TRUE(Window.Modified());
        EXPECT_EQ(Window.close(), C.Closes);
        ASSERT_EQ(Asked.size(), 1u);
        EXPECT_EQ(Asked[0], "Save the changes to Form1 in " + File + "?");
        EXPECT_EQ(ReadText(File).find("'Changed'") != std::string::npos, C.Saves);
        EXPECT_EQ(Window.Modified(), !C.Saves);
        Application->OnMessageShown = nullptr;
    }
}

TEST_F(HostWindowTest, ASaveThatFailsKeepsTheFormsFileAndItsChanges)
{
    TempDir Folder;
    const std::string File = Folder.File("form1.form");
    Window->SaveForm(File);
    dynamic_cast<TBitBtn*>(Window->FindDesigned("BitBtn1"))->SetCaption("Changed");
    const std::string Fifo = Folder.File("fifo.form");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    try {
        Window->SaveForm(Fifo);
        ADD_FAILURE() << "saved into a FIFO";
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.Message(), "Cannot save the form into " + Fifo + ": it is not a regular file");
    }
    EXPECT_EQ(Window->FileName(), File);
    EXPECT_TRUE(Window->Modified());
    EXPECT_EQ(ReadText(File).find("'Changed'"), std::string::npos);
}

TEST_F(HostWindowTest, ClickingADesignedControlChoosesIt)
{
    Choose("Form1", "Caption");
    int Clicks = 0;
    Control("BitBtn1")->OnClick = [&](TObject*) { ++Clicks; };
    for (const char* Name : {"Image1", "BitBtn1"}) {
        Click(Control(Name));
        EXPECT_EQ(Grid().Component(), Designed(Name));
        EXPECT_EQ(Window->ComponentList().currentRow(), Window->RowOf(Designed(Name)));
    }
    EXPECT_EQ(Clicks, 0) << "a designed button does not act";
}

TEST_F(HostWindowTest, NonVisualComponentsShowAsSmallIconsThatChooseThem)
{
    Choose("Form1", "Caption");
    QWidget* Icon = Window->IconOf(Designed("Sample1"));
    ASSERT_NE(Icon, nullptr);
    EXPECT_EQ(Window->IconOf(Designed("BitBtn1")), nullptr);
    EXPECT_TRUE(Icon->isVisible());
    EXPECT_LE(Icon->width(), 32);
    EXPECT_LE(Icon->height(), 32);
    QWidget* Form = ControlWidget(Control("Form1"));
    EXPECT_TRUE(Form->rect().contains(QRect(Icon->mapTo(Form, QPoint()), Icon->size())));
    // It keeps to the bottom of the form when the form grows.
    const int Below = Form->height() - Icon->geometry().bottom();
    Control("Form1")->SetHeight(Control("Form1")->Height() + 60);
    SettleEvents();
    EXPECT_EQ(Form->height() - Icon->geometry().bottom(), Below);
    Click(Icon);
    EXPECT_EQ(Grid().Component(), Designed("Sample1"));
}

} // namespace
