// The layout kit's core: size constraints and the interface every laid-out view has.
//
// A constraint gives minimum and maximum width and height and a weight. -1 leaves a value to
// the view itself: the minimum becomes what the content needs, the maximum becomes what the
// content allows (unlimited for fields and groups of growable members, the natural size for a
// button or a line of text). A minimum below what the content needs is raised to it. A widget
// of one line (button, text field, pop-up field, string view) is never taller than that line
// needs, whatever maximum height it is given. Extra space in a group goes to its members by
// weight, each up to its maximum; what is left stays empty, and in a row a member lower than
// the row stands on its middle line.
#pragma once

#include <Rect.h>

class BView;

struct minimax {
    minimax(float minWidth = -1, float minHeight = -1, float maxWidth = -1, float maxHeight = -1,
            float weight = 1.0f)
        : mini(minWidth, minHeight), maxi(maxWidth, maxHeight), weight(weight)
    {
    }

    BPoint mini;
    BPoint maxi;
    float weight;
};

// What a size is worth to a layout: given and effective limits.
class MView {
public:
    explicit MView(const minimax& constraint = minimax(), bool constrained = false)
        : ct_mpm(constraint), fConstrained(constrained)
    {
    }
    virtual ~MView() = default;

    // Computes and answers the effective limits (also kept in mpm).
    virtual minimax layoutprefs() = 0;
    // Places the view (and its members) in rect, in its parent's coordinates.
    virtual BRect layout(BRect rect) = 0;

    bool constrained() const { return fConstrained; }

    minimax ct_mpm; // as given
    minimax mpm;    // effective, after layoutprefs

protected:
    // Effective limits from the content's own minimum and maximum and the constraint.
    minimax resolve(float naturalWidth, float naturalHeight, float contentMaxWidth,
                    float contentMaxHeight) const;

private:
    bool fConstrained;
};

// "No limit" for a maximum.
constexpr float kUnlimited = 1e9f;
