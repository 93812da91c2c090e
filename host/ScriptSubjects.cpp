// The subjects of `expect` and `print`: what the runner reads from the host, the open dialog and the
// settings to hold against an expectation.

#include "ScriptRunner.hpp"

#include "Buttons.hpp"
#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "FileCtrl.hpp"
#include "Hosting.hpp"
#include "Registry.hpp"
#include "ScriptFailures.hpp"
#include "StdCtrls.hpp"
#include "UserInput.hpp"
#include "frmTolvane.hpp"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QToolButton>

#include <cstdlib>

namespace {

std::string YesNo(bool Value, const char* Yes, const char* No)
{
    // Returns one of the two words of a subject pair, so the result compares directly with either
    // expected word.
    return Value ? Yes : No;
}

std::string SizeText(const TGraphic* Graphic, int Width, int Height)
{
    // A null or empty graphic reads "empty"; otherwise the size, for example "32 16". Width and
    // height are passed separately because pictures and bitmaps report them differently.
    if (Graphic == nullptr || Graphic->Empty())
        return "empty";
    return std::to_string(Width) + " " + std::to_string(Height);
}

} // namespace

// Subjects

TComponent* TScriptRunner::FindComponentNamed(const std::string& Name) const
{
    // While a dialog is open, only the dialog is searched: its own name compared by SameText, then
    // its components. A name on the designed form fails then.
    if (TForm* Dialog = OpenDialog()) {
        if (SameText(Name, Dialog->Name()))
            return Dialog;
        if (TComponent* C = Dialog->FindComponent(Name))
            return C;
        throw EScriptError("the dialog has no control named " + Name);
    }
    if (TComponent* C = FWindow.FindDesigned(Name))
        return C;
    throw EScriptError("no dialog is open, and the form has no component named " + Name);
}

TControl* TScriptRunner::FindControl(const std::string& Name) const
{
    return As<TControl>(FindComponentNamed(Name), "a control");
}

std::string TScriptRunner::ActualValue(const TQuery& /*Query*/) const
{
    // The text the selected property row's cell shows.
    return FromQString(SelectedRow()->Cell()->Text());
}

std::string TScriptRunner::ActualResult(const TQuery& /*Query*/) const
{
    // "none" until a tracked dialog has closed; after that, the result of the most recent one.
    return FLastResult;
}

std::string TScriptRunner::ActualDialog(const TQuery& /*Query*/) const
{
    return YesNo(OpenDialog() != nullptr, "open", "closed");
}

std::string TScriptRunner::ActualDialogCaption(const TQuery& /*Query*/) const
{
    const TForm* Dialog = OpenDialog();
    return Dialog != nullptr ? Dialog->Caption() : "(no dialog)";
}

std::string TScriptRunner::ActualDialogCentred(const TQuery& /*Query*/) const
{
    const TForm* Dialog = OpenDialog();
    if (Dialog == nullptr)
        return "(no dialog)";
    const int Left = (Screen->Width() - Dialog->Width()) / 2;
    const int Top = (Screen->Height() - Dialog->Height()) / 2;
    // One pixel of tolerance allows for odd differences. For a screen 1920 wide and a dialog 401
    // wide, Left is 759, and a dialog at 760 still counts as centred.
    if (std::abs(Dialog->Left() - Left) <= 1 && std::abs(Dialog->Top() - Top) <= 1)
        return "centred";
    return "at " + std::to_string(Dialog->Left()) + "," + std::to_string(Dialog->Top()) +
           " (centred: " + std::to_string(Left) + "," + std::to_string(Top) + ")";
}

std::string TScriptRunner::ActualMessage(const TQuery& /*Query*/) const
{
    // The earliest recorded message, at the front of the queue, not the latest.
    return FMessages.empty() ? "(none)" : FMessages.front();
}

std::string TScriptRunner::ActualMessages(const TQuery& /*Query*/) const
{
    return std::to_string(FMessages.size());
}

std::string TScriptRunner::ActualError(const TQuery& /*Query*/) const
{
    // The earliest recorded error, as for messages.
    return FErrors.empty() ? "(none)" : FErrors.front();
}

std::string TScriptRunner::ActualErrors(const TQuery& /*Query*/) const
{
    return std::to_string(FErrors.size());
}

std::string TScriptRunner::ActualModified(const TQuery& /*Query*/) const
{
    // Counted since Start reset it.
    return std::to_string(FDesigner.ModifiedCount());
}

