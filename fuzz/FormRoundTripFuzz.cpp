// libFuzzer entry point: every input is opened as the host opens a designed form (read onto a real
// form, scaled to the screen's resolution), saved, opened again and saved again. Invalid input may
// raise the platform's Exception and nothing else; what opens must save to a text that opens again
// and saves to the same text. Crashes, leaks, overflows and reads out of bounds are faults too.

#include "FormReader.hpp"
#include "FormWriter.hpp"
#include "Forms.hpp"
#include "FuzzSupport.hpp"
#include "SampleComponents.hpp"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Opens Text as the host does and returns what saving it writes.
std::string OpenAndSave(const std::string& Text, const char* Source)
{
    TForm Form(nullptr);
    const std::string ClassName = ReadComponent(&Form, Text, Source);
    Form.ScaleToScreen();
    return WriteComponent(&Form, ClassName);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Forms are real widgets: they need an application, on no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int Argc = 1;
    static char Name[] = "FormRoundTripFuzz";
    static char* Argv[] = {Name, nullptr};
    static QApplication App(Argc, Argv);
    // The host's sample component, as the host registers it before it opens a form.
    RegisterClass(TSampleComponent::TypeInfo());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    std::string First;
    try {
        First = OpenAndSave(Text, "fuzz input");
    } catch (const Exception&) {
        return 0;
    }
    std::string Second;
    try {
        Second = OpenAndSave(First, "saved form");
    } catch (const Exception& E) {
        FuzzFailure("the saved form does not open: " + E.Message() + "\n" + First);
    }
    if (Second != First)
        FuzzFailure("saved again, the form differs:\n" + First + "-- and then --\n" + Second);
    return 0;
}
