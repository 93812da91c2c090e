#pragma once
// What the dialog tests share: real image files in a temporary folder, a fresh settings folder, the
// sample component, the errors and message boxes that reached the platform, and the user's actions
// on the real widgets of the open dialog, given as a user gives them (UserInput.hpp): a click at a
// control that is hidden, disabled or covered fails the test.

#include "Dialogs.hpp"
#include "Hosting.hpp"
#include "ImageFiles.hpp"
#include "SampleComponents.hpp"
#include "TempDir.hpp"
#include "TolvaneProperty.hpp"
#include "UserInput.hpp"
#include "frmTolvane.hpp"

#include <QApplication>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

template <class W = QWidget> W* WidgetOf(const TControl* Control)
{
    return static_cast<W*>(ControlWidget(Control));
}

// The row of the entry Name in List; an EInputError when there is none.
inline int RowOf(QListView* List, const std::string& Name)
{
    for (int Row = 0; Row < List->model()->rowCount(); ++Row)
        if (List->model()->index(Row, 0).data().toString().toStdString() == Name)
            return Row;
    throw EInputError("no entry " + Name);
}

class TCountingDesigner : public IFormDesigner
{
public:
    void Modified() override { ++Count; }
    int Count = 0;
};

class DialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The design resolution: every size is the designed one.
        Screen->SetPixelsPerInch(120);
        setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
        Application->OnException = [this](TObject*, const std::exception& E) { Errors.push_back(E.what()); };
        Application->OnMessageShown = [this](const TMessageBox& Box) {
            Messages.push_back(Box.Text);
            return Box.DefaultResult;
        };
        Images.Write("a.bmp", BmpFile(SolidImage(8, 6, 0xFF0000FF)));
        Images.Write("b.bmp", BmpFile(PatternImage(16, 16)));
        Images.Write("c.ico", IcoFile({{PatternImage(32, 32)}}));
        Images.Write("bad.bmp", "BM this is no bitmap");
        Images.MakeDir("sub");
        Images.Write("sub/d.bmp", BmpFile(PatternImage(4, 4)));
    }

    void TearDown() override
    {
        Application->OnException = nullptr;
        Application->OnMessageShown = nullptr;
        unsetenv("XDG_CONFIG_HOME");
    }

    std::unique_ptr<TTolvaneProperty> Editor(const char* Property, std::vector<TPersistent*> Components = {})
    {
        if (Components.empty())
            Components = {&Sample};
        return std::make_unique<TTolvaneProperty>(&Designer, Components,
                                                  GetPropInfo(TSampleComponent::TypeInfo(), Property));
    }

    // Runs the editor's Edit with Steps acting on the dialog inside its modal loop. A watchdog
    // cancels a dialog that the steps left open.
    void RunEdit(TTolvaneProperty& E, const std::function<void(TfrmTolvane&)>& Steps)
    {
        bool Ran = false;
        QTimer::singleShot(0, [&] {
            Ran = true;
            ASSERT_NE(frmTolvane, nullptr);
            // Input that cannot reach its widget fails the test here, inside the dialog's modal loop.
            try {
                Steps(*frmTolvane);
            } catch (const std::exception& E) {
                ADD_FAILURE() << E.what();
                if (frmTolvane)
                    frmTolvane->SetModalResult(mrCancel);
            }
        });
        QTimer Watchdog;
        Watchdog.setSingleShot(true);
        QObject::connect(&Watchdog, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the dialog was left open";
            if (frmTolvane)
                frmTolvane->SetModalResult(mrCancel);
        });
        Watchdog.start(10000);
        E.Edit();
        EXPECT_TRUE(Ran);
        EXPECT_EQ(frmTolvane, nullptr);
    }

    // The entry Name of a list or list view, clicked (or double-clicked) at its centre once the list
    // has scrolled it into view.
    static void ClickItem(const TControl* List, const std::string& Name)
    {
        auto* Widget = WidgetOf<QListView>(List);
        ClickEntry(Widget, RowOf(Widget, Name));
    }

    static void DblClickItem(const TControl* List, const std::string& Name)
    {
        auto* Widget = WidgetOf<QListView>(List);
        DoubleClickEntry(Widget, RowOf(Widget, Name));
    }

    static void ClickFile(TfrmTolvane& F, const std::string& Name) { ClickItem(F.cbxFile, Name); }
    static void DblClickFile(TfrmTolvane& F, const std::string& Name) { DblClickItem(F.cbxFile, Name); }

    // Focuses the control and presses K in its window, as the user does.
    static void Key(const TControl* Control, Qt::Key K, Qt::KeyboardModifiers Modifiers = {})
    {
        PressKey(Control, {K, Modifiers});
    }

    // Moves the dialog's directory list to Dir, as the user double-clicking there would.
    static void Enter(TfrmTolvane& F, const std::string& Dir) { F.cbxDir->SetDirectory(Dir); }

    TempDir Config;
    TempDir Images;
    TSampleComponent Sample{nullptr};
    TCountingDesigner Designer;
    std::vector<std::string> Errors;
    std::vector<std::string> Messages;
};
