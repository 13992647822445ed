#pragma once
// What the Speed and Position pages share: a schematic picture with register fields, status
// texts and pictures at fixed pixel places over it, two step buttons, and the selection of
// one edited field that the wheel and the buttons step. The fields are made from one
// element each (kept by the page for the fields' lifetime) and listed in the page's own
// WidgetLists, in creation order.
//
// User-interface thread, except what the derived pages document as worker hooks.

#include "pages/PageFieldSpec.h"
#include "pages/wx/BuiltInPage.h"
#include "widgets/wx/BitmapHelper.h"
#include "widgets/wx/WindowResize.h"

#include <wx/bitmap.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ButtonWidget;
class InfoImageWidget;
class MorvexSettingsGUIElement;
class ReadOnlyBinaryText;
class ReadOnlyText;
class ReadWriteText;
struct LabelUnitLayout;

class SchematicPage : public BuiltInPage {
public:
    SchematicPage(wxWindow* parent, const BuiltInPageContext& context, Kind kind, FixedPage which,
                  const std::string& guiName, const std::string& defaultBackground);
    ~SchematicPage() override;

    void refocus() override { ensureSelection(); }
    // Steps the selected field of the page's own list (a field that lost its window is not
    // stepped) and sends the register-written notice.
    bool stepSelected(int32_t step, bool focusRequired, bool enabled, bool flag) override;
    void ensureSelection() override;
    void selectDefaultField() override;

    ReadWriteText* defaultField() const { return defaultField_; }
    ButtonWidget* upButton() const { return upButton_; }
    ButtonWidget* downButton() const { return downButton_; }
    wxWindow* previousSelection() const { return previousSelection_; }
    bool hasBackground() const { return background_.IsOk(); }

protected:
    ReadOnlyText* addReadOnly(const PageFieldSpec& spec, const LabelUnitLayout& layout);
    ReadWriteText* addReadWrite(const PageFieldSpec& spec, const LabelUnitLayout& layout);
    // A status text of one register bit; in none of the page's lists (the page shows it).
    ReadOnlyBinaryText* addBinaryText(const std::string& caption, int32_t regid, int32_t bit, bool invert,
                                      const LabelUnitLayout& layout, int32_t x, int32_t y);
    // A two-state picture the page sets itself; in none of the page's lists.
    InfoImageWidget* addPicture(const std::string& name, const std::string& onPicture, const std::string& offPicture,
                                int32_t x, int32_t y);
    void addStepButtons(int32_t x, int32_t upY, int32_t downY);
    void setDefaultField(ReadWriteText* field) { defaultField_ = field; }
    // The last step of construction: the scaling list, the default selection, the events.
    void finishConstruction();

    // A field event of an own read-write field that passed the 0.25 s rule.
    virtual void commitField(ReadWriteText& field, bool onlyIfChanged) = 0;
    // The page's own way of stepping a field; false: the common stepping.
    virtual bool stepOwnField(ReadWriteText& field, int32_t step) {
        (void)field, (void)step;
        return false;
    }

    // User-interface thread: a status text shows the bit of a register value read this cycle.
    static void showBinaryValue(ReadOnlyBinaryText& text, uint32_t registerValue);
    ReadWriteText* ownReadWriteText(const wxObject* window) const;
    bool isOwnReadOnlyText(const wxWindow* window) const;

    void scaleOwnWindows(float x, float y) override;

private:
    MorvexSettingsGUIElement& newElement(int32_t kind);
    void select(wxWindow* window);
    void onFieldEvent(wxObject* source, bool onlyIfChanged);
    void onPaint(wxPaintEvent& event);
    void onChildFocus(wxChildFocusEvent& event);
    void onButton(wxCommandEvent& event);
    void onTextEnter(wxCommandEvent& event);
    void onEditCommitted(wxCommandEvent& event);
    void onWheel(wxMouseEvent& event);

    std::vector<std::unique_ptr<MorvexSettingsGUIElement>> elements_;
    ReadWriteText* defaultField_ = nullptr;
    ButtonWidget* upButton_ = nullptr;
    ButtonWidget* downButton_ = nullptr;
    wxWindow* previousSelection_ = nullptr;
    wxBitmap background_;
    BackgroundHelper backgroundHelper_;
    WindowResizeInfoList resize_;
};
