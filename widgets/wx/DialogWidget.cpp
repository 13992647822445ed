/*
 * Dialogs that scale with the program: a common base, a progress dialog, and two resizable dialogs
 * holding a scrolling text or a grid. The base records the windows' designed sizes at the first
 * show and applies the program's current factors then and at each later show, letting a sizer, if
 * there is one, place the scaled children. The text and grid dialogs remember their fitted sizes
 * at construction and derive the inner control's size from them whenever the dialog is shown or
 * resized. The base sets rescaled_ when the factors change, and the text dialog clears it after
 * redrawing. Progress updates can be handed over through handOff_ instead of being made directly.
 */
#include "widgets/wx/DialogWidget.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "settings/MorvexSettings.h"
#include "widgets/DialogLayout.h"
#include "widgets/WindowScaling.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
// Counts just the dialogs created while window names are asked for; the first one gets number 1.
std::atomic<int32_t> dialogCounter{0};
}  // namespace

ScaleFactors programScaleFactors() { return {currentScaleX(), currentScaleY()}; }

void setProgramScaleFactors(ScaleFactors factors) { setCurrentScaleFactors(factors.x, factors.y); }

DialogWidget::DialogWidget(wxWindow* parent, wxWindowID id, const std::string& title, const wxPoint& position,
                           const wxSize& size, long style) {
    // Floating on a parent has no meaning without one, so the bit is cleared before the window is
    // created.
    if (parent == nullptr) style &= ~long(wxFRAME_FLOAT_ON_PARENT);
    const std::string translated = TranslateString(title);
    Create(parent, id, toWxString(translated), position, size, style, "dialog");
    if (getMorvexSettings().isOutputOptionWindowNames()) {
        // The second dialog counted, titled "Status", becomes "[2]DialogWidget:Status" if the
        // translation leaves the title as it is.
        debugName_ = stringPrintf("[%d]DialogWidget:", int(++dialogCounter)) + translated;
        // Every scaled window is logged only when window names are asked for.
        resize_.logName = "DialogWidget:" + translated;
    }
    applyLook(getMorvexSettings().looks[kLookDialogBox], this, true);
}

// Scales only on a real change from hidden to shown: showing a visible dialog again, or hiding it,
// returns before any window is touched.
bool DialogWidget::Show(bool show) {
    const bool changed = wxDialog::Show(show);
    if (!changed || !show) return changed;
    // addChildren makes this dialog the list's main window, so equality means that the design has
    // already been recorded.
    if (resize_.mainWindow() == this) {
        // Shown again. The list touches the windows only when the factors changed since it
        // last applied them, so a dialog hidden while scaled comes back right at any factors
        // (starting again from 1.0 would leave it scaled when the factors went back to 1.0).
        if (!(programScaleFactors() == ScaleFactors())) rescaled_ = true;  // its text is redrawn
        applyScale(programScaleFactors(), "DialogWidget::Show");
    } else {
        // First show: the controls that derived constructors added exist by now, so the list can
        // record them all.
        addChildren(true, "DialogWidget::Show");
    }
    return true;
}

void DialogWidget::addChildren(bool apply, const std::string& label) {
    // The windows as they stand now are the design (a dialog records them once, before it was
    // ever scaled): the next apply starts from factor 1.0.
    resize_.forgetAppliedFactors();
    // The font a dialog was built with is its designed font, whatever the factors are.
    resize_.setMainWindow(this, true);
    resize_.addChildren(false, "WindowResizeInfoList::addChildren");
    if (GetSizer() != nullptr) SetAutoLayout(true);  // the list turned it off; see applyScale
    if (apply) applyScale(programScaleFactors(), label);
}

// Applies the factors to the recorded windows, then lets the sizer arrange the result. Without a
// sizer the list's own placement stands.
void DialogWidget::applyScale(ScaleFactors factors, const std::string& label) {
    // Compared before resize_.apply, while the factors applied last are still the old ones.
    if (!(factors == appliedFactors())) rescaled_ = true;
    {
        // The inner block ends the update lock before afterScale runs.
        wxWindowUpdateLocker freeze(this);
        if (resize_.apply(factors.x, factors.y, true, false, label) && GetSizer() != nullptr) {
            // The sizer places the children: their scaled sizes become their minimum sizes.
            for (const WindowResizeInfo& child : resize_.children())
                if (child.window->GetContainingSizer() != nullptr) child.window->SetMinSize(child.window->GetSize());
            // Fits the dialog around the new minimum sizes, so it must follow the loop that sets
            // them.
            GetSizer()->SetSizeHints(this);
            Layout();
        }
    }
    // Runs even when the list had nothing to apply.
    afterScale(factors);
}

// ---- DialogProgress ----

namespace {
// Not owned: the dialog's creator registers it, and its destructor takes it out again.
std::atomic<DialogProgress*> mainDialog{nullptr};
}  // namespace

void setMainProgressDialog(DialogProgress* dialog) { mainDialog.store(dialog); }
DialogProgress* mainProgressDialog() { return mainDialog.load(); }

