#pragma once
// The text of a settings file: the ini format of Qt's QSettings (IniFormat), read and written here as
// QSettings reads and writes it, so that a file saved by either reads the same in both. The store
// (Registry.cpp) does the file handling, the locking and the bounds around it.
//
// What QSettings writes: sections in sorted order, "[General]" first for keys outside any section,
// each after a blank line but the first; in each section its keys in sorted order, one "key=value"
// a line. Keys are escaped with %XX (%UXXXX beyond Latin-1) for every character but letters, digits,
// '_', '-' and '.', and '/' becomes '\' (but for a '/' that ends a key, written %2F so that the line
// stays a value, where QSettings writes a file it cannot read back). Values are text in UTF-8 with C escapes
// for control characters, '"' and '\', quoted when they hold ';', ',' or '=' or start or end with a space; a
// typed value is text after '@' ("@ByteArray(...)" keeps its bytes, escaped past 0x7E; "@@" escapes
// a leading '@'). Reading skips comments (';' to the end of the line), joins lines ended by '\',
// takes unquoted commas as a list and drops unquoted trailing blanks.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

// A stored value, unescaped: one string, or a list where the file had commas outside quotes. A typed
// value keeps its text ("@ByteArray(...)", "@Rect(1 2 3 4)"), so that it is written back as it was.
struct TIniValue
{
    QStringList Items;
    bool IsList = false;
    bool operator==(const TIniValue&) const = default;
};

// Values by key, "Section/Ident" ("Ident" alone outside any section), in the order QString sorts.
using TIniValues = std::map<QString, TIniValue>;

enum TIniRead : unsigned char
{
    irRead,
    irInvalid,
    irTooMany
};

// Reads Data into Values; a later value of a key replaces an earlier one. irInvalid where QSettings
// finds a format error (a line that is neither a section, a value nor a comment, or a section with no
// closing bracket); the rest is read all the same. irTooMany, with Values left partly read, as soon as
// more than MaxValues value lines have been seen.
TIniRead ReadIni(QByteArrayView Data, TIniValues& Values, std::size_t MaxValues);

// The file QSettings writes for Values.
QByteArray WriteIni(const TIniValues& Values);

// A value as the store writes text: UTF-8 text as a string, other bytes as a byte array.
TIniValue IniText(const std::string& Text);
// The text a value holds: a string's UTF-8, a byte array's bytes. None for a list or a typed value
// that is not text (@Invalid, @Rect, @Size, @Point, @Variant, @DateTime).
std::optional<std::string> IniTextOf(const TIniValue& Value);
