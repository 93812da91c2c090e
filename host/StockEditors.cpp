/*
 * Implements the stock picture editor. TStockPictureProperty::Edit loads the property's current
 * picture or graphic into a TStockPictureDialog. On OK, it writes the dialog's picture back into
 * each selected component. The dialog's preview image holds the edited TPicture, and Load, Save
 * and Clear act on it. A hook on that picture's OnChange keeps Save and Clear enabled only while
 * the picture has a non-empty graphic. The property's type becomes the dialog's graphic class: it
 * narrows the file filters and what Load accepts to the matching picture file kind, and a class
 * that derives from none of the kinds allows every kind.
 */
#include "StockEditors.hpp"

#include "Buttons.hpp"
#include "Dialogs.hpp"
#include "ExtCtrls.hpp"
#include "Graphics.hpp"

#include <memory>
#include <string>
#include <vector>

namespace {

// The graphic class among the picture files' (TBitmap, TIcon, TMetafile) that Class is or derives
// from, else nullptr.
const TTypeInfo* BaseGraphicClass(const TTypeInfo* Class)
{
    // Kinds are tried in PictureFileKinds order, so the first kind whose graphic class Class
    // inherits from is the one returned.
    for (const TPictureFileKind& Kind : PictureFileKinds())
        if (Class->InheritsFrom(Kind.GraphicClass))
            return Kind.GraphicClass;
    return nullptr;
}

// A file dialog's filter of Description and the patterns of Extensions: "Bitmaps (*.bmp)|*.bmp;*.BMP".
std::string Filter(const std::string& Description, const std::vector<std::string>& Extensions)
{
    std::string Shown, Lower, Upper;
    for (const std::string& Extension : Extensions) {
        // The separator is chosen from Lower alone and used for both lists, so the two stay
        // aligned: for {".bmp", ".dib"}, Lower becomes "*.bmp;*.dib" and Upper "*.BMP;*.DIB".
        const char* Apart = Lower.empty() ? "" : ";";
        Lower += Apart + ("*" + Extension);
        Upper += Apart + ("*" + UpperCase(Extension));
    }
    // Lower appears twice, once in the visible description and once as the patterns, followed by
    // the upper-case patterns: "Bitmaps (*.bmp;*.dib)|*.bmp;*.dib;*.BMP;*.DIB".
    return Description + " (" + Lower + ")|" + Lower + ";" + Upper;
}

// Yields only the matching kind's entry when GraphicClass derives from a picture file kind.
// Otherwise it yields every kind's entry, led by an "All pictures" entry that combines all their
// extensions.
std::string FilterFor(const TTypeInfo* GraphicClass)
{
    const TTypeInfo* Base = BaseGraphicClass(GraphicClass);
    std::string Result;
    std::vector<std::string> Every;
    for (const TPictureFileKind& Kind : PictureFileKinds()) {
        // Every gathers all extensions on each pass, but it is read only when Base is null.
        Every.insert(Every.end(), Kind.Extensions.begin(), Kind.Extensions.end());
        // Entries are joined with "|", and each entry already contains one "|" between its
        // description and its patterns.
        if (Base == nullptr || Base == Kind.GraphicClass)
            (Result += Result.empty() ? "" : "|") += Filter(Kind.Description, Kind.Extensions);
    }
    // Prepended, so the combined entry comes before the per-kind entries.
    if (Base == nullptr)
        Result = Filter("All pictures", Every) + "|" + Result;
    return Result;
}

// Creates a right-hand-column button at vertical position Top, with the form passed as both owner
// and parent.
TBitBtn* AddButton(TStockPictureDialog* Form, const char* Name, const char* Caption, int Top)
{
    auto* Button = new TBitBtn(Form);
    Button->SetName(Name);
    Button->SetParent(Form);
    Button->SetBounds(264, Top, 88, 27);
    Button->SetCaption(Caption);
    return Button;
}

} // namespace

