/*
 * Opens an address in the user's browser, either on request or when it is clicked in a text box.
 * viewFileInBrowser checks the text, and the browserMode setting picks one of two starters held in
 * a shared BrowserStarter, which setBrowserStarter can replace. TextCtrlWithURL finds the word
 * under the mouse and sends it down the same path. A failed start gives false and a warning box.
 */
#include "widgets/wx/BrowserLaunch.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "platform/ProcessLauncher.h"
#include "settings/MorvexSettings.h"
#include "widgets/TextPlaceholders.h"
#include "widgets/UrlText.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <wx/log.h>
#include <wx/mimetype.h>
#include <wx/uri.h>
#include <wx/utils.h>

namespace {

bool launchDefaultBrowser(const std::string& url) {
    // A failure is told by our own warning; the toolkit would show a second box of its own.
    wxLogNull quiet;
    return wxLaunchDefaultBrowser(toWxString(url));
}

// The desktop's viewer of "html" files; its command is split into words and started
// without a shell.
bool launchHtmlViewer(const std::string& url) {
    // The MIME manager hands over ownership of the file type, and returns null when it knows none.
    std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromExtension("html"));
    if (!type) {
        messageFunction(TranslateString("Impossible to determine the file type for extension html. Please edit your "
                                        "MIME types."),
                        TranslateString("Warning"), kMessageOk | kMessageIconExclamation);
        return false;
    }
    const wxString command = type->GetOpenCommand(toWxString(url));
    if (command.empty()) {
        messageFunction(TranslateString("Could not determine the command for running the browser."),
                        TranslateString("Warning"), kMessageOk | kMessageIconExclamation);
        return false;
    }
    std::string text = toStdString(command);
    if (text.find("http://") != std::string::npos || text.find("https://") != std::string::npos) {
        for (size_t at = text.find("file://"); at != std::string::npos; at = text.find("file://")) text.erase(at, 7);
    }
    logPrintf("INFO  doViewFileInBrowser(%s) %s\n", url.c_str(), text.c_str());
    std::string error;
    return platform::startProcess(platform::splitCommandWords(text), error);
}

// Made on first use with the built-in starters, and shared by setBrowserStarter and
// viewFileInBrowser.
BrowserStarter& starter() {
    static BrowserStarter installed{launchDefaultBrowser, launchHtmlViewer};
    return installed;
}

void warn(const std::string& fixedPart, const std::string& text) {
    messageFunction(TranslateString(fixedPart) + text, TranslateString("Warning"),
                    kMessageOk | kMessageIconExclamation);
}

}  // namespace

// Each starter is decided on its own: one that is empty in the replacement, or a null replacement,
// puts the built-in one back.
void setBrowserStarter(const BrowserStarter* replacement) {
    starter().defaultBrowser = replacement && replacement->defaultBrowser ? replacement->defaultBrowser
                                                                          : launchDefaultBrowser;
    starter().htmlViewer = replacement && replacement->htmlViewer ? replacement->htmlViewer : launchHtmlViewer;
}

bool viewFileInBrowser(const std::string& given, bool expandPlaceholders) {
    std::string text = given;
    // Expanded before the address check, so that a placeholder may supply the address itself.
    if (expandPlaceholders) replaceTextPlaceholders(text, 0);
    // Text that is no address is turned down without a log line or a warning.
    if (!isAddressText(text)) return false;
    const int32_t mode = getMorvexSettings().browserMode;
    logPrintf("INFO  viewFileInBrowser(%s) %d\n", text.c_str(), mode);
    switch (mode) {
    // Modes 0 and 1 use the same starter; only mode 0 first has wxURI parse the text and refuses
    // what does not parse.
    case 0: {
        wxURI uri;
        if (!uri.Create(toWxString(text))) {
            warn("Bad URL for browser: ", text);
            return false;
        }
        if (starter().defaultBrowser(text)) return true;
        warn("Failed to launch URL in browser: ", text);
        return false;
    }
    case 1:
        if (starter().defaultBrowser(text)) return true;
        warn("Failed to launch URL in browser: ", text);
        return false;
    case 2:
        if (starter().htmlViewer(text)) return true;
        warn("Failed to view URL in browser: ", text);
        return false;
    // Mode 3 opens nothing and stays quiet, but the caller still gets false.
    case 3: return false;
    default: warn("Bad browserMode for URL in browser: ", text); return false;
    }
}

TextCtrlWithURL::TextCtrlWithURL(wxWindow* parent, wxWindowID id, const std::string& value, const wxPoint& position,
                                 const wxSize& size, long style)
    : wxTextCtrl(parent, id, toWxString(value), position, size, style) {
    applyLook(getMorvexSettings().looks[kLookTextBox], this, true);
    Bind(wxEVT_LEFT_UP, &TextCtrlWithURL::onLeftUp, this);
}

std::string TextCtrlWithURL::addressAt(long column, long line) const {
    // The size_t conversion below needs a column that is not negative; a position outside the text
    // gives an empty word, which onLeftUp ignores.
    if (column < 0 || line < 0 || line >= GetNumberOfLines()) return {};
    return addressWordAt(toStdString(GetLineText(line)), size_t(column));
}

void TextCtrlWithURL::onLeftUp(wxMouseEvent& event) {
    // Skipped first, so that the text box still does its own mouse handling on every path out of
    // here.
    event.Skip();
    long column = -1, line = -1;
    if (HitTest(event.GetPosition(), &column, &line) != wxTE_HT_ON_TEXT) return;
    const std::string word = addressAt(column, line);
    // The clicked word is taken literally, without placeholder expansion.
    if (!word.empty()) viewFileInBrowser(word, false);
}
