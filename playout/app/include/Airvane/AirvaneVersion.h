#pragma once
// The program's version and source revision, shown by the About box and carried in crash-dump names.
// The release script rewrites these two lines; nothing else reads version resources.
namespace airvane {
inline constexpr const char* kProductVersion = "2.1.0.0";
inline constexpr const char* kSourceRevision = "3855:3856";
}  // namespace airvane
