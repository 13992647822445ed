#pragma once
// The main window's Help and tool windows and its rescaling: the About box, the Info window,
// the manuals, the CAN parameters window (whose values the next CAN connect takes), the mail
// of the settings, and the ten steps that rescale every window when the main window is
// resized. The main window owns one and hands it its menu commands and size events.
//
// User-interface thread only.

#include "dialogs/wx/CanParametersDialog.h"
#include "dialogs/SettingsMail.h"
#include "dialogs/wx/HelpWindows.h"
#include "widgets/MainWindowRescale.h"

#include <type_traits>

#include <wx/weakref.h>

#include <cstdint>
#include <functional>
#include <string>

class MyFrame;
class PageCommonStuff;
struct PageDescription;
class wxCommandEvent;
class wxIconizeEvent;
class wxSizeEvent;
class wxWindow;

class MyFrameTools {
public:
    // Shows the mail window for a draft and leaves what the user typed in it; true for
    // "Send email". Tests replace it (null: the modal mail window).
    using MailDialogRunner = std::function<bool(wxWindow* parent, MailDraft& draft)>;
    static void setMailDialogRunner(MailDialogRunner runner);

    explicit MyFrameTools(MyFrame& frame);
    ~MyFrameTools();

    // Binds the Help items, ParametersCAN, and the size and iconize events of the frame.
    void bind();
    // The client size at start, once the frame has its size.
    void startScaling();

    void showAbout();
    // The Help menu's Info window; one that opened by itself does not `activate`.
    void showInfo(bool activate = true);
    void openManual();
    void selectManual();
    void openManualFolder();
    void openOnlineManual();
    // First call: creates and shows the CAN window; later calls show or hide it.
    void toggleCanParameters();
    // Before a CAN connect: the window's values into the preferences the connect reads.
    void takeCanParameters();
    // The mail window of the settings and, when sent, the mail (the Settings page's "Mail to").
    void mailSettings(wxWindow* parent);

    // The size events' bookkeeping; steps run right away (a resize during a rescale waits).
    void checkRescale();
    const MainWindowRescale& rescale() const { return rescale_; }
    AboutDialog* aboutDialog() const { return about_.get(); }
    DialogScrollingTextWidget* infoWindow() const { return info_.get(); }
    DialogCommunicationCAN* canDialog() const { return can_.get(); }
    // The element list of the page the notebook shows (also of a described page placed after
    // the page order, whose record has none); none when it has none.
    PageDescription* currentDescribedItems() const;

private:
    // The About text, its visit line's placeholders replaced.
    std::string aboutText() const;
    void runRescaleSteps(int32_t generation);
    void rescaleStep(int32_t step);
    void rescaleDriveStatusBar(const ScaleFactors& factors);
    void layoutStatusBarAndNotebook();
    void rescaleShownPage();
    // The page base of the page the notebook shows; none when there is none.
    PageCommonStuff* shownPageBase() const;
    void onSize(wxSizeEvent& event);
    void onIconize(wxIconizeEvent& event);

    MyFrame& frame_;
    wxWeakRef<AboutDialog> about_;
    wxWeakRef<DialogScrollingTextWidget> info_;
    wxWeakRef<DialogCommunicationCAN> can_;
    MainWindowRescale rescale_;
    bool inRescale_ = false;
    bool rescaleWaiting_ = false;
};
