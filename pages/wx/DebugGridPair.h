#pragma once
// A pair of debug windows over one expression list: its variables (name and value) and its
// items (statements and functions, one line each). The Diagnosis page keeps one pair for the
// global list, one for the internal list and one per state machine. The windows are
// children of the page and die with it.
//
// User-interface thread only.

#include <cstdint>
#include <string>

class DialogScrollingGridWidget;
class ExpressionItemList;
class wxWindow;

class DebugGridPair {
public:
    // `uniqueId`: the state machine the pair shows, -1 for the global and internal lists.
    DebugGridPair(wxWindow* parent, const std::string& name, const std::string& variablesTitle,
                  const std::string& functionsTitle, ExpressionItemList* list, int32_t uniqueId);

    const std::string& name() const { return name_; }
    int32_t uniqueId() const { return uniqueId_; }
    ExpressionItemList* list() const { return list_; }
    // A machine reloaded under its name: the pair shows its new list.
    void retarget(ExpressionItemList* list, int32_t uniqueId);

    void show(bool show);
    bool isShown() const;
    // Either window shown: both hide; else both show.
    void toggle();
    // Both grids from the list as it is now; a changed cell is written only.
    void refresh();

    DialogScrollingGridWidget* variables() const { return variables_; }
    DialogScrollingGridWidget* functions() const { return functions_; }

private:
    std::string name_;
    ExpressionItemList* list_;
    int32_t uniqueId_;
    DialogScrollingGridWidget* variables_;
    DialogScrollingGridWidget* functions_;
};
