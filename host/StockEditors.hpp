#pragma once
// The editors a form designer ships: a plain picture editor for TPicture and TGraphic properties.
// The host registers them before it loads any package, so a package's later registration replaces
// them (Tolvane's does for TBitmap and TIcon); TPicture keeps the stock editor.

#include "DsgnIntf.hpp"
#include "Forms.hpp"

class TBitBtn;
class TImage;
class TPicture;

// The picture editor's dialog: the picture in a preview, Load... and Save... through the standard
// file dialog, Clear, OK and Cancel. GraphicClass limits what Load accepts (TPicture: any graphic).
class TStockPictureDialog : public TForm
{
public:
    TStockPictureDialog(const TTypeInfo* GraphicClass);
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    // The picture shown and edited.
    TPicture* Picture() const;

    TImage* imgPreview;
    TBitBtn* btnLoad;
    TBitBtn* btnSave;
    TBitBtn* btnClear;
    TBitBtn* btnOK;
    TBitBtn* btnCancel;

private:
    void btnLoadClick(TObject* Sender);
    void btnSaveClick(TObject* Sender);
    void btnClearClick(TObject* Sender);
    void UpdateButtons();

    const TTypeInfo* FGraphicClass;
};

// The stock editor of picture and graphic properties: the type's name as value text and an
// ellipsis button that opens TStockPictureDialog; OK writes its picture into every selected
// component. A graphic property takes only a graphic of its own class.
class TStockPictureProperty : public TClassProperty
{
public:
    using TClassProperty::TClassProperty;
    static const TPropertyEditorClass* EditorClass();
    TPropertyAttributes GetAttributes() override;
    void Edit() override;
};

// Registers the stock editors for TPicture and TGraphic properties.
void RegisterStockEditors();