TStockPictureDialog::TStockPictureDialog(const TTypeInfo* GraphicClass)
    : TForm(nullptr), FGraphicClass(GraphicClass)
{
    SetName("PictureEditor");
    SetCaption("Picture Editor");
    SetClientWidth(360);
    SetClientHeight(262);
    SetPosition(poScreenCenter);
    imgPreview = new TImage(this);
    imgPreview->SetName("imgPreview");
    imgPreview->SetParent(this);
    imgPreview->SetBounds(8, 8, 248, 246);
    btnLoad = AddButton(this, "btnLoad", "&Load...", 8);
    btnSave = AddButton(this, "btnSave", "&Save...", 40);
    btnClear = AddButton(this, "btnClear", "&Clear", 72);
    // OK and Cancel only carry modal results, so clicking either ends ShowModal with that result;
    // Default and Cancel bind them to Enter and Escape.
    btnOK = AddButton(this, "btnOK", "OK", 194);
    btnOK->SetModalResult(mrOk);
    btnOK->SetDefault(true);
    btnCancel = AddButton(this, "btnCancel", "Cancel", 226);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    btnLoad->OnClick = [this](TObject* Sender) { btnLoadClick(Sender); };
    btnSave->OnClick = [this](TObject* Sender) { btnSaveClick(Sender); };
    btnClear->OnClick = [this](TObject* Sender) { btnClearClick(Sender); };
    // The image repaints through its picture's OnChange: the buttons follow after it.
    imgPreview->Picture()->OnChange = [this, Repaint = imgPreview->Picture()->OnChange](TObject* Sender) {
        // The picture's previous OnChange handler was captured before being replaced, and it may
        // be empty, so it is called only when set.
        if (Repaint)
            Repaint(Sender);
        UpdateButtons();
    };
    // Designed at 96 pixels per inch.
    SetPixelsPerInch(96);
    ScaleToScreen();
    // Run once here because no OnChange has fired yet: the picture starts without a graphic, so
    // Save and Clear start disabled.
    UpdateButtons();
}

const TTypeInfo* TStockPictureDialog::TypeInfo()
{
    // Built once on first call, with TForm's type info as parent, so InheritsFrom checks pass
    // through to TForm.
    static const TTypeInfo Info = ClassTypeInfo("TStockPictureDialog", TForm::TypeInfo());
    return &Info;
}

TPicture* TStockPictureDialog::Picture() const
{
    return imgPreview->Picture();
}

void TStockPictureDialog::UpdateButtons()
{
    // An Empty graphic counts as none, which keeps Save disabled while there is nothing to write;
    // btnSaveClick relies on this and reads the graphic without a null check.
    const bool HasGraphic = Picture()->Graphic() != nullptr && !Picture()->Graphic()->Empty();
    btnSave->SetEnabled(HasGraphic);
    btnClear->SetEnabled(HasGraphic);
}

void TStockPictureDialog::btnLoadClick(TObject* /*Sender*/)
{
    TOpenDialog Dialog(nullptr);
    Dialog.SetTitle("Load picture");
    Dialog.SetFilter(FilterFor(FGraphicClass));
    if (!Dialog.Execute())
        return;
    // The file is loaded into a separate TPicture, so a file of the wrong kind throws before the
    // edited picture is touched.
    TPicture Loaded;
    Loaded.LoadFromFile(Dialog.FileName());
    // For a TBitmap property only bitmaps and their subclasses pass; a null Wanted lets any loaded
    // graphic through.
    const TTypeInfo* Wanted = BaseGraphicClass(FGraphicClass);
    if (Wanted != nullptr && !Loaded.Graphic()->ClassInfo()->InheritsFrom(Wanted))
        throw EInvalidGraphic(Dialog.FileName() + " holds a " + Loaded.Graphic()->ClassName() + ", not a " +
                              Wanted->Name);
    Picture()->Assign(&Loaded);
}

