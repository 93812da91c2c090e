#pragma once
// Where the host keeps a designed form: its text written into a file, whole or not at all.

#include <string>

// Writes Text into FileName. A regular file, or a new one, is replaced whole: the text goes into a
// temporary file beside it, which is flushed to the disk and then renamed over it, so a failure at
// any step leaves the old file as it was (a symbolic link is followed, and the file it names is
// replaced). A character device (/dev/null) is written directly; anything else that is not a
// regular file (a folder, a FIFO, a socket, a block device) is refused before anything is opened.
//
// Every failure raises EInOutError "Cannot save the form into FILE: CAUSE", the cause as the
// system gives it: no space left on the device, a read-only file system, permission denied, a file
// too large, and so on.
void WriteFormFile(const std::string& FileName, const std::string& Text);
