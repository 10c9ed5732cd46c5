#pragma once
// Told of every frame the page renderer has written into the rendered-page block, on the
// renderer's generation thread, with no renderer lock held.
class NewPageEvent {
public:
    virtual ~NewPageEvent() = default;
    virtual void OnNewPage(unsigned int channel) = 0;
};
