#pragma once
// What the page renderer needs of the caption object classes it creates by name for its logos
// (crawls, clocks, pictures, texts ...). Those classes live in their own folders; each registers,
// beside its run-time class, the few steps only it knows: its own settings for a logo command, the
// background box behind a text, its flag for the logo type, and its preparation on an opened page.
// The renderer does everything the base object carries itself (id, visibility, place, repeat,
// content list, time window, stacking) and creates objects through the class registry, so a class
// registered later just works.
//
// The registry is guarded by its own mutex; entries are registered at library load.
#include "Figmora/CgGeometry.h"
#include "Figmora/FontAtrribute.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CCgObject;
class CCGPageSever;
class CgDrawContext;
struct Logo_Ext_Param;

enum PAGERUNMODE : int {
    PAGERUNMODE_SHAREMEMORY = 0,  // render service: frames into shared memory
    PAGERUNMODE_PREVIEW = 1,      // editor preview: frames to a window
};

// One logo command as the renderer hands it to a class's own settings step.
struct CgLogoRequest {
    std::uint32_t logoId = 0;
    int logoType = 0;
    bool create = false;        // false: an update in place
    int visible = 0;
    figmora::CPoint position;
    int flyRange = 0;
    QString text;               // type 3: cut before "#"
    std::optional<int> clockDisplayMode;  // type 3: the digit after "#"; none keeps the mode
    FontAtrribute attributes;
    const Logo_Ext_Param* ext = nullptr;  // may be null
    PAGERUNMODE runMode = PAGERUNMODE_SHAREMEMORY;
    int pageWidth = 0;
    int pageHeight = 0;
    int smallLanReadOrder = 0;
    int useGdi = 0;
    const CgDrawContext* ownerContext = nullptr;
    CCGPageSever* page = nullptr;  // the animation timer's delegate
};

struct CgLogoClassSteps {
    // The class's settings of a logo command (text, font, fly range, picture path ...), applied
    // after the renderer's own steps' preconditions (id, place, page size) and before the content
    // list. False when the object cannot be set up: the command fails with 1.
    bool (*apply)(CCgObject& object, const CgLogoRequest& request) = nullptr;
    // After the object's first rendering of the command (a countdown starts counting here).
    void (*afterPreview)(CCgObject& object, const CgLogoRequest& request) = nullptr;
    // Makes (or resizes) the background box of a text object over rect in colour 0xAABBGGRR;
    // returns the box, owned by the object, or null.
    CCgObject* (*createBackground)(CCgObject& object, const figmora::CRect& rect, std::uint32_t colour) = nullptr;
    // The class's flag that picks between two logo types: a crawl's or roll's direction flag, a
    // static text's vertical flag.
    int (*typeFlag)(const CCgObject& object) = nullptr;
    // Preparation on an opened page: a crawl's or roll's fly range over the page, an animation's
    // first picture and timer.
    void (*prepareOnPage)(CCgObject& object, CCGPageSever& page) = nullptr;
    // An update in place prepared off the page lock, so that composing the frames on air never
    // waits for a logo's rendering: stage makes the copy of the logo on air that the update is
    // applied to and rendered on (null: the update runs on the logo itself, under the lock), adopt
    // hands the copy's settings and rendering to the logo, under the lock (CgStagedUpdate).
    std::unique_ptr<CCgObject> (*stage)(const CCgObject& live) = nullptr;
    void (*adopt)(CCgObject& live, CCgObject& staged) = nullptr;
};

// Registers the steps of a class by its run-time class name; false (first stays) for a name taken.
bool RegisterCgLogoClass(std::string_view className, const CgLogoClassSteps& steps);
// The steps of the class or, failing that, of its nearest declared base that has some; null if none.
const CgLogoClassSteps* FindCgLogoClassSteps(const CCgObject& object);

// The class names the renderer creates and tests kinds by. The defaults are the caption library's
// classes; tests give a renderer classes of their own.
struct CgLogoClassNames {
    std::string textObject = "CCgTextObject";
    std::string crawl = "CCgTextCrawlObject";
    std::string clock = "CCgTimeObject";
    std::string picture = "CCgImage";
    std::string animation = "CCgAnimation";
    std::string roll = "CCgTextRollObject";
    std::string staticText = "CCgStaticTextObject";
    std::string fillRect = "CCgFillRectObject";
    std::string rect = "CCgRectObject";
    std::string multiText = "CCgTextObjectEx";
    std::string countdown = "CCgTimeCountingObject";

    // The class a logo type creates; empty outside 1..13.
    const std::string& ForType(int logoType) const;
};
