#pragma once

#include <Window.h>

class MView;

// A window whose single child is a laid-out view. Show sizes the window to what the tree
// needs (never smaller than it was made, never larger than the tree allows), keeping the
// left-top corner; a resize lays the tree out again.
class MWindow : public BWindow {
public:
    MWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    MWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~MWindow() override;

    void Show() override;
    void FrameResized(float width, float height) override;

    // The size limits of the whole tree, margins included (after a layout pass).
    void SizeLimits(float* minWidth, float* minHeight, float* maxWidth, float* maxHeight);

private:
    MView* root() const;
    void lay_out();
    bool fSized = false;
};
