#pragma once
// Texts at the toolkit boundary. The program keeps texts as bytes read from files; bytes
// that are valid UTF-8 decode as UTF-8, anything else as Windows-1252 (settings written on
// Windows). Back to bytes is always UTF-8.

#include <wx/string.h>

#include <string>

wxString toWxString(const std::string& bytes);
std::string toStdString(const wxString& text);
