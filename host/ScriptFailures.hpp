#pragma once
// What the script runner's steps raise, shared by the commands, the subjects and the runner that
// turns a failure into the script's exit status.

#include "Classes.hpp"
#include "Script.hpp"
#include "SysUtils.hpp"

// An expectation did not hold: exit status 1.
class EExpectationFailed : public Exception
{
public:
    using Exception::Exception;
};

// Component as a C, or an EScriptError saying that it is not What.
template <class C> C* As(TComponent* Component, const char* What)
{
    auto* Typed = dynamic_cast<C*>(Component);
    if (Typed == nullptr)
        throw EScriptError(Component->Name() + " is not " + What);
    return Typed;
}
