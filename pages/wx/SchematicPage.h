#pragma once
// What the Speed and Position pages share: a schematic picture with register fields, status
// texts and pictures at fixed pixel places over it, two step buttons, and the registers whose
// readings decide the status texts and pictures. The page base builds the schematic's
// surroundings (dumps, background picture, the items of the page's "GUI=" block below and
// on top, selection, field events, wheel, painting); this class adds the schematic's own
// widgets and its read-only cycle.
//
// Building a schematic page (its createSchematic): the construction has begun; the page adds
// its fields (addSchematicField), status texts, step buttons and pictures, then calls
// finishConstruction(). Its constructor ends with createControlsUnlessDeferred().
//
// The read-only cycle (worker) reads the own read-only fields, then the page's cycle
// registers once each, then the described items; the readings are handed to the cycle's
// user-interface phase, where showCycleReadings shows them all together, so a picture never
// lags behind its texts.
//
// User-interface thread, except updateReadOnly and a full refresh asked for on a worker.

#include "pages/PageFieldSpec.h"
#include "pages/wx/BuiltInPage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ButtonWidget;
class InfoImageWidget;
class MorvexSettingsGUIElement;
class ReadOnlyBinaryText;
class ReadWriteText;
struct LabelUnitLayout;

class SchematicPage : public BuiltInPage {
public:
    // `cycleRegisters`: the registers the page reads once each per read-only cycle for its
    // status texts and pictures, in the order they are read.
    SchematicPage(wxWindow* parent, const BuiltInPageContext& context, Kind kind, FixedPage which,
                  const std::string& guiName, const std::string& defaultBackground,
                  std::vector<int32_t> cycleRegisters);
    ~SchematicPage() override;

    void refocus() override { ensureSelection(); }
    // The page's own way of stepping a field first (stepOwnField), else the page base's rule.
    bool stepSelected(int32_t step, bool focusRequired, bool enabled, bool flag) override;

    // Worker: nothing for a page not shown; false without an open port or at the first failed
    // read; the own read-only fields, the cycle registers, then the described items.
    bool updateReadOnly() override;
    // User-interface phase: the described items, then (online) the cycle's readings; offline
    // the texts and pictures keep their last state.
    void finishReadOnly(bool online) override;
    // The read-only cycle's reads, then the page base's full refresh (the own read-write
    // fields on the user-interface thread, under the busy cursor, and the described items).
    bool updateAll(int32_t commErrorCount) override;

    ButtonWidget* upButton() const { return upButton_; }
    ButtonWidget* downButton() const { return downButton_; }

protected:
    // The schematic's own widgets, after the page base has begun the construction.
    virtual void createSchematic() = 0;
    // A field of the schematic as its row says (the row's role Default makes it the page's
    // default field).
    wxWindow* addSchematicField(const PageFieldSpec& spec, const LabelUnitLayout& layout);
    // A status text of one register bit; in none of the page's lists (the page shows it).
    ReadOnlyBinaryText* addBinaryText(const std::string& caption, int32_t regid, int32_t bit, bool invert,
                                      const LabelUnitLayout& layout, int32_t x, int32_t y);
    // A two-state picture the page sets itself; in none of the page's lists.
    InfoImageWidget* addPicture(const std::string& name, const std::string& onPicture, const std::string& offPicture,
                                int32_t x, int32_t y);
    // The described pictures and those of the table `rows` (onPicture and offPicture).
    template <class Rows>
    std::vector<std::string> pictureNamesWith(const Rows& rows) {
        std::vector<std::string> names = BuiltInPage::pictureNames();
        for (const auto& row : rows) {
            names.push_back(row.onPicture);
            names.push_back(row.offPicture);
        }
        return names;
    }
    // The pictures of a table whose rows carry name, onPicture, offPicture, x and y.
    template <class Rows, class Pictures>
    void addPictures(const Rows& rows, Pictures& pictures) {
        size_t i = 0;
        for (const auto& row : rows) pictures.at(i++) = addPicture(row.name, row.onPicture, row.offPicture, row.x, row.y);
    }
    void addStepButtons(int32_t x, int32_t upY, int32_t downY);
    // The last step of construction: the page base's closing steps, the default field
    // selected, the schematic's own event handlers.
    void finishConstruction();

    // User-interface thread: the readings of one cycle, in the order of the cycle registers.
    virtual void showCycleReadings(const std::vector<uint32_t>& raws) = 0;
    // A field event of an own read-write field that passed the 0.25 s rule. The common way:
    // the commit writes the text and tells every other control of the register.
    virtual void commitField(ReadWriteText& field, bool onlyIfChanged);
    // The page's own way of stepping the selected own field; false: the common stepping.
    virtual bool stepOwnField(ReadWriteText& field, int32_t step) {
        (void)field, (void)step;
        return false;
    }

    // User-interface thread: a status text shows the bit of a register value read this cycle.
    static void showBinaryValue(ReadOnlyBinaryText& text, uint32_t registerValue);
    ReadWriteText* ownReadWriteText(const wxObject* window) const;

    // The own read-write fields under the busy cursor.
    bool refreshOwnFields() override;
    // The readings of the full refresh are shown once the fields are.
    void ownFieldsRefreshed() override { showPendingReadings(); }
    // UP and DOWN (after the pending edit of the selected field is written), else the page
    // base's buttons.
    void onButton(wxCommandEvent& event) override;

private:
    void createControls() final;
    MorvexSettingsGUIElement& newElement(int32_t kind);
    bool readOwnCycle();
    void showPendingReadings();
    bool isReadOnlyDisplay(const wxWindow* window) const;
    void onSchematicChildFocus(wxChildFocusEvent& event);
    void onSchematicFieldEvent(wxCommandEvent& event, bool onlyIfChanged);

    std::vector<int32_t> cycleRegisters_;
    std::string defaultBackground_;
    std::vector<std::unique_ptr<MorvexSettingsGUIElement>> elements_;
    wxWindow* pendingDefault_ = nullptr;
    ButtonWidget* upButton_ = nullptr;
    ButtonWidget* downButton_ = nullptr;
    // Handed from the worker to the user-interface phase.
    std::mutex readingsMutex_;
    std::optional<std::vector<uint32_t>> readings_;
};
