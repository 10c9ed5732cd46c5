#pragma once
// What a caption object draws into and measures text with. It stands where a window's device
// context stood: the page renderer or the editor makes one for the window or page that owns the
// objects (the owner context, which only needs the measurer), and an object makes a short-lived one
// around a painter when it draws.
//
// Not thread-safe; the painter belongs to the thread that opened it. The context does not own the
// painter; it shares the measurer with every object that took it.
#include <memory>

class QPainter;

// Measures caption text for layout. The text objects define what they ask of it; the base object
// only carries it from the owner context to the objects.
class ICgTextMeasurer {
public:
    virtual ~ICgTextMeasurer() = default;
};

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
