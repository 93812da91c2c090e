#pragma once
// Metafiles written by another program's writer: libUEMF (Debian's libuemf-dev), the library that
// Inkscape's metafile export is built on. Each file holds a known drawing, ForeignDrawing, expressed
// in that library's calls, so that the player can be compared with what the file must show.

#include <QPainter>

#include <string>

// The figures of the drawing, in pixels of a 200 x 150 picture, drawn in this order.
enum TForeignFigure : unsigned
{
    ffRectangle = 1,  // blue-outlined, red
    ffEllipse = 2,    // green
    ffTriangle = 4,   // yellow
    ffPie = 8,        // blue
    ffRoundRect = 16, // magenta
    ffBitmap = 32,    // four coloured squares stretched (EMF only)
    ffBorder = 64,    // a black polyline along the top and the right
    ffAll = 127
};
void ForeignDrawing(QPainter& Painter, unsigned Figures);
constexpr int ForeignWidth = 200;
constexpr int ForeignHeight = 150;

// Writes the figures as a placeable WMF of 96 * Scale units an inch (Scale units a pixel) into
// FileName, the whole picture filled white first; "" when libUEMF wrote it, else why not.
std::string WriteUemfWmf(const std::string& FileName, int Scale, unsigned Figures);
// Writes the figures as an EMF in the mapping mode Mode (1: pixels; 8: anisotropic, ten units a
// pixel).
std::string WriteUemfEmf(const std::string& FileName, int Mode, unsigned Figures);
