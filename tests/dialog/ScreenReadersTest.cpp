// What a screen reader learns of the dialog through Qt's accessibility: every control's name and
// role, the names of the entries and thumbnails, and the preview's description. The test also
// writes the whole of it, control by control, as an artifact to read (accessibility-dump.txt).

#include "DialogFixture.hpp"

#include <QAccessible>
#include <QDir>
#include <QFile>

#include <fstream>

namespace {

// Helpers that turn a dialog control into the interface Qt's accessibility gives a screen reader,
// and a role into a word for the written dump.
class ScreenReadersTest : public DialogFixture
{
protected:
    // Asks Qt for the accessible interface of the widget behind the control; callers dereference
    // it at once unless an ASSERT_NE has checked it first.
    static QAccessibleInterface* Accessible(const TControl* Control)
    {
        return QAccessible::queryAccessibleInterface(WidgetOf(Control));
    }
    static std::string Name(QAccessibleInterface* I) { return I->text(QAccessible::Name).toStdString(); }
    // Maps the roles the dialog's controls are expected to report to short words for the dump; any
    // other role is written as "role " plus its numeric value, so an unexpected role still shows
    // in the dump.
    static std::string RoleName(QAccessible::Role Role)
    {
        switch (Role) {
        case QAccessible::Dialog:
            return "dialog";
        case QAccessible::Window:
            return "window";
        case QAccessible::Pane:
            return "pane";
        case QAccessible::List:
            return "list";
        case QAccessible::ListItem:
            return "list item";
        case QAccessible::ComboBox:
            return "combo box";
        case QAccessible::Graphic:
            return "graphic";
        case QAccessible::Button:
            return "button";
        case QAccessible::CheckBox:
            return "check box";
        // Static text is written as "label", the word a reader of the dump looks for.
        case QAccessible::StaticText:
            return "label";
        default:
            return "role " + std::to_string(Role);
        }
    }
};

// One expected pairing of a component's name in the form with the accessible name and role Qt must
// report for it.
struct NameCase
{
    const char* Control;
    const char* Name;
    QAccessible::Role Role;
};

TEST_F(ScreenReadersTest, EveryControlHasANameAndEveryEntryAndThumbnailIsNamed)
{
    // These controls get an exact name and role; the loop over all components below covers the
    // others, which only need a non-empty name.
    const NameCase Cases[] = {
        {"cbxFile", "Files", QAccessible::List},
        {"cbxDir", "Directories", QAccessible::List},
        {"cbxDrive", "Drive", QAccessible::ComboBox},
        {"cbxHistory", "History", QAccessible::ComboBox},
        {"imgView", "Preview", QAccessible::Graphic},
        {"lsvImages", "Thumbnails", QAccessible::List},
        {"btnOK", "OK", QAccessible::Button},
        {"btnCancel", "Cancel", QAccessible::Button},
        {"btnClear", "Clear", QAccessible::Button},
        {"btnView", "View All", QAccessible::Button},
        {"btnSave", "Save", QAccessible::Button},
        {"btnTest", "Test", QAccessible::Button},
        {"btnAbout", "About", QAccessible::Button},
        {"chbEnableDisable", "Enable/Disable", QAccessible::CheckBox},
        {"Label1", "Tolvane", QAccessible::StaticText},
        {"Panel1", "Folders and files", QAccessible::Pane},
        {"Panel2", "Picture", QAccessible::Pane},
        {"Panel3", "Commands", QAccessible::Pane},
        {"Panel4", "Drive and directories", QAccessible::Pane},
        {"pnlBottom", "History and glyph test", QAccessible::Pane},
        {"pnlAbout", "About Tolvane", QAccessible::Pane},
    };
    // Gives the glyph a picture before the editor opens, so the preview's description starts with
    // the property's own picture; the check on Before relies on it.
    Sample.Glyph()->LoadFromFile(Images.File("a.bmp"));
    RunEdit(*Editor("Glyph"), [&](TfrmTolvane& F) {
        Enter(F, Images.Path());
        // One directory in the history, selected, so the history box has a value to report.
        F.cbxHistory->Items()->Add(Images.Path());
        F.cbxHistory->SetItemIndex(0);
        // The form itself is named by its caption.
        EXPECT_EQ(Name(Accessible(&F)), "Tolvane V0.93 Beta");
        for (const NameCase& C : Cases) {
            SCOPED_TRACE(C.Control);
            // Looks the control up by its name in the form; a component that is not a control
            // casts to null, and ASSERT_NE stops that case there.
            auto* Control = dynamic_cast<TControl*>(F.FindComponent(C.Control));
            ASSERT_NE(Control, nullptr);
            QAccessibleInterface* I = Accessible(Control);
            ASSERT_NE(I, nullptr);
            EXPECT_EQ(Name(I), C.Name);
            EXPECT_EQ(I->role(), C.Role);
        }
        // Every control of the dialog, these and the rest (the labels), has a name.
        for (int I = 0; I < F.ComponentCount(); ++I) {
            // The cast skips components that are not controls, which have no widget to ask.
            if (auto* Control = dynamic_cast<TControl*>(F.Components(I))) {
                EXPECT_NE(Name(Accessible(Control)), "") << Control->Name();
            }
        }
        // The history box tells its directory as its value.
        EXPECT_EQ(Accessible(F.cbxHistory)->text(QAccessible::Value).toStdString(), Images.Path());
        // The entries of the file list and the thumbnails are named as they read.
        QAccessibleInterface* Files = Accessible(F.cbxFile);
        // The list's accessible children must match its items one for one before the first child's
        // name is compared.
        ASSERT_EQ(Files->childCount(), F.cbxFile->Items()->Count());
        EXPECT_EQ(Name(Files->child(0)), F.cbxFile->Items()->Strings(0));
        EXPECT_EQ(Files->child(0)->role(), QAccessible::ListItem);
        // View All switches to the thumbnails, which must be showing for their children to be
        // read; the second click switches back so ClickFile works on the file list.
        Click(F.btnView);
        QAccessibleInterface* Thumbnails = Accessible(F.lsvImages);
        ASSERT_EQ(Thumbnails->childCount(), F.lsvImages->Items()->Count());
        for (int I = 0; I < Thumbnails->childCount(); ++I)
            EXPECT_EQ(Name(Thumbnails->child(I)), F.lsvImages->Items()->Item(I)->Caption());
        Click(F.btnView);
        // The preview's description tells what it shows.
        const std::string Before = Accessible(F.imgView)->text(QAccessible::Description).toStdString();
        // rfind with position 0 returns 0 only when the description begins with the given text, so
        // this checks the start alone.
        EXPECT_EQ(Before.rfind("The property's current picture\nBitmap, 8 \u00D7 6 pixels", 0), 0u) << Before;
        ClickFile(F, "b.bmp");
        const std::string After = Accessible(F.imgView)->text(QAccessible::Description).toStdString();
        // Once a file is clicked, the description begins with that file's full path instead of the
        // property's picture.
        EXPECT_EQ(After.rfind(Images.File("b.bmp") + "\nBitmap, 16 \u00D7 16 pixels, 24 bits per pixel", 0),
                  0u)
            << After;
        Click(F.btnCancel);
    });
}

// Besides its two spot checks, this test writes every control's accessible text to a file for a
// person to read.
TEST_F(ScreenReadersTest, DumpOfTheDialogAsAScreenReaderSeesIt)
{
    std::string Dump;
    RunEdit(*Editor("Glyph"), [&](TfrmTolvane& F) {
        Enter(F, Images.Path());
        ClickFile(F, "b.bmp");
        // Each control, in the form's order: its name in the form, then role, name, description
        // and value as Qt's accessibility reports them.
        auto Line = [](const std::string& Control, QAccessibleInterface* I) {
            std::string Text = Control + ": " + RoleName(I->role()) + ", \"" + Name(I) + "\"";
            for (const auto& [What, Kind] : {std::pair{"description", QAccessible::Description},
                                             std::pair{"value", QAccessible::Value}}) {
                std::string Part = I->text(Kind).toStdString();
                // Line breaks become " / " so each control stays on one line of the dump; the
                // search resumes at the replaced position, and " / " holds no line break, so it
                // moves on.
                for (std::size_t At = Part.find('\n'); At != std::string::npos; At = Part.find('\n', At))
                    Part.replace(At, 1, " / ");
                if (!Part.empty())
                    Text += std::string(", ") + What + " \"" + Part + "\"";
            }
            return Text + "\n";
        };
        // The form comes first, then its components in the form's own order.
        Dump += Line(F.Name(), Accessible(&F));
        for (int I = 0; I < F.ComponentCount(); ++I) {
            auto* Control = dynamic_cast<TControl*>(F.Components(I));
            if (Control == nullptr)
                continue;
            // The local variable shares the helper's name, so the helper is reached through the
            // class.
            QAccessibleInterface* Accessible = ScreenReadersTest::Accessible(Control);
            Dump += Line(Control->Name(), Accessible);
            EXPECT_NE(Name(Accessible), "") << Control->Name();
        }
        // The entries of the lists, and the thumbnails as the thumbnail view shows them.
        auto Entries = [&](const TControl* List) {
            QAccessibleInterface* I = Accessible(List);
            for (int Child = 0; Child < I->childCount(); ++Child)
                Dump += Line("  " + List->Name() + " entry " + std::to_string(Child), I->child(Child));
        };
        Entries(F.cbxDir);
        Entries(F.cbxFile);
        // The thumbnails are only listed after View All has filled and shown them.
        Click(F.btnView);
        Entries(F.lsvImages);
        Click(F.btnCancel);
    });
    // mkpath creates the artifact directory and any missing parents, so the file can be written on
    // a fresh build.
    QDir().mkpath(TOLVANE_ARTIFACT_DIR);
    std::ofstream(std::string(TOLVANE_ARTIFACT_DIR) + "/accessibility-dump.txt") << Dump;
    // Spot checks that the dump holds the file list's role and name and the first thumbnail's
    // name.
    EXPECT_NE(Dump.find("cbxFile: list, \"Files\""), std::string::npos) << Dump;
    EXPECT_NE(Dump.find("lsvImages entry 0: list item, \"a.bmp\""), std::string::npos) << Dump;
}

} // namespace
