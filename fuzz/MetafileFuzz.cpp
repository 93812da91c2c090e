// A metafile's header and records, checked as LoadFromFile reads an EMF or WMF file (the target is
// built once per format, FUZZ_SOURCE_NAME naming it). Invalid input may raise the platform's
// Exception and nothing else.

#include "FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TMetafile Metafile;
    try {
        Metafile.LoadFromBytes(InputBytes(Data, Size), FUZZ_SOURCE_NAME);
    } catch (const Exception&) {
        return 0;
    }
    if (Metafile.Empty() || Metafile.Width() < 0 || Metafile.Height() < 0 || Metafile.Bounds().size() != 4 ||
        Metafile.Bytes().size() != Size)
        FuzzFailure("a metafile loaded with a bad description");
    (void)Metafile.Kind();
    return 0;
}
