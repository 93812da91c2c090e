// How the host shows errors while a person uses it: those raised inside the open picker dialog as
// a notice in it that leaves the keyboard where it was, stays on the screen with the dialog and is
// announced to screen readers; those that end an edit in a box.

#include "ErrorReport.hpp"
#include "Hosting.hpp"
#include "ImageFiles.hpp"
#include "SampleComponents.hpp"
#include "TempDir.hpp"
#include "TolvaneProperty.hpp"
#include "UserInput.hpp"
#include "frmTolvane.hpp"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class NullDesigner : public IFormDesigner
{
public:
    void Modified() override {}
};

class ErrorReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
        Application->OnMessageShown = [this](const TMessageBox& Box) {
            Boxes.push_back(Box.Text);
            return Box.DefaultResult;
        };
        Images.Write("1.bmp", BmpFile(SolidImage(8, 6, 0xFF0000FF)));
        Images.Write("2-broken.bmp", "BM this is no bitmap");
        Images.Write("3.bmp", BmpFile(PatternImage(16, 16)));
    }

    void TearDown() override
    {
        Application->OnMessageShown = nullptr;
        unsetenv("XDG_CONFIG_HOME");
    }

    // Runs an edit of Sample1.Glyph as the grid does, errors and all, with Steps acting on the
    // open dialog inside its modal loop.
    void RunEdit(const std::function<void(TfrmTolvane&)>& Steps)
    {
        TTolvaneProperty Editor(&Designer, {&Sample}, GetPropInfo(TSampleComponent::TypeInfo(), "Glyph"));
        QTimer::singleShot(0, [&] {
            ASSERT_NE(frmTolvane, nullptr);
            frmTolvane->cbxDir->SetDirectory(Images.Path().string());
            SettleEvents();
            // Input that cannot reach its widget fails the test here, inside the dialog's modal loop.
            try {
                Steps(*frmTolvane);
            } catch (const std::exception& E) {
                ADD_FAILURE() << E.what();
            }
            if (frmTolvane != nullptr && frmTolvane->ModalResult() == mrNone)
                frmTolvane->SetModalResult(mrCancel);
        });
        Dispatch(nullptr, [&] { Editor.Edit(); });
    }

    // Presses Key in the file list, which has the focus.
    static void Press(TfrmTolvane& F, Qt::Key Key)
    {
        PressKey(ControlWidget(F.cbxFile), {Key, Qt::NoModifier});
    }

    static std::string Selected(TfrmTolvane& F)
    {
        return F.cbxFile->ItemIndex() >= 0 ? F.cbxFile->Items()->Strings(F.cbxFile->ItemIndex()) : "none";
    }

    TempDir Config;
    TempDir Images;
    TSampleComponent Sample{nullptr};
    NullDesigner Designer;
    TErrorReporter Reporter;
    std::vector<std::string> Boxes;
};