void TStockPictureDialog::btnSaveClick(TObject* /*Sender*/)
{
    const TGraphic* Graphic = Picture()->Graphic();
    TSaveDialog Dialog(nullptr);
    Dialog.SetTitle("Save picture");
    // The filter comes from the graphic's actual class, so only the extensions of its own kind are
    // offered.
    Dialog.SetFilter(FilterFor(Graphic->ClassInfo()));
    if (Dialog.Execute())
        Graphic->SaveToFile(Dialog.FileName());
}

void TStockPictureDialog::btnClearClick(TObject* /*Sender*/)
{
    Picture()->SetGraphic(nullptr);
}

const TPropertyEditorClass* TStockPictureProperty::EditorClass()
{
    static const TPropertyEditorClass Class = MakeEditorClass<TStockPictureProperty>("TStockPictureProperty");
    return &Class;
}

TPropertyAttributes TStockPictureProperty::GetAttributes()
{
    // paReadOnly keeps the value text from being typed into, so the only way to change the value
    // is the dialog behind the paDialog button.
    return TPropertyAttributes{paDialog, paReadOnly};
}

void TStockPictureProperty::Edit()
{
    // The property's declared class also becomes the dialog's limit on what Load accepts.
    const TTypeInfo* Type = GetPropType();
    TStockPictureDialog Dialog(Type);
    TObject* Current = GetObjectValue();
    // A TPicture value is assigned whole; a graphic value is shown only when non-empty, so an
    // empty one leaves the dialog blank.
    if (auto* Picture = dynamic_cast<TPicture*>(Current))
        Dialog.Picture()->Assign(Picture);
    else if (auto* Graphic = dynamic_cast<TGraphic*>(Current); Graphic != nullptr && !Graphic->Empty())
        Dialog.Picture()->SetGraphic(Graphic);
    if (Dialog.ShowModal() != mrOk)
        return;
    // Null when the user cleared the picture before pressing OK.
    const TGraphic* Chosen = Dialog.Picture()->Graphic();
    // Writes the result into each component currently selected for this property.
    for (int I = 0; I < PropCount(); ++I) {
        TPersistent* Component = GetComponent(I);
        // For a TPicture property, the dialog's own picture is handed to the setter for every
        // component.
        if (Type->InheritsFrom(TPicture::TypeInfo())) {
            SetOrdProp(Component, GetPropInfo(), Dialog.Picture());
            continue;
        }
        // The component's own graphic is copied, so that a class derived from a graphic class
        // keeps its class; a property without one gets a graphic of the property's class.
        const auto* Own = dynamic_cast<const TGraphic*>(GetOrdProp(Component, GetPropInfo()).Object);
        std::unique_ptr<TGraphic> Value;
        if (Own != nullptr) {
            Value = Own->Clone();
        } else {
            // Blank exists only to supply an empty graphic of the right class to clone; the clone
            // outlives it.
            TPicture Blank;
            const TTypeInfo* Base = BaseGraphicClass(Type);
            // Icon and metafile bases get their own graphic; TBitmap and a null base both fall
            // through to the bitmap.
            Value = (Base == TIcon::TypeInfo()       ? static_cast<TGraphic*>(Blank.Icon())
                     : Base == TMetafile::TypeInfo() ? static_cast<TGraphic*>(Blank.Metafile())
                                                     : static_cast<TGraphic*>(Blank.Bitmap()))
                        ->Clone();
        }
        // Value takes Chosen's content through Assign but keeps its own class.
        Value->Assign(Chosen);
        // Value is owned here and destroyed at the end of this loop pass.
        SetOrdProp(Component, GetPropInfo(), Value.get());
    }
    // Called once, after every component has been written.
    Modified();
}

void RegisterStockEditors()
{
    // A null component class and an empty property name register the editor for every property of
    // this type, on any component.
    RegisterPropertyEditor(TPicture::TypeInfo(), nullptr, "", TStockPictureProperty::EditorClass());
    RegisterPropertyEditor(TGraphic::TypeInfo(), nullptr, "", TStockPictureProperty::EditorClass());
}
