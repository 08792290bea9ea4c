// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace vq::ec {

// The settings a frame controller holds; a control's notification set is a
// 16-bit mask with bit n for setting n.
enum TEcFrameControllerProperty : std::uint8_t {
    fcpColor, fcpFocusColor, fcpDisabledColor, fcpReadOnlyColor, fcpReadOnlyColorOnFocus, fcpParentColor,
    fcpFlatButtonColor, fcpFlatButtons, fcpFrameColor, fcpFrameHotColor, fcpFrameHotTrack, fcpFrameHotStyle,
    fcpFrameSides, fcpFrameStyle, fcpFrameVisible, fcpFramingPreference, fcpAll
};
constexpr int fcpAllNotifications = 0xFFFF;
constexpr bool notifies(int set, TEcFrameControllerProperty p) { return (set & (1 << p)) != 0; }

// Controls that take the controller's settings in one call of their own
// (the panels) rather than property by property.
class IEcFrameControllerClient
{
public:
    virtual ~IEcFrameControllerClient() = default;
    virtual void ApplyFrameController() = 0;
};

} // namespace vq::ec
