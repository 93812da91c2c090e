/*
 * Reads and writes whole files and encodes images to bytes, turning each failure into an exception
 * whose message names the file or the image's size and the cause Qt reports.
 */
#include "FileOutput.hpp"

#include "Hosting.hpp"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

void WriteFileWhole(const std::string& Path, const QByteArray& Bytes, const std::string& What)
{
    QSaveFile File(ToQString(Path));
    // The && chain stops at the first failure, so a short write never reaches commit(), and
    // QSaveFile then discards its temporary file when destroyed, leaving any old file untouched.
    const bool Written =
        File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size() && File.commit();
    if (!Written)
        throw EInOutError("Cannot write " + What + " " + Path + ": " + FromQString(File.errorString()));
}

QByteArray EncodeImage(const QImage& Image, const char* Format)
{
    QByteArray Bytes;
    // The writer encodes into Bytes in memory through this buffer, so nothing touches the disk.
    QBuffer Buffer(&Bytes);
    QImageWriter Writer(&Buffer, Format);
    if (!Writer.write(Image))
        throw EInvalidGraphic("Cannot encode an image of " + std::to_string(Image.width()) + " by " +
                              std::to_string(Image.height()) + " pixels as " + Format + ": " +
                              FromQString(Writer.errorString()));
    return Bytes;
}

QByteArray ReadFileWhole(const std::string& Path, const std::string& What)
{
    QFile File(ToQString(Path));
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot read " + What + " " + Path + ": " + FromQString(File.errorString()));
    QByteArray Bytes = File.readAll();
    // readAll() returns no separate failure flag, so a read error is caught only by checking
    // error() afterwards.
    if (File.error() != QFileDevice::NoError)
        throw EFOpenError("Cannot read " + What + " " + Path + ": " + FromQString(File.errorString()));
    return Bytes;
}
