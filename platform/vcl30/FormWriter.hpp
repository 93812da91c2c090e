#pragma once
// Writes form data: the text that ReadComponent reads back onto a root of the same class.
//
// Each component is written as an object named by its name and class, nested in the component it
// is placed in (a control in its parent, anything else in the root), in the order the root owns
// them. Its published properties follow in the order of its class's list:
//
//   Left = 24                     integers, colours and cursors by their constant's name if any
//   Align = alClient              enumerations, True and False; sets as [fsBold, fsItalic]
//   Caption = 'It''s'#13'here'    strings, quoted, with #codes for control characters
//   Font.Name = 'Arial'           the properties of an object property, by their dotted path
//   Items.Strings = ( 'a' 'b' )   string lists
//   FileList = cbxFile            component references by name
//   Glyph.Data = {                a graphic: the bytes of its file (BMP, ICO, metafile) in hex
//     424D3E000000...}            lines; a picture's bytes begin with its graphic's class name,
//                                 one byte of length and the name
//
// The round trip. What the writer writes, the reader reads back to the same components with the
// same values, and writing them again gives the same text. To that end a property is written
// exactly when reading would not give it its value otherwise: the writer sets every property it
// writes on a new component of the same class as well, in the same order and as the reader sets
// them (while the component is loading), and writes the next one only where the component's value
// differs from that component's. So a property that another one sets as a side effect (a button's
// Kind sets its Caption, a font set clears ParentFont) is written after it when it differs, and a
// value that follows from the ones written (a form's client size) is not written at all. A
// property's storage rule (TPropStorage) overrides that where a value depends on more than the
// data: a form's PixelsPerInch is always written, a font taken from the parent never. Stored values
// win over computed ones on reading: a label that sizes itself to its text keeps the size its data
// gives, whatever the order of its properties. Nothing else is written: not a form's Visible (a
// form is shown by whoever opens it), not the control that happens to have the focus (ActiveControl
// is the one form data or code named), not event handlers (a component keeps no handler names at
// run time). Names are identifiers wherever they enter (TComponent::SetName).

#include "Classes.hpp"

#include <string>

// The form data of Root and every component it owns. ClassName is the class written for the
// root (a designed form's own class); empty writes Root's class.
std::string WriteComponent(TComponent* Root, const std::string& ClassName = "");
