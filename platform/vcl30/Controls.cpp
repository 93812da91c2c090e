// The control model: TControl's bounds, alignment, visibility, font and scaling; TWinControl's
// children, tab order, focus and the docking of its aligned children.

#include "Controls.hpp"

#include "ControlImpl.hpp"
#include "Forms.hpp"
#include "ListErase.hpp"
#include "QtConversions.hpp"
#include "Scaling.hpp"

#include <algorithm>

// Type information

const TTypeInfo* AlignTypeInfo()
{
    // Built on the first call and then shared; the names are listed in the order TAlign declares
    // its values, so the two must change together.
    static const TTypeInfo* Info =
        MakeEnumTypeInfo("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});
    return Info;
}

const TTypeInfo* CursorTypeInfo()
{
    // Because TCursor is an integer type, every identifier carries its value explicitly. Values
    // without a name here, such as -5, are still valid cursors.
    static const TTypeInfo Info = [] {
        TTypeInfo T = SimpleTypeInfo("TCursor", tkInteger);
        T.Idents = {{"crDefault", crDefault},   {"crNone", crNone},           {"crArrow", crArrow},
                    {"crCross", crCross},       {"crIBeam", crIBeam},         {"crSizeNESW", crSizeNESW},
                    {"crSizeNS", crSizeNS},     {"crSizeNWSE", crSizeNWSE},   {"crSizeWE", crSizeWE},
                    {"crUpArrow", crUpArrow},   {"crHourGlass", crHourGlass}, {"crNo", crNo},
                    {"crAppStart", crAppStart}, {"crHelp", crHelp},           {"crHandPoint", crHandPoint},
                    {"crSizeAll", crSizeAll}};
        return T;
    }();
    return &Info;
}

const TTypeInfo* KeyEventTypeInfo()
{
    static const TTypeInfo Info = SimpleTypeInfo("TKeyEvent", tkMethod);
    return &Info;
}

const TTypeInfo* ShowHintEventTypeInfo()
{
    static const TTypeInfo Info = SimpleTypeInfo("TShowHintEvent", tkMethod);
    return &Info;
}

// TControl

namespace {

TPropStorage SizeStorageOf(const TObject* Control)
{
    // Defers to the virtual SizeStorage, so each control class decides whether form data writes
    // its Width and Height.
    return static_cast<const TControl*>(Control)->SizeStorage();
}

// A font taken from the parent is the parent's to store; a control's own font inside a parent is
// stored whole, since reading starts it from the parent's.
TPropStorage FontStorageOf(const TObject* Object)
{
    const auto* Control = static_cast<const TControl*>(Object);
    // A control without a parent (a form) has no parent font to follow, so its font is stored only
    // when it differs.
    if (Control->Parent() == nullptr)
        return psChanged;
    return Control->ParentFont() ? psNever : psAlways;
}

// A font of its own is stored with ParentFont = False: a font read equal to the parent's taken
// already changes nothing, and so would leave ParentFont set.
TPropStorage ParentFontStorageOf(const TObject* Object)
{
    const auto* Control = static_cast<const TControl*>(Object);
    return !Control->ParentFont() && Control->Parent() != nullptr ? psAlways : psChanged;
}

// ShowHint is the control's own only without ParentShowHint; while the parent's, it is not stored.
TPropStorage ShowHintStorageOf(const TObject* Object)
{
    return static_cast<const TControl*>(Object)->ParentShowHint() ? psNever : psChanged;
}

} // namespace

const TTypeInfo* TControl::TypeInfo()
{
    // Width, Height, Font, ParentFont and ShowHint carry a callback that decides, per instance,
    // whether form data stores them. The other properties carry none.
    static const TTypeInfo Info = ClassTypeInfo(
        "TControl", TComponent::TypeInfo(),
        {IntProp("Left", &TControl::Left, &TControl::SetLeft),
         IntProp("Top", &TControl::Top, &TControl::SetTop),
         Stored(IntProp("Width", &TControl::Width, &TControl::SetWidth), SizeStorageOf),
         Stored(IntProp("Height", &TControl::Height, &TControl::SetHeight), SizeStorageOf),
         OrdProp("Align", AlignTypeInfo(), &TControl::Align, &TControl::SetAlign),
         BoolProp("Visible", &TControl::Visible, &TControl::SetVisible),
         BoolProp("Enabled", &TControl::Enabled, &TControl::SetEnabled),
         Stored(ClassProp("Font", &TControl::Font, &TControl::SetFont), FontStorageOf),
         Stored(BoolProp("ParentFont", &TControl::ParentFont, &TControl::SetParentFont), ParentFontStorageOf),
         OrdProp("Color", ColorTypeInfo(), &TControl::Color, &TControl::SetColor),
         OrdProp("Cursor", CursorTypeInfo(), &TControl::Cursor, &TControl::SetCursor),
         StrProp("Hint", &TControl::Hint, &TControl::SetHint),
         Stored(BoolProp("ShowHint", &TControl::ShowHint, &TControl::SetShowHint), ShowHintStorageOf),
         BoolProp("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint),
         EventProp("OnClick", NotifyEventTypeInfo(), &TControl::OnClick),
         EventProp("OnDblClick", NotifyEventTypeInfo(), &TControl::OnDblClick)});
    return &Info;
}

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FImpl(std::make_unique<TControlImpl>(this)), FFont(std::make_unique<TFont>())
{
    // Adopting the parent's font goes through this same handler. FAdoptingFont keeps that adoption
    // from clearing ParentFont, while any other change to the font makes it the control's own.
    // Either way the font is applied to the widget and passed on to the children.
    FFont->OnChange = [this](TObject*) {
        if (!FAdoptingFont)
            FParentFont = false;
        ApplyFont();
    };
}

TControl::~TControl()
{
    // Marking first makes Destroying() true for this control and everything under it while the
    // parent drops it. The impl is released only after the parent no longer lists the control.
    BeginDestroy();
    if (FParent)
        FParent->RemoveControl(this);
    FImpl.reset();
}

void TControl::BeginDestroy()
{
    FDestroying = true;
}

bool TControl::Destroying() const
{
    // Walks up to the root, so the child of a control under destruction also counts as destroying.
    for (const TControl* C = this; C != nullptr; C = C->FParent)
        if (C->FDestroying)
            return true;
    return false;
}

void TControl::SetParent(TWinControl* Value)
{
    // Setting the same parent is a no-op, so it does not move the control to the end of its
    // siblings' tab order.
    if (Value == FParent)
        return;
    // Walks up from the new parent. Meeting this control means Value is the control itself or one
    // of its descendants. Example: with A holding B, A->SetParent(B) visits B and then A, and
    // throws.
    for (const TControl* C = Value; C != nullptr; C = C->FParent)
        if (C == this)
            throw EInvalidOperation("Control '" + Name() + "' cannot be its own parent");
    // The old parent re-docks without the control before the widget moves. The parent font is
    // adopted before InsertControl, so the first docking in the new parent already sees the
    // inherited font.
    if (FParent)
        FParent->RemoveControl(this);
    FParent = Value;
    FImpl->ApplyParent();
    if (FParent) {
        ParentFontChanged();
        FParent->InsertControl(this);
    }
}

TComponent* TControl::GetParentComponent() const
{
    return FParent;
}

void TControl::SetParentComponent(TComponent* Value)
{
    if (Value == nullptr) {
        SetParent(nullptr);
        return;
    }
    // Only windowed controls hold children; anything else is rejected with both names in the
    // message.
    auto* Parent = dynamic_cast<TWinControl*>(Value);
    if (Parent == nullptr)
        throw EInvalidOperation("Control '" + Name() + "' cannot be placed inside " + Value->ClassName() +
                                " '" + Value->Name() + "': it holds no controls");
    SetParent(Parent);
}

void TControl::SetLeft(int Value)
{
    SetBounds(Value, FTop, FWidth, FHeight);
}

void TControl::SetTop(int Value)
{
    SetBounds(FLeft, Value, FWidth, FHeight);
}

void TControl::SetWidth(int Value)
{
    SetBounds(FLeft, FTop, Value, FHeight);
}

void TControl::SetHeight(int Value)
{
    SetBounds(FLeft, FTop, FWidth, Value);
}

void TControl::CheckBounds(std::int64_t ALeft, std::int64_t ATop, std::int64_t AWidth,
                           std::int64_t AHeight) const
{
    // The values are checked as 64-bit, so a sum of a position and a size can be passed without
    // wrapping. Negative sizes down to the limit pass here and become 0 in SetBoundsQuiet.
    const std::pair<const char*, std::int64_t> Values[] = {
        {"Left", ALeft}, {"Top", ATop}, {"Width", AWidth}, {"Height", AHeight}};
    for (const auto& [What, Value] : Values)
        if (Value > MaxControlBound || Value < -MaxControlBound)
            throw EInvalidOperation("Control '" + Name() + "': " + What + " " + IntToStr(Value) +
                                    " is out of range (the limit is " + IntToStr(MaxControlBound) +
                                    " either way)");
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    CheckBounds(ALeft, ATop, AWidth, AHeight);
    SetBoundsQuiet(ALeft, ATop, AWidth, AHeight);
    // The bounds are stored first, then the parent re-docks and overrides the docked dimensions.
    // Example: SetBounds(50, 10, 30, 20) on an alTop child keeps only the height 20. Hidden docked
    // controls take no space, so they trigger no docking.
    if (FParent && FAlign != alNone && FVisible)
        FParent->Realign();
}

void TControl::SetBoundsQuiet(std::int64_t Left64, std::int64_t Top64, std::int64_t Width64,
                              std::int64_t Height64)
{
    // Example: a Width64 of -7 becomes 0, and 2000000 becomes MaxControlBound.
    const auto Limit = [](std::int64_t Value, std::int64_t Low) {
        return static_cast<int>(std::clamp<std::int64_t>(Value, Low, MaxControlBound));
    };
    const int ALeft = Limit(Left64, -MaxControlBound);
    const int ATop = Limit(Top64, -MaxControlBound);
    const int AWidth = Limit(Width64, 0);
    const int AHeight = Limit(Height64, 0);
    // An unchanged rectangle returns before the widget is touched or Resized runs. Docking relies
    // on this, so re-placing children where they already are costs nothing.
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    const bool SizeChanged = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    ApplyBounds();
    // Only a size change calls Resized, so moving a windowed control does not re-dock its
    // children.
    if (SizeChanged)
        Resized();
}

void TControl::ApplyBounds()
{
    FImpl->ApplyBounds();
}

void TControl::RequestRealign()
{
    if (FParent)
        FParent->Realign();
}

void TControl::SetAlign(TAlign Value)
{
    if (Value == FAlign)
        return;
    FAlign = Value;
    RequestRealign();
}

void TControl::SetVisible(bool Value)
{
    if (Value == FVisible)
        return;
    FVisible = Value;
    FImpl->ApplyVisible();
    // Visibility matters to docking only for aligned controls, since a hidden docked control gives
    // its strip back.
    if (FAlign != alNone)
        RequestRealign();
}

bool TControl::Showing() const
{
    const TControl* C = this;
    // The loop stops at the root without testing the root's own flag. That flag is therefore
    // checked together with the root widget's visibility, which stands for the form being shown.
    for (; C->FParent != nullptr; C = C->FParent)
        if (!C->FVisible)
            return false;
    QWidget* Window = ControlWidget(C);
    return C->FVisible && Window != nullptr && Window->isVisible();
}

void TControl::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    // Only this control's widget is told. CanFocus checks Enabled on every parent itself.
    if (QWidget* W = ControlWidget(this))
        W->setEnabled(Value);
}

void TControl::SetFont(const TFont* Value)
{
    // Copies into the existing font object, so the pointer Font() returns stays the same.
    FFont->Assign(Value);
}

void TControl::SetParentFont(bool Value)
{
    // Setting it to true adopts the parent's font at once. Setting it to false keeps whatever font
    // the control has now.
    FParentFont = Value;
    ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!FParentFont || FParent == nullptr)
        return;
    FAdoptingFont = true;
    // The flag is reset on both paths. If it stayed set after an exception, later user changes to
    // the font would no longer clear ParentFont.
    try {
        FFont->Assign(FParent->Font());
    } catch (...) {
        FAdoptingFont = false;
        throw;
    }
    FAdoptingFont = false;
}

