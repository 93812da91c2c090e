// A metafile read as LoadFromFile reads an EMF or WMF file (the target is built once per format,
// FUZZ_SOURCE_NAME naming it), then played record by record onto an image, as the preview plays it.
// Invalid input may raise the platform's Exception and nothing else; a play may report a problem but
// must not fail.

#include "FuzzSupport.hpp"
#include "Imaging.hpp"

#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Text is drawn with real fonts: they need an application, on no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int Argc = 1;
    static char Name[] = "MetafileFuzz";
    static char* Argv[] = {Name, nullptr};
    static QGuiApplication App(Argc, Argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TMetafile Metafile;
    try {
        Metafile.LoadFromBytes(InputBytes(Data, Size), FUZZ_SOURCE_NAME);
    } catch (const Exception&) {
        return 0;
    }
    if (Metafile.Empty() || Metafile.Width() < 0 || Metafile.Height() < 0 || Metafile.Bounds().size() != 4 ||
        Metafile.Bytes().size() != Size)
        FuzzFailure("a metafile loaded with a bad description");
    (void)Metafile.Kind();
    // The preview's image is the control's size: small here, so that the budgets, not the image,
    // bound the work; played twice, stretched and at its own size (cut to the image).
    QImage Image(64, 48, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter Painter(&Image);
    (void)PlayMetafile(Metafile, Painter, QRectF(0, 0, 64, 48));
    (void)PlayMetafile(Metafile, Painter, QRectF(0, 0, Metafile.Width(), Metafile.Height()));
    // Qt trims its font cache on a timer: let it run, as the preview's event loop would.
    QCoreApplication::processEvents();
    return 0;
}
