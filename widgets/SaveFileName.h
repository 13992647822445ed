#pragma once
// The name a save dialog's answer stands for. GTK's file chooser saves a name typed without an
// extension as it stands ("saved"), and the open dialogs, which list only their file type,
// never show that file again: a name without an extension gets the one of the file type the
// dialog showed ("saved.qrf").

#include <string>

// `path` with "." and the extension of the first pattern of the chosen file type
// ("Register File (*.qrf)|*.qrf;*.QRF" and filter 0: "qrf") when its file name has no
// extension; unchanged when it has one or the type's pattern names no single extension
// ("*", "*.*", "data*").
std::string withChosenTypeExtension(const std::string& path, const std::string& wildcard, int filterIndex);

// The answer of a save dialog that asked before overwriting: completed as above; when that
// names a file that exists, the dialog asked about another name, so the overwrite question
// is asked here through the message function. Empty when the user declines.
std::string completeSavePath(const std::string& path, const std::string& wildcard, int filterIndex);
