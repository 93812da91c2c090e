// The host window's question before closing over unsaved changes, answered each way.

#include "HostWindow.hpp"
#include "Buttons.hpp"
#include "FormReader.hpp"
#include "TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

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

TEST(HostWindowClose, AsksOnlyOverUnsavedChangesAndFollowsTheAnswer)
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

} // namespace
