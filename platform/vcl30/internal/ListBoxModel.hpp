#pragma once
// Inside the platform only: the rows of a list box and how wide they are.
//
// The entries' bytes lie in one block, each entry a place in it, so that a list of a hundred
// thousand file names holds little more than the names; the text Qt shows is made from an entry's
// bytes when its row is painted (bytes that are not UTF-8 show as replacement characters). What a
// row shows before its text, an image and an indent, is kept only in lists that give one.

#include <QAbstractListModel>
#include <QFont>
#include <QIcon>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The room a row leaves before its image, in pixels (an int).
constexpr int IndentRole = Qt::UserRole + 1;

class TListBoxModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;

    int Count() const { return static_cast<int>(FSpans.size()); }
    // The bytes of entry Row (0 <= Row < Count()), valid until the next change.
    std::string_view Entry(int Row) const;
    void Insert(int Row, std::string_view Entry);
    void Delete(int Row);
    void Clear();
    // Replaces every entry by Entries, in one change of the model.
    void Assign(std::span<const std::string_view> Entries);
    // Replaces every entry by Other's entries (not their looks), their bytes copied in one block.
    void Assign(const TListBoxModel& Other);

    // What row Row shows before its text: Image (null: none) after Indent pixels.
    void SetLook(int Row, const QIcon& Image, int Indent);
    int Indent(int Row) const;
    bool HasImage(int Row) const;

    // Changes with every change of the entries and of their looks.
    std::uint64_t Generation() const { return FGeneration; }

private:
    struct TSpan
    {
        std::uint32_t Offset;
        std::uint32_t Length;
    };
    struct TLook
    {
        QIcon Image;
        int Indent = 0;
    };
    // Appends Bytes to the block and returns where they start.
    std::uint32_t Store(std::string_view Bytes);
    // Drops the bytes of deleted entries from the block once they are most of it.
    void Compact();
    // Replaces every entry by Count entries, EntryAt(Row) each, in one change of the model; Bytes
    // is their total size.
    template <class TEntryAt> void Refill(std::size_t Count, std::size_t Bytes, TEntryAt EntryAt);

    std::string FBytes;
    std::vector<TSpan> FSpans;
    // Bytes of the block that no entry uses any more.
    std::size_t FDeadBytes = 0;
    // Empty, or one look per entry.
    std::vector<TLook> FLooks;
    std::uint64_t FGeneration = 0;
};

// The widths of entries' text in one font, without shaping most of it: an ASCII text measures as
// the sum of its characters' advances (measured once each), rounded up, a pixel added for what
// kerning could add; other text is shaped. Shaping a hundred thousand names to find the widest took
// a fifth of filling a list.
class TTextWidths
{
public:
    // The width of Text in Font, in pixels.
    int Width(std::string_view Text, const QFont& Font);

private:
    QFont FFont;
    bool FMeasured = false;
    // Negative: not measured yet.
    std::array<double, 128> FAdvances{};
};
