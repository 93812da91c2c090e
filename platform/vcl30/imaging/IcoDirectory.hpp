#pragma once
// Inside the image room: the directory of an ICO file and the entry an icon shows.
//
// Every entry's header is checked when the directory is read (each image at most MaxIconSide a side,
// a PNG image's stated size included); an entry's pixels are decoded only when asked for.

#include "BmpHeader.hpp"

#include <cstddef>
#include <vector>

// One image of an ICO file, as its directory entry and its own header describe it.
struct TIcoEntry
{
    // The size and depth from the image's own header (the directory's may differ).
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
    bool Png = false;
    // Where the image's bytes lie in the file.
    std::size_t Offset = 0;
    std::size_t Size = 0;
    // A BMP-encoded image's header, offsets from Offset.
    TBmpInfo Bitmap;
};

// Reads and checks an ICO file's header, directory and the header of every image (each at most
// MaxIconSide a side, a PNG image's stated size included); no image is decoded.
std::vector<TIcoEntry> ReadIcoDirectory(TByteSource& Source);

// The entry an icon shows in a Box by Box square: one of exactly that size, else the smallest larger
// one (scaled down), else the largest smaller one; the deeper colour among equals, then the first.
// -1 for no entries. The icon's Width and Height, its preview and its thumbnail all follow it.
int BestIconEntry(const std::vector<TIcoEntry>& Entries, int BoxWidth, int BoxHeight);

// The end of the last image in the file: the bytes an icon needs.
std::size_t IcoDataEnd(const std::vector<TIcoEntry>& Entries);