// Clears the registration only if it still names this dialog, so a progress dialog registered
// later stays. The exchange needs a local variable because it overwrites the expected value when
// it fails.
DialogProgress::~DialogProgress() {
    DialogProgress* self = this;
    mainDialog.compare_exchange_strong(self, nullptr);
}

// `size` is the size of the gauge, not of the dialog, which is fitted around its contents at the
// end.
DialogProgress::DialogProgress(wxWindow* parent, const std::string& title, const wxSize& size, long style,
                               const std::string& text)
    : DialogWidget(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    gauge_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, size);
    row->Add(gauge_, 0, wxALL, 5);
    column->Add(row);
    // With an empty text no label is made, and setText and postText then do nothing for the
    // dialog's whole life.
    if (!text.empty()) {
        const MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookDialogBox];
        int32_t fontWidth = 0, fontHeight = 0;
        look.getFontSize(fontWidth, fontHeight);
        // The label keeps this size when its text changes, so a longer text does not shift the
        // layout.
        label_ = newStaticText(this, toWxString(text), wxDefaultPosition,
                               wxSize(size.x, progressTextHeight(fontHeight, size.y)), wxST_NO_AUTORESIZE, "staticText");
        applyLook(look, label_, true);
        auto* textRow = new wxBoxSizer(wxHORIZONTAL);
        textRow->Add(label_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
        column->Add(textRow);
    }
    SetSizerAndFit(column);
}

// Values are limited to the gauge's range, 0 to 100 as constructed: 130 shows as 100. Update
// paints at once, so progress is visible even while the calling thread is busy outside its event
// loop.
void DialogProgress::setValue(int value) {
    gauge_->SetValue(std::clamp(value, 0, gauge_->GetRange()));
    gauge_->Update();
}

void DialogProgress::setText(const std::string& text) {
    if (label_ == nullptr) return;
    setLabelTextIfChanged(label_, text);
    label_->Update();
}

std::string DialogProgress::text() const { return label_ ? toStdString(label_->GetLabel()) : std::string(); }

// Keeps the designed size in the list and shows the scaled one. The minimum size is set before
// SetSizeHints, because the sizer computes the dialog's size from it.
void DialogProgress::setGaugeSize(const wxSize& size) {
    // The given size is the designed one: shown at the factors applied now, and the base of
    // every later scaling.
    resize_.setDesignedSize(gauge_, size);
    const ScaleFactors factors = appliedFactors();
    const wxSize scaled(scaleCoordinate(size.x, factors.x), scaleCoordinate(size.y, factors.y));
    gauge_->SetMinSize(scaled);
    gauge_->SetSize(scaled);
    GetSizer()->SetSizeHints(this);
    Layout();
}

// A negative value is dropped here, whereas setValue would show it as 0.
void DialogProgress::postValue(int value) {
    if (value >= 0) handOff_.runHereOrPost([this, value] { setValue(value); });
}

// The text is captured by copy, so the caller's string may be gone when the work runs.
void DialogProgress::postText(const std::string& text) {
    if (label_ != nullptr) handOff_.runHereOrPost([this, text] { setText(text); });
}

void DialogProgress::runOnDialogThread(UiWork work) { handOff_.runHereOrPost(std::move(work)); }

// ---- DialogScrollingTextWidget ----

DialogScrollingTextWidget::DialogScrollingTextWidget(wxWindow* parent, const std::string& title, const wxSize& size,
                                                     long style, bool withPause)
    : DialogWidget(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    if (withPause) {
        pause_ = new wxCheckBox(this, wxID_ANY, "pause", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(pause_, 0, wxALL, 5);
        column->Add(row);
    }
    text_ = new ScrollingTextWidget(this, wxID_ANY, "", wxDefaultPosition, size,
                                    wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxTE_DONTWRAP, "text");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(text_, 0, wxALL, 5);
    column->Add(row);
    SetSizerAndFit(column);
    // Both sizes are taken after the fit, as the reference pair for relayout. The size handler is
    // bound after them, so it cannot run with sizes not yet measured.
    dialogSize_ = GetSize();
    textSize_ = text_->GetSize();
    Bind(wxEVT_SIZE, &DialogScrollingTextWidget::onSize, this);
}

bool DialogScrollingTextWidget::Show(bool show) {
    const bool changed = DialogWidget::Show(show);
    if (changed && show) relayout();
    return changed;
}

// Layout comes first: the sizer gives the text its minimum size again, and relayout then stretches
// it.
void DialogScrollingTextWidget::onSize(wxSizeEvent&) {
    Layout();
    relayout();
}

void DialogScrollingTextWidget::relayout() {
    if (textSize_.x <= 0 || textSize_.y <= 0) return;
    // The text takes up the dialog's whole growth. With a text of 400x200 in a dialog of 420x240,
    // a dialog of 520x300 gives 500x260. Starting from the stored sizes keeps repeated size events
    // from adding up.
    const wxSize wanted = textSize_ + (GetSize() - dialogSize_);
    if (wanted.x > 0 && wanted.y > 0 && wanted != text_->GetSize()) text_->SetSize(wanted);
    if (rescaled_) {
        rescaled_ = false;
        text_->Refresh();  // the new font reaches every line already shown
    }
}

// ---- DialogScrollingGridWidget ----

DialogScrollingGridWidget::DialogScrollingGridWidget(wxWindow* parent, const std::string& title, const wxSize& size,
                                                     int rows, int columns, long style)
    : DialogWidget(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style) {
    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, size, wxWANTS_CHARS, "grid");
    // The grid lays out its own parts and columns (relayout): only the grid itself scales.
    resize_.depthLimit = 1;
    const MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookGridBox];
    if (look.colourBack.isSet()) grid_->SetLabelBackgroundColour(toWxColour(look.colourBack));
    if (look.colourText.isSet()) grid_->SetLabelTextColour(toWxColour(look.colourText));
    // The cells exist before the font is applied, so the new row height reaches them too.
    grid_->CreateGrid(rows, columns, wxGrid::wxGridSelectCells);
    applyGridFont();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid_, 0, wxALL, 5);
    SetSizerAndFit(column);
    dialogSize_ = GetSize();
    gridSize_ = grid_->GetSize();
    Bind(wxEVT_SIZE, &DialogScrollingGridWidget::onSize, this);
}

