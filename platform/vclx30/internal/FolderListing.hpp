#pragma once
// Inside the file-system controls only: a folder's entries, read in one pass and sorted once, which
// the directory list and the file list it drives share, and the file list's mask, compiled once.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

enum TEntryKind : std::uint8_t
{
    ekOther,
    ekDirectory,
    ekFile
};

// Semicolon-separated masks (see MatchesMask in FileCtrl.hpp), split and trimmed once.
class TFileMask
{
public:
    explicit TFileMask(const std::string& Mask);
    bool Matches(std::string_view Name) const;

private:
    bool FEverything = false;
    std::vector<std::string> FPatterns;
    // Of FPatterns, those that are '*' and a plain ending ("*.BMP"): the ending, lowered.
    std::vector<std::string> FEndings;
};

// The entries of a folder, sorted without regard to the case of the letters a to z, names equal
// that way in byte order. A link counts as what it points to; an entry whose kind cannot be told
// (a broken link) is neither a directory nor a file. The names lie back to back in one block.
class TFolderListing
{
public:
    // Reads Directory. When it cannot be listed (missing, not a directory, not readable), Error
    // says why and the listing is empty.
    static std::shared_ptr<const TFolderListing> Read(const std::string& Directory, std::error_code& Error);

    int Count() const { return static_cast<int>(FEntries.size()); }
    std::string_view Name(int Index) const;
    TEntryKind Kind(int Index) const { return FEntries[static_cast<std::size_t>(Index)].Kind; }

    // The names of the entries of Kind, in order: those that start with '.' only when Hidden is
    // set, and only those that Mask matches when it is given.
    std::vector<std::string_view> Names(TEntryKind Kind, bool Hidden, const TFileMask* Mask = nullptr) const;

private:
    struct TEntry
    {
        std::uint32_t Offset;
        std::uint32_t Length;
        TEntryKind Kind;
    };
    // Sorts the entries read, keys made once per name.
    void Sort();

    std::string FBytes;
    std::vector<TEntry> FEntries;
};
