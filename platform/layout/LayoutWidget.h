// What every laid-out widget shares: a widget of the interface kit that is also a laid-out view.
// Its preferred size is its minimum; its height is fixed at that (or at the constraint's
// minimum, when larger), whatever maximum a constraint gives; its width grows up to the
// constraint's maximum, else up to the preferred width (a button, a line of text) or without
// limit (fields that take what the row leaves).
#pragma once

#include <utility>

#include <View.h>
#include <layout.h>

namespace kit {

enum class MaxWidth { Preferred, Unlimited };

template <typename Widget, MaxWidth maxWidth> class LayoutWidget : public MView, public Widget {
public:
    minimax layoutprefs() override;
    BRect layout(BRect rect) override;

protected:
    void Picture(ViewPicture& out) const override;
    // A null constraint leaves the limits to the widget; the arguments go to the widget.
    template <typename... Args>
    explicit LayoutWidget(const minimax* constraint, Args&&... args)
        : MView(constraint != nullptr ? *constraint : minimax(), constraint != nullptr),
          Widget(std::forward<Args>(args)...)
    {
    }
};

} // namespace kit
