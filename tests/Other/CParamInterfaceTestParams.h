#pragma once
// The parameter side of the parameter-interface tests, kept apart from the event fixtures
// (Other/CParamInterfaceTestSupport.h) that share their helper names with the audio
// parameter fixtures: class registration, information records and stores as text.

#include "Audio/CAudioParamLayout.h"

#include <memory>
#include <string>

namespace zek {
class CAudioParamInfo;
class CAudioParamStorage;
class CObject;
} // namespace zek

namespace zek::test {

// The audio parameter classes ("audio:param-collector", "audio:audio-env") and the tests'
// converters ("test:cvt-linear", "test:object"), once per process.
void registerParamInterfaceAudioClasses();
// A folder "cvt" under the shared root holding "linear", the linear test converter.
void addTestConverters(CObject* sharedRoot);
// Float data of the layout with the defaults (default-values text), every component read
// by "cvt.linear" over 0 .. 100; storable (so that undo records it) unless stated.
std::unique_ptr<CAudioParamInfo> makeParamInfo(const char* name, CAudioParamLayout layout, const char* defaults,
                                               bool storable = true);
// "<group 0>; <group 1> ...": elements separated by ",", the values of an element by " ".
std::string shownValues(const CAudioParamStorage& store);

} // namespace zek::test
