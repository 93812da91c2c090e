// The host's stock picture editor: what its preview shows.

#include "StockEditors.hpp"

#include "ExtCtrls.hpp"
#include "Hosting.hpp"
#include "ImageFiles.hpp"
#include "TempDir.hpp"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// The preview repaints when a picture is loaded into the open dialog, as Load... does, and when it
// is cleared: its buttons follow the picture without taking the image's own repaint away.
TEST(StockEditorsTest, PictureDialogPreviewShowsWhatIsLoaded)
{
    TempDir Dir;
    TStockPictureDialog Dialog(nullptr);
    Dialog.Show();
    QApplication::processEvents();
    QWidget* Preview = ControlWidget(Dialog.imgPreview);
    ASSERT_NE(Preview, nullptr);
    const QRgb Empty = Preview->grab().toImage().pixel(5, 5);

    Dialog.Picture()->LoadFromFile(Dir.Write("red.bmp", BmpFile(SolidImage(20, 20, 0xFFFF0000))));
    QApplication::processEvents();
    EXPECT_EQ(Preview->grab().toImage().pixel(5, 5) & RGB_MASK, 0xFF0000u);
    Dialog.Picture()->LoadFromFile(Dir.Write("blue.bmp", BmpFile(SolidImage(20, 20, 0xFF0000FF))));
    QApplication::processEvents();
    EXPECT_EQ(Preview->grab().toImage().pixel(5, 5) & RGB_MASK, 0x0000FFu);

    Dialog.Picture()->SetGraphic(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(Preview->grab().toImage().pixel(5, 5), Empty);
    Dialog.Hide();
}

} // namespace
