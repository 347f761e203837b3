#pragma once
// CAudioProcessLinkDef ("audio:process-link"): one wire of a composite process definition
// (Audio/CAudioProcessDef.h): a source process and its output port, a destination process
// and its input port, the link state under which the wire applies and the bypass states
// that take it out. The composite process (Audio/CAudioProcess.h) turns these into links
// at run time; "*" names the composite's own input (as source) or output (as
// destination), but is an ordinary name here. The definition only reads and checks its
// attributes:
//   "src", "dst"         a process name, optionally followed by "/" and a port number
//                        (port 0 without); both required
//   "state-id"           -1 (always applies, also when absent or not a number) or the
//                        value of a link state under which it applies
//   "bypass-state-id"    ids of bypass states separated by blanks; parts that are not
//                        numbers of 0 or more are skipped
// Numbers are read whole by CString::toInt (decimal, or hexadecimal after "0x", "#" or
// "$").
//
// Threads: read on the loading thread of the shared tree, then only read (by the
// composite process, also on the audio thread).

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAudioProcessLinkDef : public CObject
{
public:
    // The state id of the links that always apply.
    static constexpr int32_t kAlwaysState = -1;

    // The create function of "audio:process-link" (common register function).
    static CObject* create();

    // Runs CObject::init, then reads, in this order, "src", "dst", "state-id" and
    // "bypass-state-id". The first failure ends it, with a frame naming the definition
    // (the fields read before it stay):
    //   "No 'src' attribute defined." / "No 'dst' attribute defined."   empty or absent
    //   "Invalid port in the 'src' attribute value '%1' specified."      nothing, no
    //        number or a negative one after the first "/" (%1 the attribute's text)
    //   "Invalid process in the 'src' attribute value '%1' specified."   no name before
    //        the "/"
    //   the same two for 'dst'
    //   "Invalid state identifier '%1' specified."                        below -1
    [[nodiscard]] CErrorList* init() override;

    int32_t stateId() const noexcept { return mStateId; }
    const CArray<int32_t>& bypassIds() const noexcept { return mBypassIds; }
    // Names as written, without trimming.
    const CString& sourceName() const noexcept { return mSourceName; }
    int32_t sourcePort() const noexcept { return mSourcePort; }
    const CString& destinationName() const noexcept { return mDestinationName; }
    int32_t destinationPort() const noexcept { return mDestinationPort; }

private:
    // Splits one end's text into name and port; null or the end's error.
    [[nodiscard]] CErrorList* parseEnd(const CString& text, CString& name, int32_t& port, const char* portError,
                                       const char* nameError);

    int32_t mStateId = kAlwaysState;
    CArray<int32_t> mBypassIds;
    CString mSourceName;
    int32_t mSourcePort = 0;
    CString mDestinationName;
    int32_t mDestinationPort = 0;
};

} // namespace zek
