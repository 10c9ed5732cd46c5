#pragma once
// The two notifications a time slider sends its parent, by the numbers the message catalogue gives
// them. On Linux they travel as the slider's Qt signals scrubSeek and scrubDrag (direct connections:
// the parent has handled them before the slider goes on).
inline constexpr unsigned WM_SCRUB_SEEK = 0x0BD1;  // 3025: a handle moved during a drag (wParam: 0 in, 1 out, 2 play)
inline constexpr unsigned WM_SCRUB_DRAG = 0x0BD2;  // 3026: the mouse button was released after a drag
