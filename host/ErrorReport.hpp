#pragma once
// How the host shows the errors that reach Application->HandleException. An error raised while a
// dialog is open and taking input (a handler of the dialog failed: a file that cannot be previewed)
// goes to a notice beside the dialog, which takes neither the focus nor the input, so the user
// browses on; the notice stays until the user dismisses it or the dialog closes, and shows the
// latest error. Any other error (one that ends an edit, or one outside a dialog) comes in an error
// message box.

#include "SysUtils.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class TObject;

// The notice beside a dialog: the error's text and a button that dismisses it.
class TErrorNotice : public QWidget
{
public:
    explicit TErrorNotice(QWidget* Dialog);

    // Shows Text beside the dialog, without activating anything.
    void ShowError(const QString& Text);
    QString Text() const;
    // The button that dismisses the notice.
    QWidget* CloseButton() const { return FClose; }

protected:
    // The notice goes when its dialog is hidden.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PlaceBesideDialog();

    QWidget* FDialog;
    QLabel* FText;
    QWidget* FClose;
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
