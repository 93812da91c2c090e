// libFuzzer entry point: every input is checked and read as a designed form's data onto a real
// form, and what reads is written back. Invalid input may raise the platform's Exception and
// nothing else; crashes, leaks, overflows and reads out of bounds are faults.

#include "FormReader.hpp"
#include "FormWriter.hpp"
#include "Forms.hpp"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Forms are real widgets: they need an application, on no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int Argc = 1;
    static char Name[] = "FormReaderFuzz";
    static char* Argv[] = {Name, nullptr};
    static QApplication App(Argc, Argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    (void)CheckForm(TForm::TypeInfo(), Text, "fuzz input", NoBindings());
    TForm Form(nullptr);
    try {
        ReadComponent(&Form, Text, "fuzz input");
    } catch (const Exception&) {
        return 0;
    }
    (void)WriteComponent(&Form);
    return 0;
}
