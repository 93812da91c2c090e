#pragma once
// The host's application style: the platform's own, with the menu bar's and tool bars' extension
// arrows read as the PNG images they are.

class QStyle;

// A new style over another of the application's style (Qt's pick for the desktop, or the one the
// user asked for), to be made the application's style. Its extension
// arrow icons hold the same images as that style's; they are read with their format given and no
// guessing, where the base style's icon asks every image format plugin whether it reads the file
// (Qt loads them all, inside the menu bar's constructor, before the first paint).
QStyle* NewHostStyle();
