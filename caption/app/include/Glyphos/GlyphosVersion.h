#pragma once
// The caption editor's version and build, shown by its About box. The release script rewrites these
// two lines; nothing else reads version resources.
namespace glyphos {
inline constexpr const char* kProductVersion = "1.0.0.0";
inline constexpr const char* kBuildRevision = "10:900";
}  // namespace glyphos
