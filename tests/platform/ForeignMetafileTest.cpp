// Metafiles and other programs: WMF files drawn by the player beside libwmf's own rendering (wmf2gd,
// Debian's libwmf-bin), and files written by libUEMF (another writer of EMF and WMF) drawn beside the
// drawing they hold. Both renderings are compared pixel by pixel, a pixel's colour within a tolerance
// and its place within a pixel (TDrawingMatch): rasterisers differ at edges, a wrong mapping or a
// missing record shows.

#include "ForeignFiles.hpp"
#include "Imaging.hpp"
#include "MetafileFiles.hpp"
#include "UemfFiles.hpp"

#include <QPainter>

#include <tuple>

namespace {

QImage White(QSize Size)
{
    QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::white);
    return Image;
}

// The metafile FileName played onto a white image of Size; the player's problem in Problem.
QImage Played(const std::string& FileName, QSize Size, std::string& Problem)
{
    TMetafile Metafile;
    Metafile.LoadFromFile(FileName);
    QImage Image = White(Size);
    QPainter Painter(&Image);
    Problem = PlayMetafile(Metafile, Painter, QRectF(QPointF(0, 0), QSizeF(Size)));
    return Image;
}

// How libwmf draws: as SVG (wmf2svg, rasterised by rsvg-convert without antialiasing) or as a
// bitmap (wmf2gd). Neither draws every figure right (see the cases), so each file goes to the one that
// draws its records. libwmf maps the bounds of what the records draw onto its image, not the window:
// every file here first fills its whole window.
enum TLibwmf : std::uint8_t
{
    lwSvg,
    lwGd
};

