/*
 * Turns a plug-in file name into a library path, loads that library and looks up its exports. The
 * handle from OpenLibrary is what FindExport expects; a null handle gives a null address.
 */
#include "Panes/PlugInModule.h"

#include "PlatformOs/Paths.h"

#include <QRegularExpression>

#include <dlfcn.h>

namespace panes {

std::optional<QString> PlugInLibraryPath(const QString& programFolder, const QString& fileName)
{
    // The name part admits no dot or slash, so "../Foo.dll" is refused, while "Foo.DLL" passes and
    // becomes "plugin/Foo.so".
    static const QRegularExpression plain(QStringLiteral("^([A-Za-z0-9_]+)\\.(dll|so)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = plain.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    return platform::JoinPath(platform::JoinPath(programFolder, QStringLiteral("plugin")),
                              match.captured(1) + QStringLiteral(".so"));
}

void* OpenLibrary(const QString& path, QString* error)
{
    void* module = ::dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr && error != nullptr) {
        // dlerror clears its message when read, so it is read once and kept.
        const char* message = ::dlerror();
        *error = message != nullptr ? QString::fromLocal8Bit(message) : QStringLiteral("unknown loader error");
    }
    return module;
}

void* FindExport(void* module, const char* name)
{
    if (module == nullptr)
        return nullptr;
    ::dlerror();
    return ::dlsym(module, name);
}

}  // namespace panes
