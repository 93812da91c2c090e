#pragma once
// Inside the image room: a bitmap's pixels written as a BMP file.

#include <QImage>

#include <cstdint>
#include <vector>

// A BMP file: 24 bits per pixel when every pixel is opaque, else 32 with alpha in the fourth
// byte; rows bottom-up, each padded to four bytes.
std::vector<std::uint8_t> EncodeBmp(const QImage& Image);
