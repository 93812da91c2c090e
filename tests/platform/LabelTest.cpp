// The label.

#include "ControlsFixture.hpp"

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

} // namespace
