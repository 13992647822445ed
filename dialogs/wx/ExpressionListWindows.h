#pragma once
// The variables and expression items of one expression list (the global list, the internal
// list, a state machine's own list) in a pair of grids whose rows sort by a click on a column
// title: a functions window (one row per item) and a variables window (one row per variable,
// its "write" column takes a new value for the variable).
//
// The list is looked up anew on every refresh: a machine that is reloaded or replaced frees
// its old list, and a grid that kept the pointer would read freed memory. Only rows that are
// on screen are rewritten, and only cells whose text changed.
//
// User-interface thread only.

#include "widgets/GridSort.h"
#include "widgets/wx/DialogWidget.h"

#include <wx/weakref.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ExpressionItemList;
class StateMachineList;

class DialogScrollingSortedGridWidget : public DialogScrollingGridWidget {
public:
    // One row's texts, empty when there is no such row.
    using Describe = std::function<std::vector<std::string>(int32_t index)>;

    DialogScrollingSortedGridWidget(wxWindow* parent, const std::string& title, const wxSize& size, int rows,
                                    const std::vector<std::pair<std::string, int>>& columns, bool variables);

    // Brings the visible rows up to date with `count` rows described by `describe`; nothing
    // while hidden.
    void refresh(int32_t count, const Describe& describe);
    const GridSortState& sortState() const { return sort_; }
    // The item shown in grid row `row` (-1 beyond the sorted order).
    int32_t itemOfRow(int32_t row) const;

private:
    void visibleRows(int32_t& first, int32_t& last) const;

    bool variables_;
    GridSortState sort_;
    bool rebuildOrder_ = false;
    std::vector<std::string> keys_;
    std::vector<int> order_;
    int32_t filledRows_ = 0;  // rows that may hold texts from an earlier refresh
};

class ExpressionListWindows {
public:
    using ListLookup = std::function<ExpressionItemList*()>;

    // Both windows are made and shown (titles translated).
    ExpressionListWindows(wxWindow* parent, const std::string& functionsTitle, const std::string& variablesTitle,
                          ListLookup lookup);
    // The windows stay with their parent; they stop calling back here.
    ~ExpressionListWindows();
    ExpressionListWindows(const ExpressionListWindows&) = delete;
    ExpressionListWindows& operator=(const ExpressionListWindows&) = delete;
    // The global and the internal list, and the list of the machine `name` of `machines`.
    static ListLookup globalList();
    static ListLookup internList();
    static ListLookup machineList(StateMachineList& machines, const std::string& name);

    void refresh();
    void show(bool show);
    bool isShown() const;
    DialogScrollingSortedGridWidget* functions() const { return functions_.get(); }
    DialogScrollingSortedGridWidget* variables() const { return variables_.get(); }

private:
    void onWrite(wxGridEvent& event);

    ListLookup lookup_;
    wxWeakRef<DialogScrollingSortedGridWidget> functions_;
    wxWeakRef<DialogScrollingSortedGridWidget> variables_;
};
