/*
 * Shared helpers for the graphics tests: they build bitmaps and icons by loading files made from
 * test images, turn pixels into 0xAARRGGBB values, and compare graphics pixel by pixel against a
 * test image or another graphic. The image comparisons stop at a size mismatch and after a few
 * pixel differences, so a bad image gives a short failure. The graphic-to-graphic comparisons
 * check alpha first and ignore the colour of fully transparent pixels.
 */
#pragma once
// What the graphics tests share: graphics and image files made from test images, and checks of the
// pixels of a graphic against a test image or against another graphic.

#include "Graphics.hpp"
#include "ImageFiles.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> Bytes(const std::string& S)
{
    return {S.begin(), S.end()};
}

// TColor keeps red in its low byte and blue in bits 16 to 23; this swaps them and puts alpha on
// top, e.g. Argb(0x123456, 255) gives 0xFF563412.
inline std::uint32_t Argb(TColor Color, int Alpha)
{
    const auto C = static_cast<std::uint32_t>(Color);
    return static_cast<std::uint32_t>(Alpha) << 24 | (C & 0xFF) << 16 | (C & 0xFF00) | ((C >> 16) & 0xFF);
}

// Hex without padding, used only in failure messages.
inline std::string PixelHex(std::uint32_t Value)
{
    std::ostringstream Out;
    Out << std::hex << Value;
    return Out.str();
}

// Compares every pixel that Get reports with Expected; reports the first few differences.
inline void ExpectPixels(int Width, int Height, const std::function<std::uint32_t(int, int)>& Get,
                         const TestImage& Expected)
{
    // ASSERT returns from this void function at once on a size mismatch, before any pixel is read.
    ASSERT_EQ(Width, Expected.Width);
    ASSERT_EQ(Height, Expected.Height);
    int Differences = 0;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            if (Get(X, Y) != Expected.At(X, Y)) {
                ADD_FAILURE() << "pixel (" << X << ", " << Y << ") is " << PixelHex(Get(X, Y))
                              << ", expected " << PixelHex(Expected.At(X, Y));
                // Stops after five differences, so one wrong image does not flood the output.
                if (++Differences == 5)
                    return;
            }
}

inline void ExpectBitmap(const TBitmap& Bitmap, const TestImage& Expected)
{
    ExpectPixels(
        Bitmap.Width(), Bitmap.Height(),
        [&](int X, int Y) { return Argb(Bitmap.Pixel(X, Y), Bitmap.Alpha(X, Y)); }, Expected);
}

inline void ExpectIconImage(const TIcon& Icon, int Index, const TestImage& Expected)
{
    SCOPED_TRACE("icon image " + std::to_string(Index));
    ExpectPixels(
        Icon.ImageWidth(Index), Icon.ImageHeight(Index),
        [&](int X, int Y) { return Argb(Icon.Pixel(Index, X, Y), Icon.Alpha(Index, X, Y)); }, Expected);
}

inline std::string Rle8File(const std::string& Stream)
{
    // The header of a 4 x 2 8-bit RLE bitmap, with Stream inserted unchanged as its pixel data, so
    // tests can feed hand-made RLE streams to the reader.
    return BmpFile(PatternImage(4, 2, 4), {.BitsPerPixel = 8, .Rle = true, .RawPixels = Stream});
}

inline std::unique_ptr<TBitmap> BitmapOf(const TestImage& Image)
{
    auto Bitmap = std::make_unique<TBitmap>();
    // 32 bits per pixel, so the test image's alpha carries into the bitmap.
    Bitmap->LoadFromBytes(Bytes(BmpFile(Image, {.BitsPerPixel = 32})), "pattern.bmp");
    return Bitmap;
}

inline std::unique_ptr<TIcon> IconOf(const std::vector<IconEntry>& Entries)
{
    auto Icon = std::make_unique<TIcon>();
    Icon->LoadFromBytes(Bytes(IcoFile(Entries)), "pattern.ico");
    return Icon;
}

inline void ExpectSamePixels(const TBitmap& Expected, const TBitmap& Actual)
{
    ASSERT_EQ(Expected.Width(), Actual.Width());
    ASSERT_EQ(Expected.Height(), Actual.Height());
    for (int Y = 0; Y < Expected.Height(); ++Y) {
        for (int X = 0; X < Expected.Width(); ++X) {
            // Alpha is compared before colour, so a transparency mismatch is reported as such.
            ASSERT_EQ(Expected.Alpha(X, Y), Actual.Alpha(X, Y)) << X << "," << Y;
            // Fully transparent pixels carry no colour worth keeping.
            if (Expected.Alpha(X, Y) != 0) {
                ASSERT_EQ(Expected.Pixel(X, Y), Actual.Pixel(X, Y)) << X << "," << Y;
            }
        }
    }
}

inline void ExpectSamePixels(const TIcon& Expected, const TIcon& Actual)
{
    ASSERT_EQ(Expected.ImageCount(), Actual.ImageCount());
    for (int I = 0; I < Expected.ImageCount(); ++I) {
        ASSERT_EQ(Expected.ImageWidth(I), Actual.ImageWidth(I));
        ASSERT_EQ(Expected.ImageHeight(I), Actual.ImageHeight(I));
        for (int Y = 0; Y < Expected.ImageHeight(I); ++Y) {
            for (int X = 0; X < Expected.ImageWidth(I); ++X) {
                ASSERT_EQ(Expected.Alpha(I, X, Y), Actual.Alpha(I, X, Y)) << I << ": " << X << "," << Y;
                if (Expected.Alpha(I, X, Y) != 0) {
                    ASSERT_EQ(Expected.Pixel(I, X, Y), Actual.Pixel(I, X, Y)) << I << ": " << X << "," << Y;
                }
            }
        }
    }
}

inline std::string Ico(std::vector<TestImage> Images)
{
    // Only the image of each entry is filled in; its other fields keep their defaults.
    std::vector<IconEntry> Entries(Images.size());
    for (std::size_t I = 0; I < Images.size(); ++I)
        Entries[I].Image = std::move(Images[I]);
    return IcoFile(Entries);
}

inline std::unique_ptr<TBitmap> Solid(int Width, int Height, TColor Color)
{
    auto Bitmap = std::make_unique<TBitmap>();
    // SetSize leaves opaque white pixels, which the loop then overwrites one by one.
    Bitmap->SetSize(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Bitmap->SetPixel(X, Y, Color);
    return Bitmap;
}
