#pragma once
// Inside the platform only: the message box behind MessageDlg, ShowMessage and the application's
// error report.

#include "Dialogs.hpp"

// Shows a real modal message box and returns the result of the button that closed it (mrCancel
// when it was closed otherwise); Application->OnMessageShown answers it when set.
TModalResult ShowMessageBox(const TMessageBox& Box);
