#pragma once
// What the command dispatcher needs of the render service: its channel table and, per channel, the
// page renderer's calls. The service program fills these with its eight channels; tests fake them.
// Every method is called on the service thread.
#include "Figmora/FontAtrribute.h"
#include "Figmora/Logo_Ext_Param.h"
#include "Figmora/MosaicTable.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>

namespace glyphhost {

// The page renderer calls the commands make; results as the renderer gives them (0 success).
class ICgPageRenderer {
public:
    virtual ~ICgPageRenderer() = default;
    virtual void SetMaxPageSize(int width, int height) = 0;
    virtual int StopCgScreen() = 0;
    virtual int OpenCgFile(const QString& path) = 0;
    // Why the last OpenCgFile left the page empty (its result is 0 either way); empty after a
    // successful open.
    virtual QString GetOpenError() const { return {}; }
    virtual figmora::MosaicTable GetMosaicTable() const = 0;
    virtual int StopCgFile() = 0;
    virtual int UpdateCGLogo(int id, int type, int operation, int visible, QPoint point, int flyRange,
                             const QString& text, const FontAtrribute& attributes, const Logo_Ext_Param& ext) = 0;
    virtual int MoveLogo(int id, int kind) = 0;
    virtual int DeleteLogo(int id) = 0;
    virtual int ShowLogo(int id, int visible) = 0;
    virtual int ClearLogo() = 0;
};

class ICgChannelTable {
public:
    virtual ~ICgChannelTable() = default;
    // Binds the first free channel to the connection key and makes its blocks; nullopt when no
    // channel is free or a block cannot be made (the channel stays free).
    virtual std::optional<int> AllocCgChannel(std::int32_t key) = 0;
    // Releases a channel: closes its connection, stops its renderer, removes its blocks. A free
    // channel is left alone.
    virtual void FreeCgChannel(int channel) = 0;
    // The key bound to a channel, 0 when it is free.
    virtual std::int32_t GetChannelKey(int channel) const = 0;
    // Wakes a generator that waits for the channel's client to take a page.
    virtual void SetBackEvent(int channel) = 0;
    virtual ICgPageRenderer& Renderer(int channel) = 0;
    // The service-wide canvas size.
    virtual void SetCanvasSize(int width, int height) = 0;
    // Whether the channel's next page waits for its client's answer to the last one (true) or
    // follows the service's clock (false, the state of a newly bound channel). Called while the
    // channel's generator is stopped (right after SetMaxPageSize).
    virtual void SetClientPaced(int /*channel*/, bool /*paced*/) {}
};

}  // namespace glyphhost
