#pragma once
// What a caption object draws into and measures text with. It stands where a window's device
// context stood: the page renderer or the editor makes one for the window or page that owns the
// objects (the owner context, which only needs the measurer), and an object makes a short-lived one
// around a painter when it draws.
//
// Not thread-safe; the painter belongs to the thread that opened it. The context does not own the
// painter; it shares the measurer with every object that took it.
#include <Typeplan/ITextLayer.h>

#include <memory>

class QPainter;

// Measures and draws caption text: the text layer (the real one over Qt, or a fake of fixed widths
// in tests). The base object only carries it from the owner context to the objects.
using ICgTextMeasurer = typeplan::ITextLayer;

class CgDrawContext {
public:
    CgDrawContext() = default;
    explicit CgDrawContext(std::shared_ptr<ICgTextMeasurer> measurer) : m_measurer(std::move(measurer)) {}
    CgDrawContext(QPainter* painter, std::shared_ptr<ICgTextMeasurer> measurer)
        : m_painter(painter), m_measurer(std::move(measurer))
    {
    }

    // Null for an owner context that only measures.
    QPainter* Painter() const noexcept { return m_painter; }
    const std::shared_ptr<ICgTextMeasurer>& Measurer() const noexcept { return m_measurer; }

private:
    QPainter* m_painter = nullptr;
    std::shared_ptr<ICgTextMeasurer> m_measurer;
};
