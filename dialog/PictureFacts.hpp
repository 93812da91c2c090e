#pragma once
// What the dialog tells of a picture, in hints and to screen readers: what a file's headers say (no
// pixel is read for it), or what the property's own picture is.

#include "Graphics.hpp"
#include "PictureKinds.hpp"

#include <string>

// The hint of the picture file FileName: its full path; its kind, size in pixels, bits per pixel and
// whether it has alpha; for an icon every image and which one the preview and a thumbnail of
// ThumbnailSize pixels show; the file's size and the hex digits the picture takes in a saved form
// as the value of a property of kind Kind. For a file that cannot be read: why.
std::string PictureFileHint(const std::string& FileName, TPropertyType Kind, int ThumbnailSize);
// The same from the file's Facts, already read.
std::string PictureFileHint(const std::string& FileName, const TPictureFacts& Facts, TPropertyType Kind,
                            int ThumbnailSize);

// The same of a picture that no file names: the property's own, or none.
std::string GraphicHint(const TGraphic* Graphic, TPropertyType Kind);
