#pragma once
// Opening plug-in libraries: one rule for every host of the suite (the playout program and the caption
// editor), so a plug-in file name maps to the same library file in both.
#include <QString>

#include <optional>

namespace panes {

// "<folder>/plugin/<Name>.so" for the plug-in file name "<Name>.dll" (or "<Name>.so"); nullopt for
// any other form, so a name can never point outside the plug-in folder.
std::optional<QString> PlugInLibraryPath(const QString& programFolder, const QString& fileName);

// dlopen with every symbol bound now and kept local to the library; null with the loader's message in
// `error` on failure.
void* OpenLibrary(const QString& path, QString* error);

// The address of an exported symbol, or null.
void* FindExport(void* module, const char* name);

}  // namespace panes
