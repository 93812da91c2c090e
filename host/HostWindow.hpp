#pragma once
// The host's window: the designed form on a design surface, the list of its components, and the
// object inspector for the component chosen in the list. A click on a control of the designed
// form chooses it, as does a click on the small icon that stands for a non-visual component; the
// controls themselves do not react to the mouse while they are designed. Its File menu opens and
// saves forms.
//
// Unsaved changes: editors need not tell the designer what they change, so the window compares the
// form data it would save now with what it opened or saved last, and asks before that is lost.
//
// The keyboard: Tab and Shift+Tab (with or without Ctrl) move between the component list, the
// property grid, the ellipsis button of the grid's selected row and the designed form, committing
// what is being typed into the grid first. On the designed form the arrow keys choose the previous
// or next component. The window opens no larger than the screen it is on.

#include "Designer.hpp"
#include "PropertyGrid.hpp"

#include <QMainWindow>

#include <memory>
#include <string>

class QAction;
class QListWidget;
class QScrollArea;
class TDesignSurface;

class THostWindow : public QMainWindow
{
public:
    // Takes the designed form and shows it, with its real controls, on the design surface. Its
    // file (empty: the built-in sample form) and its own class name are what Save writes back.
    THostWindow(TDesignedForm Designed, THostDesigner& Designer);
    ~THostWindow() override;

    // The form's file; empty until the built-in sample form is saved.
    const std::string& FileName() const { return FFileName; }
    // Opens FormFile in place of the designed form, without asking; on an error (EFOpenError,
    // EReadError naming the file) the designed form stays.
    void OpenForm(const std::string& FormFile);
    // Writes the designed form into FileName, replacing the file whole or not at all
    // (WriteFormFile); the file becomes the form's. Raises EInOutError naming the file and the
    // cause, and then the form keeps its file and its unsaved changes.
    void SaveForm(const std::string& FileName);
    // True when the form data it would save differs from what was opened or saved last.
    bool Modified() const;
    // Asks whether to save unsaved changes first: Yes saves (through Save As for a form without
    // a file), No drops them. False when the user cancels, or saving does not happen.
    bool CanDiscardChanges();

    // The File menu's commands, as a user chooses them.
    QAction& OpenAction() const { return *FOpenAction; }
    QAction& SaveAction() const { return *FSaveAction; }
    QAction& SaveAsAction() const { return *FSaveAsAction; }

    TForm& Form() const { return *FForm; }
    // The design surface that shows the designed form; it takes the keyboard focus for the form.
    QWidget& FormSurface() const;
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
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void ShowComponent(int Row);
    void ShowForm();
    void FileOpen();
    // False when no file was chosen.
    bool FileSave();
    bool FileSaveAs();
    std::string Title() const;
    // Moves the focus to the next (Forward) or previous place on the Tab chain.
    void MoveFocus(bool Forward);
    // Shrinks and moves the window so that its frame lies within the screen's available area.
    void FitToScreen();
    // The component of the designed form that Widget shows, or nullptr when it is not on the form.
    TComponent* DesignedAt(QWidget* Widget) const;

    std::unique_ptr<TForm> FForm;
    std::string FFileName;
    std::string FClassName;
    // The form data as opened or saved last.
    std::string FSavedText;
    QScrollArea* FScroller;
    QAction* FOpenAction;
    QAction* FSaveAction;
    QAction* FSaveAsAction;
    TPropertyGrid* FGrid;
    QListWidget* FComponents;
    TDesignSurface* FSurface;
    // Widgets of the designed form shown so far (see eventFilter).
    unsigned FShownOnSurface = 0;
};
