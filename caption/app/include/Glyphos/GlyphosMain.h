#pragma once
// The whole caption editor as one call, so that `main` stays a line and tests run the editor
// in-process (offscreen) on a copy of its run folder.
#include "Glyphos/CMainFrame.h"

#include <functional>

namespace glyphos {

struct GlyphosRunOptions {
    QString programFolder;                    // empty: the folder of the running program
    std::function<void(CMainFrame&)> onReady; // once the window shows with its panels
    MainFrameOptions frame;                   // the frame's seams (its programFolder is set from above)
};

// Start-up: panels loaded from <program folder>/plugin/, the hook fan-out installed, the main frame
// created (it creates the panels) and shown maximised; a caption package named on the command line
// (the first argument) goes to the edit view once the frame exists. Returns 0 after the close, 1 when
// the main window cannot be made. SIGTERM and SIGINT close the window as the user would (the edit
// view may keep an unsaved page, and the editor with it).
int RunGlyphos(int argc, char** argv, GlyphosRunOptions options = {});

// The package the command line names: the first argument after the program, or empty.
QString CommandLinePackage(int argc, char** argv);

}  // namespace glyphos
