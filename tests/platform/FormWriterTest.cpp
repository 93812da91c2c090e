// Form data written by WriteComponent and read back by ReadComponent: real controls and real
// graphics, compared pixel by pixel; and what the reader refuses in data from anywhere.

#include "FormWriter.hpp"
#include "Buttons.hpp"
#include "ExtCtrls.hpp"
#include "FormReader.hpp"
#include "Forms.hpp"
#include "Graphics.hpp"
#include "ImageFiles.hpp"
#include "StdCtrls.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& File)
{
    return std::vector<std::uint8_t>(File.begin(), File.end());
}

std::unique_ptr<TBitmap> BitmapOf(const TestImage& Image)
{
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->LoadFromBytes(Bytes(BmpFile(Image, {.BitsPerPixel = 32})), "pattern.bmp");
    return Bitmap;
}

std::unique_ptr<TIcon> IconOf(const std::vector<IconEntry>& Entries)
{
    auto Icon = std::make_unique<TIcon>();
    Icon->LoadFromBytes(Bytes(IcoFile(Entries)), "pattern.ico");
    return Icon;
}

void ExpectSamePixels(const TBitmap& Expected, const TBitmap& Actual)
{
    ASSERT_EQ(Expected.Width(), Actual.Width());
    ASSERT_EQ(Expected.Height(), Actual.Height());
    for (int Y = 0; Y < Expected.Height(); ++Y) {
        for (int X = 0; X < Expected.Width(); ++X) {
            ASSERT_EQ(Expected.Alpha(X, Y), Actual.Alpha(X, Y)) << X << "," << Y;
            // Fully transparent pixels carry no colour worth keeping.
            if (Expected.Alpha(X, Y) != 0) {
                ASSERT_EQ(Expected.Pixel(X, Y), Actual.Pixel(X, Y)) << X << "," << Y;
            }
        }
    }
}

void ExpectSamePixels(const TIcon& Expected, const TIcon& Actual)
{
    ASSERT_EQ(Expected.ImageCount(), Actual.ImageCount());
    for (int I = 0; I < Expected.ImageCount(); ++I) {
        ASSERT_EQ(Expected.ImageWidth(I), Actual.ImageWidth(I));
        ASSERT_EQ(Expected.ImageHeight(I), Actual.ImageHeight(I));
        for (int Y = 0; Y < Expected.ImageHeight(I); ++Y) {
            for (int X = 0; X < Expected.ImageWidth(I); ++X) {
                ASSERT_EQ(Expected.Alpha(I, X, Y), Actual.Alpha(I, X, Y)) << I << ": " << X << "," << Y;
                if (Expected.Alpha(I, X, Y) != 0) {
                    ASSERT_EQ(Expected.Pixel(I, X, Y), Actual.Pixel(I, X, Y)) << I << ": " << X << "," << Y;
                }
            }
        }
    }
}

struct TSaveCase
{
    const char* Name;
    TestImage Image;
    // Bits per pixel of the BMP file written.
    int Depth;
};

TEST(GraphicSave, BitmapsComeBackWithTheSamePixels)
{
    const TSaveCase Cases[] = {
        {"opaque", PatternImage(13, 7), 24},
        {"with alpha", PatternImage(9, 11, 0, 1, true), 32},
        {"one pixel", SolidImage(1, 1, 0xFF102030), 24},
    };
    for (const TSaveCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::unique_ptr<TBitmap> Original = BitmapOf(C.Image);
        // Read from a file, a bitmap saves the bytes it was read from.
        EXPECT_EQ(Original->SaveToBytes(), Bytes(BmpFile(C.Image, {.BitsPerPixel = 32})));
        // Once its pixels are its own, they are written: 24 bits when all are opaque, else 32.
        Original->SetPixel(0, 0, Original->Pixel(0, 0));
        const std::vector<std::uint8_t> File = Original->SaveToBytes();
        EXPECT_EQ(File[0], 'B');
        EXPECT_EQ(File[BmpBitCountField], C.Depth);
        TBitmap Read;
        Read.LoadFromBytes(File, "saved.bmp");
        ExpectSamePixels(*Original, Read);
    }
}

