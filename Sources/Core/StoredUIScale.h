#pragma once
// The user's interface scale, a setting of the product: the "dstr" item "ui-scale" of
// an app-data store (the product's local store), a number such as "1.5". The host
// wrapper scales the editor's window size by it; the window renderer reads it when the
// visual scale changes.
//
// The setting is a file anyone can edit, so its number is checked before it sizes a
// window: the visual-scale selector offers 80 % to 175 %; scales from kMinUIScale to
// kMaxUIScale are honoured (room for a setting made elsewhere, such as 2.0), anything
// else (0, a negative or a huge number, which would give an empty window or exhaust
// memory in the back buffer) is replaced by the default 1.0 with one console line.
//
// Threads: any but the audio thread (the store reads files under its mutex).

namespace zek {

class CAppData;

constexpr double kDefaultUIScale = 1.0;
constexpr double kMinUIScale = 0.5;
constexpr double kMaxUIScale = 4.0;

// The number held by "ui-scale" in the store; 1.0 when the item is absent, its text is
// not a number or the number lies outside kMinUIScale to kMaxUIScale.
double getStoredUIScale(CAppData& store);

} // namespace zek