TEST_F(ErrorReportTest, ErrorsInsideTheDialogComeAsANoticeThatLeavesTheKeyboard)
{
    bool Ran = false;
    RunEdit([&](TfrmTolvane& F) {
        Ran = true;
        QWidget* Files = ControlWidget(F.cbxFile);
        FocusWidget(Files);
        Press(F, Qt::Key_Down);
        EXPECT_EQ(Selected(F), "1.bmp");
        EXPECT_EQ(Reporter.Notice(), nullptr);
        Press(F, Qt::Key_Down);
        ASSERT_NE(Reporter.Notice(), nullptr);
        TErrorNotice* Notice = Reporter.Notice();
        EXPECT_TRUE(Notice->isVisible());
        EXPECT_TRUE(Notice->Text().contains(QStringLiteral("2-broken.bmp"))) << Notice->Text().toStdString();
        EXPECT_TRUE(ControlWidget(&F)->rect().contains(Notice->geometry()));
        EXPECT_EQ(QApplication::focusWidget(), Files);
        EXPECT_EQ(QApplication::activeWindow(), ControlWidget(&F));
        // Browsing goes on: past the broken file, and back to it.
        Press(F, Qt::Key_Down);
        EXPECT_EQ(Selected(F), "3.bmp");
        EXPECT_EQ(F.imgView->Picture()->Width(), 16);
        Press(F, Qt::Key_Up);
        EXPECT_EQ(Selected(F), "2-broken.bmp");
        EXPECT_EQ(Reporter.Notice(), Notice) << "one notice, showing the latest error";
        EXPECT_TRUE(Notice->isVisible());
        EXPECT_TRUE(Boxes.empty());
        // The user dismisses it with the mouse.
        Click(Notice->CloseButton());
        EXPECT_FALSE(Notice->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), Files);
        Press(F, Qt::Key_Down);
        Press(F, Qt::Key_Up);
        EXPECT_TRUE(Notice->isVisible());
    });
    EXPECT_TRUE(Ran);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(ErrorReportTest, TheNoticeStaysOnTheScreenWithAMaximisedDialogAndFollowsItsSize)
{
    RunEdit([&](TfrmTolvane& F) {
        QWidget* Dialog = ControlWidget(&F);
        const QRect Screen = Dialog->screen()->availableGeometry();
        Dialog->showMaximized();
        SettleEvents();
        ASSERT_TRUE(Dialog->isMaximized());
        FocusWidget(ControlWidget(F.cbxFile));
        Press(F, Qt::Key_Down);
        Press(F, Qt::Key_Down);
        TErrorNotice* Notice = Reporter.Notice();
        ASSERT_NE(Notice, nullptr);
        ASSERT_TRUE(Notice->isVisible());
        const QRect OnScreen(Notice->mapToGlobal(QPoint(0, 0)), Notice->size());
        EXPECT_TRUE(Screen.contains(OnScreen))
            << OnScreen.x() << "," << OnScreen.y() << " " << OnScreen.width() << "x" << OnScreen.height();
        EXPECT_TRUE(Dialog->rect().contains(Notice->geometry()));
        EXPECT_GT(Notice->width(), Dialog->width() / 2);
        // Smaller again, and moved: the notice keeps to the dialog, across its width.
        Dialog->showNormal();
        Dialog->setGeometry(Screen.left() + 40, Screen.top() + 30, 560, 420);
        SettleEvents();
        EXPECT_TRUE(Notice->isVisible());
        EXPECT_TRUE(Dialog->rect().contains(Notice->geometry()));
        EXPECT_GT(Notice->width(), Dialog->width() / 2);
        EXPECT_EQ(Notice->mapToGlobal(QPoint(0, 0)) - Dialog->mapToGlobal(QPoint(0, 0)), Notice->pos());
        EXPECT_EQ(QApplication::focusWidget(), ControlWidget(F.cbxFile));
    });
}

TEST_F(ErrorReportTest, ScreenReadersReadTheNoticeAsAnAlertNamingTheFileAndTheCause)
{
    RunEdit([&](TfrmTolvane& F) {
        FocusWidget(ControlWidget(F.cbxFile));
        Press(F, Qt::Key_Down);
        Press(F, Qt::Key_Down);
        TErrorNotice* Notice = Reporter.Notice();
        ASSERT_NE(Notice, nullptr);
        QAccessibleInterface* Accessible = QAccessible::queryAccessibleInterface(Notice);
        ASSERT_NE(Accessible, nullptr);
        EXPECT_EQ(Accessible->role(), QAccessible::AlertMessage);
        const QString Name = Accessible->text(QAccessible::Name);
        EXPECT_TRUE(Name.contains(Images.Path().string().c_str())) << Name.toStdString();
        EXPECT_TRUE(Name.contains(QStringLiteral("2-broken.bmp"))) << Name.toStdString();
        EXPECT_EQ(Name, QStringLiteral("Error: ") + Notice->Text());
        QAccessibleInterface* Dismiss = QAccessible::queryAccessibleInterface(Notice->CloseButton());
        EXPECT_FALSE(Dismiss->text(QAccessible::Name).isEmpty());
        // Tab reaches the dismiss button; the keyboard dismisses the notice as the mouse does.
        for (int Guard = 0; Guard < 20 && QApplication::focusWidget() != Notice->CloseButton(); ++Guard)
            PressKey(ControlWidget(&F), {Qt::Key_Tab, Qt::NoModifier});
        ASSERT_EQ(QApplication::focusWidget(), Notice->CloseButton());
        PressKey(ControlWidget(&F), {Qt::Key_Space, Qt::NoModifier});
        EXPECT_FALSE(Notice->isVisible());
    });
}

TEST_F(ErrorReportTest, AnErrorThatEndsTheEditComesInABox)
{
    RunEdit([&](TfrmTolvane& F) {
        FocusWidget(ControlWidget(F.cbxFile));
        Press(F, Qt::Key_Down);
        Press(F, Qt::Key_Down);
        ASSERT_NE(Reporter.Notice(), nullptr);
        EXPECT_TRUE(Boxes.empty());
        // OK loads the broken file once the dialog has closed: that error ends the edit.
        Click(F.btnOK);
    });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find("2-broken.bmp"), std::string::npos) << Boxes[0];
    EXPECT_TRUE(Reporter.Notice() == nullptr || !Reporter.Notice()->isVisible());
    EXPECT_TRUE(Sample.Glyph()->Empty());
}

} // namespace
