#pragma once
// The editing controller's real media probe: CMediaFileProcess of the media library.
// Stateless; any thread.
#include "Cuefolio/edit/EditTargets.h"
#include "Reelwick/CMediaFileProcess.h"

namespace playout {

class MediaFileProbe final : public IMediaProbe {
public:
    bool GetMediaFileInformation(const QString& path, tagMEDIAFILEINFO& info) override
    {
        return m_process.GetMediaFileInformation(path, info);
    }

private:
    CMediaFileProcess m_process;
};

}  // namespace playout
