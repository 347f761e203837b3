#pragma once
// Number of online processors. Tests may pin it to a value so that thread counts
// derived from it do not depend on the machine.

namespace zek::platform {

// The override when one is set, otherwise the number of online processors (at least 1).
int onlineCpuCount() noexcept;

// Pins the result of onlineCpuCount; a count of 0 or below removes the override.
void setCpuCountOverride(int count) noexcept;

} // namespace zek::platform
