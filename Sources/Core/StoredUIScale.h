#pragma once
// The user's interface scale, a setting of the product: the "dstr" item "ui-scale" of
// an app-data store (the product's local store), a number such as "1.5". The host
// wrapper scales the editor's window size by it; the window renderer reads it when the
// visual scale changes.
//
// Threads: any but the audio thread (the store reads files under its mutex).

namespace zek {

class CAppData;

// The number held by "ui-scale" in the store; 1.0 when the item is absent or its text is
// not a number.
double getStoredUIScale(CAppData& store);

} // namespace zek
