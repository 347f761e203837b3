#pragma once
// CCheckedObject: the root base of the framework's classes that are not markup objects:
// interfaces (the listeners and providers of the audio and parameter interfaces),
// modules, latency tables, DCDAW workspaces. It holds no data
// and has no virtual operation, so as an empty base it costs nothing; it only marks a
// class as one of the framework's. Not deleted through: its destructor is protected.

namespace zek {

class CCheckedObject
{
protected:
    CCheckedObject() = default;
    ~CCheckedObject() = default;
};

} // namespace zek