void TControl::ApplyFont()
{
    if (QWidget* W = ControlWidget(this))
        ApplyFontTo(W, *FFont);
    FontChanged();
    // Each child with ParentFont takes this font, and its own change handler passes it on to its
    // children. A child with a font of its own ends the cascade on its branch.
    if (auto* Container = dynamic_cast<TWinControl*>(this))
        for (TControl* Child : Container->FControls)
            Child->ParentFontChanged();
}

void TControl::SetColor(TColor Value)
{
    // There is no check for an unchanged value, so ColorChanged runs on every call.
    FColor = Value;
    FImpl->ApplyColor();
    ColorChanged();
}

void TControl::SetCursor(TCursor Value)
{
    // The value is kept even without a widget, but it is applied only when a widget exists.
    FCursor = Value;
    QWidget* W = ControlWidget(this);
    if (W == nullptr)
        return;
    Qt::CursorShape Shape = Qt::ArrowCursor;
    // A value without a Qt shape unsets the widget's cursor, which in Qt means it shows its
    // parent's cursor.
    if (ToQtCursor(Value, Shape))
        W->setCursor(Shape);
    else
        W->unsetCursor();
}

void TControl::SetHint(const std::string& Value)
{
    // Shown by the platform when the mouse rests on the control (see TControlImpl), not by Qt.
    FHint = Value;
}

