#pragma once
// The object inspector: one row per published property of the selected component, each with the
// editor that the registrations give it. The value column shows the editor's value text; typed
// text goes to SetValue on Enter (not for paReadOnly rows); paValueList rows offer GetValues;
// paDialog rows have an ellipsis button that calls Edit; paSubProperties rows expand into
// GetProperties, a set into one tick box per member. After every change the grid reads every
// value text afresh. An error that an editor raises is handed to Application->HandleException.
//
// The keyboard works as in the inspectors users know: typing on a row starts editing its value
// with what is typed, F2 and Enter start editing, Enter commits, Esc reverts the value and returns
// to the rows, Tab and Shift+Tab commit what was typed and edit the next or previous row. The
// wheel over a closed drop-down scrolls the grid. Read-only values take neither focus nor typing.

#include "DsgnIntf.hpp"

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// The value column of one row: the text, a list of values or a tick box, and the ellipsis button.
class TValueCell : public QWidget
{
public:
    // TickBox: the value is "True" or "False", shown as a tick box.
    TValueCell(TPropertyAttributes Attributes, bool TickBox, QWidget* Parent);

    QString Text() const;
    // Shows Value without raising anything.
    void SetText(const QString& Value);
    void SetValues(const QStringList& Values);
    // The line the user types into (a value list's own line), and the ellipsis button or nullptr.
    QLineEdit* Line() const { return FLine; }
    QToolButton* Ellipsis() const { return FEllipsis; }
    QComboBox* List() const { return FList; }
    QCheckBox* Tick() const { return FTick; }
    bool ReadOnly() const { return FReadOnly; }
    // Whether the value can be typed into.
    bool Editable() const { return FLine != nullptr && !FReadOnly; }
    // Whether the user is typing into the value.
    bool Editing() const;

    // Gives the value the focus with its text selected; Typed then replaces the text.
    void BeginEdit(const QString& Typed);

    // Enter in the line, a value chosen from the list, or the tick box toggled.
    std::function<void(const QString& Text)> OnCommit;
    std::function<void()> OnEllipsis;
    // Esc in the value.
    std::function<void()> OnRevert;
    // Tab (Back: Shift+Tab) in the value.
    std::function<void(bool Back)> OnTab;

protected:
    // Esc and Tab in the value; the wheel over a closed list; a read-only value takes the keys
    // typed into it, lest they reach the grid.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QLineEdit* FLine = nullptr;
    QComboBox* FList = nullptr;
    QCheckBox* FTick = nullptr;
    QToolButton* FEllipsis = nullptr;
    bool FReadOnly = false;
};

// A row and the editor it owns.
class TPropertyRow : public QTreeWidgetItem
{
public:
    explicit TPropertyRow(std::unique_ptr<TPropertyEditor> Editor);
    TPropertyEditor& Editor() const { return *FEditor; }
    TValueCell* Cell() const { return FCell; }
    // The row's path below the component: "Glyph", "Font.Name".
    std::string Path() const;

private:
    friend class TPropertyGrid;
    std::unique_ptr<TPropertyEditor> FEditor;
    TValueCell* FCell = nullptr;
    TPropertyAttributes FAttributes;
    bool FChildrenLoaded = false;
    // The object whose properties the children show, to notice when the value is replaced.
    TObject* FChildrenOf = nullptr;
};

class TPropertyGrid : public QTreeWidget
{
public:
    TPropertyGrid(IFormDesigner* Designer, QWidget* Parent);
    ~TPropertyGrid() override;

    // Shows the properties of Component (nullptr: none). Raises EInvalidOperation while an editor's
    // Edit runs, since that editor belongs to the rows.
    void SetComponent(TComponent* Component);
    TComponent* Component() const { return FComponent; }

    // Reads every value text afresh.
    void RefreshValues();

    // The row at Path ("Glyph", "Font.Name") among those shown, or nullptr.
    TPropertyRow* FindRow(const std::string& Path) const;
    TPropertyRow* SelectedRow() const;
    // Gives Row a new editor of class EditorClass for the same property and components.
    void ReplaceEditor(TPropertyRow* Row, const TPropertyEditorClass& EditorClass);

    // The number of Edit calls running (an editor's dialog may be open).
    int EditDepth() const { return FEditDepth; }

protected:
    // Tab and Shift+Tab move between rows instead of leaving the grid.
    bool event(QEvent* Event) override;
    // Typing, F2, Enter and Space on the selected row.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void BeginEdit(TPropertyRow* Row, const QString& Typed);
    // Commits what was typed into Row, then edits the next row (Back: the previous one).
    void MoveEdit(TPropertyRow* Row, bool Back);
    void Revert(TPropertyRow* Row);
    void AddRow(std::unique_ptr<TPropertyEditor> Editor, QTreeWidgetItem* Parent);
    void SetUpRow(TPropertyRow* Row);
    void LoadChildren(TPropertyRow* Row);
    void DropChildren(TPropertyRow* Row);
    void Commit(TPropertyRow* Row, const QString& Text);
    void RunEdit(TPropertyRow* Row);
    void RefreshRow(TPropertyRow* Row);
    TObject* ValueObject(const TPropertyRow* Row) const;

    IFormDesigner* FDesigner;
    TComponent* FComponent = nullptr;
    int FEditDepth = 0;
};