std::string TScriptRunner::ActualSetting(const TQuery& Query) const
{
    // Query.Keys holds SECTION then IDENT. A missing value gives "(absent)", which SettingHolds
    // recognises.
    const TRegIniFile Ini(SettingsKey);
    if (!Ini.ValueExists(Query.Keys[0], Query.Keys[1]))
        return "(absent)";
    return Ini.ReadString(Query.Keys[0], Query.Keys[1], "");
}

std::string TScriptRunner::ActualEnabled(const TQuery& Query) const
{
    return YesNo(FindControl(Query.Control)->Enabled(), "enabled", "disabled");
}

std::string TScriptRunner::ActualVisible(const TQuery& Query) const
{
    return YesNo(FindControl(Query.Control)->Visible(), "visible", "hidden");
}

std::string TScriptRunner::ActualChecked(const TQuery& Query) const
{
    return YesNo(As<TCheckBox>(FindComponentNamed(Query.Control), "a check box")->Checked(), "checked",
                 "unchecked");
}

std::string TScriptRunner::ActualBound(const TQuery& Query) const
{
    const TControl* Control = FindControl(Query.Control);
    // Words is the subject row's name. Any name other than left, top or width reads the height,
    // and only the four bound rows use this handler.
    const std::string Bound = Query.Subject->Words;
    const int Value = Bound == "left"    ? Control->Left()
                      : Bound == "top"   ? Control->Top()
                      : Bound == "width" ? Control->Width()
                                         : Control->Height();
    return std::to_string(Value);
}

std::string TScriptRunner::ActualCount(const TQuery& Query) const
{
    TComponent* Component = FindComponentNamed(Query.Control);
    // Tries a list box, a combo box and a list view, then requires an image list; if none fits,
    // the error names all four.
    if (auto* List = dynamic_cast<TCustomListBox*>(Component))
        return std::to_string(List->Count());
    if (auto* Box = dynamic_cast<TComboBox*>(Component))
        return std::to_string(Box->Items()->Count());
    if (auto* View = dynamic_cast<TListView*>(Component))
        return std::to_string(View->Items()->Count());
    return std::to_string(As<TImageList>(Component, "a list, combo box, list view or image list")->Count());
}

std::string TScriptRunner::ActualItem(const TQuery& Query) const
{
    TComponent* Component = FindComponentNamed(Query.Control);
    // An index at or past the count gives "(no item N)" instead of an error.
    const int Index = static_cast<int>(StrToInt(Query.Keys[0]));
    const std::string None = "(no item " + Query.Keys[0] + ")";
    if (auto* View = dynamic_cast<TListView*>(Component))
        return Index < View->Items()->Count() ? View->Items()->Item(Index)->Caption() : None;
    TStrings* Items = nullptr;
    if (auto* List = dynamic_cast<TCustomListBox*>(Component))
        Items = List->Items();
    else
        Items = As<TComboBox>(Component, "a list, combo box or list view")->Items();
    return Index < Items->Count() ? Items->Strings(Index) : None;
}

std::string TScriptRunner::ActualSelected(const TQuery& Query) const
{
    TComponent* Component = FindComponentNamed(Query.Control);
    if (auto* View = dynamic_cast<TListView*>(Component))
        return View->Selected() != nullptr ? View->Selected()->Caption() : "none";
    if (auto* List = dynamic_cast<TCustomListBox*>(Component))
        return List->ItemIndex() >= 0 ? List->Items()->Strings(List->ItemIndex()) : "none";
    auto* Box = As<TComboBox>(Component, "a list, combo box or list view");
    return Box->ItemIndex() >= 0 ? Box->Items()->Strings(Box->ItemIndex()) : "none";
}

std::string TScriptRunner::ActualDirectory(const TQuery& Query) const
{
    TComponent* Component = FindComponentNamed(Query.Control);
    // A file list reports its own directory; otherwise the component must be a directory list.
    if (auto* Files = dynamic_cast<TFileListBox*>(Component))
        return Files->Directory();
    return As<TDirectoryListBox>(Component, "a directory or file list")->Directory();
}

std::string TScriptRunner::ActualMask(const TQuery& Query) const
{
    return As<TFileListBox>(FindComponentNamed(Query.Control), "a file list")->Mask();
}

std::string TScriptRunner::ActualTabOrder(const TQuery& Query) const
{
    return std::to_string(
        As<TWinControl>(FindComponentNamed(Query.Control), "a windowed control")->TabOrder());
}

