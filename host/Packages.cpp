/*
 * Loads design-time packages as shared libraries and records each one it accepts. Load opens the
 * library, looks up its PackageInfo and Register exports, reads the manifest and checks it. It
 * calls Register only after every required package is found loaded, and only then records the
 * handle and the package. PackageName derives the name that requirements use, DescribePackage
 * formats one package as a line, and DefaultPackageFile finds the package relative to the running
 * executable.
 */
#include "Packages.hpp"

#include "DsgnIntf.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

namespace {

// IsLoaded counts these names as loaded without any library behind them.
constexpr const char* RuntimePackages[] = {"vcl30", "VCLX30"};

using TPackageInfoProc = const TPackageInfo* (*)();
using TRegisterProc = void (*)();

template <class F> F Symbol(void* Handle, const char* Name)
{
    // dlsym gives nullptr for an absent symbol, which Load checks before calling.
    return reinterpret_cast<F>(dlsym(Handle, Name));
}

std::string Text(const char* S)
{
    // dlerror and the manifest fields may be null; these become empty strings.
    return S != nullptr ? std::string(S) : std::string();
}

} // namespace

std::string PackageName(const std::string& File)
{
    std::string Name = std::filesystem::path(File).filename().string();
    // Example: "/opt/x/libtolvane.so.1" gives "libtolvane.so.1", then "tolvane.so.1", then, cut at
    // the first dot rather than the last, "tolvane".
    if (Name.rfind("lib", 0) == 0)
        Name = Name.substr(3);
    if (const std::size_t Dot = Name.find('.'); Dot != std::string::npos)
        Name = Name.substr(0, Dot);
    return Name;
}

bool TPackageList::IsLoaded(const std::string& Name) const
{
    for (const char* Runtime : RuntimePackages)
        if (SameText(Name, Runtime))
            return true;
    return std::any_of(FPackages.begin(), FPackages.end(),
                       [&](const TPackage& P) { return SameText(P.Name, Name); });
}

const TPackage& TPackageList::Load(const std::string& File)
{
    const std::string Refused = "Package " + File + " refused: ";
    // RTLD_NOW resolves every symbol now, so unresolved references refuse the package here instead
    // of failing later in a call.
    void* Handle = dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr)
        throw EPackageError(Refused + "it cannot be loaded (" + Text(dlerror()) + ")");
    // dlopen returns the same handle for a library that is already open, so this also catches one
    // library opened under another path.
    if (std::find(FHandles.begin(), FHandles.end(), Handle) != FHandles.end())
        throw EPackageError(Refused + "it is loaded already");
    auto Info = Symbol<TPackageInfoProc>(Handle, "PackageInfo");
    if (Info == nullptr)
        throw EPackageError(Refused + "it exports no PackageInfo");
    auto Register = Symbol<TRegisterProc>(Handle, "Register");
    if (Register == nullptr)
        throw EPackageError(Refused + "it exports no Register");
    const TPackageInfo* Manifest = Info();
    if (Manifest == nullptr)
        throw EPackageError(Refused + "its PackageInfo returns no manifest");
    if (!Manifest->DesignTimeOnly)
        throw EPackageError(Refused + "it is not a design-time only package");
    TPackage Package;
    Package.File = File;
    Package.Name = PackageName(File);
    Package.Description = Text(Manifest->Description);
    Package.FileVersion = Text(Manifest->FileVersion);
    Package.ProductVersion = Text(Manifest->ProductVersion);
    // Requires is a null-terminated array; a null pointer means no requirements.
    for (const char* const* R = Manifest->Requires; R != nullptr && *R != nullptr; ++R)
        Package.Requires.emplace_back(*R);
    // Requirements are checked before Register runs, so a refused package has registered nothing.
    for (const std::string& Required : Package.Requires)
        if (!IsLoaded(Required))
            throw EPackageError(Refused + "it requires the package " + Required + ", which is not loaded");
    try {
        Register();
    } catch (const std::exception& E) {
        throw EPackageError(Refused + "its Register failed: " + E.what());
    } catch (...) {
        throw EPackageError(Refused + "its Register failed with an unknown error");
    }
    // Only a package whose Register returned is recorded, so Packages() lists no failed package.
    FHandles.push_back(Handle);
    FPackages.push_back(std::move(Package));
    return FPackages.back();
}

std::string DescribePackage(const TPackage& Package)
{
    std::string Requires;
    for (const std::string& R : Package.Requires)
        Requires += (Requires.empty() ? "" : ", ") + R;
    return Package.File + ": " + Package.Description + ", version " + Package.FileVersion + ", requires " +
           (Requires.empty() ? "nothing" : Requires);
}

std::string DefaultPackageFile()
{
    std::error_code Error;
    // /proc/self/exe links to the running executable; without it the result is relative to the
    // working folder.
    const std::filesystem::path Executable = std::filesystem::read_symlink("/proc/self/exe", Error);
    if (Error)
        return "../lib/libtolvane.so";
    const std::filesystem::path Lib = Executable.parent_path() / ".." / "lib";
    const std::filesystem::path Built = (Lib / "libtolvane.so").lexically_normal();
    const std::filesystem::path Installed = (Lib / "tolvane" / "libtolvane.so").lexically_normal();
    // Installed wins only when Built is missing and Installed exists; with neither present Built
    // is returned. An error from exists counts as absent.
    return (std::filesystem::exists(Built, Error) || !std::filesystem::exists(Installed, Error) ? Built
                                                                                                : Installed)
        .string();
}
