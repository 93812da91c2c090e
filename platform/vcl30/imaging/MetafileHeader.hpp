#pragma once
// Inside the image room: the header of an enhanced (EMF) or Windows (WMF) metafile, and the check that
// its records lie within the file.

#include "ByteSources.hpp"

#include <array>
#include <string>

// The header of an enhanced (EMF) or Windows (WMF) metafile.
struct TMetafileHeader
{
    bool Enhanced = false;
    // EMF: the bounds rectangle in device pixels, inclusive. WMF with a placeable header: its bounding
    // box in metafile units; without: 0, 0 and the window extent.
    std::array<int, 4> Bounds{};
    // The size in pixels (96 per inch for a placeable WMF).
    int Width = 0;
    int Height = 0;
};

// Recognises an EMF or WMF file, reads its header and checks that its records lie within the data
// up to the end-of-file record.
TMetafileHeader ReadMetafileHeader(TByteSpan Data, const std::string& SourceName);
