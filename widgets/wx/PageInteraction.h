#pragma once
// What every page does the same way with the user and with a refresh cycle, whether it is
// built in code or described entirely in the settings: the selected field (set on child
// focus, stepped by the wheel and the UP/DOWN buttons, given the focus back), the 0.25 s
// rule for field events, the worker and user-interface halves of refreshing a page's widget
// lists, and painting the background and the element pictures.
//
// A page searches its lists in order: first its own (fields built in code), then its
// described items. A described page has only one list.
//
// User-interface thread, except where a function says "worker".

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>

class BackgroundHelper;
class EditableRegisterField;
class MorvexSettingsGUIElement;
class PageCommonStuff;
class ReadWriteText;
class WidgetLists;
class wxCommandEvent;
class wxDC;
class wxEvent;
class wxMouseEvent;
class wxWindow;
class ZolmarPort;
struct PageDescription;

// The lists a page searches, in order; null entries are skipped.
using PageListChain = std::initializer_list<const WidgetLists*>;

// The selected field of a page and the just-focused mark of the 0.25 s rule. The selection
// is kept in an atomic copy as well, so that a worker can skip the field being edited
// without touching the page's windows. The page base's `selectedWidget` follows it.
class PageSelection {
public:
    explicit PageSelection(PageCommonStuff& base) : base_(base) {}

    // Any thread: the selected field (none at start).
    wxWindow* selected() const { return selected_.load(); }
    wxWindow* previous() const { return previous_; }
    // The just-focused mark (none when spent or expired).
    wxWindow* lastFocused() const { return lastFocused_; }

    // A child got the focus (or a page picks its default field): when it differs from the
    // selection, the selection moves to it, the old one becomes the previous selection, the
    // child gets the just-focused mark and the stopwatch restarts. True when it changed.
    // Nothing changes while the page holds its selection (PageCommonStuff::selectionHeld).
    bool select(wxWindow* child);
    // The first field event (Enter or focus-loss commit) from the field that got the focus
    // less than 0.25 s earlier belongs to the focus change and is ignored, once. Every field
    // event spends the mark, whichever field sent it.
    bool ignoreFieldEvent(const wxWindow* source);
    // A window of the page goes away: no pointer to it stays behind.
    void forget(const wxWindow* window);

    // Seconds on the clock of the rule (the fields' clock, which tests may set).
    static double now();

private:
    PageCommonStuff& base_;
    std::atomic<wxWindow*> selected_{nullptr};
    wxWindow* previous_ = nullptr;
    wxWindow* lastFocused_ = nullptr;
    double selectedAt_ = 0.0;
};

// The step of a wheel event (wheelRotationToSteps), or 0 when it gives none.
int32_t wheelStepOf(const wxMouseEvent& event);

// The read-write text field of the lists that is `window`, searched in order; none when no
// list holds it.
ReadWriteText* findReadWriteText(PageListChain lists, const wxWindow* window);
// The editable field (number or character field) that sent `event`, searched in order.
EditableRegisterField* findEditableFieldOfEvent(PageListChain lists, const wxEvent& event);

// A drop-down of the lists never changes its entry by a wheel turn (GTK gives the wheel to
// the widget under the pointer, and a combo box steps its entry on scroll, which would write
// to the drive by accident): the turn goes to `toPage` (the page's stepping) instead and
// never on to the toolkit.
void forwardDropDownWheels(const WidgetLists& lists, const std::function<void(wxMouseEvent&)>& toPage);

// Steps the selected field by `step` when one of the lists holds it as a read-write text
// field that is not killed, and commits it to `notify` (the register-written notice lets
// the other fields of the register follow) once its write is back. With `focusRequired`
// the field must have the keyboard focus. True when a list held the field (whatever the
// write gives).
bool stepSelectedField(PageListChain lists, wxWindow* selected, int32_t step, bool focusRequired, wxWindow* notify);

// Gives the keyboard focus to `window` when it is a live read-write text field of the lists;
// false otherwise.
bool restoreFocus(PageListChain lists, wxWindow* window);
// Gives `field` the keyboard focus when it is on the screen, or before its window shows. A
// field of a page behind another tab (built or refreshed there) keeps only the page's
// selection: GTK would make it the window's focus without telling the toolkit, which then
// complains on the terminal each time the focus moves on; the page gives the focus to its
// selection when it is shown.
void focusIfShown(wxWindow* field);

