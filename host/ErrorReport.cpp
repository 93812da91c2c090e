#include "ErrorReport.hpp"

#include "Dialogs.hpp"
#include "Forms.hpp"
#include "Hosting.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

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

TErrorNotice::TErrorNotice(QWidget* Dialog)
    // A window of the tool tip's kind: window systems neither activate nor focus it.
    : QWidget(Dialog, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FDialog(Dialog)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, QColor(255, 255, 225));
    Colours.setColor(QPalette::WindowText, QColor(0, 0, 0));
    setPalette(Colours);
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(6, 6, 4, 6);
    auto* Icon = new QLabel(this);
    Icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(24, 24));
    Layout->addWidget(Icon, 0, Qt::AlignTop);
    FText = new QLabel(this);
    FText->setWordWrap(true);
    FText->setTextInteractionFlags(Qt::NoTextInteraction);
    FText->setFixedWidth(240);
    Layout->addWidget(FText, 1);
    auto* Close = new QToolButton(this);
    Close->setText(QStringLiteral("\u00d7"));
    Close->setToolTip(QStringLiteral("Dismiss"));
    Close->setAutoRaise(true);
    Close->setFocusPolicy(Qt::NoFocus);
    QObject::connect(Close, &QToolButton::clicked, this, [this] { hide(); });
    Layout->addWidget(Close, 0, Qt::AlignTop);
    FClose = Close;
    Dialog->installEventFilter(this);
}

void TErrorNotice::ShowError(const QString& Text)
{
    FText->setText(Text);
    adjustSize();
    PlaceBesideDialog();
    show();
    raise();
}

QString TErrorNotice::Text() const
{
    return FText->text();
}

bool TErrorNotice::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FDialog && Event->type() == QEvent::Hide)
        hide();
    return QWidget::eventFilter(Watched, Event);
}

void TErrorNotice::PlaceBesideDialog()
{
    // Right of the dialog, else left of it, else below it, else above it; within the screen.
    constexpr int Gap = 8;
    const QRect Dialog = FDialog->frameGeometry();
    const QRect Screen = FDialog->screen() != nullptr ? FDialog->screen()->availableGeometry() : QRect();
    const QSize Size = frameGeometry().size();
    const QPoint Places[] = {
        {Dialog.right() + 1 + Gap, Dialog.top()},
        {Dialog.left() - Gap - Size.width(), Dialog.top()},
        {Dialog.left(), Dialog.bottom() + 1 + Gap},
        {Dialog.left(), Dialog.top() - Gap - Size.height()},
    };
    QPoint Place = Places[0];
    for (const QPoint& P : Places)
        if (Screen.isEmpty() || Screen.contains(QRect(P, Size))) {
            Place = P;
            break;
        }
    move(Place);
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
