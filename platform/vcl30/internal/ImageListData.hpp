#pragma once
// Inside the platform only: the images an image list keeps, and the memory its thumbnails are made in.

#include "Imaging.hpp"

#include <QImage>

#include <vector>

struct TImageListData
{
    // Each PixelWidth by PixelHeight in QImage::Format_ARGB32.
    std::vector<QImage> Images;
    // Kept from one thumbnail to the next: a fill makes hundreds.
    TReductionContext Context;
};