// A field event (Enter with `onlyIfChanged` false, a focus-loss commit with it true) of a
// page: the 0.25 s rule, then the field found in the lists is written (on the drive worker)
// and, once its read-back is back, committed to `notify`. Returns the field whose write was
// asked, none when the event was ignored or is no field's of the lists; `handled` says
// whether the event was one of the lists' fields (else the caller passes it on).
EditableRegisterField* commitFieldEvent(PageListChain lists, PageSelection& selection, wxCommandEvent& event,
                                        bool onlyIfChanged, wxWindow* notify, bool* handled = nullptr);

// Worker: every register widget of `lists` reads its registers and queues what it shows,
// except `except` (the field being edited). A failed read leaves a widget as it was; the
// result is false only without a port. Buttons and drop-downs keep their reading for
// applyCycleReadings.
bool readWidgetsForCycle(WidgetLists& lists, const wxWindow* except);
// User-interface phase after readWidgetsForCycle: buttons and drop-downs show what was read
// for them (the drop-down being edited keeps its choice).
void applyCycleReadings(WidgetLists& lists, const wxWindow* except);
// Worker: every write field of `lists` (text and character fields), which the cycle leaves
// alone, reads its registers and hands its text over; a field whose text the user changed
// keeps it (the queued text is dropped), a failed read leaves a field as it was.
void readWriteFields(WidgetLists& lists);
// A full refresh of `lists` in the same two halves: on the worker readWidgetsForCycle with
// none excepted, then readWriteFields; applyCycleReadings follows on the user-interface thread.
void readWidgetsForFullRefresh(WidgetLists& lists);
// A full refresh of `lists` on the user-interface thread (no drive worker): the read-only
// fields, then every other register widget (refreshAll), read and show at once; false at the
// first failed read.
bool refreshWidgetsNow(WidgetLists& lists);

// The LED groups of the description's "bitList" texts, made under `parent` into `lists`. A
// group that gives no position starts a new column beside the previous column, "where=below"
// continues the column under the previous group; "where=join" or "where=stack" continues the
// previous group's LEDs.
void createBitListGroups(wxWindow* parent, ZolmarPort& port, PageDescription& description, WidgetLists& lists);

// The pictures that elements of a description carry themselves (not group boxes or the
// background), as the page paints them over its background.
std::vector<std::pair<const MorvexSettingsGUIElement*, const wxBitmap*>> elementPictures(
    const PageDescription& description);
// The names of the pictures a page made from `description` asks the image cache for: its
// background, the pictures its elements carry (each of a ";" list) and the LEDs of its bit
// lists (the default LEDs where a list names none). For the start-up's check of pages whose
// controls are not built yet.
std::vector<std::string> describedPictureNames(const PageDescription& description);
// The background picture of a page: `name`, when the image cache knows it and it is not the
// placeholder; else none.
const wxBitmap* pageBackgroundPicture(const std::string& name);
// Makes a page's controls with `build` after the page was created without them: the page's
// look applies as to a shown page, and the keyboard focus stays where the user has it when
// the page is not the one on the screen (a refresh asked for it).
void buildPageControls(wxWindow* page, const std::function<void()>& build);

// Whether a page's controls exist, for a page that builds them on first need (shown, refreshed,
// asked for by a script). Any thread may ask; only the user-interface thread builds.
class DeferredPageControls {
public:
    explicit DeferredPageControls(bool built = false) : built_(built) {}
    bool built() const { return built_.load(); }
    // Builds them once through buildPageControls; nothing when built, or while the build itself
    // asks for its own page.
    void ensure(wxWindow* page, const std::function<void()>& build);

private:
    std::atomic<bool> built_;
    bool building_ = false;
};

// Paints a page: its background (at the page's scale) at 0, 0 without mask, then each shown
// element's own picture at the element's scaled position.
void paintPagePictures(wxDC& dc, const BackgroundHelper& background,
                       const std::vector<std::pair<const MorvexSettingsGUIElement*, const wxBitmap*>>& pictures,
                       float scaleX, float scaleY);