bool TControl::ShowHint() const
{
    const TControl* C = this;
    // Climbs while ParentShowHint holds. The root uses its own FShowHint whatever ParentShowHint
    // says. Example: a button with ParentShowHint set, inside a panel with ParentShowHint false
    // and ShowHint true, returns true.
    while (C->FParentShowHint && C->FParent != nullptr)
        C = C->FParent;
    return C->FShowHint;
}

void TControl::SetShowHint(bool Value)
{
    FShowHint = Value;
    FParentShowHint = false;
}

void TControl::SetAccessibleName(const std::string& Value)
{
    FAccessibleName = Value;
    if (QWidget* W = ControlWidget(this))
        W->setAccessibleName(ToQString(Value));
}

void TControl::SetAccessibleDescription(const std::string& Value)
{
    FAccessibleDescription = Value;
    if (QWidget* W = ControlWidget(this))
        W->setAccessibleDescription(ToQString(Value));
}

void TControl::SetCaption(const std::string& Value)
{
    // CaptionChanged runs only on a real change.
    if (Value == FCaption)
        return;
    FCaption = Value;
    CaptionChanged();
}

void TControl::BringToFront()
{
    if (QWidget* W = ControlWidget(this))
        W->raise();
}

void TControl::SendToBack()
{
    if (QWidget* W = ControlWidget(this))
        W->lower();
}

