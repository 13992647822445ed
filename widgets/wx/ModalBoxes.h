#pragma once
// Every modal box and dialog of the program in one place: the toolkit's message boxes, file
// dialogs and the program's own modal dialogs, seen through the toolkit's modal hook.
// - Before one opens, the motions the window started are stopped (widgets/WindowMotions.h):
//   a box never holds a Stop back.
// - A signal's close ends every open one first (as Cancel), GTK's own modal windows with them
//   (the print dialog, a file chooser's inner box), and runs the close only once their loops
//   have returned: the close run inside a box's loop destroyed the box's parent under it.
// - Once the program's close has begun (core/ProgramClose.h) none opens: each is answered
//   Cancel at once and logged.
// Installed once with the hand-off sink of the toolkit (installToolkitUiSink); user-interface
// thread only.

#include <cstddef>
#include <functional>

void installModalBoxWatch();
// Boxes and dialogs whose modal loop runs now.
size_t openModalBoxes();
// GTK's own modal windows on the screen, which no window of the toolkit stands for (the print
// dialog, a file chooser's inner box).
size_t openToolkitOwnModalWindows();
// Ends every open modal box with Cancel and answers Cancel to any that would open meanwhile;
// `then` runs on the user-interface thread once the last modal loop has returned (posted at
// once when none is open).
void closeModalBoxesThen(std::function<void()> then);
