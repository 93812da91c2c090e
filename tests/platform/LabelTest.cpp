// The label.

#include "ControlsFixture.hpp"

#include "FormReader.hpp"
#include "FormWriter.hpp"
#include "QtConversions.hpp"
#include "StdCtrls.hpp"

#include <QFontMetrics>
#include <QLabel>

namespace {

class LabelTest : public ControlsFixture
{
};

TEST_F(LabelTest, SizesToItsText)
{
    auto* Label = Make<TLabel>(Form.get());
    Label->SetBounds(4, 20, 10, 10);
    Label->SetCaption("&Save the file");
    const QFontMetrics Metrics(ToQFont(*Label->Font()));
    EXPECT_EQ(Label->Width(), Metrics.horizontalAdvance("Save the file"));
    EXPECT_EQ(Label->Height(), Metrics.height());
    EXPECT_EQ(Label->Left(), 4);
    EXPECT_EQ(WidgetOf<QLabel>(Label)->text(), "Save the file");

    Label->Font()->SetHeight(-30);
    EXPECT_EQ(Label->Height(), QFontMetrics(ToQFont(*Label->Font())).height());

    Label->SetAutoSize(false);
    Label->SetWidth(5);
    Label->SetCaption("A much longer caption than before");
    EXPECT_EQ(Label->Width(), 5);
}

struct StoredSizeCase
{
    const char* Properties;
    // -1: the text's width or height.
    int Width;
    int Height;
};

TEST_F(LabelTest, ReadFromFormDataItKeepsTheSizeTheDataGivesWhateverTheOrder)
{
    const StoredSizeCase Cases[] = {
        {"Caption = 'Hello'\n Width = 3\n Height = 200", 3, 200},
        {"Width = 3\n Height = 200\n Caption = 'Hello'", 3, 200},
        {"Height = 0\n Font.Height = -40\n Caption = 'Hello'\n Width = 0", 0, 0},
        {"Width = 7\n Caption = 'Hello'", 7, -1},
        {"Caption = 'Hello'\n Height = 50", -1, 50},
        {"Caption = 'Hello'", -1, -1},
    };
    for (const StoredSizeCase& C : Cases) {
        SCOPED_TRACE(C.Properties);
        TForm Read(nullptr);
        ReadComponent(&Read,
                      std::string("object F: TForm\n object L: TLabel\n ") + C.Properties + "\n end\nend\n",
                      "label.form");
        const auto* Label = dynamic_cast<TLabel*>(Read.FindComponent("L"));
        ASSERT_NE(Label, nullptr);
        const QFontMetrics Metrics(ToQFont(*Label->Font()));
        EXPECT_EQ(Label->Width(), C.Width >= 0 ? C.Width : Metrics.horizontalAdvance("Hello"));
        EXPECT_EQ(Label->Height(), C.Height >= 0 ? C.Height : Metrics.height());
    }
}

// Qt lays a text out whole to draw or measure it: a label shows, and sizes itself to, the start of a
// long caption, cut at a character, and keeps the whole caption for form data.
TEST_F(LabelTest, ShowsTheStartOfALongCaptionAndKeepsItWhole)
{
    auto* Label = Make<TLabel>(Form.get(), "Long");
    // "&&" shows as one "&"; a three-byte character straddles the cut.
    const std::string Head = "&&" + std::string(MaxShownBytes - 2, 'x');
    const std::string Caption = Head + "\xE2\x82\xAC" + std::string(200000, 'y');
    Label->SetCaption(Caption);
    EXPECT_EQ(Label->Caption(), Caption);
    // Without its marks the caption's first MaxShownBytes bytes end inside the character.
    EXPECT_EQ(WidgetOf<QLabel>(Label)->text(), "&" + QString(static_cast<qsizetype>(MaxShownBytes - 2), 'x'));
    EXPECT_EQ(Label->Width(),
              QFontMetrics(ToQFont(*Label->Font())).horizontalAdvance(WidgetOf<QLabel>(Label)->text()));

    const std::string Text = WriteComponent(Form.get(), "TForm");
    TForm Read(nullptr);
    ReadComponent(&Read, Text, "long.form");
    const auto* ReadLabel = dynamic_cast<TLabel*>(Read.FindComponent("Long"));
    ASSERT_NE(ReadLabel, nullptr);
    EXPECT_EQ(ReadLabel->Caption(), Caption);
}

} // namespace
