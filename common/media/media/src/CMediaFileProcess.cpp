/*
 * Answers single questions about a media file, each with a graph of its own that is handed to a
 * shared step function and destroyed on return, so calls share no graph and leave none open.
 * Cutting is the exception: it builds no graph and always refuses.
 */
#include "Reelwick/CMediaFileProcess.h"

#include "MediaFileSteps.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

bool CMediaFileProcess::GetMediaFileInformation(const QString& path, tagMEDIAFILEINFO& info) const
{
    CShowpipe graph;
    return reelwick::GetInformationSteps(graph, path, info);
}

bool CMediaFileProcess::GetAnalyzedMediaFileInformation(const QString& path, unsigned verification, tagMEDIAFILEINFO& info) const
{
    CShowpipe graph;
    return reelwick::GetAnalyzedSteps(graph, path, verification, info);
}

bool CMediaFileProcess::GetMediaFileFirstFrame(const QString& path, MediaPicture& picture, PictureFormat format) const
{
    CShowpipe graph;
    return reelwick::GetFirstFrameSteps(graph, path, picture, format);
}

// Neither file is opened; the arguments serve only the log message, and callers must treat the
// false as "target not written".
bool CMediaFileProcess::MediaFileCuter(const QString& source, const QString& target, std::uint32_t start, std::uint32_t end) const
{
    // Reporting success here once made callers take an untouched file as cut.
    LOG4CPLUS_WARN(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("media.reelwick")),
                   "[media file] cutting \"" << source.toStdString() << "\" (" << start << ".." << end << ") into \"" << target.toStdString()
                                             << "\" is not available");
    return false;
}
