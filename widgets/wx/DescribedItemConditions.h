#pragma once
// The conditions of a page's described items, evaluated again every cycle: "visible=" and
// "enable=" (with the group boxes' children following their box), the group boxes' refresh
// countdowns and child repaints, the button labels and drawn buttons that follow shared
// variables, and the evaluate elements (read and recorded on the worker, their questions and
// actions run in the user-interface phase). A described page and the page base of the pages
// built in code own one each over their described items.
//
// Threads: evaluateAll / evaluateStep may run on the refresh worker (they read registers and
// only record firings); everything else runs on the user-interface thread. The two never
// overlap (the cycle's phases alternate).

#include "widgets/RefreshDecisions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class MorvexSettingsGUIElement;
class PortRegisterWriter;
class WidgetLists;
class ZolmarPort;
struct PageDescription;

class DescribedItemConditions {
public:
    // `lists` holds the widgets made from `description`; `pageLink` names the page to the
    // actions of its evaluate elements; `frozen` says whether the page is left alone now.
    DescribedItemConditions(PageDescription& description, WidgetLists& lists, ZolmarPort& port, const void* pageLink,
                            std::function<bool()> frozen);
    ~DescribedItemConditions();
    DescribedItemConditions(const DescribedItemConditions&) = delete;
    DescribedItemConditions& operator=(const DescribedItemConditions&) = delete;

    // Worker or user-interface thread: evaluates the evaluate elements (reading their
    // register only when `readAllowed` and the port is open); firings are recorded.
    void evaluateAll(bool readAllowed);
    // Without `index` evaluateAll, true. With it: from the saved position up to and including
    // the first element that read a register (then the next position is saved and the result
    // is false); at the end of the list the index goes back to 0 and the result is true.
    bool evaluateStep(bool readAllowed, int32_t* index);

    // Visibility and enabling of every element from its conditions; apply false only
    // records what changed (the windows follow on the next applied cycle).
    void refreshVisibility(bool apply);
    // Drawn buttons and button labels follow their expressions over shared variables.
    void refreshButtons();
    // The questions and actions of the evaluate elements that fired since the last call.
    void runFired();
    // The user-interface phase of a cycle in one call: visibility and enabling, buttons and
    // the fired actions.
    void applyCycle();

    int32_t firedActionsRun() const { return firedActionsRun_; }

private:
    struct Evaluated;
    bool evaluateElement(MorvexSettingsGUIElement& element, bool readAllowed);
    void visibilityChanged(bool visible, MorvexSettingsGUIElement& element, bool apply);
    void applyEnable(MorvexSettingsGUIElement& element, const MorvexSettingsGUIElement* parent, bool parentEnabled);

    PageDescription& description_;
    WidgetLists& lists_;
    ZolmarPort& port_;
    std::function<bool()> frozen_;
    std::unique_ptr<PortRegisterWriter> writer_;
    std::map<const MorvexSettingsGUIElement*, std::unique_ptr<Evaluated>> triggers_;
    RefreshLimiter<MorvexSettingsGUIElement*> limiter_;
    int32_t alwaysCounter_ = 0;
    int32_t firedActionsRun_ = 0;
};
