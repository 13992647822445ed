#pragma once
// The small parts that let page code treat very different register controls alike: hide
// one for good, select it on click, rescale it, move its extra windows, show, enable and
// repaint a compound control, and refresh it from the drive. Each is an interface of a few
// virtual operations or a small data part; a control's window class combines the ones it
// needs. No toolkit type appears here, so lists of these parts live in the headless page
// base (WidgetLists).

#include "drive/Regid.h"
#include "drive/RegidTextList.h"

#include <cstdint>

// A control that can be hidden for good (designed 0 by 0, or hidden by its page). Refresh
// and display do nothing once killed; the flag never goes back.
class WidgetKiller {
public:
    virtual ~WidgetKiller() = default;
    // Sets the flag and hides the window, once.
    void killWidget() {
        if (killed_) return;
        killed_ = true;
        kill();
    }
    bool isKilled() const { return killed_; }

protected:
    // Hides the control's window; called with the flag already set. Never deletes it.
    virtual void kill() = 0;

private:
    bool killed_ = false;
};

// The click language drives selectable controls only through these two.
class SelectOnClick {
public:
    virtual ~SelectOnClick() = default;
    virtual bool isSelected() const = 0;
    // With refreshNow the control repaints at once, else on its next paint.
    virtual void setSelected(bool selected, bool refreshNow) = 0;
};

// Window scaling hands every registered item the x and y factors relative to the designed
// size; repeated calls with unchanged factors must be harmless.
class SetScaleItem {
public:
    virtual ~SetScaleItem() = default;
    virtual void setScale(const float factors[2]) { (void)factors; }
};

// After scaling moved and resized the window: recompute the own drawing and repaint.
class RefreshOnResize {
public:
    virtual ~RefreshOnResize() = default;
    virtual void rescale(const float factors[2]) = 0;
};

// Moves the extra windows of a compound control by the offset the control moved by.
class MoveRelativeToParent {
public:
    virtual ~MoveRelativeToParent() = default;
    virtual void moveRelative(int32_t dx, int32_t dy) = 0;
};

// Show, enable and repaint for controls made of several windows. The defaults change
// nothing; an override returns false at once when the flag already has the asked value.
class WidgetCommonStuff {
public:
    virtual ~WidgetCommonStuff() = default;
    virtual bool show(bool show, bool raise) {
        (void)show;
        (void)raise;
        return false;
    }
    virtual bool enable(bool enable) {
        (void)enable;
        return false;
    }
    virtual void reserved() {}
    virtual void refresh(bool eraseBackground) { (void)eraseBackground; }
    virtual void moveParts() {}

protected:
    bool shown_ = true;
    bool enabled_ = true;
};

// A control of one register. The default refresh has nothing to read.
class WidgetCommonRegid {
public:
    explicit WidgetCommonRegid(const Regid& regid = Regid()) : regid_(regid) {}
    virtual ~WidgetCommonRegid() = default;
    virtual bool refreshFromRegister() { return true; }
    const Regid& regid() const { return regid_; }
    // A regid indexed by a shared variable takes the variable's current value; true when the
    // index changed. User-interface phase only: the worker phase reads the regid.
    bool refreshRegidIndex() { return refreshRegidExpansionIndex(regid_); }

protected:
    Regid regid_;
};

// A control of a list of registers. The text fields refresh through their own operation.
class WidgetCommonRegidList {
public:
    explicit WidgetCommonRegidList(const RegidList& regids = RegidList()) : regids_(regids) {}
    virtual ~WidgetCommonRegidList() = default;
    virtual bool refreshFromRegisters() { return true; }
    const RegidList& regids() const { return regids_; }
    // As WidgetCommonRegid::refreshRegidIndex, for every regid of the list.
    bool refreshRegidIndexes() { return refreshRegidExpansionIndexes(regids_); }

protected:
    RegidList regids_;
};

// The control's compiled expression in the global expression list, -1: none.
struct ExpressionItemListIndex {
    int32_t expressionIndex = -1;
};
