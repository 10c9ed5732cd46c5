#pragma once
// The names of a render channel's shared objects, which the render service creates and its client
// (the caption plug-in, the test client) opens: both ends build them here, so a name never differs.
// The prefix is empty on air; tests and a second service on one machine pass their own.
// Pure functions; any thread.
#include <QString>

#include <string>

namespace glyphhost {

// "<prefix>NV_VANTOR_READSHAREMEM_<n>": set by the service when a page waits in the block.
std::string ReadEventName(const std::string& prefix, int channel);
// The read event's name followed by "back": set by the client when it has taken the page.
std::string BackEventName(const std::string& prefix, int channel);
// "<prefix>CgGenerate_Buffer#Name<n>": the rendered-page block set.
QString FrameBlockBaseName(const std::string& prefix, int channel);
// "<prefix>CgTimeCtrl_Buffer#Name<n>": the content-list block set.
QString ListBlockBaseName(const std::string& prefix, int channel);

// A prefix may hold letters, digits and "_" only (a name part of every shared object).
bool IsValidNamePrefix(const QString& prefix);

}  // namespace glyphhost