// libwmf's rendering of FileName at Size, or a null image with the reason in Error.
QImage Libwmf(const TempDir& Dir, const std::string& FileName, TLibwmf Route, QSize Size, std::string& Error)
{
    for (const char* Program : {"wmf2svg", "wmf2gd", "rsvg-convert"})
        if (Error = Installed(Dir, Program); !Error.empty())
            return QImage();
    const std::string Png = FileName + ".png";
    const std::string W = std::to_string(Size.width());
    const std::string H = std::to_string(Size.height());
    const std::string Fit = " --maxwidth=" + W + " --maxheight=" + H + " --maxsize -o ";
    if (Route == lwGd) {
        Error = RunShell(Dir, "wmf2gd -t png" + Fit + Quote(Png) + " " + Quote(FileName));
    } else {
        const std::string Svg = FileName + ".svg";
        Error = RunShell(Dir, "wmf2svg" + Fit + Quote(Svg) + " " + Quote(FileName));
        if (!Error.empty())
            return QImage();
        std::string Text = ReadText(Svg);
        const std::size_t Root = Text.find("<svg ");
        if (Root == std::string::npos) {
            Error = Svg + " holds no <svg> element";
            return QImage();
        }
        Text.insert(Root + 5, "shape-rendering=\"crispEdges\" ");
        std::ofstream(Svg, std::ios::binary | std::ios::trunc) << Text;
        Error = RunShell(Dir, "rsvg-convert -w " + W + " -h " + H + " -b white -o " + Quote(Png) + " " +
                                  Quote(Svg));
    }
    if (!Error.empty())
        return QImage();
    QImage Image(QString::fromStdString(Png));
    if (Image.isNull())
        Error = "cannot read " + Png;
    return Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The window Left, Top, Right, Bottom filled white with no outline; the pen and brush deleted again.
WmfWriter& Background(WmfWriter& Wmf, int Left, int Top, int Right, int Bottom)
{
    Wmf.Pen(5, 0, 0).Brush(0, 0xFFFFFF).Add(wfSelectObject, {0}).Add(wfSelectObject, {1});
    return Wmf.Add(wfRectangle, {Bottom, Right, Top, Left}).Add(wfDeleteObject, {0}).Add(wfDeleteObject, {1});
}

struct TLibwmfCase
{
    std::string Name;
    std::string Bytes;
    TLibwmf Route;
};

// Files of our writer, and of libUEMF, each with the figures its route draws right: libwmf's SVG
// leaves the centre out of a pie's arc, draws no arc and fills polylines; its bitmaps fill no ellipse,
// square the corners of rounded rectangles and join the polygons of one record; neither draws a chord
// where Windows does.
std::vector<TLibwmfCase> LibwmfCases(const TempDir& Dir)
{
    std::vector<TLibwmfCase> Cases;
    {
        WmfWriter Wmf;
        Wmf.Add(wfSetMapMode, {8}).Add(wfSetWindowOrg, {0, 0}).Add(wfSetWindowExt, {80, 100});
        Background(Wmf, 0, 0, 100, 80).Pen(0, 3, 0x0000FF).Brush(0, 0xFF0000).Add(wfSelectObject, {0});
        Wmf.Add(wfSelectObject, {1}).Add(wfRectangle, {40, 50, 10, 10}).Add(wfEllipse, {70, 95, 10, 55});
        Wmf.Add(wfRoundRect, {16, 16, 75, 50, 50, 10});
        Cases.push_back({"figures.wmf", Wmf.Bytes(), lwSvg});
    }
    {
        // A placeable file at 1440 units an inch; a brush deleted and made again at its handle.
        WmfWriter Wmf;
        Wmf.Placeable(0, 0, 1000, 800, 1440);
        Background(Wmf, 0, 0, 1000, 800).Pen(5, 0, 0).Brush(0, 0x00A000).Add(wfSelectObject, {0});
        Wmf.Add(wfSelectObject, {1}).Add(wfPolygon, {3, 100, 700, 500, 100, 900, 700});
        Wmf.Add(wfDeleteObject, {1}).Brush(0, 0x0000FF).Add(wfSelectObject, {1});
        Wmf.Add(wfPie, {200, 500, 500, 800, 800, 800, 200, 200});
        Cases.push_back({"placeable.wmf", Wmf.Bytes(), lwGd});
    }
    {
        // The window's origin is not at 0: the picture starts where it says.
        WmfWriter Wmf;
        Wmf.Add(wfSetMapMode, {8}).Add(wfSetWindowOrg, {-200, 100}).Add(wfSetWindowExt, {400, 500});
        Background(Wmf, 100, -200, 600, 200).Pen(0, 10, 0).Brush(0, 0xFFA000).Add(wfSelectObject, {0});
        Wmf.Add(wfSelectObject, {1}).Add(wfArc, {-150, 250, -50, 350, 50, 350, -150, 150});
        Wmf.Add(wfPolygon, {3, 400, -180, 560, -180, 480, -20})
            .Add(wfPolyline, {3, 120, 150, 300, 180, 200, 100});
        Cases.push_back({"window.wmf", Wmf.Bytes(), lwGd});
    }
    {
        // Two polygons in one record (libwmf's bitmaps join them with a line).
        WmfWriter Wmf;
        Wmf.Add(wfSetMapMode, {8}).Add(wfSetWindowOrg, {-200, 100}).Add(wfSetWindowExt, {400, 500});
        Background(Wmf, 100, -200, 600, 200).Pen(0, 10, 0).Brush(0, 0xFFA000).Add(wfSelectObject, {0});
        Wmf.Add(wfSelectObject, {1}).Add(wfRectangle, {100, 300, -100, 150});
        Wmf.Add(wfPolyPolygon, {2, 3, 3, 400, -180, 560, -180, 480, -20, 420, 50, 540, 50, 480, 180});
        Cases.push_back({"polygons.wmf", Wmf.Bytes(), lwSvg});
    }
    for (const auto& [Name, Figures, Route] :
         {std::tuple{"uemf-svg.wmf", ffRectangle | ffEllipse | ffTriangle | ffRoundRect, lwSvg},
          std::tuple{"uemf-gd.wmf", ffRectangle | ffTriangle | ffPie | ffBorder, lwGd}}) {
        const std::string File = Dir.File(Name);
        const std::string Error = WriteUemfWmf(File, 15, Figures);
        Cases.push_back({Name, Error.empty() ? ReadText(File) : Error, Route});
    }
    return Cases;
}

TEST(ForeignMetafileTest, WmfMatchesLibwmf)
{
    TempDir Dir;
    for (const TLibwmfCase& Case : LibwmfCases(Dir)) {
        SCOPED_TRACE(Case.Name);
        const std::string File = Dir.Write(Case.Name, Case.Bytes);
        for (const QSize Size : {QSize(200, 150), QSize(100, 80)}) {
            std::string Error;
            const QImage Reference = Libwmf(Dir, File, Case.Route, Size, Error);
            ASSERT_EQ(Error, "");
            std::string Problem;
            const QImage Ours = Played(File, Reference.size(), Problem);
            EXPECT_EQ(Problem, "");
            EXPECT_EQ(DrawingDifference(Ours, Reference), "") << Size.width() << " x " << Size.height();
        }
    }
}

TEST(ForeignMetafileTest, UemfFilesShowTheirDrawing)
{
    TempDir Dir;
    struct Case
    {
        const char* Name;
        std::function<std::string(const std::string&)> Write;
    };
    const Case Cases[] = {
        {"pixels.emf", [](const std::string& F) { return WriteUemfEmf(F, 1, ffAll); }},
        {"anisotropic.emf", [](const std::string& F) { return WriteUemfEmf(F, 8, ffAll); }},
        {"twips.wmf", [](const std::string& F) { return WriteUemfWmf(F, 15, ffAll & ~ffBitmap); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string File = Dir.File(C.Name);
        ASSERT_EQ(C.Write(File), "");
        std::string Problem;
        const QImage Ours = Played(File, QSize(ForeignWidth, ForeignHeight), Problem);
        EXPECT_EQ(Problem, "");
        QImage Expected = White(QSize(ForeignWidth, ForeignHeight));
        {
            QPainter Painter(&Expected);
            ForeignDrawing(Painter, std::string(C.Name).ends_with(".emf") ? ffAll : ffAll & ~ffBitmap);
        }
        EXPECT_EQ(DrawingDifference(Ours, Expected), "");
    }
}

} // namespace
