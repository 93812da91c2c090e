/*
 * Puts forms on Qt dialogs and keeps them in step with their windows. TFormWindow turns a window's
 * keys, close box, moves, resizes and file drops into calls on its TForm, mostly through Dispatch,
 * and ignores them once the form is destroying. TForm keeps its outer bounds as the client size
 * plus a constant frame, and runs ShowModal in a nested QEventLoop that it stores in
 * Impl().ModalLoop, so SetModalResult and the destructor can end it. Focus changes arrive through
 * the QApplication hooks that InstallApplicationHooks sets up, and FocusMoved turns them into
 * OnExit and OnEnter calls. Application and Screen are created during static initialisation, and
 * so is TForm's class registration.
 */
#include "Forms.hpp"

#include "Buttons.hpp"
#include "ComCtrls.hpp"
#include "ControlImpl.hpp"
#include "Imaging.hpp"
#include "MessageBox.hpp"
#include "QtConversions.hpp"
#include "Scaling.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QMoveEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cstdio>

// The window of a form: a dialog whose keys, close box and geometry changes go to the form.
struct TFormWindow : public QDialog
{
    explicit TFormWindow(TForm* AForm) : Form(AForm)
    {
        // A dialog window with a title, a system menu, minimise and maximise buttons and a close
        // box.
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        setSizeGripEnabled(false);
        // Child widgets take no drops, so a drop anywhere on the form comes here (when taken).
        setAcceptDrops(true);
    }

    // The local files a drag carries; none when it carries anything else as well.
    static std::vector<std::string> DraggedFiles(const QMimeData* Data)
    {
        // One non-local URL refuses the whole drag. For example, two local files and one http link
        // give an empty list, not the two files.
        std::vector<std::string> Files;
        if (Data == nullptr || !Data->hasUrls())
            return Files;
        for (const QUrl& Url : Data->urls()) {
            if (!Url.isLocalFile())
                return {};
            Files.push_back(FromQString(Url.toLocalFile()));
        }
        return Files;
    }

    void dragEnterEvent(QDragEnterEvent* Event) override
    {
        // Once a widget ignores the enter event, Qt sends it no move or drop events for that drag,
        // so dragMoveEvent needs no checks of its own.
        if (Form->Destroying() || !Form->OnDropFiles || DraggedFiles(Event->mimeData()).empty()) {
            Event->ignore();
            return;
        }
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    }

    void dragMoveEvent(QDragMoveEvent* Event) override
    {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    }

    void dropEvent(QDropEvent* Event) override
    {
        // The checks are repeated here, since the handler may have been cleared, or destruction
        // begun, after the drag entered.
        const std::vector<std::string> Files = DraggedFiles(Event->mimeData());
        if (Form->Destroying() || !Form->OnDropFiles || Files.empty()) {
            Event->ignore();
            return;
        }
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
        Dispatch(Form, [this, &Files] {
            // Checked again inside the dispatched call, because the handler can change between
            // accepting the drop and running it.
            if (Form->OnDropFiles)
                Form->OnDropFiles(Form, Files);
        });
    }

    void keyPressEvent(QKeyEvent* Event) override
    {
        const int Key = Event->key();
        // The keypad modifier is masked out so that the keypad's Enter counts as plain.
        // Shift+Enter or Ctrl+Esc go to the widget as usual.
        const bool Plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (Form->Destroying() || !Plain ||
            (Key != Qt::Key_Escape && Key != Qt::Key_Return && Key != Qt::Key_Enter)) {
            // Not QDialog's: it would close the window on Esc whether or not a cancel button exists.
            QWidget::keyPressEvent(Event);
            return;
        }
        // The key is accepted even when no usable button answers it, so Esc or Enter with no such
        // button does nothing.
        Event->accept();
        if (TBitBtn* Button = Key == Qt::Key_Escape ? Form->CancelButton() : Form->DefaultButton())
            Dispatch(Button, [Button] { Button->Click(); });
    }

