#pragma once
// Common controls: the image list and the list view.

#include "Controls.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum TResType : std::uint8_t
{
    rtBitmap,
    rtCursor,
    rtIcon
};

class TListView;
// The images of an image list; defined inside the platform only.
struct TImageListData;

// A list of images of one size (Width by Height, 32 by 32 unless set), each kept with its alpha.
// List views that show its images follow every change.
// Width and Height are the size at the design resolution. The images keep PixelWidth by
// PixelHeight pixels: the size scaled as the form that owns the list is scaled (ScaleBy), so that
// they show sharp on a screen of higher resolution, and never less than Width by Height; each is
// reduced from its source once.
class TImageList : public TComponent
{
public:
    explicit TImageList(TComponent* AOwner);
    ~TImageList() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Changing the size empties the list. Sizes below 1 raise EInvalidOperation.
    void SetWidth(int Value);
    void SetHeight(int Value);
    int PixelWidth() const;
    int PixelHeight() const;
    // Scales the pixel size by M/D (Width and Height stay); it empties the list.
    void ScaleBy(int M, int D);
    int Count() const;
    void Clear();
    // Adds Image fitted into PixelWidth by PixelHeight and returns its index: at its own size when it
    // fits, else scaled down with its aspect kept; centred, transparent around it. An empty or missing
    // image raises EInvalidGraphic.
    int Add(const TBitmap* Image);
    // Reads the file as a bitmap (rtBitmap) or an icon (rtIcon, rtCursor) and adds its image fitted as
    // Add fits it (an icon's entry the one it shows at the list's size); in a bitmap, pixels of
    // MaskColor become transparent. A file that cannot be read or decoded (memory running out
    // included) adds nothing, raises nothing and returns false.
    bool FileLoad(TResType ResType, const std::string& Name, TColor MaskColor);
    // Copies image Index into Image (a PixelWidth by PixelHeight bitmap with alpha); out of range
    // raises EListError.
    void GetBitmap(int Index, TBitmap* Image) const;

    TImageListData& Data() const { return *FData; }

private:
    friend class TListView;
    void Changed(int FirstIndex);
    void SetSize(int AWidth, int AHeight);
    int FWidth = 32;
    int FHeight = 32;
    // The pixel scale, M over D.
    int FScaleM = 1;
    int FScaleD = 1;
    std::unique_ptr<TImageListData> FData;
    std::vector<TListView*> FViews;
};

class TListItems;
// The rows that Qt's view shows for a list view's items; defined inside the platform only.
class TListItemsModel;

// An entry of a list view: a caption and the index of its image (-1: no image).
class TListItem : public TPersistent
{
public:
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    std::string Caption() const;
    void SetCaption(const std::string& Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool Selected() const;
    void SetSelected(bool Value);
    // The item's position in its list.
    int Index() const;
    // The rectangle the item takes in its view's client coordinates, scrolled into view or not.
    TRect DisplayRect() const;
    TListItems* Owner() const { return FOwner; }

private:
    friend class TListItems;
    friend class TListView;
    friend class TListItemsModel;
    TListItem(TListItems* AOwner, int AIndex);
    TListItems* FOwner;
    std::string FCaption;
    int FIndex;
    int FImageIndex = -1;
};

// The items of a list view, in order; the list view owns them.
class TListItems : public TPersistent
{
public:
    ~TListItems() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    // Appends a new item without caption or image and returns it.
    TListItem* Add();
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    // Item Index; out of range raises EListError.
    TListItem* Item(int Index) const;
    TListView* Owner() const { return FOwner; }

private:
    friend class TListView;
    friend class TListItem;
    friend class TListItemsModel;
    explicit TListItems(TListView* AOwner);
    TListView* FOwner;
    std::vector<std::unique_ptr<TListItem>> FItems;
};

enum TViewStyle : std::uint8_t
{
    vsIcon,
    vsSmallIcon,
    vsList,
    vsReport
};
const TTypeInfo* ViewStyleTypeInfo();

// A list view: items with captions and images from an image list (LargeImages in vsIcon style,
// SmallImages otherwise), one selected at a time. OnClick is raised by every click in the view,
// on an item or on empty space (which clears the selection), by every change of the selection made
// with the keyboard, and by Space on the selected item; OnDblClick by a double-click. SetSelected
// raises nothing. The arrows, Page Up and Page Down choose the item that has the focus when none
// is selected (the first when none has it), Home and End the first and the last item, with a
// selection or without. An item without an image shows an empty frame in its place, its caption
// where the others have theirs.
// Captions are edited in place only when ReadOnly is off (F2 or a click on the selected item).
class TListView : public TWinControl
{
public:
    explicit TListView(TComponent* AOwner);
    ~TListView() override;
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    TListItems* Items() const { return FItems.get(); }
    // The first selected item, or nullptr.
    TListItem* Selected() const;
    // Selects Value (nullptr: nothing) and scrolls it into view; raises nothing.
    void SetSelected(TListItem* Value);
    // The item at X, Y in client coordinates, or nullptr.
    TListItem* GetItemAt(int X, int Y) const;

    // References to image lists that the view does not own; a destroyed list is dropped.
    TImageList* LargeImages() const { return FLargeImages; }
    void SetLargeImages(TImageList* Value);
    TImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TImageList* Value);
    TImageList* StateImages() const { return FStateImages; }
    void SetStateImages(TImageList* Value);

    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

private:
    friend class TImageList;
    friend class TListItem;
    friend class TListItems;
    friend class TListItemsModel;
    // The image list the current view style draws from.
    TImageList* ShownImages() const;
    void ImagesChanged(TImageList* Images, int FirstIndex);
    void ImagesDestroyed(TImageList* Images);
    void ReplaceImages(TImageList*& Field, TImageList* Value);
    // The view shows an item's changed caption or image: it lays its items out anew when it next
    // needs them.
    void ItemChanged();
    // Every item's image changed: the view asks for them again.
    void ItemImagesChanged();
    void ApplyViewStyle();
    // The cell size of the icon style, from the font, the images and the widest caption.
    void ApplyGridSize();
    void FontChanged() override;
    // Widens the cells, when needed, for a caption of Caption's width in the view's font.
    void CaptionShown(const std::string& Caption);
    // Caption's width in the view's font, in pixels.
    int CaptionWidth(const std::string& Caption);
    std::unique_ptr<TListItems> FItems;
    // Owned by the widget.
    TListItemsModel* FModel = nullptr;
    // The width of the widest caption, in pixels, since the items were last cleared.
    int FCaptionWidth = 0;
    // No item shows an image of a higher index than this (since the items were last cleared).
    int FHighestImageIndex = -1;
    // The advances of the ASCII characters in the view's font, measured when first met (negative:
    // not yet), reset with the font.
    std::array<double, 128> FAdvances;
    TImageList* FLargeImages = nullptr;
    TImageList* FSmallImages = nullptr;
    TImageList* FStateImages = nullptr;
    TViewStyle FViewStyle = vsIcon;
    bool FReadOnly = true;
};
