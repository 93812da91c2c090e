#pragma once
// Inside the image room: a decoder of the PNG kinds icons hold (8 bits a sample, not interlaced:
// RGBA, RGB, palette, grey and grey with alpha; RGB, palette and grey with or without tRNS). The
// image data is inflated by libdeflate, faster than zlib's inflate that Qt's reader uses, in one call
// into a buffer of the size the header implies, then unfiltered and converted. Anything else (16
// bits, fewer than 8, interlaced, a chunk out of place, a CRC or an inflated size that is wrong) is
// left to Qt's reader, so that every PNG opens as it would there.
// The CRCs of the header, palette, transparency and end chunks are checked; the image data's are not
// (a pass over all of it): the zlib stream's Adler-32 of the inflated rows, which libdeflate checks,
// guards them. An image whose data's CRC alone is wrong, its stream intact, therefore opens, where Qt's
// reader refuses it.

#include "ByteSources.hpp"

#include <QImage>

// The image of a PNG stream as QImage::Format_ARGB32, or a null image when the stream is not one this
// decoder takes (MaxSide bounds its width and height). Raises EOutOfMemory naming Source when the
// image's memory cannot be had.
QImage DecodeOwnPng(TByteSpan Data, int MaxSide, const std::string& Source);