    void closeEvent(QCloseEvent* Event) override
    {
        // The form decides whether and how it closes, and hides the window itself.
        Event->ignore();
        // While the form is destroying, the close box does nothing: the window stays open and no
        // OnClose is raised.
        if (!Form->Destroying())
            Dispatch(Form, [this] { Form->Close(); });
    }

    void resizeEvent(QResizeEvent* Event) override
    {
        QDialog::resizeEvent(Event);
        if (Form->Destroying())
            return;
        const QSize Size = Event->size();
        // The event gives the client size, and the constant frame is added to get the outer size.
        // A 643 by 490 client gives 651 by 522; Left and Top are kept.
        Form->SetBoundsQuiet(Form->Left(), Form->Top(), Size.width() + 2 * FormBorderWidth,
                             Size.height() + FormCaptionHeight + FormBorderWidth);
    }

    void moveEvent(QMoveEvent* Event) override
    {
        QDialog::moveEvent(Event);
        if (!Form->Destroying())
            Form->SetBoundsQuiet(geometry().x() - FormBorderWidth, geometry().y() - FormCaptionHeight,
                                 Form->Width(), Form->Height());
    }

    TForm* Form;
};

namespace {

// Raised by the application's end: the forms and components the application still owns go
// while their widgets can still be destroyed.
void DestroyApplicationComponents()
{
    // Deletes from the end. The loop ends only because each deletion removes the component from
    // Application's list.
    while (Application->ComponentCount() > 0)
        delete Application->Components(Application->ComponentCount() - 1);
}

// True when Control is Container or lies inside it through its parents; a null Control gives
// false.
bool IsWithin(const TControl* Control, const TControl* Container)
{
    for (const TControl* C = Control; C != nullptr; C = C->Parent())
        if (C == Container)
            return true;
    return false;
}

// Visible and enabled up to its form.
bool Usable(const TControl* Control)
{
    // The control itself counts too, so a hidden button inside a visible panel is not usable.
    for (const TControl* C = Control; C != nullptr; C = C->Parent())
        if (!C->Visible() || !C->Enabled())
            return false;
    return true;
}

// Depth-first in Controls order, not tab order. A matching button that is hidden or disabled is
// passed over, and the search goes on to later buttons.
template <class Predicate> TBitBtn* FindButton(const TWinControl* Container, Predicate Matches)
{
    for (int I = 0; I < Container->ControlCount(); ++I) {
        TControl* C = Container->Controls(I);
        if (auto* Button = dynamic_cast<TBitBtn*>(C); Button != nullptr && Matches(Button) && Usable(Button))
            return Button;
        if (auto* Inner = dynamic_cast<TWinControl*>(C))
            if (TBitBtn* Found = FindButton(Inner, Matches))
                return Found;
    }
    return nullptr;
}

// The first control in tab order that the Tab key could reach.
TWinControl* FirstFocusable(const TWinControl* Container)
{
    // A hidden or disabled container is skipped along with its children. A visible one without a
    // tab stop is searched inside.
    for (TWinControl* Win : Container->TabList()) {
        if (!Win->Visible() || !Win->Enabled())
            continue;
        QWidget* W = ControlWidget(Win);
        if (Win->TabStop() && W != nullptr && (W->focusPolicy() & Qt::TabFocus))
            return Win;
        if (TWinControl* Inner = FirstFocusable(Win))
            return Inner;
    }
    return nullptr;
}

// Hands the keys pressed in a form's window to its controls' OnKeyDown before the widgets act on
// them (see TControlImpl::KeyPressed).
class TKeyHook final : public QObject
{
public:
    using QObject::QObject;

    // Returning true consumes the key, so the widget never sees it.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // The focus widget receives a key first; the parents it passes the key on to do not count.
        if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType() ||
            Watched != QApplication::focusWidget())
            return false;
        return TControlImpl::KeyPressed(static_cast<QWidget*>(Watched), *static_cast<QKeyEvent*>(Event));
    }
};

} // namespace

