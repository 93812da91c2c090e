#include "Designer.hpp"

#include "FormReader.hpp"
#include "Graphics.hpp"
#include "SampleComponents.hpp"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <sys/resource.h>
#include <utility>
#include <vector>

extern const char* const SampleFormData;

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
    TDesignedForm Designed{std::make_unique<TForm>(nullptr), FormFile, ""};
    Designed.ClassName = ReadComponent(Designed.Form.get(), std::move(Data), SourceName);
    Designed.Form->ScaleToScreen();
    return Designed;
}

void PrepareToPaintLargeForms()
{
    if (!qEnvironmentVariableIsSet("QT_NO_SUBTRACTOPAQUESIBLINGS"))
        qputenv("QT_NO_SUBTRACTOPAQUESIBLINGS", QByteArrayLiteral("1"));
    // The kernel checks the limit whenever the main thread's stack grows, and leaves at least
    // 128 MB below it free for it: raising the soft limit here takes effect at once.
    constexpr rlim_t Wanted = rlim_t{64} << 20;
    rlimit Limit{};
    if (getrlimit(RLIMIT_STACK, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY || Limit.rlim_cur >= Wanted)
        return;
    Limit.rlim_cur = Limit.rlim_max == RLIM_INFINITY ? Wanted : std::min(Wanted, Limit.rlim_max);
    setrlimit(RLIMIT_STACK, &Limit);
}
