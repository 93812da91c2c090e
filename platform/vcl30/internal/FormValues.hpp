#pragma once
// Inside the platform only: a property value of form data converted for the type of its property,
// and graphic data loaded into a graphic or picture property.

#include "FormTree.hpp"
#include "TypInfo.hpp"

#include <cstdint>
#include <optional>
#include <string>

// What a property value becomes for the type of its property.
enum TSettingKind : std::uint8_t
{
    skOrdinal,
    skString,
    skNil,
    skReference,
    skHandler,
    skBinary
};

// A property value converted for the type of its property.
struct TSetting
{
    TSettingKind Kind = skOrdinal;
    std::int64_t Ordinal = 0;
    // The name of a component or handler.
    std::string Text;
    // A string's text or binary data's bytes: the value in the form's tree, not a copy of it.
    const std::string* Value = nullptr;
};

// Converts Node's value for Prop's type; nullopt after Report has been told why it does not fit.
std::optional<TSetting> Convert(const TPropertyNode& Node, const TPropInfo& Prop, const TReport& Report);

// Sets the graphic or picture property Prop of Instance from the bytes of a file (a picture's
// begin with the graphic's class name, one byte of length and the name).
void LoadGraphicData(TObject* Instance, const TPropInfo& Prop, const std::string& Data,
                     const std::string& SourceName);
