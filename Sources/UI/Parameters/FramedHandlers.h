#pragma once
// Class handlers of the UI parameters' markup classes: each calls one virtual operation of
// the object and, when it returns an error, adds a frame naming the class's header
// (Source, for example "UI/CUIParam") and the object's full name.
//
//     constexpr char kSource[] = "UI/CUIParam";
//     info->setAttrHandler("bridge", &framedAttrHandler<CUIParam, kSource, &CUIParam::attrBridge>);

#include "Core/CErrorList.h"
#include "Core/CObject.h"

namespace zek {

// The error with a frame of Source at line (null stays null).
template <const char* Source>
[[nodiscard]] CErrorList* framedBy(CErrorList* error, CObject* object, int32_t line)
{
    return error ? CErrorList::add(error, Source, line, object->getFullName(), CString::emptyString()) : nullptr;
}

template <class T, const char* Source, CErrorList* (T::*Method)(CVariant&)>
[[nodiscard]] CErrorList* framedAttrHandler(CObject* object, CVariant& value)
{
    return framedBy<Source>((static_cast<T*>(object)->*Method)(value), object, __LINE__);
}

template <class T, const char* Source, CErrorList* (T::*Method)(CVariantMap&)>
[[nodiscard]] CErrorList* framedEventHandler(CObject* object, CVariantMap& arguments)
{
    return framedBy<Source>((static_cast<T*>(object)->*Method)(arguments), object, __LINE__);
}

// An event without arguments.
template <class T, const char* Source, CErrorList* (T::*Method)()>
[[nodiscard]] CErrorList* framedPlainEventHandler(CObject* object)
{
    return framedBy<Source>((static_cast<T*>(object)->*Method)(), object, __LINE__);
}

} // namespace zek
