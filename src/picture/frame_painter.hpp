#pragma once
// The graphics device's framebuffer as the terminal device shows it, through the
// presenters.
#include "platform/frame_painter.hpp"

namespace picture {

const platform::FramePainter& framePainter();

}  // namespace picture
