#pragma once
// The base of every page built in code and of the drive status bar: a notebook panel with
// the shared page state (PageCommonStuff) that answers the refresh hooks itself. What a page
// shows and reads is its own; what every page does the same way (selection, field events,
// wheel steps, painting, the described items of its "GUI=" block) lives here once, through
// the same helpers the described pages use (widgets/wx/PageInteraction.h).
//
// A page keeps its own fields in its own lists (PageCommonStuff is a WidgetLists) and the
// widgets made from its "GUI=" block in describedLists(); the shared behaviour searches the
// own lists first, then the described ones.
//
// Building a page (its createControls, which its constructor runs unless the main window
// defers it until the page is first shown or asked for; the page object, its hooks and its
// place in the notebook exist from the start):
//     beginConstruction("blank_1-page");   dumps, look, described items below, background
//     addGroupBox / addCaption / addField  the page's own widgets at their fixed places
//     endConstruction();                   "bitList" groups, described items on top, links,
//                                          resize list, event bindings
//     setDefaultField(field);              pages that have one; selects and focuses it
//
// A page whose own widgets are read by the read-only cycle extends the hooks with the same
// helpers: readWidgetsForCycle(*this, selection().selected()) in updateReadOnly (worker) and
// applyCycleReadings(*this, selection().selected()) in finishReadOnly.
//
// Threads: updateReadOnly and (when the full refresh runs on a worker, as it does in the
// program) updateAll run on a worker and only read: they never touch a window and skip the
// selected field through an atomic copy. Everything else runs on the user-interface thread
// and never reads the drive.

#include "pages/PageFieldSpec.h"
#include "settings/MorvexSettings.h"
#include "widgets/PageCommonStuff.h"
#include "widgets/PageRefreshHooks.h"
#include "widgets/wx/BitmapHelper.h"
#include "widgets/wx/DescribedItemConditions.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/WindowResize.h"

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct LabelUnitLayout;
class MorvexSettingsGUIElement;
class RegisterMinMax;
class StaticBoxWidget;
class ZolmarPort;
class wxStaticText;

// What the main window hands every page it builds.
struct BuiltInPageContext {
    ZolmarPort& port;
    const RegisterMinMax& limits;
    MorvexSettings& settings;
    // The main window builds a page's controls when the page is first shown or asked for
    // (ensureControls); a page made without it builds them in its constructor.
    bool deferControls = false;
};

class BuiltInPage : public wxPanel, public PageCommonStuff, public PageRefreshHooks {
public:
    // `guiName` is the page's name in the description language ("BUS", "Home", ...);
    // `which` names its described items in the settings.
    BuiltInPage(wxWindow* parent, const BuiltInPageContext& context, Kind kind, FixedPage which,
                const std::string& guiName);
    ~BuiltInPage() override;

    Kind kind() const override { return kind_; }
    const std::string& guiName() const { return guiName_; }
    FixedPage fixedPage() const { return which_; }
    // The page's items of the description ("GUI=" block); owned by the settings.
    PageDescription& describedItems() { return context_.settings.page(which_); }
    // The widgets made from them.
    WidgetLists& describedLists() { return describedLists_; }

    // Builds the page's controls unless they stand (user-interface thread). Until then the
    // page has no windows: its hooks read and show nothing.
    void ensureControls();
    // Any thread.
    bool controlsBuilt() const { return controls_.built(); }
    // The names of the pictures the page's controls load when built (its background, its
    // described items' pictures and its own), so that missing ones can be told before.
    virtual std::vector<std::string> pictureNames() { return describedPictureNames(describedItems()); }

    void setShownInNotebook(bool shown) override { shown_.store(shown); }
    bool isShownInNotebook() const { return shown_.load(); }

    // ---- refresh hooks (the pattern every page follows; pages extend them) ----
    // Worker: a hidden page is done at once (true); without an open port false; else
    // prepareReadOnly, the described evaluate elements, then every register widget of the
    // described items except the selected field reads and queues what it shows.
    bool updateReadOnly() override;
    // User-interface phase of that cycle: the described items' conditions are evaluated
    // again (visible=, enable=, buttons following shared variables, fired evaluate
    // elements), their buttons and drop-downs show their readings (online), or what stands
    // without the drive (offline: evaluate elements see x = 0), and group boxes take their
    // condition's picture.
    void finishReadOnly(bool online) override;
    // Full refresh. On the drive worker (the program's way): the own fields (readOwnFields)
    // and the described items read and hand their readings over; finishUpdateAll shows them
    // and reads nothing. On the user-interface thread (tests without a drive worker): the own
    // fields (refreshOwnFields, then ownFieldsRefreshed) and every described widget in turn;
    // false at the first failed read.
    bool updateAll(int32_t commErrorCount) override;
    void finishUpdateAll() override;
    // The conditions of the described items (none before endConstruction).
    DescribedItemConditions* describedConditions() { return conditions_.get(); }
    // Every widget of the own lists and then of the described items that shows the written
    // register reads it again, except the writer.
    void onRegisterWritten(const RegisterWrittenNotice& notice) override;
    bool refreshUnits(int32_t unitsMode) override;

