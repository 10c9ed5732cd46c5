#pragma once
// The slider library's application object: it has nothing to set up.
class CScrublineApp {
public:
    bool InitInstance() { return true; }
};
