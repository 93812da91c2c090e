// The host's application style: the extension arrows it reads itself are the base style's, and a
// window with a menu bar shows without any image format plugin loaded.

#include "HostStyle.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>

#include <gtest/gtest.h>

#include <link.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The image format plugins in this process.
std::vector<std::string> LoadedImagePlugins()
{
    std::vector<std::string> Found;
    dl_iterate_phdr(
        [](dl_phdr_info* Info, size_t, void* Data) {
            const std::string Name = Info->dlpi_name != nullptr ? Info->dlpi_name : "";
            if (Name.find("/imageformats/") != std::string::npos)
                static_cast<std::vector<std::string>*>(Data)->push_back(Name);
            return 0;
        },
        &Found);
    return Found;
}

class HostStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FBaseName = QApplication::style()->name();
        QApplication::setStyle(NewHostStyle());
    }
    void TearDown() override { QApplication::setStyle(QStyleFactory::create(FBaseName)); }

    QString FBaseName;
};

TEST_F(HostStyleTest, MenuBarShowsWithoutImagePlugins)
{
    if (!LoadedImagePlugins().empty())
        GTEST_SKIP() << "an earlier case in this process loaded an image format plugin";
    QMainWindow Window;
    Window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Open..."));
    Window.resize(400, 300);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QApplication::processEvents();
    EXPECT_EQ(LoadedImagePlugins(), std::vector<std::string>());
}

// Each arrow, in either direction, at each size the base style offers: the same pixels.
TEST_F(HostStyleTest, ExtensionArrowsAreTheBaseStyles)
{
    const std::unique_ptr<QStyle> Base(QStyleFactory::create(FBaseName));
    ASSERT_NE(Base, nullptr);
    struct TCase
    {
        QStyle::StandardPixmap Which;
        Qt::LayoutDirection Direction;
    };
    const TCase Cases[] = {{QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
                           {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
                           {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
                           {QStyle::SP_ToolBarVerticalExtensionButton, Qt::RightToLeft}};
    for (const TCase& Case : Cases) {
        QStyleOption Option;
        Option.direction = Case.Direction;
        const QIcon Expected = Base->standardIcon(Case.Which, &Option);
        const QIcon Actual = QApplication::style()->standardIcon(Case.Which, &Option);
        ASSERT_FALSE(Expected.availableSizes().isEmpty());
        EXPECT_EQ(Actual.availableSizes(), Expected.availableSizes()) << Case.Which << " " << Case.Direction;
        // The sizes offered, and sizes between and beyond them, as a menu bar at any scale asks.
        for (const int Side : {5, 8, 10, 12, 16, 20, 24, 32, 48}) {
            const QImage Want = Expected.pixmap(Side, Side).toImage();
            const QImage Got = Actual.pixmap(Side, Side).toImage();
            EXPECT_EQ(Got, Want) << Case.Which << " " << Case.Direction << " at " << Side;
        }
    }
}

} // namespace
