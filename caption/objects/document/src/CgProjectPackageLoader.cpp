/*
 * Opens a project package into a list of page objects through a CgFileOper made for each call,
 * hands back the reason for a failure as text, and logs the warnings.
 */
#include "Figmora/CgProjectPackageLoader.h"

#include "Figmora/CCgObject.h"
#include "Figmora/CgFileOper.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

bool CgProjectPackageLoader::LoadPackage(const QString& path, const CgDrawContext& ownerContext,
                                         std::vector<std::unique_ptr<CCgObject>>& page, std::string& error)
{
    CgFileOper oper;
    std::uint32_t maxId = 0;
    const bool opened = oper.OpenCgFile(path, page, &ownerContext, maxId);
    if (!opened)
        error = oper.GetLastError().toStdString();
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects.document"));
    // Warnings are logged after success and failure alike, because a page that opened may still
    // lack objects.
    for (const QString& warning : oper.GetWarnings())
        LOG4CPLUS_WARN(logger, "[" << path.toStdString() << "] " << warning.toStdString());
    return opened;
}
