// The round trip of form data as the host makes it, on random forms over every registered class
// and its published properties (FormGenerator.hpp): a form that opens saves to a text that opens
// again and saves to the same text. The forms of the source tree are checked the same way by
// FormFilesTest.

#include "Designer.hpp"
#include "FormGenerator.hpp"
#include "FormWriter.hpp"
#include "Forms.hpp"
#include "TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class FormRoundTripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application->OnException = [this](TObject*, const std::exception& E) { Errors.push_back(E.what()); };
    }
    void TearDown() override
    {
        Application->OnException = nullptr;
        EXPECT_EQ(Errors, std::vector<std::string>());
    }

    // Opens Text as the host opens a form file and returns what saving it writes.
    std::string OpenAndSave(const std::string& Text, const std::string& Name)
    {
        const std::string File = Dir.Write(Name, Text);
        TDesignedForm Designed = OpenDesignedForm(File);
        return WriteComponent(Designed.Form.get(), Designed.ClassName);
    }

    TempDir Dir;
    std::vector<std::string> Errors;
};

TEST_F(FormRoundTripTest, ARandomFormThatOpensSavesToATextThatOpensAsTheSameForm)
{
    constexpr std::uint32_t Forms = 500;
    int Opened = 0;
    for (std::uint32_t Seed = 1; Seed <= Forms; ++Seed) {
        const std::string Generated = GenerateForm(Seed);
        std::string First;
        try {
            First = OpenAndSave(Generated, "generated.form");
        } catch (const EReadError&) {
            // Values are drawn to be refused now and then.
            continue;
        }
        ++Opened;
        std::string Second;
        try {
            Second = OpenAndSave(First, "first.form");
        } catch (const Exception& E) {
            ADD_FAILURE() << "seed " << Seed << ": the saved form does not open: " << E.Message() << "\n"
                          << "generated:\n"
                          << Generated << "saved:\n"
                          << First;
            continue;
        }
        EXPECT_EQ(First, Second) << "seed " << Seed << ", generated:\n" << Generated;
    }
    // Most of them open (about 92%), or the property says little.
    EXPECT_GE(Opened, static_cast<int>(Forms) * 85 / 100);
}

// Where A and B first differ, with some text around it; empty when they are the same.
std::string FirstDifference(const std::string& A, const std::string& B)
{
    const auto [InA, InB] = std::mismatch(A.begin(), A.end(), B.begin(), B.end());
    if (InA == A.end() && InB == B.end())
        return {};
    const std::size_t At = static_cast<std::size_t>(InA - A.begin());
    const std::size_t From = At < 200 ? 0 : At - 200;
    return "at " + std::to_string(At) + ":\n" + A.substr(From, 400) + "\n---- against ----\n" +
           B.substr(From, 400);
}

// Large forms are read, written and shown a few hundred components at a time: what they save is
// what they held, in the order they held it.
TEST_F(FormRoundTripTest, AFormOfThousandsOfComponentsInPanelsSavesAsItWasRead)
{
    const std::string Generated = PanelsForm(3000);
    const std::string File = Dir.Write("panels.form", Generated);
    TDesignedForm Designed = OpenDesignedForm(File);
    EXPECT_EQ(Designed.Form->ComponentCount(), 3000);
    const std::string First = WriteComponent(Designed.Form.get(), Designed.ClassName);
    EXPECT_EQ(FirstDifference(First, Generated), "");
    EXPECT_EQ(FirstDifference(OpenAndSave(First, "first.form"), First), "");
}
} // namespace
