// Message boxes.

#include "ControlsFixture.hpp"

#include "Dialogs.hpp"

#include <QApplication>
#include <QMessageBox>

namespace {

class DialogsTest : public ControlsFixture
{
};

TEST_F(DialogsTest, MessageBoxesAreRealAndAnsweredByAutomation)
{
    // Every box the hook sees is recorded, and Answer is the result the hook hands back; it is set
    // before each call.
    std::vector<TMessageBox> Shown;
    TModalResult Answer = mrNone;
    Application->OnMessageShown = [&](const TMessageBox& Box) {
        // The hook runs while the box is up, so a visible modal widget at that moment shows a real
        // window was opened.
        EXPECT_TRUE(QApplication::activeModalWidget() != nullptr &&
                    QApplication::activeModalWidget()->isVisible());
        Shown.push_back(Box);
        return Answer;
    };
    Answer = mrOk;
    EXPECT_EQ(MessageDlg("Unknown: C.EMF", mtError, {mbOK}, 0), mrOk);
    Answer = mrNo;
    EXPECT_EQ(MessageDlg("Replace?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0), mrNo);
    // A result that the box has no button for picks its default button.
    Answer = mrRetry;
    EXPECT_EQ(MessageDlg("Proceed?", mtWarning, {mbYes, mbNo}, 0), mrYes);
    ASSERT_EQ(Shown.size(), 3u);
    EXPECT_EQ(Shown[0].Text, "Unknown: C.EMF");
    EXPECT_EQ(Shown[0].Title, "Error");
    EXPECT_EQ(Shown[0].DlgType, mtError);
    EXPECT_EQ(Shown[0].Results, (std::vector<TModalResult>{mrOk}));
    EXPECT_EQ(Shown[1].Results, (std::vector<TModalResult>{mrYes, mrNo, mrCancel}));
    // The Yes/No/Cancel box was built with Yes, its first button, as its default.
    EXPECT_EQ(Shown[1].DefaultResult, mrYes);
    EXPECT_EQ(Shown[2].DefaultResult, mrYes);
    // After the three calls no modal widget remains, so each box was closed once it was answered.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DialogsTest, MessageBoxesShowTheirTextAsGiven)
{
    // A file name that looks like markup is shown as it is, not as markup.
    const std::string Text = "Cannot open /tmp/<b>bold</b>.bmp: Permission denied";
    QString Shown;
    Qt::TextFormat Format = Qt::AutoText;
    Application->OnMessageShown = [&](const TMessageBox& Box) {
        // If the modal widget is not a QMessageBox, Shown stays empty and Format stays AutoText,
        // and both checks below fail.
        if (auto* Window = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Shown = Window->text();
            Format = Window->textFormat();
        }
        return Box.DefaultResult;
    };
    MessageDlg(Text, mtError, {mbOK}, 0);
    EXPECT_EQ(Shown.toStdString(), Text);
    // PlainText rather than AutoText keeps the angle brackets from being read as rich text.
    EXPECT_EQ(Format, Qt::PlainText);
}

} // namespace
