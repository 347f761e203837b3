// CAudioProcessLinkDef: one wire of a composite process definition.

#include "Audio/CAudioProcessLinkDef.h"

#include "Core/CErrorList.h"
#include "Core/CStringArray.h"

namespace zek {

CObject* CAudioProcessLinkDef::create()
{
    return new CAudioProcessLinkDef();
}

// The first slash alone splits the text: "osc/2" gives osc and 2, while "a/1/2" leaves "1/2" for
// the port, which is not a whole number and fails. The port is judged before the name, so "/x"
// reports its port although the name is empty too. On a port error name is untouched, but port has
// already been overwritten.
CErrorList* CAudioProcessLinkDef::parseEnd(const CString& text, CString& name, int32_t& port, const char* portError,
                                           const char* nameError)
{
    const int32_t slash = text.find("/");
    port = 0;
    // -1 is the fallback of toInt, so empty text, text that is no number and a written negative
    // all end in the one test below.
    if (slash >= 0)
        port = text.mid(slash + 1).toInt(-1);
    if (port < 0)
        return ZEK_ERROR_OBJECT(getFullName(), portError, text);
    name = slash >= 0 ? text.mid(0, slash) : text;
    if (name.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(), nameError, text);
    return nullptr;
}

CErrorList* CAudioProcessLinkDef::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const CString& source = getAttrString("src");
    if (source.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    const CString& destination = getAttrString("dst");
    if (destination.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    // An error from parseEnd already carries the definition's full name, so it goes back without a
    // further frame.
    if (CErrorList* error =
            parseEnd(source, mSourceName, mSourcePort,
                     "@zekstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value '%1' specified.",
                     "@zekstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute value '%1' specified."))
        return error;
    if (CErrorList* error =
            parseEnd(destination, mDestinationName, mDestinationPort,
                     "@zekstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value '%1' specified.",
                     "@zekstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute value '%1' specified."))
        return error;

    const CString& state = getAttrString("state-id");
    // Falling back to the always state makes a missing or unreadable id valid; just a number below
    // it, such as "-2", is refused.
    mStateId = state.toInt(kAlwaysState);
    if (mStateId < kAlwaysState)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.",
                                state);

    CStringArray parts;
    getAttrString("bypass-state-id").split(parts, ' ', true, true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        bool ok = false;
        // A bad part is dropped without failing init: "1 x -3 4" keeps 1 and 4. Repeated ids are
        // stored as often as they occur.
        const int32_t id = parts[i].toInt(-1, &ok);
        if (ok && id >= 0)
            mBypassIds.add(id);
    }
    return nullptr;
}

} // namespace zek