void InstallApplicationHooks()
{
    // A QPointer, so that after the first QApplication is destroyed it reads null and a later
    // QApplication gets the hooks again.
    static QPointer<QCoreApplication> Hooked;
    auto* App = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication (no application, or a QCoreApplication only) nothing is installed;
    // calling again for the same QApplication does nothing.
    if (App == nullptr || Hooked == App)
        return;
    Hooked = App;
    App->installEventFilter(new TKeyHook(App));
    InstallAccessibility();
    QObject::connect(App, &QApplication::focusChanged, App,
                     [](QWidget*, QWidget* Now) { TControlImpl::FocusChanged(Now); });
    // Runs while the QApplication is being destroyed, before the widgets can no longer be deleted.
    qAddPostRoutine(DestroyApplicationComponents);
}

void TControlImpl::FocusChanged(QWidget* Now)
{
    // Walks up from the focus widget's control to the nearest windowed control. A widget of no
    // control gives nullptr, and with it no form.
    TControl* C = ControlOf(Now);
    while (C != nullptr && dynamic_cast<TWinControl*>(C) == nullptr)
        C = C->Parent();
    auto* Control = static_cast<TWinControl*>(C);
    TForm* Form = GetParentForm(Control);
    // Focus on the form itself (a message box over it, for instance) leaves its controls as they are.
    if (Form == nullptr || Form == Control || Form->Destroying())
        return;
    Form->FocusMoved(Control);
}

TForm* GetParentForm(const TControl* Control)
{
    if (Control == nullptr)
        return nullptr;
    // Goes to the topmost parent and returns it only when it is a form, so a form returns itself.
    const TControl* Root = Control;
    while (Root->Parent() != nullptr)
        Root = Root->Parent();
    return dynamic_cast<TForm*>(const_cast<TControl*>(Root));
}

// Type information

