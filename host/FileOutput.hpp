#pragma once
// Files the host writes besides forms (screenshots, the demo's images): whole or not at all, and
// failures that name the file and the cause the system gives (a read-only file system, no space
// left, permission denied).

#include "SysUtils.hpp"

#include <QByteArray>

#include <string>

class QImage;

// Writes Bytes into Path, replacing the file whole or not at all. Raises EInOutError
// "Cannot write WHAT PATH: CAUSE".
void WriteFileWhole(const std::string& Path, const QByteArray& Bytes, const std::string& What);

// Image in the file format Format ("PNG", "BMP"); raises EInvalidGraphic when it cannot be encoded.
QByteArray EncodeImage(const QImage& Image, const char* Format);

// The whole of the file Path; raises EFOpenError "Cannot read WHAT PATH: CAUSE".
QByteArray ReadFileWhole(const std::string& Path, const std::string& What);