void DialogScrollingGridWidget::applyGridFont() {
    // Noted before the early return, so that relayout does not try again for the same factors when
    // the look gives no font.
    fontFactors_ = programScaleFactors();
    const FontSpec& spec = getMorvexSettings().looks[kLookGridBox].font;
    if (spec.height == -1 && spec.name.empty() && spec.desc.empty()) return;  // the look gives no font
    wxFont font = fontFromSpec(spec);
    // Only a height in pixels is scaled here, by its magnitude: -16 counts as 16. A missing height
    // or one in points goes in as 0.
    const int32_t designedHeight = spec.height == -1 || spec.heightInPoints ? 0 : std::abs(spec.height);
    const int32_t height = scaledFontHeight(designedHeight, fontFactors_.y, false);
    if (height > 0) font.SetPixelSize(wxSize(0, height));
    grid_->SetDefaultCellFont(font);
    const int32_t rowHeight = gridRowHeightForFont(height, 0);
    // The flag resizes the existing rows as well as setting the default for new ones.
    if (rowHeight > 0) grid_->SetDefaultRowSize(rowHeight, true);
}

bool DialogScrollingGridWidget::Show(bool show) {
    const bool changed = DialogWidget::Show(show);
    if (changed && show) relayout();
    return changed;
}

void DialogScrollingGridWidget::onSize(wxSizeEvent&) {
    Layout();
    relayout();
}

void DialogScrollingGridWidget::relayout() {
    if (gridSize_.x <= 0 || gridSize_.y <= 0) return;
    // Before the size comparison below, since the factors can change while the grid's size stays
    // the same.
    if (!(programScaleFactors() == fontFactors_)) applyGridFont();
    // Widths are measured once and serve as the base for every later size, so rounding does not
    // build up. A width changed afterwards is replaced at the next resize.
    if (!widthsMeasured_) {
        columnWidths_.clear();
        for (int c = 0; c < grid_->GetNumberCols(); ++c) columnWidths_.push_back(grid_->GetColSize(c));
        rowLabelWidth_ = grid_->GetRowLabelSize();
        widthsMeasured_ = true;
    }
    // A grid of 400x300 in a dialog of 420x340 becomes 600x400 when the dialog is 620x440; the
    // columns are then scaled from width 400 to 600.
    const wxSize wanted = gridSize_ + (GetSize() - dialogSize_);
    if (wanted == grid_->GetSize() || wanted.x <= 0 || wanted.y <= 0) return;
    wxWindowUpdateLocker freeze(grid_);
    for (size_t c = 0; c < columnWidths_.size(); ++c)
        grid_->SetColSize(int(c), scaledColumnWidth(columnWidths_[c], wanted.x, gridSize_.x));
    grid_->SetRowLabelSize(scaledColumnWidth(rowLabelWidth_, wanted.x, gridSize_.x));
    grid_->SetSize(wanted);
    grid_->ForceRefresh();
}

// A row outside the grid counts as empty.
bool DialogScrollingGridWidget::isRowNonEmpty(int row) const {
    if (row < 0 || row >= grid_->GetNumberRows()) return false;
    for (int c = 0; c < grid_->GetNumberCols(); ++c)
        if (!grid_->GetCellValue(row, c).empty()) return true;
    return false;
}

// True only when the cell was really written; an equal text or a position outside the grid gives
// false and causes no repaint.
bool DialogScrollingGridWidget::setCellIfChanged(int row, int column, const std::string& text) {
    if (row < 0 || column < 0 || row >= grid_->GetNumberRows() || column >= grid_->GetNumberCols()) return false;
    const wxString wanted = toWxString(text);
    if (grid_->GetCellValue(row, column) == wanted) return false;
    grid_->SetCellValue(row, column, wanted);
    return true;
}
