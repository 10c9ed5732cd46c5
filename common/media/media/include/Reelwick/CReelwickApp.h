#pragma once
// The media file library's application object: it has nothing to set up.
class CReelwickApp {
public:
    bool InitInstance() { return true; }
};