TEST(GraphicSave, IconsComeBackWithEveryImage)
{
    const std::unique_ptr<TIcon> Original = IconOf({{PatternImage(16, 16, 0, 1, true), 32},
                                                    {PatternImage(32, 32, 16, 1, false, 7), 8},
                                                    {PatternImage(48, 48, 0, 1, true, 3), 32, true}});
    TIcon Read;
    Read.LoadFromBytes(Original->SaveToBytes(), "saved.ico");
    ExpectSamePixels(*Original, Read);
    EXPECT_EQ(Original->Width(), Read.Width());
}

TEST(GraphicSave, MetafilesKeepTheirBytes)
{
    TMetafile Original;
    Original.LoadFromBytes(Bytes(EmfFile(0, 0, 99, 49)), "shape.emf");
    EXPECT_EQ(Original.SaveToBytes(), Original.Bytes());
}

TEST(GraphicSave, AnEmptyGraphicHasNoFile)
{
    TBitmap Bitmap;
    TIcon Icon;
    TMetafile Metafile;
    for (const TGraphic* Graphic :
         {static_cast<const TGraphic*>(&Bitmap), static_cast<const TGraphic*>(&Icon),
          static_cast<const TGraphic*>(&Metafile)})
        EXPECT_THROW(Graphic->SaveToBytes(), EInvalidGraphicOperation) << Graphic->ClassName();
}

TEST(GraphicSave, SaveToFileNamesAFolderItCannotWriteInto)
{
    const std::unique_ptr<TBitmap> Bitmap = BitmapOf(SolidImage(2, 2, 0xFFFFFFFF));
    try {
        Bitmap->SaveToFile("/nonexistent-folder/glyph.bmp");
        FAIL() << "no error";
    } catch (const EInOutError& E) {
        EXPECT_NE(E.Message().find("/nonexistent-folder/glyph.bmp"), std::string::npos) << E.Message();
    }
}

// A designed form with a value of each kind the writer writes, nested controls and graphics.
class FormWriter : public ::testing::Test
{
protected:
    FormWriter()
    {
        Form->SetName("Form1");
        Form->SetCaption("It's a \"test\"\r\nform");
        Form->SetBounds(10, 20, 300, 200);
        Panel = new TPanel(Form.get());
        Panel->SetName("Panel1");
        Panel->SetParent(Form.get());
        Panel->SetAlign(alTop);
        Panel->SetHeight(90);
        Panel->SetColor(clMaroon);
        Button = new TBitBtn(Form.get());
        Button->SetName("BitBtn1");
        Button->SetParent(Panel);
        Button->SetBounds(5, 6, 70, 30);
        Button->SetCaption("&Go");
        Button->Font()->SetStyle(TFontStyles{fsBold, fsItalic});
        Button->Font()->SetName("Arial");
        Image = new TImage(Form.get());
        Image->SetName("Image1");
        Image->SetParent(Form.get());
        Image->SetBounds(100, 100, 64, 64);
        Icon = new TImage(Form.get());
        Icon->SetName("Image2");
        Icon->SetParent(Form.get());
        Box = new TComboBox(Form.get());
        Box->SetName("ComboBox1");
        Box->SetParent(Form.get());
        Box->Items()->Add("first 'one'");
        Box->Items()->Add("");
    }

    // Writes the form, reads it onto a new form and checks that writing that gives the same text.
    std::unique_ptr<TForm> RoundTrip()
    {
        const std::string Text = WriteComponent(Form.get(), "TForm1");
        auto Read = std::make_unique<TForm>(nullptr);
        ReadComponent(Read.get(), Text, "saved.form");
        EXPECT_EQ(WriteComponent(Read.get(), "TForm1"), Text);
        return Read;
    }

    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
    TPanel* Panel;
    TBitBtn* Button;
    TImage* Image;
    TImage* Icon;
    TComboBox* Box;
};

