// The clipboard: text, and files as file managers copy them.

#include "ControlsFixture.hpp"

#include "Clipbrd.hpp"
#include "UserInput.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

class ClipbrdTest : public ControlsFixture
{
protected:
    static void Put(const char* Format, const QByteArray& Bytes)
    {
        auto* Data = new QMimeData;
        Data->setData(QString::fromLatin1(Format), Bytes);
        QGuiApplication::clipboard()->setMimeData(Data);
    }
};

using TFiles = std::vector<std::string>;

TEST_F(ClipbrdTest, FilesAsFileManagersCopyThemAndTextAsItIs)
{
    CopyFilesToClipboard({"/tmp/a b.bmp", "/tmp/c.ico"});
    EXPECT_EQ(Clipboard()->Files(), (TFiles{"/tmp/a b.bmp", "/tmp/c.ico"}));
    EXPECT_EQ(Clipboard()->AsText(), "/tmp/a b.bmp\n/tmp/c.ico");

    // GNOME's list alone, "copy" or "cut" first.
    Put("x-special/gnome-copied-files", "cut\nfile:///tmp/x%20y.bmp\nfile:///tmp/z.ico\n");
    EXPECT_EQ(Clipboard()->Files(), (TFiles{"/tmp/x y.bmp", "/tmp/z.ico"}));

    // Files that are not local are no files here; nor is text, even text that is a path.
    Put("text/uri-list", "https://example.com/a.bmp\r\nfile:///tmp/a.bmp\r\n");
    EXPECT_TRUE(Clipboard()->Files().empty());
    Clipboard()->SetAsText("/tmp/a.bmp");
    EXPECT_TRUE(Clipboard()->Files().empty());
    EXPECT_EQ(Clipboard()->AsText(), "/tmp/a.bmp");
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(Clipboard()->AsText(), "");
    EXPECT_TRUE(Clipboard()->Files().empty());
}

} // namespace
