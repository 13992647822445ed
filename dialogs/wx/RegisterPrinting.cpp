/*
 * Prints lists of register lines page by page. The public functions build a printout that owns its
 * lines and pass it to runPrint, which sets up the page range, runs the system's or the PostScript
 * printer and keeps the chosen settings after a success. The toolkit then calls back into the
 * printout: OnPreparePrinting measures the font and page and fixes the page count, HasPage bounds
 * the loop, and OnPrintPage draws. Positions are in points throughout, so usePoints must run
 * before anything is measured or drawn.
 */
#include "dialogs/wx/RegisterPrinting.h"

#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "dialogs/RegisterLines.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <wx/datetime.h>
#include <wx/dc.h>
#include <wx/generic/printps.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// Lines per page before the page is measured: the setting, at least 20.
int32_t settingPerPage() { return std::max(getMorvexSettings().printRegistersPerPage, int32_t(20)); }

// `record` holds the settings kept from run to run. It is read at the start and replaced after a
// successful print, so a cancelled or failed one leaves it as it was.
bool runPrint(wxWindow* parent, RegisterPagesPrintout& printout, wxPrintData& record,
              const PrintDestination& destination) {
    if (printout.lines().empty()) {
        // Only the selection can be empty: its list file is missing, unreadable, refused or empty.
        std::string problem;
        // Called for its `problem` text alone; the registers it returns are not used.
        listFileRegids(getMorvexSettings().regListFile, &problem);
        messageFunction(TranslateString("Can't load the list of registers to print!") + " (" +
                            getMorvexSettings().regListFile + ")" + (problem.empty() ? "" : "\n" + problem),
                        TranslateString("Printing"), kMessageOk | kMessageIconExclamation);
        return false;
    }
    wxPrintDialogData dialogData(record);
    if (!destination.file.empty()) {
        dialogData.GetPrintData().SetPrintMode(wxPRINT_MODE_FILE);
        dialogData.GetPrintData().SetFilename(toWxString(destination.file));
    }
    // Every page is selected. The count is known once the printer's page is measured; until
    // then the most pages the lines can take (one line a page) bound the range.
    const int most = int(printout.lines().size());
    dialogData.SetMinPage(1);
    dialogData.SetMaxPage(most);
    dialogData.SetFromPage(1);
    dialogData.SetToPage(most);
    dialogData.SetAllPages(true);
    bool printed = false;
    if (destination.file.empty()) {
        wxPrinter printer(&dialogData);
        printed = printer.Print(parent, &printout, destination.showDialog);
        if (printed) record = printer.GetPrintDialogData().GetPrintData();
    } else {
        // A file is written by the toolkit's own PostScript printer: the system's print
        // service may not be reachable (a build machine), and no dialog is wanted.
        wxPostScriptPrinter printer(&dialogData);
        printed = printer.Print(parent, &printout, destination.showDialog);
        if (printed) record = printer.GetPrintDialogData().GetPrintData();
    }
    if (printed) return true;
    // Print also returns false when the user cancels. The last error tells the two apart, so a
    // cancelled dialog brings up no message.
    if (wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        messageFunction(TranslateString("There was a problem printing.\nPerhaps your current printer is not set correctly?"),
                        TranslateString("Printing"), kMessageOk);
    }
    return false;
}

// The three statics here are made on their first use, not at program start, when the toolkit may
// not be set up yet.
PrintDestination& windowDestination() {
    static PrintDestination destination;
    return destination;
}

wxPrintData& registersRecord() {
    static wxPrintData record;
    return record;
}

wxPrintData& windowRecord() {
    static wxPrintData record;
    return record;
}

}  // namespace

void setWindowPrintDestination(const PrintDestination& destination) { windowDestination() = destination; }

// Default argument of the print functions, evaluated anew in each call, so a destination set later
// applies to the calls after it.
const PrintDestination& windowPrintDestination() { return windowDestination(); }

// Members are initialized in the order of their declaration: `lines_` and `perPage_` must stay
// ahead of `pageCount_`, which is computed from both. The count is provisional until
// OnPreparePrinting has measured the page.
RegisterPagesPrintout::RegisterPagesPrintout(const std::string& title, std::vector<std::string> lines,
                                             bool allRegisters, std::string registerFile)
    : wxPrintout(toWxString(title)),
      lines_(std::move(lines)),
      allRegisters_(allRegisters),
      registerFile_(std::move(registerFile)),
      perPage_(settingPerPage()),
      pageCount_(registerPageCount(lines_.size(), perPage_)) {}

void RegisterPagesPrintout::usePoints(wxDC& dc) {
    // One logical unit a point (1/72 inch) of the paper, whatever the printer's resolution.
    int ppiX = 0, ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    // Without a known resolution the toolkit's own point mapping stands in for the scale.
    if (ppiX <= 0 || ppiY <= 0) {
        dc.SetMapMode(wxMM_POINTS);
        return;
    }
    dc.SetMapMode(wxMM_TEXT);
    // At 600 dots an inch the scale is 600 / 72, about 8.33, so 72 units cover 600 dots, which is
    // one inch.
    dc.SetUserScale(double(ppiX) / 72.0, double(ppiY) / 72.0);
}

