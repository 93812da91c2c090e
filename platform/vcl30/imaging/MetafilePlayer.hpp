#pragma once
// Inside the image room: playing an EMF or WMF file's records onto a QPainter (EmfPlayer.cpp,
// WmfPlayer.cpp, drawing through MetafileCanvas), and what one play may cost.
//
// A record that is malformed (fields past its end, an object index out of the table, a bitmap that
// does not decode) is skipped and the rest are played; a record the players do not know (comments,
// printer escapes, EMF+ data) is passed over. Either way the picture shows what could be drawn.

#include "ByteSources.hpp"

#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <stdexcept>
#include <string>

// The budgets of one play. A hostile file can make a metafile's records cheap to store and costly to
// draw; past any of these the play stops where it is, and what was drawn stays.
// - records played: a million, far beyond what drawings hold (a chart has thousands);
constexpr std::int64_t MaxPlayedRecords = std::int64_t(1) << 20;
// - area: the painter's pixels that figures cover (each figure's bounds, clipped to the painter's
//   device), summed: 2^28, 64 times the largest image the readers take, some tenths of a second of
//   filling;
constexpr std::int64_t MaxPaintedPixels = std::int64_t(1) << 28;
// - points: vertices of lines and figures, characters of text, 4 million;
constexpr std::int64_t MaxPlayedPoints = std::int64_t(1) << 22;
// - bitmap pixels decoded from the records, summed: the pixel budget of one image (ImageLimits.hpp);
constexpr std::int64_t MaxPlayedBitmapPixels = std::int64_t(1) << 26;
// - saved states (SaveDC) at once, each a copy of the context.
constexpr int MaxSavedStates = 1024;
// Figures whose bounds reach farther than this from the painter's device (in its pixels) are not
// drawn: coordinates that large only come from broken files, and the rasteriser's cost grows with
// them.
constexpr double MaxDeviceCoordinate = 1 << 24;

// Raised by the canvas when a budget is spent; the player ends the play with its message.
class TPlayStopped : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Plays the records of a metafile onto Painter. EMF: the header's bounds (device pixels of the
// recording device) are mapped onto Target; WMF: the placeable header's box, else the first window
// set by the records (Frame's size 0: none), is. Returns "" when every record played, else the first
// problem: a record skipped and why, or where a budget stopped the play; each names Source.
std::string PlayEmf(TByteSpan Data, QPainter& Painter, const QRectF& Target, const std::string& Source);
std::string PlayWmf(TByteSpan Data, QPainter& Painter, const QRectF& Target, const std::string& Source);
