#include "Designer.hpp"

#include "FormReader.hpp"
#include "Graphics.hpp"
#include "SampleComponents.hpp"

#include <cctype>
#include <vector>

extern const char* const SampleFormData;

namespace {

// The class that the first line of form data names for its root ("object Form1: TForm1"), or
// TForm when it names none.
std::string RootClassName(const std::string& Data)
{
    auto IsNameChar = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; };
    const std::size_t Colon = Data.find(':');
    const std::size_t LineEnd = Data.find('\n', Data.find_first_not_of(" \t\r\n"));
    if (Colon == std::string::npos || Colon > LineEnd)
        return "TForm";
    std::size_t Start = Colon + 1;
    while (Start < Data.size() && (Data[Start] == ' ' || Data[Start] == '\t'))
        ++Start;
    std::size_t End = Start;
    while (End < Data.size() && IsNameChar(Data[End]))
        ++End;
    return End > Start ? Data.substr(Start, End - Start) : "TForm";
}

} // namespace

TDesignedForm OpenDesignedForm(const std::string& FormFile)
{
    // The sample component lives in a static library: naming its class here links it in, and with
    // it the registration that lets form data create it.
    RegisterClass(TSampleComponent::TypeInfo());
    std::string Data = SampleFormData;
    std::string SourceName = "the sample form";
    if (!FormFile.empty()) {
        const std::vector<std::uint8_t> Bytes = ReadFileBytes(FormFile);
        Data.assign(Bytes.begin(), Bytes.end());
        SourceName = FormFile;
    }
    TDesignedForm Designed{std::make_unique<TForm>(nullptr), FormFile, RootClassName(Data)};
    ReadComponent(Designed.Form.get(), Data, SourceName);
    Designed.Form->ScaleToScreen();
    return Designed;
}
