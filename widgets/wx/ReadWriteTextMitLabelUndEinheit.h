#pragma once
// A label, a register field and a unit in one horizontal row, for pages laid out in code
// (the Logic page). The field is a plain ReadWriteText: it makes no labels of its own, so
// the row's label and unit are the only texts beside it. The caller puts `sizer()` into its
// layout; the windows belong to the parent, the sizer to the layout it is added to.

#include "drive/Regid.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

class ReadWriteText;
class WidgetLists;
class ZolmarPort;

class ReadWriteTextMitLabelUndEinheit {
public:
    // What a row may add to the plain one: a fixed label width (-1: as wide as its text), the
    // field's window name and tool tip (both already translated; empty: none). Until its
    // register is read the field shows nothing: no value.
    struct Extras {
        int labelWidth = -1;
        std::string fieldName;
        std::string toolTip;
    };

    // `size` is the field's; an empty `unit` makes no unit text. `lists` (may be none)
    // receives the field, as for any other ReadWriteText.
    ReadWriteTextMitLabelUndEinheit(wxWindow* parent, const Regid& regid, ZolmarPort& port, const std::string& label,
                                    const std::string& unit, const wxSize& size, WidgetLists* lists = nullptr);
    ReadWriteTextMitLabelUndEinheit(wxWindow* parent, const Regid& regid, ZolmarPort& port, const std::string& label,
                                    const std::string& unit, const wxSize& size, WidgetLists* lists,
                                    const Extras& extras);
    virtual ~ReadWriteTextMitLabelUndEinheit() = default;

    wxBoxSizer* sizer() const { return sizer_; }
    wxStaticText* label() const { return label_; }
    ReadWriteText* field() const { return field_; }
    wxStaticText* unit() const { return unit_; }  // null without a unit text

private:
    wxBoxSizer* sizer_;
    wxStaticText* label_;
    ReadWriteText* field_;
    wxStaticText* unit_ = nullptr;
};
