#pragma once
// Whether the window program's close has begun (a close signal, File > Exit, the window's
// close box). From then on no box is shown: the message function and the toolkit's modal
// dialogs answer at once with the cautious choice and log what they would have asked, so
// nothing raised by the close itself or by a worker that ends during it stands alone after
// the main window has gone. Any thread.

// The close has begun; stays so until a main window is made again.
void beginProgramClose();
bool programClosing();
// A new main window: a close that ended earlier in the same process no longer counts.
void endProgramClose();