    // ---- selection (the standard rules; pages with their own variant override) ----
    // Steps the selected field when the own lists or the described items hold it; false on a
    // page without selectable fields (no default field), for step 0 or when not enabled.
    bool stepSelected(int32_t step, bool focusRequired, bool enabled, bool flag) override;
    // Gives the focus back to the selected field, else the previous one, else the default.
    void ensureSelection() override;
    // Selects the default field and focuses it (counts an anomaly on a page without one).
    void selectDefaultField() override;

    PageSelection& selection() { return selection_; }
    wxWindow* defaultField() const { return defaultField_; }
    const BackgroundHelper& background() const { return background_; }
    // The background picture's name the page looked up (the description may replace it).
    const std::string& backgroundName() const { return backgroundName_; }

protected:
    ZolmarPort& port() { return context_.port; }
    const RegisterMinMax& limits() const { return context_.limits; }
    MorvexSettings& settings() { return context_.settings; }

    // ---- construction steps ----
    // The page's controls (the construction steps below), made once. A page that builds them
    // in its constructor whatever the context says (the drive status bar) keeps the default.
    virtual void createControls() {}
    // The last step of the most-derived constructor: the controls now, unless deferred.
    void createControlsUnlessDeferred();
    void beginConstruction(const std::string& defaultBackground);
    void endConstruction();
    // The default field of a page that has one: selected and focused now, and again by
    // selectDefaultField.
    void setDefaultField(wxWindow* field);

    // A group box at the fixed place; none when the description already has a group box
    // with this label (the page then leaves the box's captions out as well).
    StaticBoxWidget* addGroupBox(const std::string& label, int x, int y, int width, int height);
    // A translated caption at the fixed place (default static-text style).
    wxStaticText* addCaption(const std::string& key, int x, int y, int width, int height);
    // An own field as the row says: a ReadWriteText (ReadWrite) or ReadOnlyText (ReadOnly) of
    // the row's register, with `layout`, the row's format texts and `displayKind`; registered
    // in the own lists. `toolTipKey` (translated) replaces the register's tool tip when given.
    // The element the field is made from belongs to the page.
    wxWindow* addField(const PageFieldSpec& spec, const LabelUnitLayout& layout, int32_t displayKind,
                       const std::string& toolTipKey = {});
    // The element of a field made by addField (its register, place and formats).
    MorvexSettingsGUIElement* ownElement(const wxWindow* field) const;

    // ---- hooks for the pages ----
    // Worker, start of updateReadOnly (only reads).
    virtual void prepareReadOnly() {}
    // Drive worker, full refresh: the own fields read and hand their readings to the
    // user-interface thread; false at the first failure. The base reads every own text field.
    virtual bool readOwnFields();
    // User-interface thread without a drive worker: the own fields read and show their
    // registers; false at the first failure. The base refreshes every own text field.
    virtual bool refreshOwnFields();
    // User-interface thread, once the own fields show the full refresh's readings (values
    // computed from fields).
    virtual void ownFieldsRefreshed() {}
    // User-interface thread, after a field event wrote `field` (a page's follow-up).
    virtual void fieldWritten(wxWindow* field) { (void)field; }

    // Event handlers, for pages that rebind or extend them.
    void onChildFocus(wxChildFocusEvent& event);
    void onMouseWheelStep(wxMouseEvent& event);
    void onFieldEvent(wxCommandEvent& event, bool onlyIfChanged);
    // Offers the click to the read-write binaries of the own lists, then of the described
    // items; passed on when none takes it. Pages with own buttons check them first.
    virtual void onButton(wxCommandEvent& event);
    void onPaint(wxPaintEvent& event);

    void scaleOwnWindows(float x, float y) override;

private:
    // The described items' conditions applied on the user-interface thread.
    void applyDescribedConditions();

    BuiltInPageContext context_;
    Kind kind_;
    FixedPage which_;
    std::string guiName_;
    // Set on the user-interface thread from the notebook's page change, read by the worker.
    std::atomic<bool> shown_{false};
    WidgetLists describedLists_;
    PageSelection selection_;
    wxWindow* defaultField_ = nullptr;
    std::string backgroundName_;
    wxBitmap backgroundPicture_;
    BackgroundHelper background_;
    std::vector<std::pair<const MorvexSettingsGUIElement*, const wxBitmap*>> pictures_;
    // The elements of the own fields (a field keeps a reference to its element).
    std::vector<std::pair<const wxWindow*, std::unique_ptr<MorvexSettingsGUIElement>>> ownElements_;
    WindowResizeInfoList resize_;
    std::unique_ptr<DescribedItemConditions> conditions_;
    bool constructed_ = false;
    DeferredPageControls controls_;
};
