#pragma once
// Writes form data: the text that ReadComponent reads back onto a root of the same class.
//
// Each component is written as an object named by its name and class, nested in the component it
// is placed in (a control in its parent, anything else in the root), in the order the root owns
// them. Its published properties follow, each written only where its value differs from the value
// a newly created component of its class holds:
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
// Event handlers are not written: a component keeps no handler names at run time.

#include "Classes.hpp"

#include <string>

// The form data of Root and every component it owns. ClassName is the class written for the
// root (a designed form's own class); empty writes Root's class.
std::string WriteComponent(TComponent* Root, const std::string& ClassName = "");
