#pragma once
// Inside the image room: PNG-encoded images, as icons hold them. Their header is read here; the kinds
// icons hold are decoded by PngDecoder, the rest by Qt's PNG reader within the pixel budget.

#include "ByteSources.hpp"

#include <QImage>

#include <cstddef>
#include <string>

// The bytes of a PNG image that hold its signature and its header's size.
constexpr std::size_t PngHeadSize = 24;

// Whether Data starts with the PNG signature.
bool IsPng(TByteSpan Data);
// The size that a PNG stream's header states, checked against the pixel budget.
TImageSize ReadPngSize(TByteSpan Data, const std::string& SourceName);
// Decodes a PNG stream whose header was checked; raises EInvalidGraphic naming SourceName.
QImage DecodePngImage(TByteSpan Data, const std::string& SourceName);
