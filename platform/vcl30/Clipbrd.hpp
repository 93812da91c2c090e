#pragma once
// The clipboard: the text and the files that the user copied, in this program or in another one.

#include "Classes.hpp"

#include <string>
#include <vector>

class TClipboard : public TPersistent
{
public:
    static const TTypeInfo* TypeInfo();
    const TTypeInfo* ClassInfo() const override { return TypeInfo(); }

    // The text on the clipboard, "" when it holds none.
    std::string AsText() const;
    void SetAsText(const std::string& Value);
    // The local files on the clipboard as a file manager's copy or cut puts them there (a list of
    // file URLs), each an absolute path; none when it holds no files, or files that are not local.
    std::vector<std::string> Files() const;
};

// The system's clipboard; it lives as long as the program.
TClipboard* Clipboard();
