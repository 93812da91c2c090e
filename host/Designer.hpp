#pragma once
// The host's form designer: the designed form it opens and the designer object its property
// editors report changes to.

#include "DsgnIntf.hpp"
#include "Forms.hpp"

#include <memory>
#include <string>

class THostDesigner : public IFormDesigner
{
public:
    // Counts the change notifications that the property editors send.
    void Modified() override { ++FModifiedCount; }
    int ModifiedCount() const { return FModifiedCount; }
    void ResetModifiedCount() { FModifiedCount = 0; }

private:
    int FModifiedCount = 0;
};

// A designed form with the file it comes from (empty for the built-in sample form) and the class
// its data names for it, which it is read onto a TForm as.
struct TDesignedForm
{
    std::unique_ptr<TForm> Form;
    std::string FileName;
    std::string ClassName;
};

// Opens the designed form: the form data in FormFile, or the built-in sample form (Form1 with
// BitBtn1, Image1 and Sample1) when FormFile is empty. The form is scaled to the screen's
// resolution as a form class scales itself. Raises EFOpenError or EReadError naming the file.
TDesignedForm OpenDesignedForm(const std::string& FormFile);

// Readies the process to paint forms of many components, in time and stack linear in their number.
// Call at start-up, before the stack has grown and before Qt paints anything.
//
// It lets the main thread's stack grow to 64 MB (or the hard limit): Qt paints a widget's
// overlapping children by recursing once per child in view, and a form of 100,000 visible
// components needs some 30 MB of stack, beyond the usual 8 MB. And it turns off Qt's search for
// opaque siblings above each widget it repaints (QT_NO_SUBTRACTOPAQUESIBLINGS, unless set): every
// widget shown asks for a repaint of its own, and that search looks through all its siblings, so
// the first paint of a form took time in the square of its components (100,000 labels: 86 s). What
// an opaque sibling covers is painted over once more instead.
void PrepareToPaintLargeForms();