const TTypeInfo* PositionTypeInfo()
{
    // Names are listed in the order of TPosition's values.
    static const TTypeInfo* Info = MakeEnumTypeInfo(
        "TPosition", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter"});
    return Info;
}

const TTypeInfo* CloseEventTypeInfo()
{
    static const TTypeInfo Info = SimpleTypeInfo("TCloseEvent", tkMethod);
    return &Info;
}

// TForm

const TTypeInfo* TForm::TypeInfo()
{
    // The property order is the order in which form data is read and written. PixelsPerInch and
    // TextHeight come before the client size. ActiveControl reads StoredActiveControl, so where
    // the focus has since moved is never written.
    static const TTypeInfo Info = ComponentTypeInfo<TForm>(
        "TForm", TWinControl::TypeInfo(),
        {StrProp("Caption", &TForm::Caption, &TForm::SetCaption),
         ClassProp("Icon", &TForm::Icon, &TForm::SetIcon),
         OrdProp("Position", PositionTypeInfo(), &TForm::Position, &TForm::SetPosition),
         // Always stored: a new form's is the screen's, wherever it is opened.
         Stored(IntProp("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch),
                [](const TObject*) { return psAlways; }),
         IntProp("TextHeight", &TForm::TextHeight, &TForm::SetTextHeight),
         IntProp("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth),
         IntProp("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight),
         ClassProp("ActiveControl", &TForm::StoredActiveControl, &TForm::SetActiveControl),
         BoolProp("KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview),
         EventProp("OnCreate", NotifyEventTypeInfo(), &TForm::OnCreate),
         EventProp("OnShow", NotifyEventTypeInfo(), &TForm::OnShow),
         EventProp("OnClose", CloseEventTypeInfo(), &TForm::OnClose)});
    return &Info;
}

// A new form is hidden, has the screen's PixelsPerInch, and has a 320 by 240 client area, which is
// 328 by 272 outer.
TForm::TForm(TComponent* AOwner) : TWinControl(AOwner), FIcon(std::make_unique<TIcon>())
{
    TControlImpl& I = Impl();
    I.TopLevel = true;
    I.MouseClicks = true;
    I.FillBackground = true;
    TControl::SetVisible(false);
    I.Attach(new TFormWindow(this));
    FPixelsPerInch = Screen->PixelsPerInch();
    SetBounds(0, 0, 320 + 2 * FormBorderWidth, 240 + FormCaptionHeight + FormBorderWidth);
}

void TForm::SetIcon(const TIcon* Value)
{
    // An empty icon clears the window icon; otherwise a 32-pixel image of it is used.
    FIcon->Assign(Value);
    if (QWidget* W = ControlWidget(this))
        W->setWindowIcon(FIcon->Empty() ? QIcon() : QIcon(QPixmap::fromImage(IconImage(*FIcon, 32))));
}

TForm::~TForm()
{
    // Destroying() becomes true first, so the window's handlers ignore the events that the hide
    // below causes. Quitting the loop lets a pending ShowModal return.
    BeginDestroy();
    if (Impl().ModalLoop)
        Impl().ModalLoop->quit();
    if (QWidget* W = ControlWidget(this))
        W->hide();
}

void TForm::SetPixelsPerInch(int Value)
{
    if (Value <= 0)
        throw EInvalidOperation("Invalid PixelsPerInch for form '" + Name() + "': " + IntToStr(Value));
    FPixelsPerInch = Value;
}

int TForm::ClientWidth() const
{
    // Clamped, so a form narrower than its frame (Width 5) reports 0, not -3.
    return std::max(0, Width() - 2 * FormBorderWidth);
}

int TForm::ClientHeight() const
{
    return std::max(0, Height() - FormCaptionHeight - FormBorderWidth);
}

void TForm::CheckClientSize(const char* What, int Value, std::int64_t Outer) const
{
    // The outer size is computed in 64 bits, so a Value near INT_MAX is reported here rather than
    // overflowing in the cast.
    if (Outer > MaxControlBound || Outer < -MaxControlBound)
        throw EInvalidOperation("Form '" + Name() + "': " + What + " " + IntToStr(Value) +
                                " is out of range (the form with its frame would be " + IntToStr(Outer) +
                                " pixels; the limit is " + IntToStr(MaxControlBound) + " either way)");
}

void TForm::SetClientWidth(int Value)
{
    // ClientWidth 643 gives a Width of 651.
    const std::int64_t NewWidth = std::int64_t{Value} + 2 * FormBorderWidth;
    CheckClientSize("ClientWidth", Value, NewWidth);
    SetBounds(Left(), Top(), static_cast<int>(NewWidth), Height());
}

void TForm::SetClientHeight(int Value)
{
    const std::int64_t NewHeight = std::int64_t{Value} + FormCaptionHeight + FormBorderWidth;
    CheckClientSize("ClientHeight", Value, NewHeight);
    SetBounds(Left(), Top(), Width(), static_cast<int>(NewHeight));
}

void TForm::SetMinClientSize(int AWidth, int AHeight)
{
    // Negative minimums count as 0. Setting the bounds again below is what raises a form that is
    // smaller than the new minimum.
    FMinClientWidth = std::max(0, AWidth);
    FMinClientHeight = std::max(0, AHeight);
    if (QWidget* W = ControlWidget(this))
        W->setMinimumSize(FMinClientWidth, FMinClientHeight);
    SetBounds(Left(), Top(), Width(), Height());
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // What is asked for is checked before the minimum size raises it.
    CheckBounds(ALeft, ATop, AWidth, AHeight);
    // With a minimum client of 400 by 300, asking for 328 by 272 gives 408 by 332.
    TWinControl::SetBounds(ALeft, ATop, std::max(AWidth, FMinClientWidth + 2 * FormBorderWidth),
                           std::max(AHeight, FMinClientHeight + FormCaptionHeight + FormBorderWidth));
}

void TForm::CaptionChanged()
{
    if (QWidget* W = ControlWidget(this))
        W->setWindowTitle(ToQString(Caption()));
}

void TForm::SetModalResult(TModalResult Value)
{
    FModalResult = Value;
    // Setting mrNone leaves a running modal loop alone.
    if (Value != mrNone && Impl().ModalLoop)
        Impl().ModalLoop->quit();
}

void TForm::PlaceOnScreen()
{
    // Centres the outer bounds on the primary screen with integer division. Every other position
    // leaves the bounds as they are.
    if (FPosition == poScreenCenter)
        SetBoundsQuiet((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
}

void TForm::ShowWindow(bool AsModal)
{
    QWidget* W = ControlWidget(this);
    PlaceOnScreen();
    // OnShow runs before the form becomes visible and before its window is shown.
    Dispatch(this, [this] {
        if (OnShow)
            OnShow(this);
    });
    TControl::SetVisible(true);
    if (W == nullptr)
        return;
    W->setWindowModality(AsModal ? Qt::ApplicationModal : Qt::NonModal);
    ApplyBounds();
    W->show();
    W->activateWindow();
    // The designated control when it can take focus; otherwise the first control that Tab would
    // reach.
    TWinControl* Target =
        FActiveControl != nullptr && FActiveControl->CanFocus() ? FActiveControl : FirstFocusable(this);
    if (QWidget* TargetWidget = ControlWidget(Target))
        TargetWidget->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::SetVisible(bool Value)
{
    QWidget* W = ControlWidget(this);
    if (Value) {
        // Asking a modal or already visible form to show does nothing, so showing twice shows
        // once.
        if (!FModal && !(W != nullptr && W->isVisible()))
            ShowWindow(false);
        return;
    }
    if (FModal)
        throw EInvalidOperation("Cannot hide the modal form '" + Name() + "': set its ModalResult");
    TControl::SetVisible(false);
    if (W != nullptr)
        W->hide();
}

int TForm::ShowModal()
{
    QWidget* W = ControlWidget(this);
    // Also raised for a form already shown modelessly, since a visible window cannot be made
    // modal.
    if (FModal || (W != nullptr && W->isVisible()))
        throw EInvalidOperation("Cannot make a visible window modal: '" + Name() + "'");
    FModalResult = mrNone;
    FModal = true;
    ShowWindow(true);
    // Each pass waits for a result, then raises OnClose through CloseModal. caNone or an error
    // there resets the result to mrNone, and the loop waits again.
    for (;;) {
        if (FModalResult == mrNone) {
            QEventLoop Loop;
            Impl().ModalLoop = &Loop;
            Loop.exec(QEventLoop::DialogExec);
            Impl().ModalLoop = nullptr;
            // Only a modal result ends the loop; anything else means the application is quitting.
            if (FModalResult == mrNone)
                FModalResult = mrCancel;
        }
        // A form destroyed during its loop raises no OnClose.
        if (Destroying())
            break;
        CloseModal();
        if (FModalResult != mrNone)
            break;
    }
    FModal = false;
    TControl::SetVisible(false);
    if (W != nullptr) {
        W->hide();
        W->setWindowModality(Qt::NonModal);
    }
    return FModalResult;
}

void TForm::CloseModal()
{
    TCloseAction Action = caHide;
    // Action starts as caHide. Only caNone or a failed handler keeps a modal form open; caFree and
    // caMinimize hide it.
    const bool Completed = Dispatch(this, [this, &Action] { DoClose(Action); });
    if (!Completed || Action == caNone)
        FModalResult = mrNone;
}

void TForm::CloseModeless()
{
    TCloseAction Action = caHide;
    // Not dispatched here: an exception from OnClose goes to whoever called Close. The close box
    // dispatches the whole Close.
    DoClose(Action);
    if (Action == caNone)
        return;
    QWidget* W = ControlWidget(this);
    // A minimised form stays Visible; only caHide and caFree hide it.
    if (Action == caMinimize && W != nullptr) {
        W->showMinimized();
        return;
    }
    TControl::SetVisible(false);
    if (W != nullptr)
        W->hide();
}

void TForm::Close()
{
    // For a modal form, OnClose is raised later by ShowModal's loop, once the mrCancel result has
    // ended the event loop.
    if (FModal)
        SetModalResult(mrCancel);
    else
        CloseModeless();
}

void TForm::DoClose(TCloseAction& Action)
{
    if (OnClose)
        OnClose(this, Action);
}

void TForm::DoCreate()
{
    Dispatch(this, [this] {
        if (OnCreate)
            OnCreate(this);
    });
}

TWinControl* TForm::ActiveControl() const
{
    // The control that really has the focus wins over the designated one.
    return FFocusedControl != nullptr ? FFocusedControl : FActiveControl;
}

void TForm::SetActiveControl(TWinControl* Value)
{
    // A control on another form, or on none, is refused.
    if (Value != nullptr && GetParentForm(Value) != this)
        throw EInvalidOperation("Control '" + Value->Name() + "' is not on form '" + Name() + "'");
    FActiveControl = Value;
    FStoredActiveControl = Value;
    // Form data names it before the form is shown; the form focuses it when it is.
    if (Value != nullptr && Showing() && !Loading())
        Value->SetFocus();
}

void TForm::FocusMoved(TWinControl* Control)
{
    // Moving from Edit1 on Panel1 to Edit2 on Panel2 leaves Edit1 then Panel1, and enters Panel2
    // then Edit2. Within one panel, only Edit1 is left and Edit2 is entered.
    TWinControl* Previous = FFocusedControl;
    if (Previous == Control)
        return;
    FFocusedControl = Control;
    FActiveControl = Control;
    // The controls being left, innermost first, and those being entered, outermost first; each is
    // checked for life before its handler runs, since an earlier handler may destroy it.
    std::vector<std::pair<TWinControl*, QPointer<QWidget>>> Leaving;
    // Stops at the form, so the form itself is never left or entered.
    for (TWinControl* C = Previous; C != nullptr && C != this; C = C->Parent())
        if (!IsWithin(Control, C))
            Leaving.emplace_back(C, ControlWidget(C));
    std::vector<std::pair<TWinControl*, QPointer<QWidget>>> Entering;
    for (TWinControl* C = Control; C != nullptr && C != this; C = C->Parent())
        if (!IsWithin(Previous, C))
            Entering.emplace_back(C, ControlWidget(C));
    // Gathered innermost first, and reversed so that entering runs outermost first.
    std::reverse(Entering.begin(), Entering.end());
    // Init-captures: clang before 16 cannot capture a structured binding by name.
    for (auto& [C, Alive] : Leaving)
        if (Alive)
            Dispatch(C, [Target = C] { Target->DoExit(); });
    for (auto& [C, Alive] : Entering)
        if (Alive)
            Dispatch(C, [Target = C] { Target->DoEnter(); });
}

void TForm::ForgetControl(const TControl* Control)
{
    // Also drops a reference to a control inside Control, since the whole subtree leaves.
    if (IsWithin(FFocusedControl, Control))
        FFocusedControl = nullptr;
    if (IsWithin(FActiveControl, Control))
        FActiveControl = nullptr;
    if (IsWithin(FStoredActiveControl, Control))
        FStoredActiveControl = nullptr;
}

void TForm::ScaleToScreen()
{
    const int ScreenPixels = Screen->PixelsPerInch();
    if (ScreenPixels != FPixelsPerInch) {
        // M over D is the screen's resolution over the design's. Designed at 96 and shown at 120,
        // a 320-pixel client width becomes 400.
        ScaleBy(ScreenPixels, FPixelsPerInch);
        // Image lists keep their images at the screen's resolution too.
        for (int I = 0; I < ComponentCount(); ++I)
            if (auto* Images = dynamic_cast<TImageList*>(Components(I)))
                Images->ScaleBy(ScreenPixels, FPixelsPerInch);
        // 13 × 120 / 96 is 16.25, which MulDiv brings to 16.
        FTextHeight = MulDiv(FTextHeight, ScreenPixels, FPixelsPerInch);
    }
    // Set even when nothing was scaled, so that calling again does no further scaling.
    FPixelsPerInch = ScreenPixels;
}

void TForm::ScaleBounds(int M, int D)
{
    // A form keeps its place; its client area scales, its frame does not.
    SetBoundsQuiet(Left(), Top(), std::int64_t{MulDiv(ClientWidth(), M, D)} + 2 * FormBorderWidth,
                   std::int64_t{MulDiv(ClientHeight(), M, D)} + FormCaptionHeight + FormBorderWidth);
}

void TForm::Resized()
{
    TWinControl::Resized();
}

TBitBtn* TForm::DefaultButton() const
{
    // The first usable default button in Controls order, searching depth-first.
    return FindButton(this, [](const TBitBtn* B) { return B->Default(); });
}

TBitBtn* TForm::CancelButton() const
{
    return FindButton(this, [](const TBitBtn* B) { return B->Cancel(); });
}

// TApplication

const TTypeInfo* TApplication::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TApplication", TComponent::TypeInfo());
    return &Info;
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner)
{
}

TApplication::~TApplication() = default;

void TApplication::HandleException(TObject* Sender, const std::exception& E)
{
    // A set OnException replaces the message box entirely.
    if (OnException) {
        OnException(Sender, E);
        return;
    }
    // An error box with the application's title, the exception's text and a single OK.
    TMessageBox Box;
    Box.DlgType = mtError;
    Box.Title = FTitle;
    Box.Text = E.what();
    Box.Results = {mrOk};
    Box.DefaultResult = mrOk;
    ShowMessageBox(Box);
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

// TScreen

const TTypeInfo* TScreen::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TScreen", TComponent::TypeInfo());
    return &Info;
}

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner)
{
}

void TScreen::SetCursor(TCursor Value)
{
    FCursor = Value;
    // Without a GUI application only the value is stored.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    Qt::CursorShape Shape = Qt::ArrowCursor;
    // A cursor that ToQtCursor cannot map removes the override. FOverriding keeps at most one
    // override pushed, so a change replaces it instead of stacking another.
    if (!ToQtCursor(Value, Shape)) {
        if (FOverriding)
            QGuiApplication::restoreOverrideCursor();
        FOverriding = false;
    } else if (FOverriding) {
        QGuiApplication::changeOverrideCursor(Shape);
    } else {
        QGuiApplication::setOverrideCursor(Shape);
        FOverriding = true;
    }
}

int TScreen::PixelsPerInch() const
{
    if (FPixelsPerInch > 0)
        return FPixelsPerInch;
    const QScreen* Primary = QGuiApplication::primaryScreen();
    // Rounded to the nearest whole value (119.8 gives 120); 96 when there is no primary screen.
    return Primary != nullptr ? static_cast<int>(Primary->logicalDotsPerInch() + 0.5) : 96;
}

void TScreen::SetPixelsPerInch(int Value)
{
    if (Value <= 0)
        throw EInvalidOperation("Invalid screen resolution: " + IntToStr(Value) + " pixels per inch");
    FPixelsPerInch = Value;
}

int TScreen::Width() const
{
    const QScreen* Primary = QGuiApplication::primaryScreen();
    // 0 when there is no primary screen.
    return Primary != nullptr ? Primary->geometry().width() : 0;
}

int TScreen::Height() const
{
    const QScreen* Primary = QGuiApplication::primaryScreen();
    return Primary != nullptr ? Primary->geometry().height() : 0;
}

// Created during static initialisation, before main, so forms can be owned by Application and read
// Screen from the start.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {

struct TFormsRegistration
{
    // Registers TForm during static initialisation, before any form data is read.
    TFormsRegistration() { RegisterClass(TForm::TypeInfo()); }
} const FormsRegistration;

} // namespace
