#include "ErrorReport.hpp"

#include "Dialogs.hpp"
#include "Forms.hpp"
#include "Hosting.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

// The dialog that takes input now: the modal window on top, shown and not closing; or nullptr.
QWidget* DialogTakingInput()
{
    QWidget* Modal = QApplication::activeModalWidget();
    if (Modal == nullptr || !Modal->isVisible())
        return nullptr;
    const auto* Form = dynamic_cast<const TForm*>(ControlOf(Modal));
    if (Form != nullptr && Form->ModalResult() != mrNone)
        return nullptr;
    return Modal;
}

} // namespace

// TErrorNotice

namespace {

// Screen readers take the notice for what it is: an alert message named by its error.
QAccessibleInterface* NoticeAccessible(const QString& /*ClassName*/, QObject* Object)
{
    if (auto* Notice = dynamic_cast<TErrorNotice*>(Object))
        return new QAccessibleWidget(Notice, QAccessible::AlertMessage);
    return nullptr;
}

// Text with a place to break the line after every separator of a path, so that a long file name
// wraps instead of running out of the notice.
QString Breakable(const QString& Text)
{
    QString Result;
    Result.reserve(Text.size() + Text.size() / 8);
    for (QChar C : Text) {
        Result += C;
        if (C == u'/' || C == u'\\')
            Result += QChar(0x200B);
    }
    return Result;
}

} // namespace

TErrorNotice::TErrorNotice(QWidget* Dialog) : QFrame(Dialog), FDialog(Dialog)
{
    static const bool Accessible = (QAccessible::installFactory(NoticeAccessible), true);
    (void)Accessible;
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, QColor(255, 255, 225));
    Colours.setColor(QPalette::WindowText, QColor(0, 0, 0));
    setPalette(Colours);
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(6, 4, 4, 4);
    auto* Icon = new QLabel(this);
    Icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(24, 24));
    Layout->addWidget(Icon, 0, Qt::AlignTop);
    FText = new QLabel(this);
    FText->setWordWrap(true);
    FText->setTextFormat(Qt::PlainText);
    FText->setTextInteractionFlags(Qt::NoTextInteraction);
    FText->setMinimumWidth(80);
    Layout->addWidget(FText, 1);
    FClose = new QToolButton(this);
    FClose->setText(QStringLiteral("\u00d7"));
    FClose->setToolTip(QStringLiteral("Dismiss"));
    FClose->setAccessibleName(QStringLiteral("Dismiss the error"));
    FClose->setAutoRaise(true);
    // Tab reaches it; showing the notice moves no focus.
    FClose->setFocusPolicy(Qt::TabFocus);
    QObject::connect(FClose, &QToolButton::clicked, this, [this] { hide(); });
    Layout->addWidget(FClose, 0, Qt::AlignTop);
    hide();
    Dialog->installEventFilter(this);
}

void TErrorNotice::ShowError(const QString& Text)
{
    FError = Text;
    FText->setText(Breakable(Text));
    setAccessibleName(QStringLiteral("Error: ") + Text);
    Place();
    show();
    raise();
    QAccessibleEvent Alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&Alert);
}

QString TErrorNotice::Text() const
{
    return FError;
}

bool TErrorNotice::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FDialog) {
        if (Event->type() == QEvent::Hide)
            hide();
        else if (Event->type() == QEvent::Resize && isVisible())
            Place();
    }
    return QFrame::eventFilter(Watched, Event);
}

void TErrorNotice::Place()
{
    // Across the dialog's client area, along its bottom edge; at most half its height.
    constexpr int Margin = 6;
    const int Width = std::max(1, FDialog->width() - 2 * Margin);
    const int Wanted =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(Width) : sizeHint().height();
    const int Height = std::clamp(Wanted, 1, std::max(1, FDialog->height() / 2));
    setGeometry(Margin, std::max(0, FDialog->height() - Height - Margin), Width, Height);
    raise();
}

// TErrorReporter

TErrorReporter::TErrorReporter() : FOldOnException(Application->OnException)
{
    Application->OnException = [this](TObject* Sender, const std::exception& E) { Report(Sender, E); };
}

TErrorReporter::~TErrorReporter()
{
    Application->OnException = FOldOnException;
    delete FNotice;
}

void TErrorReporter::Report(TObject* /*Sender*/, const std::exception& E)
{
    if (QWidget* Dialog = DialogTakingInput()) {
        if (FNotice == nullptr || FNotice->parentWidget() != Dialog) {
            delete FNotice;
            FNotice = new TErrorNotice(Dialog);
        }
        FNotice->ShowError(ToQString(E.what()));
        return;
    }
    MessageDlg(E.what(), mtError, TMsgDlgButtons{mbOK}, 0);
}
