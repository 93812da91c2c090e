#pragma once
// Inside the platform only: the platform's colours, fonts, cursors and list entries as Qt has them.
// Text itself converts with ToQString and FromQString (Hosting.hpp).

#include "Controls.hpp"
#include "Hosting.hpp"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <string>

// Entries of lists and combo boxes show text but keep the bytes they were given: a file name that
// is not UTF-8 is shown with replacement characters and still reads back as the file system's
// bytes. EntryBytes is what an entry keeps beside the shown text of S (nothing when the text gives
// S back); EntryText gives the entry's bytes while the shown text is still what S showed, else the
// text.
constexpr int EntryBytesRole = Qt::UserRole + 16;
QVariant EntryBytes(const std::string& S);
// The part of a control's caption that it shows: the first MaxShownBytes bytes (cut at a character's
// start). Qt lays a text out whole to draw or measure it, at some 36 bytes a character, and a
// screen full of text holds far less than this.
constexpr std::size_t MaxShownBytes = 65536;
QString ToShownText(const std::string& Caption);
// The shown part of a caption whose & marks an accelerator (&& stands for &), without the marks.
QString ToShownCaption(const std::string& Caption);
std::string EntryText(const QString& Shown, const QVariant& Bytes);
// A colour as an opaque QRgb; system colours take the classic Windows scheme, clNone is transparent.
QRgb ColorToRgb(TColor Color);
QColor ToQColor(TColor Color);
// The font as Qt draws it: the family (metric-compatible substitutes for families that are not
// installed), the pixel size from Height (negative: character height; positive: cell height),
// and the style.
QFont ToQFont(const TFont& Font);
// Sets the widget's font and its text colour.
void ApplyFontTo(QWidget* Widget, const TFont& Font);
// Qt's shape for a cursor; false for crDefault (the widget's own cursor).
bool ToQtCursor(TCursor Cursor, Qt::CursorShape& Shape);
