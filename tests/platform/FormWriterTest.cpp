// Form data written by WriteComponent and read back by ReadComponent: real controls and real
// graphics, compared pixel by pixel.

#include "FormWriter.hpp"
#include "Buttons.hpp"
#include "ExtCtrls.hpp"
#include "FormReader.hpp"
#include "Forms.hpp"
#include "Graphics.hpp"
#include "GraphicsFixture.hpp"
#include "ImageFiles.hpp"
#include "StdCtrls.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A designed form with a value of each kind the writer writes, nested controls and graphics.
class FormWriterTest : public ::testing::Test
{
protected:
    // Builds a form whose values each differ from those of a new component: an awkward caption, a
    // panel docked at the top holding a button, two images and a combo box, so that each kind of
    // value the writer handles shows up in the text.
    FormWriterTest()
    {
        Form->SetName("Form1");
        // Holds an apostrophe, double quotes and CR LF, which the writer must render as 'It''s a
        // "test"'#13#10'form': the apostrophe doubled inside the quotes, the control characters as
        // #13#10 between quoted parts.
        Form->SetCaption("It's a \"test\"\r\nform");
        Form->SetBounds(10, 20, 300, 200);
        Panel = new TPanel(Form.get());
        Panel->SetName("Panel1");
        Panel->SetParent(Form.get());
        Panel->SetAlign(alTop);
        Panel->SetHeight(90);
        Panel->SetColor(clMaroon);
        // Owned by the form but parented to the panel, so it is written as an object nested inside
        // Panel1, at four spaces, with its properties at six.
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
        // Left at a new component's bounds; the graphics test gives it an icon, so this image
        // checks that a picture's graphic class survives the round trip.
        Icon = new TImage(Form.get());
        Icon->SetName("Image2");
        Icon->SetParent(Form.get());
        Box = new TComboBox(Form.get());
        Box->SetName("ComboBox1");
        Box->SetParent(Form.get());
        Box->Items()->Add("first 'one'");
        // An empty item must still be written, as '' inside the Items.Strings list.
        Box->Items()->Add("");
    }

    // Writes the form, reads it onto a new form and checks that writing that gives the same text.
    std::unique_ptr<TForm> RoundTrip()
    {
        // Reading and then rewriting must give identical text, so anything read back differently
        // from how it was written shows as a text difference.
        const std::string Text = WriteComponent(Form.get(), "TForm1");
        auto Read = std::make_unique<TForm>(nullptr);
        ReadComponent(Read.get(), Text, "saved.form");
        EXPECT_EQ(WriteComponent(Read.get(), "TForm1"), Text);
        return Read;
    }

    // Created for each test; the controls below take it as owner, and the fixture never deletes
    // them itself.
    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
    TPanel* Panel;
    TBitBtn* Button;
    TImage* Image;
    TImage* Icon;
    TComboBox* Box;
};

TEST_F(FormWriterTest, WritesWhatDiffersFromANewComponentAndReadsItBack)
{
    const std::string Text = WriteComponent(Form.get(), "TForm1");
    // Each nesting level indents two spaces: Form1's properties and Panel1's object line at two,
    // Panel1's properties at four, BitBtn1's at six; the combo box sits on the form, so its Items
    // are at four.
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
    // The parent comes from how the objects nest in the text, not from a property, so this checks
    // that the reader rebuilds it.
    EXPECT_EQ(ReadButton->Parent(), Read->FindComponent("Panel1"));
    EXPECT_EQ(ReadButton->Caption(), "&Go");
    EXPECT_EQ(ReadButton->Left(), 5);
    EXPECT_EQ(Read->Caption(), Form->Caption());
}

TEST_F(FormWriterTest, GraphicsComeBackWithTheSamePixels)
{
    // 18 x 18 with alpha, loaded through a 32-bit BMP so the glyph keeps its transparency.
    const std::unique_ptr<TBitmap> Glyph = BitmapOf(PatternImage(18, 18, 0, 1, true));
    Button->SetGlyph(Glyph.get());
    const std::unique_ptr<TIcon> IconImages =
        IconOf({{PatternImage(16, 16, 0, 1, true), 32}, {PatternImage(32, 32), 24}});
    Icon->Picture()->SetIcon(IconImages.get());
    // The same icon goes on the form and on Image2, giving both a top-level Icon.Data and a
    // picture that holds an icon.
    Form->SetIcon(IconImages.get());
    const std::unique_ptr<TBitmap> Photo = BitmapOf(PatternImage(40, 30));
    Image->Picture()->SetBitmap(Photo.get());

    const std::string Text = WriteComponent(Form.get(), "TForm1");
    // Graphics are written as binary Data blocks under the property that holds them, indented by
    // the depth of their owner.
    for (const char* Line : {"  Icon.Data = {\n", "      Glyph.Data = {\n", "    Picture.Data = {\n"})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line;
    const std::unique_ptr<TForm> Read = RoundTrip();
    ExpectSamePixels(*Glyph, *dynamic_cast<TBitBtn*>(Read->FindComponent("BitBtn1"))->Glyph());
    ExpectSamePixels(*IconImages, *Read->Icon());
    TPicture* ReadIcon = dynamic_cast<TImage*>(Read->FindComponent("Image2"))->Picture();
    // The picture must come back as an icon, not as another graphic class, before its pixels are
    // compared.
    ASSERT_NE(dynamic_cast<TIcon*>(ReadIcon->Graphic()), nullptr);
    ExpectSamePixels(*IconImages, *ReadIcon->Icon());
    TPicture* ReadPhoto = dynamic_cast<TImage*>(Read->FindComponent("Image1"))->Picture();
    ASSERT_NE(dynamic_cast<TBitmap*>(ReadPhoto->Graphic()), nullptr);
    ExpectSamePixels(*Photo, *ReadPhoto->Bitmap());
}

TEST_F(FormWriterTest, AnEmptyPictureStaysEmpty)
{
    const std::unique_ptr<TBitmap> Photo = BitmapOf(PatternImage(4, 4));
    Image->Picture()->SetBitmap(Photo.get());
    // Clearing the graphic after setting one must leave Image1 with no picture data, so the form
    // read back has no graphic there at all.
    Image->Picture()->SetGraphic(nullptr);
    const std::unique_ptr<TForm> Read = RoundTrip();
    EXPECT_EQ(dynamic_cast<TImage*>(Read->FindComponent("Image1"))->Picture()->Graphic(), nullptr);
}

} // namespace
