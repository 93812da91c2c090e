#pragma once
// Inside the platform only: the images an image list keeps.

#include <QImage>

#include <vector>

// The images of an image list, each PixelWidth by PixelHeight in QImage::Format_ARGB32.
struct TImageListData
{
    std::vector<QImage> Images;
};
