#pragma once
// What one picture may make the readers read and allocate, and how a failed allocation is told.

#include "SysUtils.hpp"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

// The pixel budget of one image: at most 65535 pixels a side and 2^26 pixels (256 MB at 32 bits,
// 8192 by 8192). It bounds what a small, highly compressed file can make a reader allocate.
constexpr int MaxImageSide = 65535;
constexpr std::int64_t MaxImagePixels = std::int64_t(1) << 26;
// The ICO format states an image's size in one byte each way (0 for 256): larger images are refused.
constexpr int MaxIconSide = 256;

// A size that a header states.
struct TImageSize
{
    int Width = 0;
    int Height = 0;
};

// Raises EInvalidGraphic naming Source when Width by Height exceeds the pixel budget.
inline void CheckImageSize(const std::string& Source, std::int64_t Width, std::int64_t Height)
{
    if (Width > MaxImageSide || Height > MaxImageSide || Width * Height > MaxImagePixels)
        throw EInvalidGraphic(Source + ": image too large (" + std::to_string(Width) + " x " +
                              std::to_string(Height) + ")");
}

// Runs Read, turning a failed allocation into EOutOfMemory naming Source: no std::bad_alloc leaves
// the graphics unit.
template <class TRead> auto GuardMemory(const std::string& Source, TRead&& Read) -> decltype(Read())
{
    try {
        return Read();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(Source + ": not enough memory to read the image");
    } catch (const std::length_error&) {
        throw EOutOfMemory(Source + ": not enough memory to read the image");
    }
}
