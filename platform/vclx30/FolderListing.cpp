// A folder's entries read in one pass and sorted once; masks compiled once.

#include "FolderListing.hpp"

#include "SysUtils.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <numeric>
#include <sstream>
#include <sys/stat.h>

namespace {

// Lowers only the ASCII letters A to Z; every other byte, including each byte of a multi-byte
// UTF-8 character, is returned unchanged.
char LowerChar(char C)
{
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// The position after the UTF-8 character that starts at I.
std::size_t NextChar(std::string_view S, std::size_t I)
{
    ++I;
    while (I < S.size() && (static_cast<unsigned char>(S[I]) & 0xC0) == 0x80)
        ++I;
    return I;
}

// Matches Name against a wildcard pattern: '*' takes any run, possibly empty, '?' takes one UTF-8
// character, and other bytes match with A to Z case ignored. On a mismatch after a '*' it
// backtracks: the pattern restarts after that star, and the star's run grows by one character.
// Example: "ab.bmp" against "*.bmp" fails '.' against 'a' and then 'b', so the run grows to "ab";
// ".bmp" then matches, P reaches 5 and the result is true.
bool MatchesPattern(std::string_view Name, std::string_view Pattern)
{
    std::size_t N = 0;
    std::size_t P = 0;
    // The last '*' seen and where in Name its run ends so far, to widen the run on a mismatch.
    std::size_t Star = std::string_view::npos;
    std::size_t StarEnd = 0;
    while (N < Name.size()) {
        if (P < Pattern.size() && Pattern[P] == '*') {
            Star = P++;
            StarEnd = N;
        } else if (P < Pattern.size() && Pattern[P] == '?') {
            N = NextChar(Name, N);
            ++P;
        } else if (P < Pattern.size() && LowerChar(Pattern[P]) == LowerChar(Name[N])) {
            ++N;
            ++P;
        } else if (Star != std::string_view::npos) {
            P = Star + 1;
            N = StarEnd = NextChar(Name, StarEnd);
        } else {
            return false;
        }
    }
    // Name is used up, so only trailing stars may remain: "a" matches "a*" but not "a?".
    while (P < Pattern.size() && Pattern[P] == '*')
        ++P;
    return P == Pattern.size();
}

std::string Trim(const std::string& S)
{
    // Strips only spaces and tabs at both ends; an all-blank part becomes empty, and the mask then
    // drops it.
    std::size_t First = S.find_first_not_of(" \t");
    if (First == std::string::npos)
        return "";
    return S.substr(First, S.find_last_not_of(" \t") - First + 1);
}

// The kind of Entry of the open directory Folder: links, and entries whose type the directory does
// not record, are asked of the file system, links followed.
TEntryKind KindOf(DIR* Folder, const dirent& Entry)
{
    switch (Entry.d_type) {
    case DT_DIR:
        return ekDirectory;
    case DT_REG:
        return ekFile;
    case DT_LNK:
    // fstatat with flags 0 follows the link, so a link to a directory counts as a directory; a
    // failing stat, as for a broken link, gives ekOther.
    case DT_UNKNOWN: {
        struct stat Status = {};
        if (::fstatat(::dirfd(Folder), Entry.d_name, &Status, 0) != 0)
            return ekOther;
        return S_ISDIR(Status.st_mode) ? ekDirectory : S_ISREG(Status.st_mode) ? ekFile : ekOther;
    }
    default:
        return ekOther;
    }
}

struct TCloseDir
{
    // The deleter for the unique_ptr in Read; unique_ptr never calls it on a null pointer, so a
    // failed opendir is never closed.
    void operator()(DIR* Folder) const { ::closedir(Folder); }
};

} // namespace

TFileMask::TFileMask(const std::string& Mask)
{
    // Each ';'-separated part takes one of three forms: "*.*" matches everything, a star followed
    // by a wildcard-free ending goes to FEndings for a tail compare, and any other non-empty part
    // goes to MatchesPattern. A lone "*" has size 1 and lands in FPatterns.
    std::istringstream Parts(Mask);
    for (std::string Part; std::getline(Parts, Part, ';');) {
        std::string Pattern = Trim(Part);
        if (Pattern == "*.*")
            FEverything = true;
        else if (Pattern.size() > 1 && Pattern[0] == '*' &&
                 Pattern.find_first_of("*?", 1) == std::string::npos)
            FEndings.push_back(LowerCase(Pattern.substr(1)));
        else if (!Pattern.empty())
            FPatterns.push_back(std::move(Pattern));
    }
}

bool TFileMask::Matches(std::string_view Name) const
{
    if (FEverything)
        return true;
    // An ending matches when it equals Name's tail with A to Z lowered; the ending itself was
    // lowered when the mask was built.
    for (const std::string& Ending : FEndings)
        if (Name.size() >= Ending.size() &&
            std::equal(Ending.begin(), Ending.end(), Name.end() - static_cast<std::ptrdiff_t>(Ending.size()),
                       [](char E, char N) { return E == LowerChar(N); }))
            return true;
    for (const std::string& Pattern : FPatterns)
        if (MatchesPattern(Name, Pattern))
            return true;
    return false;
}

std::shared_ptr<const TFolderListing> TFolderListing::Read(const std::string& Directory,
                                                           std::error_code& Error)
{
    // Cleared first, so a caller that reuses Error sees no stale code after a successful read.
    Error.clear();
    auto Listing = std::make_shared<TFolderListing>();
    const std::unique_ptr<DIR, TCloseDir> Folder(::opendir(Directory.c_str()));
    if (Folder == nullptr) {
        Error = std::error_code(errno, std::generic_category());
        // The listing returned on failure is empty, never null.
        return Listing;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, reset before each
        // call, tells the two apart.
        errno = 0;
        const dirent* Entry = ::readdir(Folder.get());
        if (Entry == nullptr) {
            if (errno != 0) {
                Error = std::error_code(errno, std::generic_category());
                // A read error discards the entries gathered so far and returns a fresh empty
                // listing.
                return std::make_shared<TFolderListing>();
            }
            break;
        }
        const std::string_view Name(Entry->d_name);
        if (Name == "." || Name == "..")
            continue;
        // Offsets and lengths are 32-bit, so the name block may not pass 4294967295 bytes; a
        // folder that would push it further is reported as value_too_large.
        if (Listing->FBytes.size() + Name.size() > std::numeric_limits<std::uint32_t>::max()) {
            Error = std::make_error_code(std::errc::value_too_large);
            return std::make_shared<TFolderListing>();
        }
        Listing->FEntries.push_back({static_cast<std::uint32_t>(Listing->FBytes.size()),
                                     static_cast<std::uint32_t>(Name.size()), KindOf(Folder.get(), *Entry)});
        Listing->FBytes.append(Name);
    }
    // Sorted once, here, before the listing is handed out as const.
    Listing->Sort();
    return Listing;
}

void TFolderListing::Sort()
{
    // The keys: the names with A to Z lowered, at the same places as the names.
    std::string Keys = FBytes;
    for (char& C : Keys)
        C = LowerChar(C);
    const auto Text = [](const std::string& Block, const TEntry& E) {
        return std::string_view(Block).substr(E.Offset, E.Length);
    };
    // Each name's sort key starts with its first sixteen key bytes as two numbers (zero past the
    // key's end, and names hold no zero byte), so that most comparisons take two number compares.
    struct TSortEntry
    {
        std::uint64_t First;
        std::uint64_t Second;
        std::uint32_t Index;
    };
    // Packs eight key bytes big-endian, so comparing the numbers compares the bytes in order.
    // Example: key "ab" gives 0x6162000000000000 as First and 0 as Second, and the zero padding
    // sorts a shorter key before a longer one with the same start.
    const auto Number = [](std::string_view Key, std::size_t From) {
        std::uint64_t N = 0;
        for (std::size_t I = From; I < From + 8; ++I)
            N = N << 8 | (I < Key.size() ? static_cast<unsigned char>(Key[I]) : 0u);
        return N;
    };
    std::vector<TSortEntry> Order;
    Order.reserve(FEntries.size());
    for (std::uint32_t I = 0; I < FEntries.size(); ++I) {
        const std::string_view Key = Text(Keys, FEntries[I]);
        Order.push_back({Number(Key, 0), Number(Key, 8), I});
    }
    std::sort(Order.begin(), Order.end(), [&](const TSortEntry& A, const TSortEntry& B) {
        if (A.First != B.First)
            return A.First < B.First;
        if (A.Second != B.Second)
            return A.Second < B.Second;
        // Reached only when the first sixteen key bytes, padding included, are equal; the key
        // bytes past sixteen then decide.
        const TEntry& EA = FEntries[A.Index];
        const TEntry& EB = FEntries[B.Index];
        const auto Rest = [&](const TEntry& E) {
            return E.Length > 16 ? Text(Keys, E).substr(16) : std::string_view();
        };
        const int ByKey = Rest(EA).compare(Rest(EB));
        // Names equal but for letter case fall back to raw byte order, so "Pics" sorts before
        // "pics".
        return ByKey != 0 ? ByKey < 0 : Text(FBytes, EA) < Text(FBytes, EB);
    });
    // The names in their order, back to back.
    std::string Bytes;
    Bytes.reserve(FBytes.size());
    std::vector<TEntry> Entries;
    Entries.reserve(FEntries.size());
    // Each entry gets a fresh offset in the new block, so offsets rise with the index.
    for (const TSortEntry& Sorted : Order) {
        const TEntry& E = FEntries[Sorted.Index];
        Entries.push_back({static_cast<std::uint32_t>(Bytes.size()), E.Length, E.Kind});
        Bytes.append(Text(FBytes, E));
    }
    FBytes = std::move(Bytes);
    FEntries = std::move(Entries);
}

std::string_view TFolderListing::Name(int Index) const
{
    // Index is not checked; it must lie in [0, Count()).
    const TEntry& E = FEntries[static_cast<std::size_t>(Index)];
    return std::string_view(FBytes).substr(E.Offset, E.Length);
}

std::vector<std::string_view> TFolderListing::Names(TEntryKind Kind, bool Hidden, const TFileMask* Mask) const
{
    std::vector<std::string_view> Result;
    for (int I = 0; I < Count(); ++I) {
        if (Kind != FEntries[static_cast<std::size_t>(I)].Kind)
            continue;
        const std::string_view N = Name(I);
        // A name that starts with '.' counts as hidden; kind is checked first, so entries of other
        // kinds never reach the mask.
        if ((N[0] != '.' || Hidden) && (Mask == nullptr || Mask->Matches(N)))
            Result.push_back(N);
    }
    return Result;
}
