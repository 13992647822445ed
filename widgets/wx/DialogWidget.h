#pragma once
// The base of the program's dialogs and three dialogs built on it.
//
// DialogWidget translates its title, takes the settings' "dialogBox" look and scales its
// children with the main window through the same WindowResizeInfoList as the pages: when
// first shown it records its child windows with their designed geometry and font heights
// (at factor 1.0) and applies the program-wide scale factors; setScale applies new ones.
// Scaling always starts from the designed values, so repeated scaling never accumulates
// rounding. A dialog laid out by a sizer keeps it: the scaled sizes become the children's
// minimum sizes and the sizer places them.
//
// DialogProgress: a gauge and an optional text that any thread can drive (postValue,
//   postText, runOnDialogThread: at once on the user-interface thread, else through the
//   dialog's own hand-off, in order); created on the user-interface thread (the main frame
//   owns one; ZolmarWindowProgress is the facade the rest uses).
// DialogScrollingTextWidget: a read-only scrolling text with an optional "pause" check box.
// DialogScrollingGridWidget: a grid whose columns grow with the dialog.

#include "widgets/wx/Panels.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WindowResize.h"

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <string>
#include <vector>

struct ScaleFactors {
    double x = 1.0;
    double y = 1.0;
    bool operator==(const ScaleFactors&) const = default;
};

// The factors the main window scales its pages and dialogs by (1.0 until it sets them);
// the same factors as currentScaleX/currentScaleY. User-interface thread.
ScaleFactors programScaleFactors();
void setProgramScaleFactors(ScaleFactors factors);

class DialogWidget : public wxDialog {
public:
    // Without a parent the dialog cannot float on it (wxFRAME_FLOAT_ON_PARENT is cleared).
    DialogWidget(wxWindow* parent, wxWindowID id, const std::string& title, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);

    // Shown: the children are collected when the dialog first shows (or rescaled with the
    // program-wide factors when they are collected already).
    bool Show(bool show = true) override;
    // Records every child window (with descendants, at most 999) as designed and, when
    // `apply`, applies the program-wide factors.
    void addChildren(bool apply, const std::string& label);
    void applyScale(ScaleFactors factors, const std::string& label);
    void setScale(ScaleFactors factors) { applyScale(factors, "DialogWidget::setScale"); }
    ScaleFactors appliedFactors() const { return {resize_.lastX(), resize_.lastY()}; }
    // "[n]DialogWidget:<title>" when "outputOptions=" asks for debug names, else empty.
    const std::string& debugName() const { return debugName_; }

protected:
    // Subclasses re-lay out what the scaling changed.
    virtual void afterScale(ScaleFactors) {}
    // Set when factors different from the last applied ones were applied; the subclass that
    // re-lays out its text clears it.
    bool rescaled_ = false;
    WindowResizeInfoList resize_;

private:
    std::string debugName_;
};

class DialogProgress : public DialogWidget {
public:
    // A gauge of `size` (range 100) and, when `text` is not empty, a text row below it.
    DialogProgress(wxWindow* parent, const std::string& title, const wxSize& size, long style,
                   const std::string& text = std::string());
    ~DialogProgress() override;

    // User-interface thread.
    void setValue(int value);
    void setText(const std::string& text);  // nothing without a text row
    void setGaugeSize(const wxSize& size);
    int value() const { return gauge_->GetValue(); }
    std::string text() const;
    wxGauge* gauge() const { return gauge_; }

    // Any thread: the value (0 or more; less is ignored) and the text (nothing without a text
    // row) reach the gauge on the user-interface thread, at once when called there.
    void postValue(int value);
    void postText(const std::string& text);
    // Any thread: `work` runs on the user-interface thread (now when called there), behind
    // what was handed to the dialog before it; dropped once the dialog is gone.
    void runOnDialogThread(UiWork work);

private:
    wxGauge* gauge_;
    wxStaticText* label_ = nullptr;
    WindowHandOff handOff_{this};
};

// The main frame's progress dialog, which ZolmarWindowProgress drives; set while the frame
// exists. A registered dialog that is destroyed takes itself out.
void setMainProgressDialog(DialogProgress* dialog);
DialogProgress* mainProgressDialog();

class DialogScrollingTextWidget : public DialogWidget {
public:
    DialogScrollingTextWidget(wxWindow* parent, const std::string& title, const wxSize& size, long style,
                              bool withPause);
    bool Show(bool show = true) override;
    // Keeps the text field's margin to the dialog when the dialog is resized.
    void relayout();
    ScrollingTextWidget* textField() const { return text_; }
    wxCheckBox* pauseBox() const { return pause_; }

private:
    void onSize(wxSizeEvent& event);

    ScrollingTextWidget* text_;
    wxCheckBox* pause_ = nullptr;
    wxSize dialogSize_, textSize_;
};

class DialogScrollingGridWidget : public DialogWidget {
public:
    DialogScrollingGridWidget(wxWindow* parent, const std::string& title, const wxSize& size, int rows, int columns,
                              long style);
    bool Show(bool show = true) override;
    // Grows the grid and its columns with the dialog; refreshes the font after a rescale.
    void relayout();
    wxGrid* grid() const { return grid_; }

    bool isRowNonEmpty(int row) const;
    // False outside the grid or when the cell already holds the text.
    bool setCellIfChanged(int row, int column, const std::string& text);

private:
    void onSize(wxSizeEvent& event);
    void applyGridFont();

    wxGrid* grid_;
    std::vector<int> columnWidths_;
    int rowLabelWidth_ = 0;
    bool widthsMeasured_ = false;
    ScaleFactors fontFactors_{0.0, 0.0};
    wxSize dialogSize_, gridSize_;
};
