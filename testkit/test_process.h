// What every test process of the player sets up before its first test.
#pragma once

// Call first thing: keeps GStreamer's plugin registry with the generated
// media instead of rebuilding it in every test's fresh HOME, and hands the
// sanitizer settings on to the player processes tests start.
void PrepareTestProcess();
