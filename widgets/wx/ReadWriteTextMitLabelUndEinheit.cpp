/*
 * Builds a row of label, register field and optional unit, and collects the windows in a
 * horizontal sizer. All work happens in the constructor; afterwards the object only hands out
 * pointers, and the caller must add the sizer to a layout for the row to be placed.
 */
#include "widgets/wx/ReadWriteTextMitLabelUndEinheit.h"

#include "widgets/wx/Looks.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/WxText.h"

ReadWriteTextMitLabelUndEinheit::ReadWriteTextMitLabelUndEinheit(wxWindow* parent, const Regid& regid,
                                                                 ZolmarPort& port, const std::string& label,
                                                                 const std::string& unit, const wxSize& size,
                                                                 WidgetLists* lists)
    : ReadWriteTextMitLabelUndEinheit(parent, regid, port, label, unit, size, lists, Extras{}) {}

ReadWriteTextMitLabelUndEinheit::ReadWriteTextMitLabelUndEinheit(wxWindow* parent, const Regid& regid,
                                                                 ZolmarPort& port, const std::string& label,
                                                                 const std::string& unit, const wxSize& size,
                                                                 WidgetLists* lists, const Extras& extras)
    : sizer_(new wxBoxSizer(wxHORIZONTAL)) {
    StaticTextOptions options;
    options.useLabelLook = true;
    options.style = defaultStaticTextStyle();
    label_ = createStaticText(parent, label, wxDefaultPosition, wxSize(extras.labelWidth, -1), options);
    // The sizer goes by minimum sizes, so a fixed width such as 120 is set there too, which lets
    // the fields of several rows line up. With -1 the text decides.
    if (extras.labelWidth > 0) label_->SetMinSize(wxSize(extras.labelWidth, -1));
    sizer_->Add(label_, 0, 0, 0);
    field_ = new ReadWriteText(parent, port, regid, wxDefaultPosition, size, lists);
    if (!extras.fieldName.empty()) field_->SetName(toWxString(extras.fieldName));
    if (!extras.toolTip.empty()) setToolTipText(field_, extras.toolTip);
    // The one-pixel border on all sides makes a field 20 high take 22 in the row.
    sizer_->Add(field_, 0, wxALL, 1);
    // Without a unit unit_ stays null, so callers of unit() must test it.
    if (!unit.empty()) {
        unit_ = newStaticText(parent, toWxString(unit), wxDefaultPosition, wxDefaultSize, 0, "staticText");
        sizer_->Add(unit_, 0, wxALIGN_CENTER_VERTICAL, 0);
    }
}