std::string TScriptRunner::ActualPicture(const TQuery& Query) const
{
    TPicture* Picture = As<TImage>(FindComponentNamed(Query.Control), "an image")->Picture();
    // The size comes from the picture, and emptiness from its graphic.
    return SizeText(Picture->Graphic(), Picture->Width(), Picture->Height());
}

std::string TScriptRunner::ActualStretch(const TQuery& Query) const
{
    return YesNo(As<TImage>(FindComponentNamed(Query.Control), "an image")->Stretch(), "on", "off");
}

std::string TScriptRunner::ActualGlyph(const TQuery& Query) const
{
    const TBitmap* Glyph = As<TBitBtn>(FindComponentNamed(Query.Control), "a bitmap button")->Glyph();
    // The size comes from the glyph bitmap itself.
    return SizeText(Glyph, Glyph->Width(), Glyph->Height());
}

std::string TScriptRunner::ActualImage(const TQuery& Query) const
{
    auto* View = As<TListView>(FindComponentNamed(Query.Control), "a list view");
    // The first item whose caption equals the given name decides: an ImageIndex of 0 or more reads
    // "own".
    for (int I = 0; I < View->Items()->Count(); ++I)
        if (View->Items()->Item(I)->Caption() == Query.Keys[0])
            return View->Items()->Item(I)->ImageIndex() >= 0 ? "own" : "none";
    return "(no item " + Query.Keys[0] + ")";
}

std::string TScriptRunner::ActualFocus(const TQuery& /*Query*/) const
{
    // In a dialog, the application's focus widget is mapped back to its control, and an unnamed
    // control reads "none".
    if (OpenDialog() != nullptr) {
        const QWidget* Focus = QApplication::focusWidget();
        const TControl* Control = Focus != nullptr ? ControlOf(Focus) : nullptr;
        return Control != nullptr && !Control->Name().empty() ? Control->Name() : "none";
    }
    // The window's focus widget, which holds the keyboard whenever the window is the active one.
    const QWidget* Focus = FWindow.focusWidget();
    if (Focus == nullptr)
        return "none";
    const TPropertyGrid& Grid = FWindow.Grid();
    const TPropertyRow* Row = Grid.SelectedRow();
    if (Focus == &FWindow.ComponentList())
        return "components";
    if (Focus == &Grid)
        return "grid";
    // Tested before isAncestorOf, which would otherwise take any focus inside the grid as "grid
    // value".
    if (Row != nullptr && Focus == Row->Cell()->Ellipsis())
        return "grid ellipsis";
    if (Grid.isAncestorOf(Focus))
        return "grid value";
    if (Focus == &FWindow.FormSurface())
        return "form";
    return "none";
}

std::string TScriptRunner::ActualHint(const TQuery& Query) const
{
    // What a user reads when the mouse rests there: on the control, or on its entry or thumbnail.
    TControl* Control = FindControl(Query.Control);
    QWidget* Widget = ControlWidget(Control);
    // Without an item, the tooltip is read at the point where the mouse would rest on the control,
    // and there is an error when no such point exists.
    if (Query.Keys.empty()) {
        const std::optional<QPoint> Point = HitPoint(Widget);
        if (!Point)
            throw EScriptError(Control->Name() + " cannot be pointed at: it is not shown, or it is covered");
        return FromQString(ToolTipAt(Widget, *Point));
    }
    auto* List = qobject_cast<QListView*>(Widget);
    if (List == nullptr)
        throw EScriptError(Control->Name() + " has no entries to point at");
    // The first row whose display text in column 0 equals the item gives that entry's tooltip.
    for (int Row = 0; Row < List->model()->rowCount(); ++Row)
        if (FromQString(List->model()->index(Row, 0).data().toString()) == Query.Keys[0])
            return FromQString(EntryToolTip(List, Row));
    throw EScriptError(Control->Name() + " has no entry " + Query.Keys[0]);
}

std::string TScriptRunner::ActualAccessible(const TQuery& Query) const
{
    QAccessibleInterface* Accessible =
        QAccessible::queryAccessibleInterface(ControlWidget(FindControl(Query.Control)));
    // The accessible name that assistive tools read, or "(none)" when the widget has no accessible
    // interface.
    return Accessible != nullptr ? FromQString(Accessible->text(QAccessible::Name)) : "(none)";
}