void TControl::ScaleBy(int M, int D)
{
    // Scaling by 1, or by zero or negative factors, is ignored.
    if (M == D || M <= 0 || D <= 0)
        return;
    ChangeScale(M, D);
    // The whole subtree has been scaled by now, so the parent re-docks once, with the final sizes.
    RequestRealign();
}

void TControl::ChangeScale(int M, int D)
{
    ScaleBounds(M, D);
    // A font that follows its parent is not scaled here. It picks up the parent's scaled font
    // through the cascade, because TWinControl scales itself before its children.
    if (!FParentFont) {
        FFont->SetHeight(MulDiv(FFont->Height(), M, D));
    } else if (FParent == nullptr) {
        // Without a parent to follow (a form) the font is the control's own whatever ParentFont
        // says, and scales with it; ParentFont stays as it was read.
        FAdoptingFont = true;
        try {
            FFont->SetHeight(MulDiv(FFont->Height(), M, D));
        } catch (...) {
            FAdoptingFont = false;
            throw;
        }
        FAdoptingFont = false;
    }
}

void TControl::ScaleBounds(int M, int D)
{
    // Edges are scaled rather than sizes, so neighbours that touched still touch.
    const int NewLeft = MulDiv(FLeft, M, D);
    const int NewTop = MulDiv(FTop, M, D);
    // The bounds stay within MaxControlBound, so the right and bottom edges fit an int.
    SetBoundsQuiet(NewLeft, NewTop, MulDiv(FLeft + FWidth, M, D) - std::int64_t{NewLeft},
                   MulDiv(FTop + FHeight, M, D) - std::int64_t{NewTop});
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner)
{
    Impl().MouseClicks = true;
}

