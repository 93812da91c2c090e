#pragma once
// TestImage and QImage: the conversions both ways, and where two images differ.

#include "ImageFiles.hpp"

#include <QImage>

#include <string>

// Non-premultiplied ARGB32 pixels of Image, and back from any QImage.
QImage ToQImage(const TestImage& Image);
TestImage FromQImage(const QImage& Image);

// How Difference compares two pixels.
struct TPixelMatch
{
    // How far each channel, alpha included, may stray.
    int Tolerance = 0;
    // Two wholly transparent pixels are alike whatever their colours: readers differ there, and
    // nothing shows it.
    bool AnyTransparentColour = false;
};

// Where Actual first differs from Expected, their sizes first, then pixel by pixel (as
// non-premultiplied ARGB), or "" when they are alike.
std::string Difference(const TestImage& Actual, const TestImage& Expected, const TPixelMatch& Match = {});
// The same for two QImages, which must also have the same format.
std::string Difference(const QImage& Actual, const QImage& Expected, const TPixelMatch& Match = {});

// How two renderings of the same drawing by different rasterisers may differ: a pixel of either
// counts as different when no pixel within Reach of its place in the other has a colour within
// Tolerance (each channel). Edges a pixel apart are alike; a missing figure, a wrong colour or a
// drawing in the wrong place or at the wrong scale is not.
struct TDrawingMatch
{
    int Tolerance = 48;
    int Reach = 1;
    // Differing pixels allowed, as a share of the image's.
    double Allowed = 0.002;
};

// "" when the two images (same size) are alike as Match says, else the count of differing pixels and
// the first of them.
std::string DrawingDifference(const QImage& Actual, const QImage& Expected, const TDrawingMatch& Match = {});
