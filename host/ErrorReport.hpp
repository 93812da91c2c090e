#pragma once
// How the host shows the errors that reach Application->HandleException. An error raised while a
// dialog is open and taking input (a handler of the dialog failed: a file that cannot be previewed)
// goes to a notice inside the dialog, along its bottom edge, which takes neither the focus nor the
// input, so the user browses on; it moves and resizes with the dialog, so it is on the screen
// whenever the dialog is. The notice stays until the user dismisses it (its button, which Tab
// reaches) or the dialog closes, and shows the latest error, whole. Screen readers announce it:
// its accessible role is an alert message, its name the error. Any other error (one that ends an
// edit, or one outside a dialog) comes in an error message box.

#include "SysUtils.hpp"

#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QToolButton;
class TObject;

// The notice inside a dialog: the error's text and a button that dismisses it.
class TErrorNotice : public QFrame
{
public:
    explicit TErrorNotice(QWidget* Dialog);

    // Shows Text along the dialog's bottom edge, without taking the focus, and announces it.
    void ShowError(const QString& Text);
    QString Text() const;
    // The button that dismisses the notice.
    QToolButton* CloseButton() const { return FClose; }

protected:
    // The notice follows its dialog's size and goes when the dialog is hidden.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Place();

    QWidget* FDialog;
    QLabel* FText;
    QToolButton* FClose;
    QString FError;
};

class TErrorReporter
{
public:
    // Becomes Application->OnException until destroyed.
    TErrorReporter();
    ~TErrorReporter();
    TErrorReporter(const TErrorReporter&) = delete;
    TErrorReporter& operator=(const TErrorReporter&) = delete;

    void Report(TObject* Sender, const std::exception& E);
    // The notice of the last error shown beside a dialog, or nullptr.
    TErrorNotice* Notice() const { return FNotice; }

private:
    std::function<void(TObject*, const std::exception&)> FOldOnException;
    QPointer<TErrorNotice> FNotice;
};