const TTypeInfo* TGraphicControl::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TGraphicControl", TControl::TypeInfo());
    return &Info;
}

// TWinControl

const TTypeInfo* TWinControl::TypeInfo()
{
    static const TTypeInfo Info =
        ClassTypeInfo("TWinControl", TControl::TypeInfo(),
                      {IntProp("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder),
                       BoolProp("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop),
                       EventProp("OnEnter", NotifyEventTypeInfo(), &TWinControl::OnEnter),
                       EventProp("OnExit", NotifyEventTypeInfo(), &TWinControl::OnExit),
                       EventProp("OnKeyDown", KeyEventTypeInfo(), &TWinControl::OnKeyDown)});
    return &Info;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner)
{
}

TWinControl::~TWinControl()
{
    // Set before the loop, so each child's RemoveControl sees this container as destroying and
    // skips rebuilding the focus chain and re-docking for every child.
    BeginDestroy();
    // Oldest first: Qt looks a widget up from the start of its parent's children when it is
    // deleted, so newest first took time in the square of their number.
    while (!FControls.empty())
        delete FControls.front();
}

TControl* TWinControl::Controls(int Index) const
{
    // Negative and too-large indexes raise EListError rather than reading outside the deque.
    if (Index < 0 || Index >= ControlCount())
        throw EListError("Control index out of bounds (" + IntToStr(Index) + ")");
    return FControls[static_cast<std::size_t>(Index)];
}

void TWinControl::InsertControl(TControl* Control)
{
    FControls.push_back(Control);
    if (auto* Win = dynamic_cast<TWinControl*>(Control)) {
        const int Count = static_cast<int>(FTabList.size());
        // A tab order set before the control had a parent is honoured, capped at the end. Example:
        // a pending 5 with two windowed siblings places it at 2.
        const int Place = Win->FPendingTabOrder >= 0 ? std::min(Win->FPendingTabOrder, Count) : Count;
        FTabList.insert(FTabList.begin() + Place, Win);
        Win->FPendingTabOrder = -1;
    }
    UpdateFocusChain();
    Realign();
}

void TWinControl::RemoveControl(TControl* Control)
{
    // The form is told before the control leaves the lists.
    if (TForm* Form = GetParentForm(this))
        Form->ForgetControl(Control);
    EraseOne(FControls, Control);
    // Compared as controls: a child being destroyed is no TWinControl any more by now.
    EraseOne(FTabList, Control);
    // A container under destruction skips the focus chain and docking, since it is going away
    // anyway.
    if (!Destroying()) {
        UpdateFocusChain();
        Realign();
    }
}

int TWinControl::TabOrder() const
{
    if (Parent() == nullptr)
        return FPendingTabOrder;
    const auto& List = Parent()->FTabList;
    // A parented windowed control is always in its parent's FTabList, so the search finds it.
    return static_cast<int>(std::find(List.begin(), List.end(), this) - List.begin());
}

void TWinControl::SetTabOrder(int Value)
{
    // While loading, the value is also kept for Loaded, because the siblings still to be read
    // would shift the place taken now.
    if (Loading())
        FReadTabOrder = Value;
    if (Parent() == nullptr) {
        FPendingTabOrder = Value;
        return;
    }
    auto& List = Parent()->FTabList;
    EraseOne(List, this);
    // Example: a value of 7 with three other siblings puts the control at 3, the end. Negative
    // values go to 0.
    const int Place = std::clamp(Value, 0, static_cast<int>(List.size()));
    List.insert(List.begin() + Place, this);
    UpdateFocusChain();
}

void TWinControl::SetTabStop(bool Value)
{
    FTabStop = Value;
    QWidget* W = ControlWidget(this);
    // Widgets that take no focus keep NoFocus. Without TabStop a focusable widget still takes the
    // focus by click, but not by Tab.
    if (W != nullptr && W->focusPolicy() != Qt::NoFocus)
        W->setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::UpdateFocusChain()
{
    TWinControl* Root = this;
    while (Root->Parent() != nullptr)
        Root = Root->Parent();
    if (Root->Destroying())
        return;
    // Made once when form data has been read (for each control read it took time in the square of
    // their number).
    if (Root->Loading()) {
        Root->FFocusChainPending = true;
        return;
    }
    Root->FFocusChainPending = false;
    std::vector<QWidget*> Chain;
    // Depth first: each container's widget comes right before its children's. A child without a
    // widget is skipped, but its children are still collected.
    std::function<void(const TWinControl*)> Collect = [&](const TWinControl* Container) {
        for (const TWinControl* Child : Container->FTabList) {
            if (QWidget* W = ControlWidget(Child))
                Chain.push_back(W);
            Collect(Child);
        }
    };
    Collect(Root);
    // Qt's setTabOrder links each widget to the next in turn, giving one chain for the whole form.
    for (std::size_t I = 1; I < Chain.size(); ++I)
        QWidget::setTabOrder(Chain[I - 1], Chain[I]);
}

void TWinControl::SetFocus()
{
    if (!CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window: '" + Name() + "'");
    if (QWidget* W = ControlWidget(this)) {
        // The window is activated first, so focus set inside an inactive window takes effect.
        W->activateWindow();
        W->setFocus(Qt::OtherFocusReason);
    }
}

bool TWinControl::Focused() const
{
    QWidget* W = ControlWidget(this);
    return W != nullptr && W->hasFocus();
}

bool TWinControl::CanFocus() const
{
    TForm* Form = GetParentForm(this);
    // Without a form, or with the form hidden, nothing can take the focus.
    if (Form == nullptr || !Form->Visible())
        return false;
    for (const TControl* C = this; C != nullptr; C = C->Parent())
        if (!C->Visible() || !C->Enabled())
            return false;
    return true;
}

void TWinControl::DisableAlign()
{
    ++FAlignDisabled;
}

void TWinControl::EnableAlign()
{
    // A nesting counter: only the EnableAlign that brings it back to 0 re-docks, and only if a
    // Realign was asked for meanwhile. Extra calls at 0 do nothing.
    if (FAlignDisabled > 0 && --FAlignDisabled == 0 && FRealignPending)
        Realign();
}

void TWinControl::AdjustClientRect(TRect& /*Rect*/) const
{
}

void TWinControl::Loaded()
{
    TControl::Loaded();
    // Form data's tab orders were set one by one among the siblings read so far: now that all are
    // here they take the places the data gave (the others keep theirs among them).
    const auto Read = [](const TWinControl* W) { return W->FReadTabOrder.has_value(); };
    if (std::any_of(FTabList.begin(), FTabList.end(), Read)) {
        std::vector<std::pair<std::int64_t, TWinControl*>> Keyed;
        for (std::size_t I = 0; I < FTabList.size(); ++I)
            Keyed.emplace_back(FTabList[I]->FReadTabOrder.value_or(static_cast<int>(I)), FTabList[I]);
        std::stable_sort(Keyed.begin(), Keyed.end(),
                         [](const auto& A, const auto& B) { return A.first < B.first; });
        for (std::size_t I = 0; I < Keyed.size(); ++I) {
            FTabList[I] = Keyed[I].second;
            FTabList[I]->FReadTabOrder.reset();
        }
        // The root's Loaded, which comes last, makes the chain when reading deferred it.
        const TWinControl* Root = this;
        while (Root->Parent() != nullptr)
            Root = Root->Parent();
        if (!Root->FFocusChainPending)
            UpdateFocusChain();
    }
    if (Parent() == nullptr && FFocusChainPending)
        UpdateFocusChain();
    // Docking deferred while reading runs here, once.
    if (FRealignPending)
        Realign();
}

void TWinControl::Realign()
{
    // Deferred rather than dropped: EnableAlign and Loaded re-dock later through FRealignPending.
    if (FAlignDisabled > 0 || Loading()) {
        FRealignPending = true;
        return;
    }
    if (Destroying())
        return;
    FRealignPending = false;
    // Example: a client area of 100x80 with an alTop of height 20, an alLeft of width 30 and an
    // alClient gives (0,0,100,20), then (0,20,30,80), then the client at (30,20) with size 70x60.
    TRect R{0, 0, ClientWidth(), ClientHeight()};
    AdjustClientRect(R);
    for (TAlign Side : {alTop, alBottom, alLeft, alRight})
        for (TControl* C : FControls) {
            if (!C->Visible() || C->Align() != Side)
                continue;
            // The strips may use up the space. The widths and heights handed out are then clamped
            // to 0, but later strips keep their own size.
            const int SpaceWidth = std::max(0, R.Right - R.Left);
            const int SpaceHeight = std::max(0, R.Bottom - R.Top);
            switch (Side) {
            case alTop:
                // SetBoundsQuiet does not call back into this Realign. A child whose size changes
                // re-docks its own children through Resized.
                C->SetBoundsQuiet(R.Left, R.Top, SpaceWidth, C->Height());
                R.Top += C->Height();
                break;
            case alBottom:
                C->SetBoundsQuiet(R.Left, R.Bottom - C->Height(), SpaceWidth, C->Height());
                R.Bottom -= C->Height();
                break;
            case alLeft:
                C->SetBoundsQuiet(R.Left, R.Top, C->Width(), SpaceHeight);
                R.Left += C->Width();
                break;
            default:
                C->SetBoundsQuiet(R.Right - C->Width(), R.Top, C->Width(), SpaceHeight);
                R.Right -= C->Width();
                break;
            }
        }
    for (TControl* C : FControls)
        if (C->Visible() && C->Align() == alClient)
            C->SetBoundsQuiet(R.Left, R.Top, std::max(0, R.Right - R.Left), std::max(0, R.Bottom - R.Top));
}

void TWinControl::Resized()
{
    Realign();
}

void TWinControl::ChangeScale(int M, int D)
{
    // Scaling its own bounds calls Resized, which would dock the children before they are scaled.
    // Disabling alignment defers that to one Realign after all of them have been scaled.
    DisableAlign();
    TControl::ChangeScale(M, D);
    for (TControl* C : FControls)
        C->ChangeScale(M, D);
    EnableAlign();
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

void TWinControl::KeyDown(TKey& Key, TShiftStates Shift)
{
    // The handler may set Key to 0 to take the key, and overriding controls check that before
    // acting.
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

namespace {

struct TControlsRegistration
{
    // A static object whose constructor registers the three classes before main runs.
    TControlsRegistration()
    {
        RegisterClass(TControl::TypeInfo());
        RegisterClass(TGraphicControl::TypeInfo());
        RegisterClass(TWinControl::TypeInfo());
    }
} const ControlsRegistration;

} // namespace
