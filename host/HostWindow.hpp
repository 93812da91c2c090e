#pragma once
// The host's window: the designed form on a design surface, the list of its components, and the
// object inspector for the component chosen in the list. A click on a control of the designed
// form chooses it, as does a click on the small icon that stands for a non-visual component; the
// controls themselves do not react to the mouse while they are designed.

#include "Designer.hpp"
#include "PropertyGrid.hpp"

#include <QMainWindow>

#include <memory>
#include <string>

class QListWidget;
class TDesignSurface;

class THostWindow : public QMainWindow
{
public:
    // Takes the designed form and shows it, with its real controls, on the design surface.
    THostWindow(std::unique_ptr<TForm> Form, THostDesigner& Designer);
    ~THostWindow() override;

    TForm& Form() const { return *FForm; }
    TPropertyGrid& Grid() const { return *FGrid; }
    QListWidget& ComponentList() const { return *FComponents; }
    // The designed form or one of its components, by name (letter case ignored), or nullptr.
    TComponent* FindDesigned(const std::string& Name) const;
    // The component listed in row Row of the component list.
    TComponent* ComponentAt(int Row) const;
    int RowOf(const TComponent* Component) const;
    // The icon that stands for the non-visual component Component on the form, or nullptr.
    QWidget* IconOf(const TComponent* Component) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowComponent(int Row);
    // The component of the designed form that Widget shows, or nullptr when it is not on the form.
    TComponent* DesignedAt(QWidget* Widget) const;

    std::unique_ptr<TForm> FForm;
    TPropertyGrid* FGrid;
    QListWidget* FComponents;
    TDesignSurface* FSurface;
};
