// Icons that ImageMagick, Pillow, icoutils and netpbm write at test time: the platform decodes
// every image the writer reads back, and the thumbnail read from the file shows the 32-pixel image.

#include "ForeignFiles.hpp"
#include "Imaging.hpp"

namespace {

// Alpha 0 or 255 only, as palette icons hold it in their mask.
TestImage BinaryAlpha(TestImage Image)
{
    for (std::uint32_t& P : Image.Pixels)
        P = (P >> 24) >= 128 ? P | 0xFF000000 : 0;
    return Image;
}

std::vector<TestImage> NetpbmReadsIcon(const TempDir& Dir, const std::string& File)
{
    return PamReadBack(Dir, "winicontopam -allimages " + Quote(File) + " >" + Quote(Dir.File("back.pam")));
}

// icotool extracts each image as a PNG, which Qt reads.
std::vector<TestImage> IcotoolReads(const TempDir& Dir, const std::string& File)
{
    const std::string Folder = Dir.MakeDir("extracted");
    const std::string Failure = RunShell(Dir, "icotool -x -o " + Quote(Folder) + " " + Quote(File));
    if (!Failure.empty())
        throw std::runtime_error(Failure);
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        Names.push_back(Entry.path().string());
    std::sort(Names.begin(), Names.end());
    std::vector<TestImage> Images;
    for (const std::string& Name : Names) {
        QImage Image;
        if (!Image.load(QString::fromStdString(Name), "PNG"))
            throw std::runtime_error("cannot read " + Name);
        Images.push_back(FromQImage(Image));
    }
    return Images;
}

// Icon sources: 16, 32 and 48 pixels, with alpha or with alpha 0 and 255 only (and Colours
// colours) for the writers that keep transparency in the mask.
std::vector<TestImage> IconSources(int Colours, bool BinaryTransparency)
{
    std::vector<TestImage> Images;
    for (int Size : {16, 32, 48}) {
        TestImage Image = PatternImage(Size, Size, Colours, 1, true, std::uint32_t(Size));
        Images.push_back(BinaryTransparency ? BinaryAlpha(Image) : Image);
    }
    return Images;
}

TWrite MagickIcon()
{
    return [](const Sources& S, const std::string& Out) {
        return "convert " + S.File(0, ".png") + " " + S.File(1, ".png") + " " + S.File(2, ".png") + " " +
               Quote(Out);
    };
}

// Pillow writes an icon from its largest source, scaling it to each size.
TWrite PillowIcon(const std::string& Format)
{
    return [=](const Sources& S, const std::string& Out) {
        return Python + " pillow.py ico " + Format + " " + S.File(2, ".rgba") + " 48 48 " + Quote(Out) +
               " 16 32 48";
    };
}

// icotool -c with Options; Raw: the 48-pixel image is stored as its PNG.
TWrite Icotool(const std::string& Options, bool Raw = false)
{
    return [=](const Sources& S, const std::string& Out) {
        return "icotool -c " + Options + " -o " + Quote(Out) + " " + S.File(0, ".png") + " " +
               S.File(1, ".png") + " " + (Raw ? "-r " : "") + S.File(2, ".png");
    };
}

TWrite Pamtowinicon()
{
    return [](const Sources&, const std::string& Out) { return "pamtowinicon src-all.pam >" + Quote(Out); };
}

std::vector<ForeignCase> IconCases()
{
    const std::vector<std::string> Icotool_ = {"icotool"};
    return {
        Case("ImageMagickIcon", {"convert"}, IconSources(0, false), MagickIcon(), MagickReads),
        Case("PillowIconPng", {Python}, IconSources(0, false), PillowIcon("png"), PillowReads),
        Case("PillowIconBmp", {Python}, IconSources(0, false), PillowIcon("bmp"), PillowReads),
        Case("Icotool32", Icotool_, IconSources(0, false), Icotool(""), IcotoolReads),
        Case("Icotool24", Icotool_, IconSources(0, true), Icotool("-b 24"), IcotoolReads),
        Case("Icotool8", Icotool_, IconSources(16, true), Icotool("-b 8"), IcotoolReads),
        Case("Icotool4", Icotool_, IconSources(16, true), Icotool("-b 4"), IcotoolReads),
        Case("Icotool1", Icotool_, IconSources(2, true), Icotool("-b 1"), IcotoolReads),
        Case("IcotoolRawPng", Icotool_, IconSources(0, false), Icotool("", true), IcotoolReads),
        Case("Netpbm", {"pamtowinicon", "winicontopam"}, IconSources(0, false), Pamtowinicon(),
             NetpbmReadsIcon),
    };
}

class ForeignIconTest : public ForeignFile
{
};

TEST_P(ForeignIconTest, DecodesAsTheWriterReadsIt)
{
    TReductionContext Context;
    const std::string File = WriteFile(".ico");
    const std::vector<TestImage> Expected = GetParam().ReadBack(Dir, File);

    TIcon Icon;
    Icon.LoadFromFile(File);
    ASSERT_EQ(static_cast<std::size_t>(Icon.ImageCount()), Expected.size());
    // The readers may list the images in another order; each size is there once.
    for (int I = 0; I < Icon.ImageCount(); ++I) {
        const TestImage Actual = Decoded(Icon, I);
        const auto Match = std::find_if(Expected.begin(), Expected.end(), [&](const TestImage& E) {
            return E.Width == Actual.Width && E.Height == Actual.Height;
        });
        ASSERT_NE(Match, Expected.end()) << "no image of " << Actual.Width << " x " << Actual.Height;
        EXPECT_EQ(Difference(Actual, *Match, AsReadersSee()), "") << "image " << I;
    }

    // The thumbnail read from the file shows the 32-pixel image, which the icon's size reports too.
    ASSERT_EQ(Icon.Width(), 32);
    ASSERT_EQ(Icon.Height(), 32);
    for (int I = 0; I < Icon.ImageCount(); ++I) {
        if (Icon.ImageWidth(I) == 32) {
            EXPECT_EQ(Difference(IconFileThumbnail(Context, File, QSize(32, 32)),
                                 ImageThumbnail(Context, ToQImage(Decoded(Icon, I)), QSize(32, 32), clNone),
                                 AsReadersSee()),
                      "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ForeignIconTest, testing::ValuesIn(IconCases()),
                         [](const testing::TestParamInfo<ForeignCase>& Info) { return Info.param.Name; });

} // namespace