TEST_F(FormWriter, WritesWhatDiffersFromANewComponentAndReadsItBack)
{
    const std::string Text = WriteComponent(Form.get(), "TForm1");
    for (const char* Line : {"object Form1: TForm1\n", "  Caption = 'It''s a \"test\"'#13#10'form'\n",
                             "  object Panel1: TPanel\n", "    Align = alTop\n", "    Color = clMaroon\n",
                             "    object BitBtn1: TBitBtn\n", "      Font.Style = [fsBold, fsItalic]\n",
                             "    Items.Strings = ( 'first ''one''' '' )\n", "  object Image1: TImage\n"})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line << "\nin\n" << Text;
    // Nothing that a new component has already, and no handler.
    for (const char* Absent : {"Visible", "Enabled", "Data", "OnClick"})
        EXPECT_EQ(Text.find(Absent), std::string::npos) << Absent << "\nin\n" << Text;

    const std::unique_ptr<TForm> Read = RoundTrip();
    auto* ReadButton = dynamic_cast<TBitBtn*>(Read->FindComponent("BitBtn1"));
    ASSERT_NE(ReadButton, nullptr);
    EXPECT_EQ(ReadButton->Parent(), Read->FindComponent("Panel1"));
    EXPECT_EQ(ReadButton->Caption(), "&Go");
    EXPECT_EQ(ReadButton->Left(), 5);
    EXPECT_EQ(Read->Caption(), Form->Caption());
}

TEST_F(FormWriter, GraphicsComeBackWithTheSamePixels)
{
    const std::unique_ptr<TBitmap> Glyph = BitmapOf(PatternImage(18, 18, 0, 1, true));
    Button->SetGlyph(Glyph.get());
    const std::unique_ptr<TIcon> IconImages =
        IconOf({{PatternImage(16, 16, 0, 1, true), 32}, {PatternImage(32, 32), 24}});
    Icon->Picture()->SetIcon(IconImages.get());
    Form->SetIcon(IconImages.get());
    const std::unique_ptr<TBitmap> Photo = BitmapOf(PatternImage(40, 30));
    Image->Picture()->SetBitmap(Photo.get());

    const std::string Text = WriteComponent(Form.get(), "TForm1");
    for (const char* Line : {"  Icon.Data = {\n", "      Glyph.Data = {\n", "    Picture.Data = {\n"})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line;
    const std::unique_ptr<TForm> Read = RoundTrip();
    ExpectSamePixels(*Glyph, *dynamic_cast<TBitBtn*>(Read->FindComponent("BitBtn1"))->Glyph());
    ExpectSamePixels(*IconImages, *Read->Icon());
    TPicture* ReadIcon = dynamic_cast<TImage*>(Read->FindComponent("Image2"))->Picture();
    ASSERT_NE(dynamic_cast<TIcon*>(ReadIcon->Graphic()), nullptr);
    ExpectSamePixels(*IconImages, *ReadIcon->Icon());
    TPicture* ReadPhoto = dynamic_cast<TImage*>(Read->FindComponent("Image1"))->Picture();
    ASSERT_NE(dynamic_cast<TBitmap*>(ReadPhoto->Graphic()), nullptr);
    ExpectSamePixels(*Photo, *ReadPhoto->Bitmap());
}

TEST_F(FormWriter, AnEmptyPictureStaysEmpty)
{
    const std::unique_ptr<TBitmap> Photo = BitmapOf(PatternImage(4, 4));
    Image->Picture()->SetBitmap(Photo.get());
    Image->Picture()->SetGraphic(nullptr);
    const std::unique_ptr<TForm> Read = RoundTrip();
    EXPECT_EQ(dynamic_cast<TImage*>(Read->FindComponent("Image1"))->Picture()->Graphic(), nullptr);
}

// A form whose objects nest Depth deep, the root included.
std::string NestedForm(int Depth)
{
    std::string Text = "object Form1: TForm\n";
    for (int I = 1; I < Depth; ++I)
        Text += "object Panel" + std::to_string(I) + ": TPanel\n";
    for (int I = 0; I < Depth; ++I)
        Text += "end\n";
    return Text;
}