// A full font description wins over the single fields.
wxFont RegisterPagesPrintout::printFont() const {
    const FontSpec& spec = getMorvexSettings().printFont.font;
    if (!spec.desc.empty()) return fontFromSpec(spec);
    // The look's height in points and its family (fixed pitch by default, so that the
    // columns line up), normal style and weight.
    const int points = spec.height == -1 || spec.height == 0 ? 7 : std::abs(spec.height);
    // A number outside the toolkit's family range falls back to the default, so the cast below
    // never makes an invalid family.
    const int family = spec.family >= wxFONTFAMILY_DEFAULT && spec.family <= wxFONTFAMILY_TELETYPE
                           ? spec.family
                           : int(wxFONTFAMILY_DEFAULT);
    wxFontInfo info(points);
    info.Family(wxFontFamily(family));
    if (!spec.name.empty()) info.FaceName(toWxString(spec.name));
    return wxFont(info);
}

// Runs once the printer's drawing context exists, before the first page. Without a context the
// provisional counts from the constructor stay in force.
void RegisterPagesPrintout::OnPreparePrinting() {
    wxDC* dc = GetDC();
    if (dc == nullptr) return;
    usePoints(*dc);
    // The font and the scale must both be set before the text is measured, since its extent
    // depends on them.
    dc->SetFont(printFont());
    wxCoord width = 0, height = 0;
    dc->GetTextExtent(toWxString(TranslateString("W")), &width, &height);
    // One point of space is added between lines.
    pitch_ = int32_t(height) + 1;
    int widthMM = 0, heightMM = 0;
    GetPageSizeMM(&widthMM, &heightMM);
    // Millimetres to points: an A4 page of 297 mm gives 297 / 25.4 * 72 = 841.9, cut to 841.
    const int32_t pageHeight = int32_t(double(heightMM) / 25.4 * 72.0);
    perPage_ = registerLinesPerPage(getMorvexSettings().printRegistersPerPage, pageHeight,
                                    getMorvexSettings().printMarginTop, pitch_);
    // Must follow the new `perPage_`, or HasPage would end the print at the wrong page.
    pageCount_ = registerPageCount(lines_.size(), perPage_);
}

// Ends the print at the real last page: the range set in runPrint may run to as many pages as
// there are lines. With a page count of 2, page 3 is refused.
bool RegisterPagesPrintout::HasPage(int page) { return page >= 1 && page <= pageCount_; }

void RegisterPagesPrintout::GetPageInfo(int* minPage, int* maxPage, int* selectedFrom, int* selectedTo) {
    *minPage = 1;
    *maxPage = pageCount_;
    *selectedFrom = 1;
    *selectedTo = pageCount_;
}

bool RegisterPagesPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (dc == nullptr) return false;
    dc->SetBackground(*wxWHITE_BRUSH);
    dc->Clear();
    // Scale, colour and font are set again for each page and not taken over from the preparation.
    usePoints(*dc);
    dc->SetTextForeground(*wxBLACK);
    dc->SetFont(printFont());
    // Still 0 if the preparation had no drawing context; the line height is then measured here, at
    // the first page drawn.
    if (pitch_ <= 0) {
        wxCoord width = 0, height = 0;
        dc->GetTextExtent(toWxString(TranslateString("W")), &width, &height);
        pitch_ = int32_t(height) + 1;
    }
    // Taken per page, so the pages of a long print can bear different times.
    const wxDateTime now = wxDateTime::Now();
    RegisterPageHeader header;
    header.allRegisters = allRegisters_;
    header.date = toStdString(now.Format("%Y-%m-%d"));
    header.time = toStdString(now.Format("%H:%M:%S"));
    header.registerFile = registerFile_;
    const MorvexSettings& settings = getMorvexSettings();
    for (const PrintedText& text : layoutRegisterPage(lines_, page, pageCount_, perPage_, settings.printMarginLeft,
                                                      settings.printMarginTop, pitch_, header))
        dc->DrawText(toWxString(text.text), text.x, text.y);
    return true;
}

// The registers are read while the base class is being constructed, so the caller waits for the
// drive here and the lines are complete before any dialog opens.
RegisterPrintout::RegisterPrintout(ZolmarPort& port, const std::string& title, bool allRegisters,
                                   const std::string& registerFile)
    : RegisterPagesPrintout(title, registerPrintoutLines(port, registerListRegids(port, allRegisters)), allRegisters,
                            registerFile) {}

WindowRegisterPrintout::WindowRegisterPrintout(const std::string& title, std::vector<std::string> lines,
                                               bool allRegisters)
    : RegisterPagesPrintout(title, std::move(lines), allRegisters, std::string()) {}

bool printRegisters(wxWindow* parent, ZolmarPort& port, bool allRegisters, const std::string& registerFile,
                    const PrintDestination& destination) {
    RegisterPrintout printout(port, registerPrintTitle(allRegisters), allRegisters, registerFile);
    // Print returns when the job is done or given up, so the printout can live on the stack.
    return runPrint(parent, printout, registersRecord(), destination);
}

bool printRegisterLines(wxWindow* parent, std::vector<std::string> lines, bool allRegisters,
                        const std::string& registerFile, const PrintDestination& destination) {
    RegisterPagesPrintout printout(registerPrintTitle(allRegisters), std::move(lines), allRegisters, registerFile);
    return runPrint(parent, printout, registersRecord(), destination);
}

bool printWindowRegisters(wxWindow* parent, std::vector<std::string> lines, bool allRegisters,
                          const PrintDestination& destination) {
    WindowRegisterPrintout printout(registerPrintTitle(allRegisters), std::move(lines), allRegisters);
    // Uses its own record, so a printer chosen here does not change the one used by the two
    // functions above.
    return runPrint(parent, printout, windowRecord(), destination);
}
