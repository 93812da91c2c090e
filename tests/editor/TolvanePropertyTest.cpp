// The property editor: the value text it shows for each kind of property and picture, its
// attributes and typed text.

#include "TolvaneProperty.hpp"
#include "ImageFiles.hpp"
#include "SampleComponents.hpp"
#include "TempDir.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A graphic class the editor does not know.
class TOtherGraphic : public TGraphic
{
public:
    // The function-local static builds the type info once, with TGraphic as parent, so the editor
    // meets a graphic descendant whose name it does not classify.
    static const TTypeInfo* TypeInfo()
    {
        static const TTypeInfo Info = ClassTypeInfo("TOtherGraphic", TGraphic::TypeInfo());
        return &Info;
    }
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }
    // Non-empty and 4 by 4, so the "(None)" later comes from the unknown class, not from an empty
    // graphic.
    bool Empty() const override { return false; }
    int Width() const override { return 4; }
    int Height() const override { return 4; }
    void ReadFrom(TByteSource&) override {}
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TOtherGraphic>(); }
};

class TolvanePropertyTest : public ::testing::Test
{
protected:
    // Every test starts with fresh image files in its own temporary folder; the 8-pixel-wide
    // bitmap is what later width checks expect.
    TolvanePropertyTest()
    {
        Files.Write("glyph.bmp", BmpFile(PatternImage(8, 6)));
        Files.Write("app.ico", IcoFile({{PatternImage(16, 16)}, {PatternImage(32, 32), 32, true}}));
        Files.Write("shape.emf", EmfFile(0, 0, 99, 49));
        Files.Write("shape.wmf", WmfFile({true, 0, 0, 1440, 720}));
    }

    std::unique_ptr<TTolvaneProperty> Editor(const char* Property, TSampleComponent* On = nullptr)
    {
        // Edits Sample unless another component is passed, always as a selection of exactly one.
        std::vector<TPersistent*> Components{On ? On : &Sample};
        return std::make_unique<TTolvaneProperty>(nullptr, Components,
                                                  GetPropInfo(TSampleComponent::TypeInfo(), Property));
    }

    // Loads a file into the picture property, or empties it when File is empty.
    void SetPicture(const std::string& File)
    {
        TPicture P;
        // With an empty name P stays empty, so the property ends up with an empty picture, which
        // shows "(None)".
        if (!File.empty())
            P.LoadFromFile(Files.File(File));
        Sample.SetPicture(&P);
    }

    TempDir Files;
    TSampleComponent Sample{nullptr};
};

TEST_F(TolvanePropertyTest, ValueTextBitmapAndIconProperties)
{
    // A fresh component's glyph and icon are empty; the expected text spells "TBitMap", not the
    // class name's casing.
    EXPECT_EQ(Editor("Glyph")->GetValue(), "(None)");
    EXPECT_EQ(Editor("Icon")->GetValue(), "(None)");
    Sample.Glyph()->LoadFromFile(Files.File("glyph.bmp"));
    Sample.Icon()->LoadFromFile(Files.File("app.ico"));
    EXPECT_EQ(Editor("Glyph")->GetValue(), "(TBitMap)");
    EXPECT_EQ(Editor("Icon")->GetValue(), "(TIcon)");
}

TEST_F(TolvanePropertyTest, ValueTextPicturePropertyByGraphicClass)
{
    struct Case
    {
        const char* File;
        const char* Expected;
    };
    const Case Cases[] = {
        {"", "(None)"},
        {"glyph.bmp", "(TBitMap)"},
        {"app.ico", "(TIcon)"},
        {"shape.emf", "(TMetaFile)"},
        {"shape.wmf", "(TMetaFile)"},
    };
    // All cases run in order on the same Sample, each SetPicture replacing the picture the
    // previous case set.
    for (const Case& C : Cases) {
        SetPicture(C.File);
        EXPECT_EQ(Editor("Picture")->GetValue(), C.Expected) << C.File;
    }
}

TEST_F(TolvanePropertyTest, ValueTextProbesLeaveThePropertysPictureUntouched)
{
    for (const char* File : {"app.ico", "shape.emf"}) {
        SetPicture(File);
        // The graphic's address, class and width are taken before GetValue; afterwards the same
        // object must still be there, unchanged and non-empty.
        const TGraphic* Before = Sample.Picture()->Graphic();
        const std::string Class = Before->ClassName();
        const int Width = Before->Width();
        Editor("Picture")->GetValue();
        ASSERT_EQ(Sample.Picture()->Graphic(), Before) << File;
        EXPECT_EQ(Sample.Picture()->Graphic()->ClassName(), Class);
        EXPECT_EQ(Sample.Picture()->Width(), Width);
        EXPECT_FALSE(Sample.Picture()->Graphic()->Empty());
    }
}

TEST_F(TolvanePropertyTest, ValueTextPictureHoldingAnUnknownGraphicClassShowsNone)
{
    TOtherGraphic Other;
    // The editor shows "(None)" for this class yet must leave the graphic in place.
    Sample.Picture()->SetGraphic(&Other);
    EXPECT_EQ(Editor("Picture")->GetValue(), "(None)");
    EXPECT_EQ(Sample.Picture()->Graphic()->ClassName(), "TOtherGraphic");
}

TEST_F(TolvanePropertyTest, ValueTextTypesOfOtherNamesAndNullValuesShowNone)
{
    // Shaded holds a loaded bitmap but still shows "(None)", because its type name is not one the
    // editor classifies.
    Sample.Shaded()->LoadFromFile(Files.File("glyph.bmp"));
    EXPECT_EQ(Editor("Shaded")->GetValue(), "(None)");
    ASSERT_EQ(Sample.Missing(), nullptr);
    EXPECT_EQ(Editor("Missing")->GetValue(), "(None)");
}

TEST_F(TolvanePropertyTest, ValueTextComputedAfreshOnEveryCall)
{
    // One editor reused across changes: the text follows the component's current state each time,
    // including after the glyph is set to nullptr.
    auto E = Editor("Glyph");
    EXPECT_EQ(E->GetValue(), "(None)");
    EXPECT_EQ(E->GetValue(), "(None)");
    Sample.Glyph()->LoadFromFile(Files.File("glyph.bmp"));
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
    Sample.SetGlyph(nullptr);
    EXPECT_EQ(E->GetValue(), "(None)");
}

TEST_F(TolvanePropertyTest, ValueTextOnlyTheFirstSelectedComponentIsRead)
{
    // Only Second holds a glyph, and the result is "(None)", so the second selected component is
    // never consulted.
    TSampleComponent Second(nullptr);
    Second.Glyph()->LoadFromFile(Files.File("glyph.bmp"));
    auto E = std::make_unique<TTolvaneProperty>(nullptr, std::vector<TPersistent*>{&Sample, &Second},
                                                GetPropInfo(TSampleComponent::TypeInfo(), "Glyph"));
    EXPECT_EQ(E->GetValue(), "(None)");
}

TEST_F(TolvanePropertyTest, ValueTextAttributesAndTypedText)
{
    auto E = Editor("Glyph");
    EXPECT_EQ(E->GetAttributes(), TPropertyAttributes{paDialog});
    Sample.Glyph()->LoadFromFile(Files.File("glyph.bmp"));
    // Typed text is ignored: neither "(None)" nor "" clears the loaded glyph, which keeps its
    // width of 8.
    E->SetValue("(None)");
    E->SetValue("");
    EXPECT_EQ(E->GetValue(), "(TBitMap)");
    EXPECT_EQ(Sample.Glyph()->Width(), 8);
}

} // namespace
