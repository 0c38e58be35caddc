// What every test process of the player sets up before its first test.
#pragma once

// Call first thing: makes a GLib critical or warning fail the running test
// (and a critical end the player processes tests start), keeps GStreamer's
// plugin registry with the generated media instead of rebuilding it in every
// test's fresh HOME, and hands the sanitizer settings on to the player
// processes tests start.
void PrepareTestProcess();