struct TRefusedCase
{
    const char* Name;
    std::string Data;
    std::string Message;
};

TEST(FormDataFromAnywhere, IsRefusedWithTheFileTheLineAndTheLimit)
{
    const std::string Limit = "(the limit is 1000000 either way)";
    const TRefusedCase Cases[] = {
        {"deep", NestedForm(20000), "any.form(101): objects nested too deeply: more than 100 levels"},
        {"left", "object Form1: TForm\n  object P: TPanel\n    Left = 2147483647\n    Width = 2\n  end\nend",
         "any.form(3): cannot set Left: 2147483647 (Control 'P': Left 2147483647 is out of range " + Limit +
             ")"},
        {"width", "object Form1: TForm\n  Width = -2147483648\nend",
         "any.form(2): cannot set Width: -2147483648 (Control 'Form1': Width -2147483648 is out of range " +
             Limit + ")"},
        {"client width", "object Form1: TForm\n  ClientWidth = 2147483647\nend",
         "any.form(2): cannot set ClientWidth: 2147483647 (Control 'Form1': Width 2147483655 is out of "
         "range " +
             Limit + ")"},
        {"odd hex", "object Form1: TForm\n  Icon.Data = {\n  424}\nend",
         "any.form(3): invalid binary data: an odd number of hexadecimal digits"},
        {"bad hex", "object Form1: TForm\n  Icon.Data = {\n  42\n  4X}\nend",
         "any.form(4): invalid binary data: X"},
        {"open hex", "object Form1: TForm\n  Icon.Data = {\n  42\n",
         "any.form(2): unterminated binary data: {"},
        {"not a graphic", "object Form1: TForm\n  Font.Data = {00}\nend",
         "any.form(2): invalid value for Font.Data: {1 bytes}"},
        {"no data name", "object Form1: TForm\n  Icon = {00}\nend",
         "any.form(2): invalid value for Icon: {1 bytes}"},
        {"not an icon", "object Form1: TForm\n  Icon.Data = {424D00000000}\nend",
         "any.form(2): cannot set Icon.Data: {6 bytes} (Icon.Data: not an icon file (bad header))"},
        {"picture class",
         "object Form1: TForm\n  object I: TImage\n    Picture.Data = {04544A6F6B}\n  end\nend",
         "any.form(3): cannot set Picture.Data: {5 bytes} (Picture.Data: unknown graphic class TJok)"},
        {"picture short", "object Form1: TForm\n  object I: TImage\n    Picture.Data = {09}\n  end\nend",
         "any.form(3): cannot set Picture.Data: {1 bytes} (Picture.Data: the picture's data lacks its "
         "graphic class)"},
    };
    for (const TRefusedCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TForm Form(nullptr);
        try {
            ReadComponent(&Form, C.Data, "any.form");
            ADD_FAILURE() << "read without error";
        } catch (const EReadError& E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
}

TEST(FormDataFromAnywhere, NestsUpToTheLimit)
{
    TForm Form(nullptr);
    ReadComponent(&Form, NestedForm(MaxFormNesting), "deep.form");
    EXPECT_EQ(Form.ComponentCount(), MaxFormNesting - 1);
}

TEST(FormDataFromAnywhere, ScalingTheLargestBoundsStaysInRange)
{
    TForm Form(nullptr);
    ReadComponent(&Form,
                  "object Form1: TForm\n  PixelsPerInch = 1\n  object P: TPanel\n    Left = 1000000\n"
                  "    Width = 1000000\n  end\nend",
                  "large.form");
    Form.ScaleBy(1000, 1);
    const auto* Panel = dynamic_cast<TPanel*>(Form.FindComponent("P"));
    EXPECT_EQ(Panel->Left(), MaxControlBound);
    EXPECT_EQ(Panel->Width(), MaxControlBound);
}

} // namespace
