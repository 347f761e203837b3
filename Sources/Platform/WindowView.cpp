/*
 * Defines the view interface's virtual destructor out of line, as defaulted.
 */
#include "Platform/WindowView.h"

namespace zek::platform {

CWindowView::~CWindowView() = default;

} // namespace zek::platform
