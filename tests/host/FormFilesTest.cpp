// Every form data file in the source tree, found by walking it, against the class it belongs to:
// each class, property, value, field, handler and reference in it resolves; every field and
// handler that its form class publishes is bound by it; and it reads onto a real instance the way
// the product reads it; and opened and saved as a form designer does, it saves to a text that opens
// and saves to the same text again. A form whose class this test does not know fails.

#include "Designer.hpp"
#include "FormReader.hpp"
#include "FormReaderTestForm.hpp"
#include "FormWriter.hpp"
#include "Forms.hpp"
#include "SampleComponents.hpp"
#include "TempDir.hpp"
#include "frmTolvane.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern const char* const frmTolvaneFormData;

namespace {

namespace fs = std::filesystem;

struct FormClass
{
    // The class that the form's first line names.
    const char* Name;
    const TTypeInfo* (*Type)();
    const TPublishedBase& (*Published)();
    // Reads the file onto a real instance as the product does; raises what that raises.
    void (*Read)(const std::string& Path, const std::string& Text);
    // Opens the form data Text as a form designer does, and returns what saving it writes.
    std::string (*OpenAndSave)(const std::string& Text);
};

template <class F> const TPublishedBase& PublishedOf()
{
    return F::Published();
}

void CreateDialog(const std::string& /*Path*/, const std::string& Text)
{
    // The dialog reads the copy of its form file compiled into the package when it is created.
    EXPECT_TRUE(Text == frmTolvaneFormData) << "the package holds another text of the dialog's form";
    (void)std::make_unique<TfrmTolvane>(nullptr);
}

void ReadTestForm(const std::string& Path, const std::string& Text)
{
    FormReaderFixture::TTestForm Form;
    ReadForm(&Form, Text, Path, FormReaderFixture::TTestForm::Published());
}

// The host opens a designed form onto a TForm and binds nothing, whatever class it names.
void OpenDesigned(const std::string& Path, const std::string& /*Text*/)
{
    (void)OpenDesignedForm(Path);
}

// The host opens any form onto a TForm, the dialog's included, and saves it under its own class.
std::string OpenAndSaveDesigned(const std::string& Text)
{
    const TempDir Dir;
    TDesignedForm Designed = OpenDesignedForm(Dir.Write("designed.form", Text));
    return WriteComponent(Designed.Form.get(), Designed.ClassName);
}

// The test form's classes exist only for its own class: it is read onto one.
std::string OpenAndSaveTestForm(const std::string& Text)
{
    FormReaderFixture::TTestForm Form;
    ReadForm(&Form, Text, "test.form", FormReaderFixture::TTestForm::Published());
    return WriteComponent(&Form);
}

const FormClass FormClasses[] = {
    {"TfrmTolvane", &TfrmTolvane::TypeInfo, &PublishedOf<TfrmTolvane>, &CreateDialog, &OpenAndSaveDesigned},
    {"TTestForm", &FormReaderFixture::TTestForm::TypeInfo, &PublishedOf<FormReaderFixture::TTestForm>,
     &ReadTestForm, &OpenAndSaveTestForm},
    {"TForm", &TForm::TypeInfo, &NoBindings, &OpenDesigned, &OpenAndSaveDesigned},
    {"TForm1", &TForm::TypeInfo, &NoBindings, &OpenDesigned, &OpenAndSaveDesigned},
    {"TMainForm", &TForm::TypeInfo, &NoBindings, &OpenDesigned, &OpenAndSaveDesigned},
};

struct Refusal
{
    const char* File;
    const char* Message;
};

// Forms kept to be refused by the host's tests, and what reading them says.
const Refusal Refusals[] = {
    {"tests/host/scripts/deep.form", "objects nested too deeply: more than 100 levels"},
    {"tests/host/scripts/overflow.form", "cannot set Left: 2147483647"},
};

// Every .form file under the source folder, relative to it and in name order. Hidden folders and
// build folders (those holding a CMakeCache.txt) are passed over: tests write forms into the latter.
std::vector<std::string> FormFilesInTree()
{
    const fs::path Root(TOLVANE_SOURCE_DIR);
    std::vector<std::string> Files;
    for (auto It = fs::recursive_directory_iterator(Root); It != fs::recursive_directory_iterator(); ++It) {
        const fs::path& Path = It->path();
        if (It->is_directory() &&
            (Path.filename().string().front() == '.' || fs::exists(Path / "CMakeCache.txt"))) {
            It.disable_recursion_pending();
        } else if (It->is_regular_file() && Path.extension() == ".form") {
            Files.push_back(fs::relative(Path, Root).generic_string());
        }
    }
    std::sort(Files.begin(), Files.end());
    return Files;
}

std::string FileText(const fs::path& Path)
{
    std::ifstream File(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

// The class that the first line names: "object Form1: TForm1", or "object TForm1" for an unnamed
// root.
std::string RootClassName(const std::string& Text)
{
    std::istringstream Line(Text.substr(0, Text.find('\n')));
    std::string Word;
    std::string Last;
    while (Line >> Word)
        Last = Word;
    return Last.substr(Last.find(':') + 1);
}

const FormClass* FindFormClass(const std::string& Name)
{
    for (const FormClass& C : FormClasses)
        if (Name == C.Name)
            return &C;
    return nullptr;
}

const Refusal* FindRefusal(const std::string& File)
{
    for (const Refusal& R : Refusals)
        if (File == R.File)
            return &R;
    return nullptr;
}

// What reading the form raises, or "" when it reads.
std::string ReadError(const FormClass& Class, const std::string& Path, const std::string& Text)
{
    try {
        Class.Read(Path, Text);
    } catch (const Exception& E) {
        return E.Message();
    }
    return "";
}

class FormFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host registers its sample component before it opens a form; so does this test, so
        // that checking a form that holds one need not wait for the host.
        RegisterClass(TSampleComponent::TypeInfo());
        Application->OnException = [this](TObject*, const std::exception& E) { Errors.push_back(E.what()); };
    }
    void TearDown() override
    {
        Application->OnException = nullptr;
        EXPECT_EQ(Errors, std::vector<std::string>());
    }

    std::vector<std::string> Errors;
};

TEST_F(FormFilesTest, TheWalkFindsTheFormsOfEveryLayer)
{
    const std::vector<std::string> Files = FormFilesInTree();
    for (const char* Known :
         {"dialog/frmTolvane.form", "host/SampleForm.form", "tests/platform/FormReaderTest.form"})
        EXPECT_NE(std::find(Files.begin(), Files.end(), Known), Files.end()) << Known;
    for (const Refusal& R : Refusals)
        EXPECT_NE(std::find(Files.begin(), Files.end(), R.File), Files.end()) << R.File;
}

TEST_F(FormFilesTest, EveryFormResolvesReadsAndBindsWhatItsClassPublishes)
{
    for (const std::string& File : FormFilesInTree()) {
        SCOPED_TRACE(File);
        const std::string Path = (fs::path(TOLVANE_SOURCE_DIR) / File).string();
        const std::string Text = FileText(Path);
        const std::string ClassName = RootClassName(Text);
        const FormClass* Class = FindFormClass(ClassName);
        if (Class == nullptr) {
            ADD_FAILURE() << File << " is a form of class '" << ClassName
                          << "', which this test cannot create: add it to FormClasses";
            continue;
        }
        if (const Refusal* R = FindRefusal(File)) {
            const std::string Error = ReadError(*Class, Path, Text);
            EXPECT_NE(Error.find(R->Message), std::string::npos) << "read: '" << Error << "'";
            continue;
        }
        EXPECT_EQ(CheckForm(Class->Type(), Text, File, Class->Published()), std::vector<std::string>());
        EXPECT_EQ(UnboundNames(Class->Type(), Text, File, Class->Published()), std::vector<std::string>());
        EXPECT_EQ(ReadError(*Class, Path, Text), "");
    }
}

TEST_F(FormFilesTest, EveryFormThatOpensSavesToATextThatOpensAsTheSameForm)
{
    for (const std::string& File : FormFilesInTree()) {
        SCOPED_TRACE(File);
        const std::string Text = FileText(fs::path(TOLVANE_SOURCE_DIR) / File);
        const FormClass* Class = FindFormClass(RootClassName(Text));
        if (Class == nullptr || FindRefusal(File) != nullptr)
            continue;
        const std::string First = Class->OpenAndSave(Text);
        std::string Second;
        try {
            Second = Class->OpenAndSave(First);
        } catch (const Exception& E) {
            ADD_FAILURE() << "the saved form does not open: " << E.Message() << "\n" << First;
            continue;
        }
        EXPECT_EQ(First, Second);
    }
}

} // namespace
