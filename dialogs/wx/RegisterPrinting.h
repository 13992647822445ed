#pragma once
// Register printouts through the toolkit's printing: `printRegisters` reads the registers from
// the drive (all, or the register list file's selection) and prints one line each
// (`printRegisterLines` prints such lines read before);
// `printWindowRegisters` prints what an all-registers window shows. Both print a snapshot of
// their texts taken before the print dialog opens: the dialog runs a nested event loop, in
// which a refresh may change the window's lines or the window may go. Each function keeps its
// own print settings between runs. Pages are laid out by layoutRegisterPage.

#include "dialogs/RegisterPrintLayout.h"

#include <wx/print.h>

#include <string>
#include <vector>

class ZolmarPort;

// Where a print goes: through the print dialog (the program), or without one into a
// PostScript file (tests).
struct PrintDestination {
    bool showDialog = true;
    std::string file;  // not empty: print into this file
};

// Where the printouts go that do not name a destination: through the print dialog, unless a
// window test sends them into a file, as it answers the file dialogs (a test never waits on the
// toolkit's modal dialog). User-interface thread.
void setWindowPrintDestination(const PrintDestination& destination);
const PrintDestination& windowPrintDestination();

// The pages of a register printout from a list of texts.
class RegisterPagesPrintout : public wxPrintout {
public:
    RegisterPagesPrintout(const std::string& title, std::vector<std::string> lines, bool allRegisters,
                          std::string registerFile);
    void OnPreparePrinting() override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* selectedFrom, int* selectedTo) override;
    bool OnPrintPage(int page) override;

    const std::vector<std::string>& lines() const { return lines_; }
    int32_t pageCount() const { return pageCount_; }
    int32_t linesPerPage() const { return perPage_; }

private:
    wxFont printFont() const;
    void usePoints(wxDC& dc);

    std::vector<std::string> lines_;
    bool allRegisters_;
    std::string registerFile_;
    int32_t perPage_;
    int32_t pageCount_;
    int32_t pitch_ = 0;
};

// Reads its lines from the drive when made.
class RegisterPrintout : public RegisterPagesPrintout {
public:
    RegisterPrintout(ZolmarPort& port, const std::string& title, bool allRegisters, const std::string& registerFile);
};

// The texts the window's lines show when made.
class WindowRegisterPrintout : public RegisterPagesPrintout {
public:
    WindowRegisterPrintout(const std::string& title, std::vector<std::string> lines, bool allRegisters);
};

// `registerFile`: the register data file the main window names in its title (empty: none).
// True when printed; a cancelled dialog, an empty list or a printer error give false.
bool printRegisters(wxWindow* parent, ZolmarPort& port, bool allRegisters, const std::string& registerFile,
                    const PrintDestination& destination = windowPrintDestination());
// Prints lines `registerPrintoutLines` read before (the window's printouts read them as a job of
// the drive worker), with the print settings of printRegisters.
bool printRegisterLines(wxWindow* parent, std::vector<std::string> lines, bool allRegisters,
                        const std::string& registerFile,
                        const PrintDestination& destination = windowPrintDestination());
bool printWindowRegisters(wxWindow* parent, std::vector<std::string> lines, bool allRegisters,
                          const PrintDestination& destination = windowPrintDestination());
