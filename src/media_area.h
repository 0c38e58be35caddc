// The media area, where the window shows video: its size in the window, and
// the most screen pixels it covers.
#pragma once

constexpr int kMediaAreaWidth = 95;
constexpr int kMediaAreaHeight = 76;
// GTK scales a window by a whole factor; 2 is the largest desktops use.
constexpr int kMediaAreaLargestScale = 2;
