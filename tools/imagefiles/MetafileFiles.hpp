#pragma once
// Writers of metafiles with drawing records: an EMF or WMF is built record by record from the
// parameters its format stores, so that a test knows exactly what a file holds and what it should
// show. The record types are written out here again rather than shared with the players, so that a
// wrong number in either shows.

#include "ImageFiles.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>

// EMF record types.
enum TEmfType : std::uint32_t
{
    etPolygon = 3,
    etPolyline = 4,
    etPolyPolygon = 8,
    etSetWindowExt = 9,
    etSetWindowOrg = 10,
    etSetViewportExt = 11,
    etSetViewportOrg = 12,
    etSetPixel = 15,
    etSetMapMode = 17,
    etSetBkMode = 18,
    etSetPolyFillMode = 19,
    etSetTextAlign = 22,
    etSetTextColor = 24,
    etSetBkColor = 25,
    etMoveTo = 27,
    etIntersectClipRect = 30,
    etSaveDc = 33,
    etRestoreDc = 34,
    etSetWorldTransform = 35,
    etSelectObject = 37,
    etCreatePen = 38,
    etCreateBrush = 39,
    etDeleteObject = 40,
    etEllipse = 42,
    etRectangle = 43,
    etRoundRect = 44,
    etArc = 45,
    etChord = 46,
    etPie = 47,
    etLineTo = 54,
    etBeginPath = 59,
    etEndPath = 60,
    etCloseFigure = 61,
    etFillPath = 62,
    etStrokeAndFillPath = 63,
    etStretchDiBits = 81,
    etExtCreateFont = 82,
    etExtTextOutW = 84,
    etPolygon16 = 86,
    etPolyline16 = 87,
};

// Stock objects are selected by these indices with the top bit set.
constexpr std::int32_t EmfStock = static_cast<std::int32_t>(0x80000000u);
constexpr std::int32_t EmfNullBrush = EmfStock | 5;
constexpr std::int32_t EmfNullPen = EmfStock | 8;
constexpr std::int32_t EmfBlackBrush = EmfStock | 4;

// A COLORREF (0x00BBGGRR) from an 0xRRGGBB value.
std::int32_t ColorRef(std::uint32_t Rgb);

// An enhanced metafile: a header with Bounds (device pixels, inclusive) on a reference device of 96
// pixels per inch (3.78 per millimetre), the records added, and the end-of-file record.
class EmfWriter
{
public:
    EmfWriter(int Left, int Top, int Right, int Bottom, int Handles = 8);
    // A record of Type holding Values as 32-bit fields, then Tail (padded to 4 bytes).
    EmfWriter& Add(std::uint32_t Type, std::initializer_list<std::int32_t> Values,
                   const std::string& Tail = "");
    // A font of LOGFONTW at Handle: Height in logical units (negative: the characters'), weight, face.
    EmfWriter& Font(int Handle, int Height, int Weight, const std::u16string& Face, int Escapement = 0);
    // ExtTextOutW of Text at X, Y without advances.
    EmfWriter& Text(int X, int Y, const std::u16string& Text);
    // StretchDIBits of Image (24 bits) onto the rectangle X, Y, Width, Height, whole and SRCCOPY.
    EmfWriter& StretchDib(int X, int Y, int Width, int Height, const TestImage& Image);
    std::string Bytes() const;

private:
    int FBounds[4];
    int FHandles;
    int FRecords = 1;
    std::string FBody;
};

// WMF record functions.
enum TWmfFunction : std::uint16_t
{
    wfSaveDc = 0x001E,
    wfSetBkMode = 0x0102,
    wfSetMapMode = 0x0103,
    wfSetPolyFillMode = 0x0106,
    wfRestoreDc = 0x0127,
    wfSelectObject = 0x012D,
    wfSetTextAlign = 0x012E,
    wfDeleteObject = 0x01F0,
    wfSetBkColor = 0x0201,
    wfSetTextColor = 0x0209,
    wfSetWindowOrg = 0x020B,
    wfSetWindowExt = 0x020C,
    wfLineTo = 0x0213,
    wfMoveTo = 0x0214,
    wfCreatePen = 0x02FA,
    wfCreateFont = 0x02FB,
    wfCreateBrush = 0x02FC,
    wfPolygon = 0x0324,
    wfPolyline = 0x0325,
    wfIntersectClipRect = 0x0416,
    wfEllipse = 0x0418,
    wfRectangle = 0x041B,
    wfTextOut = 0x0521,
    wfPolyPolygon = 0x0538,
    wfRoundRect = 0x061C,
    wfArc = 0x0817,
    wfPie = 0x081A,
    wfChord = 0x0830,
    wfStretchDib = 0x0F43,
};

// A Windows metafile: with Placeable, the placeable header with its box (Left, Top, Right, Bottom
// in logical units) and units per inch; the standard header with an object table of Objects; the
// records added; the end-of-file record.
class WmfWriter
{
public:
    explicit WmfWriter(int Objects = 8);
    WmfWriter& Placeable(int Left, int Top, int Right, int Bottom, int UnitsPerInch);
    // A record of Function holding Words as 16-bit fields (in the order the format stores them), then
    // Tail (padded to 2 bytes).
    WmfWriter& Add(std::uint16_t Function, std::initializer_list<int> Words, const std::string& Tail = "");
    // A record of Function whose first field is a 32-bit colour, then Words.
    WmfWriter& AddColor(std::uint16_t Function, std::uint32_t Rgb, std::initializer_list<int> Words = {});
    WmfWriter& Pen(int Style, int Width, std::uint32_t Rgb);
    WmfWriter& Brush(int Style, std::uint32_t Rgb, int Hatch = 0);
    WmfWriter& Font(int Height, int Weight, const std::string& Face);
    WmfWriter& Text(int X, int Y, const std::string& Text);
    // StretchDIB of Image (24 bits) onto X, Y, Width, Height, whole and SRCCOPY.
    WmfWriter& StretchDib(int X, int Y, int Width, int Height, const TestImage& Image);
    std::string Bytes() const;

private:
    int FObjects;
    bool FPlaceable = false;
    int FBox[4] = {};
    int FUnitsPerInch = 1440;
    std::string FRecords;
    std::size_t FLargest = 3;
};
