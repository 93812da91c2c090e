#pragma once
// What the host window tests share: the host's window on the sample form, shown and active, the
// errors that reached Application->HandleException, and a property grid row made the current one
// as a user makes it. Every action is a real key, wheel or mouse event (UserInput.hpp).

#include "Designer.hpp"
#include "DsgnIntf.hpp"
#include "Graphics.hpp"
#include "HostWindow.hpp"
#include "Hosting.hpp"
#include "UserInput.hpp"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The editor a package gives bitmap properties, as far as the grid sees it: an ellipsis button, a
// value only the editor sets, and an Edit that counts its calls.
class TCountingPictureProperty : public TClassProperty
{
public:
    using TClassProperty::TClassProperty;
    TPropertyAttributes GetAttributes() override { return {paDialog}; }
    void Edit() override { ++Edits; }
    static inline int Edits = 0;

    // Registers the editor for every TBitmap property until the registrations are cleared.
    static void Register()
    {
        static const TPropertyEditorClass Class =
            MakeEditorClass<TCountingPictureProperty>("TCountingPictureProperty");
        RegisterPropertyEditor(TBitmap::TypeInfo(), nullptr, "", &Class);
        Edits = 0;
    }
};

class HostWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldOnException = Application->OnException;
        Application->OnException = [this](TObject*, const std::exception& E) {
            Errors.emplace_back(E.what());
        };
        Window = std::make_unique<THostWindow>(OpenDesignedForm(""), Designer);
        Window->show();
        Window->activateWindow();
        SettleEvents();
    }

    void TearDown() override
    {
        Window.reset();
        Application->OnException = FOldOnException;
        ClearPropertyEditorRegistrations();
    }

    TPropertyGrid& Grid() const { return Window->Grid(); }
    TComponent* Designed(const char* Name) const { return Window->FindDesigned(Name); }
    TControl* Control(const char* Name) const { return dynamic_cast<TControl*>(Designed(Name)); }
    std::string CaptionOf(const char* Name) const
    {
        return GetStrProp(Designed(Name), GetPropInfo(Designed(Name)->ClassInfo(), "Caption"));
    }

    // Shows Component's properties and makes the row at Path the current one, the rows above it
    // expanded, with the keyboard in the grid.
    TPropertyRow* Choose(const char* Component, const std::string& Path)
    {
        Window->ComponentList().setCurrentRow(Window->RowOf(Designed(Component)));
        TPropertyRow* Row = nullptr;
        for (std::size_t Dot = 0; Dot != std::string::npos;) {
            Dot = Path.find('.', Dot + 1);
            Row = Grid().FindRow(Path.substr(0, Dot));
            if (Row == nullptr)
                return nullptr;
            if (Dot != std::string::npos)
                Row->setExpanded(true);
        }
        Grid().setCurrentItem(Row);
        FocusWidget(&Grid());
        return Row;
    }

    void Press(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        PressKey(&Grid(), {Key, Modifiers});
    }

    QWidget* Focus() const { return QApplication::focusWidget(); }

    THostDesigner Designer;
    std::unique_ptr<THostWindow> Window;
    std::vector<std::string> Errors;

private:
    TExceptionEvent FOldOnException;
};
