#pragma once
// The object inspector: one row per published property of the selected component, each with the
// editor that the registrations give it. The value column shows the editor's value text; typed
// text goes to SetValue on Enter (not for paReadOnly rows); paValueList rows offer GetValues;
// paDialog rows have an ellipsis button that calls Edit; paSubProperties rows expand into
// GetProperties, a set into one tick box per member. After every change the grid reads every
// value text afresh. An error that an editor raises is handed to Application->HandleException.
//
// The keyboard works as in the inspectors users know. Typing on a row starts editing its value
// with what is typed, F2 and Enter start editing, Enter commits, Esc reverts the value and returns
// to the rows, Up and Down commit what was typed and edit the row above or below. Typing the start
// of a listed value (an enumeration, a Boolean) completes it; Alt+Down opens the list. Ctrl+Enter
// opens the editor of a row with an ellipsis button; on a row whose value only its editor sets (a
// picture) Enter, Space and a double-click open it too, and typing there is refused with an error
// that says how to open the editor instead. A value its editor refuses stays typed, in edit, with
// the error on it, to be corrected or reverted. The ellipsis button of the selected row takes the
// focus from the keyboard (the host's window puts it on the Tab chain). The wheel over a closed
// drop-down scrolls the grid. Read-only values take neither focus nor typing.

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
    // TickBox: the value is "True" or "False", shown as a tick box. Typed: the value can be typed
    // (false for read-only values and for those that only the editor sets). Name: the property's
    // path, for the accessible names.
    TValueCell(TPropertyAttributes Attributes, bool TickBox, bool Typed, const QString& Name,
               QWidget* Parent);

    QString Text() const;
    // Shows Value without raising anything, and drops an error shown.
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
    // Whether the text differs from the value shown last.
    bool Changed() const;

    // Gives the value the focus with its text selected; Typed then replaces the text, and a listed
    // value that starts with it completes it, the completion selected.
    void BeginEdit(const QString& Typed);
    // The listed value that Text names or starts (letter case ignored; a value named in full before
    // one it starts), or Text itself.
    QString Completed(const QString& Text) const;
    // Opens the list of values.
    void OpenList();

    // Shows Typed again, in edit, marked as refused with Message (the value's tooltip and
    // accessible description) until the text changes or is set.
    void Refuse(const QString& Typed, const QString& Message);
    QString Error() const { return FError; }

    // Enter in the line, a value chosen from the list, or the tick box toggled.
    std::function<void(const QString& Text)> OnCommit;
    // The ellipsis button pressed, Ctrl+Enter in the value, or a double-click on a value that only
    // the editor sets.
    std::function<void()> OnEllipsis;
    // Esc in the value or on the ellipsis button.
    std::function<void()> OnRevert;
    // Up or Down (Back) in a line that has no list.
    std::function<void(bool Back)> OnMove;
    // The focus entered the value or its ellipsis button.
    std::function<void()> OnFocused;

protected:
    // Esc, Enter, Ctrl+Enter, Up and Down in the value; Enter and Esc on the ellipsis button; the
    // wheel over a closed list; a read-only value takes the keys typed into it, lest they reach
    // the grid.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ClearError();

    QLineEdit* FLine = nullptr;
    QComboBox* FList = nullptr;
    QCheckBox* FTick = nullptr;
    QToolButton* FEllipsis = nullptr;
    bool FReadOnly = false;
    // The text that SetText showed last.
    QString FShown;
    QString FError;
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
    // Whether the row has an editor that Edit opens (an ellipsis button).
    bool HasDialog() const { return FAttributes.Contains(paDialog); }
    // Whether the value can be typed; false for read-only values and for those that only the
    // editor sets (an object's value that no list of values names: a picture).
    bool Typed() const { return FTyped; }

private:
    friend class TPropertyGrid;
    std::unique_ptr<TPropertyEditor> FEditor;
    TValueCell* FCell = nullptr;
    TPropertyAttributes FAttributes;
    bool FTyped = true;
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

    // Commits what is being typed into the selected row before the focus leaves the grid. False
    // when the editor refuses it: the row stays in edit with the error shown.
    bool EndEdit();

    // The number of Edit calls running (an editor's dialog may be open).
    int EditDepth() const { return FEditDepth; }

protected:
    // Typing, F2, Enter, Space, Ctrl+Enter and Alt+Down on the selected row.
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
    // Deletes every row.
    void DropRows();
    // Hands Text to the editor; false when it refuses it. Typed text that is refused stays in edit.
    bool Commit(TPropertyRow* Row, const QString& Text);
    // Commits what is typed into Row, then runs its editor's Edit.
    void OpenEditor(TPropertyRow* Row);
    void RunEdit(TPropertyRow* Row);
    // Reports that Row's value cannot be typed, once until another row is chosen.
    void RefuseTyping(TPropertyRow* Row);
    void RefreshRow(TPropertyRow* Row);
    TObject* ValueObject(const TPropertyRow* Row) const;

    IFormDesigner* FDesigner;
    TComponent* FComponent = nullptr;
    int FEditDepth = 0;
    const TPropertyRow* FRefused = nullptr;
    // Set while rows are deleted.
    bool FRebuilding = false;
};
