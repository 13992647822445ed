#pragma once
// The Monitor page: a column of operating states, one row per register that the
// "MONITOR_<n>_*" translation texts configure: caption, value text, a bar of the value's
// magnitude with a marker line, and a unit.
//
// The page follows the page base: its described items ("GUI=Monitor") stand below and on top
// of the rows, over the "blank_1-page" picture, and are read and shown with them; a written
// register refreshes only the described items (the rows follow the cycle).
//
// Threads: updateReadOnly reads the rows' registers on the read-only cycle's worker and keeps
// the values the line proved; finishReadOnly shows them on the user-interface thread. updateAll reads and
// hands the values to the user-interface thread itself (it may run on either thread).

#include "pages/MonitorRowConfig.h"
#include "pages/wx/BuiltInPage.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/UiThread.h"

#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One row's reading: the number as the register's signedness reads it, and the raw word.
struct MonitorReading {
    int32_t value = 0;
    uint32_t raw = 0;
};

// One row's bar; it keeps the row's value text, caption and unit and refreshes them with
// itself.
class MonitorItem : public GaugeWithBar {
public:
    MonitorItem(wxWindow* parent, const Regid& regid, int32_t range, int32_t marker, const wxSize& size);

    // User-interface thread: the bar shows the magnitude, the text the value in the register's
    // units (else "%d"). `value` is the number as the register's signedness reads it, `raw`
    // the register's word.
    void showValue(int32_t value, uint32_t raw, ZolmarPort& port);
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    // The width the value text needs to show its current text whole.
    int valueTextWidthNeeded() const;

    const Regid& regid() const { return regid_; }
    wxTextCtrl* valueText() const { return valueText_; }
    wxStaticText* captionLabel() const { return caption_; }
    wxStaticText* unitLabel() const { return unit_; }
    void setLabels(wxStaticText* caption, wxStaticText* unit) {
        caption_ = caption;
        unit_ = unit;
    }

private:
    Regid regid_;
    wxTextCtrl* valueText_ = nullptr;
    wxStaticText* caption_ = nullptr;
    wxStaticText* unit_ = nullptr;
};

class NBpageMonitor : public BuiltInPage {
public:
    NBpageMonitor(wxWindow* parent, const BuiltInPageContext& context);
    ~NBpageMonitor() override;

    bool updateReadOnly() override;
    void finishReadOnly(bool online) override;
    bool updateAll(int32_t commErrorCount) override;

    const std::vector<MonitorItem*>& items() const { return items_; }
    wxStaticBox* box() const { return box_; }

private:
    void createControls() override;
    wxSizer* createItems(wxWindow* parent, wxStaticBox* box);
    // Reads every row; false at the first failed read (the values read so far are kept).
    // Each row's reading joins `values` once the line proved it.
    bool readRows(const std::shared_ptr<std::vector<std::optional<MonitorReading>>>& values);
    void showRows(const std::vector<std::optional<MonitorReading>>& values);
    void fitValueTexts();

    WindowHandOff handOff_{this};
    std::vector<MonitorItem*> items_;
    wxStaticBox* box_ = nullptr;
    int valueTextWidth_ = 0;  // the value fields' width (grows with the widest text shown)
    std::mutex readMutex_;
    std::vector<std::optional<MonitorReading>> read_;  // the worker's last reading, shown by finishReadOnly
};
