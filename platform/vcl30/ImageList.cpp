// The image list: images kept at one size, filled from bitmaps or as thumbnails of files, and the
// list views that show them told of every change.

#include "ComCtrls.hpp"

#include "ImageListData.hpp"
#include "Imaging.hpp"
#include "Scaling.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

// TImageList

const TTypeInfo* TImageList::TypeInfo()
{
    static const TTypeInfo Info =
        ComponentTypeInfo<TImageList>("TImageList", TComponent::TypeInfo(),
                                      {IntProp("Width", &TImageList::Width, &TImageList::SetWidth),
                                       IntProp("Height", &TImageList::Height, &TImageList::SetHeight)});
    return &Info;
}

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner), FData(std::make_unique<TImageListData>())
{
}

TImageList::~TImageList()
{
    const std::vector<TListView*> Views = FViews;
    for (TListView* View : Views)
        View->ImagesDestroyed(this);
}

void TImageList::SetWidth(int Value)
{
    SetSize(Value, FHeight);
}

void TImageList::SetHeight(int Value)
{
    SetSize(FWidth, Value);
}

void TImageList::SetSize(int AWidth, int AHeight)
{
    if (AWidth < 1 || AHeight < 1)
        throw EInvalidOperation("Image list '" + Name() + "': invalid image size " + IntToStr(AWidth) +
                                " x " + IntToStr(AHeight));
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    FWidth = AWidth;
    FHeight = AHeight;
    FData->Images.clear();
    Changed(0);
}

// A screen of lower resolution than the design's gets the images at their own size: fewer pixels
// than that would show less than the list's images are.
int TImageList::PixelWidth() const
{
    return std::max(FWidth, MulDiv(FWidth, FScaleM, FScaleD));
}

int TImageList::PixelHeight() const
{
    return std::max(FHeight, MulDiv(FHeight, FScaleM, FScaleD));
}

void TImageList::ScaleBy(int M, int D)
{
    if (M == D || M <= 0 || D <= 0)
        return;
    const int Divisor = std::gcd(FScaleM * M, FScaleD * D);
    FScaleM = FScaleM * M / Divisor;
    FScaleD = FScaleD * D / Divisor;
    FData->Images.clear();
    Changed(0);
}

int TImageList::Count() const
{
    return static_cast<int>(FData->Images.size());
}

void TImageList::Clear()
{
    RecycleThumbnails(FData->Context, FData->Images);
    Changed(0);
}

int TImageList::Add(const TBitmap* Image)
{
    if (Image == nullptr || Image->Empty())
        throw EInvalidGraphic("Image list '" + Name() + "': cannot add an empty image");
    FData->Images.push_back(
        BitmapThumbnail(FData->Context, *Image, QSize(PixelWidth(), PixelHeight()), clNone));
    Changed(Count() - 1);
    return Count() - 1;
}

bool TImageList::FileLoad(TResType ResType, const std::string& Name, TColor MaskColor)
{
    const QSize Box(PixelWidth(), PixelHeight());
    QImage Image;
    try {
        Image = ResType == rtBitmap ? BitmapFileThumbnail(FData->Context, Name, Box, MaskColor)
                                    : IconFileThumbnail(FData->Context, Name, Box);
    } catch (const Exception&) {
        // By contract: a file that cannot be read or decoded adds nothing, and the caller sees that in
        // Count.
        return false;
    }
    FData->Images.push_back(std::move(Image));
    Changed(Count() - 1);
    return true;
}

void TImageList::GetBitmap(int Index, TBitmap* Image) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("Image list '" + Name() + "': image index out of bounds (" + IntToStr(Index) + ")");
    if (Image == nullptr)
        throw EInvalidOperation("Image list '" + Name() + "': no bitmap to copy image " + IntToStr(Index) +
                                " into");
    SetBitmapImage(*Image, FData->Images[static_cast<std::size_t>(Index)]);
}

void TImageList::Changed(int FirstIndex)
{
    // By index: a fill adds hundreds of images, and a copy of the list for each would cost more than
    // telling the views. Telling a view changes no list.
    for (std::size_t I = 0; I < FViews.size(); ++I)
        FViews[I]->ImagesChanged(this, FirstIndex);
}