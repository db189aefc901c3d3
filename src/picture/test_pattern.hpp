#pragma once
// A picture that uses every drawing operation of the graphics device, for looking at the
// device and the presenters (tests, benchmarks, the pictures in docs/).
namespace picture {

// Draws on the current graphics screen (any mode); leaves the full-screen viewport.
void drawTestPattern();

}  // namespace picture
