#pragma once

namespace tarvio {

// The version of this build (the project's version in CMakeLists.txt). The
// About box keeps its own laid-out text.
inline constexpr const char* kVersion = TARVIO_VERSION;

}  // namespace tarvio
