/*
 * Describes this package and registers TTolvaneProperty as the dialog editor for TBitmap and TIcon
 * properties.
 */
#include "Package.hpp"

#include "Graphics.hpp"
#include "TolvaneProperty.hpp"
#include "TolvaneVersion.hpp"

const TPackageInfo* PackageInfo()
{
    // The trailing null marks the end of the required-package list.
    static const char* const Requires[] = {"vcl30", "VCLX30", nullptr};
    static const TPackageInfo Info{"Tolvane Property Editor", TolvaneVersion, TolvaneVersion, true, Requires};
    return &Info;
}

void Register()
{
    RegisterPropertyEditor(TBitmap::TypeInfo(), nullptr, "", TTolvaneProperty::EditorClass());
    RegisterPropertyEditor(TIcon::TypeInfo(), nullptr, "", TTolvaneProperty::EditorClass());
}
