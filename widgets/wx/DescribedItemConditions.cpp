/*
 * Evaluates the conditions of a described page in two phases and carries their results to its
 * controls. In the first, evaluateAll or evaluateStep computes the evaluate elements' expressions,
 * optionally from a register value, and just records firings in their triggers. In the second,
 * applyCycle updates visibility and enabling, then the buttons, and lastly asks the questions and
 * runs the actions of the recorded firings. Both phases share the trigger map, keyed by element
 * address, and countdowns and pending flags kept in the elements carry unfinished work from one
 * pass to the next.
 */
#include "widgets/wx/DescribedItemConditions.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/PageDescription.h"
#include "widgets/ActionLanguage.h"
#include "widgets/PageCommonStuff.h"
#include "widgets/ShellServices.h"
#include "widgets/WidgetRegisterIO.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/PageBuilder.h"
#include "widgets/wx/Panels.h"

#include <algorithm>

namespace {

// An element without an expression (negative index) counts as true, so it is shown and enabled by
// default.
bool expressionValue(const ElementExpression& expression) { return expression.index < 0 || expression.lastValue; }

}  // namespace

// What an evaluate element carries between cycles: its trigger state (fed on the worker)
// and the actions that a firing runs in the user-interface phase.
struct DescribedItemConditions::Evaluated {
    explicit Evaluated(TriggerKind kind) : trigger(kind) {}
    EvaluateTrigger trigger;
    ActionItemThings things;
};

DescribedItemConditions::DescribedItemConditions(PageDescription& description, WidgetLists& lists, ZolmarPort& port,
                                                 const void* pageLink, std::function<bool()> frozen)
    : description_(description),
      lists_(lists),
      port_(port),
      frozen_(std::move(frozen)),
      writer_(std::make_unique<PortRegisterWriter>(port)),
      limiter_([](MorvexSettingsGUIElement* element) { refreshElementWidgets(*element, false); }) {
    // Triggers are created only here, for evaluate elements that have a condition. Their keys are
    // raw element addresses, so the description must keep these elements alive and in place as
    // long as this object is used.
    for (const auto& owned : description_.elements) {
        MorvexSettingsGUIElement& element = *owned;
        if (element.kind == kKindEvaluate && element.conditionExpression.index >= 0) {
            auto evaluated = std::make_unique<Evaluated>(triggerKindOfLabel(element.label));
            initActionItem(evaluated->things, element, pageLink, false);
            triggers_[&element] = std::move(evaluated);
        }
    }
}

// Defined here because destroying the owned Evaluated objects needs their complete type, which
// only this file has.
DescribedItemConditions::~DescribedItemConditions() = default;

// ---- evaluate elements ----

void DescribedItemConditions::evaluateAll(bool readAllowed) {
    if (frozen_() || triggers_.empty()) return;
    for (const auto& owned : description_.elements) {
        if (owned->kind == kKindEvaluate) evaluateElement(*owned, readAllowed);
    }
}

// Spreads the register reads over several calls: a step ends after the first element that tried a
// read, and true means the round is complete. If a step starts at 4 and element 6 reads, the index
// becomes 7 and the result is false. When the last element reads, one further call finds nothing
// left, resets the index to 0 and returns true.
bool DescribedItemConditions::evaluateStep(bool readAllowed, int32_t* index) {
    if (index == nullptr) {
        evaluateAll(readAllowed);
        return true;
    }
    const auto& elements = description_.elements;
    for (size_t i = size_t(std::max(*index, 0)); i < elements.size(); ++i) {
        if (elements[i]->kind != kKindEvaluate || frozen_()) continue;
        if (evaluateElement(*elements[i], readAllowed)) {
            *index = int32_t(i + 1);
            return false;
        }
    }
    *index = 0;
    return true;
}

// Returns whether a register read was attempted, not whether the condition fired; evaluateStep
// ends its step on this result.
bool DescribedItemConditions::evaluateElement(MorvexSettingsGUIElement& element, bool readAllowed) {
    auto found = triggers_.find(&element);
    if (found == triggers_.end()) return false;
    if (!evaluateThisCall(element.oneIn, element.evalCounter)) return false;
    ExpressionItemList& globals = getGlobalExpressionItemList();
    const int32_t index = element.conditionExpression.index;
    if (!globals.isItemUsable(index, true)) return false;
    double x = 0;
    bool registerRead = false;
    if (readAllowed && port_.isOpen() && element.regids.size() > 0 && element.regids.at(0).id() != 0) {
        int32_t value = 0;
        uint32_t raw = 0;
        const Regid regid = element.regids.at(0);
        if (readRegisterBits(port_, regid, value, raw, false, element.bitField.get())) {
            // The same bits can stand for two numbers: 0xFFFFFFFF is 4294967295 as raw and -1 as a
            // signed value. A double holds either exactly.
            x = readsUnsigned(port_, regid, element.bitField.get()) ? double(raw) : double(value);
        }
        // Set after a failed read too, so that an unreadable register also uses up the step's one
        // access.
        registerRead = true;
    }
    ExpressionResult result;
    globals.evaluateDouble(index, x, true, &result);
    Evaluated& evaluated = *found->second;
    // With neither a question nor an action a firing would have no effect, so the trigger is not
    // fed.
    if (element.popup.empty() && evaluated.things.isEmpty()) return registerRead;
    // Only recorded here: the question and the actions run in the user-interface phase.
    if (evaluated.trigger.evaluate(result)) evaluated.trigger.recordFired();
    return registerRead;
}

void DescribedItemConditions::runFired() {
    for (const auto& owned : description_.elements) {
        auto found = triggers_.find(owned.get());
        if (found == triggers_.end()) continue;
        Evaluated& evaluated = *found->second;
        // Each recorded firing asks its own question, and a refusal skips that firing alone: with
        // three recorded and the second refused, the actions run twice.
        for (int32_t fired = evaluated.trigger.takeFired(); fired > 0; --fired) {
            if (!owned->popup.empty() && !askQuestion(owned->popup)) continue;
            if (evaluated.things.isEmpty()) continue;
            ShellServices* shell = getShellServices();
            if (shell == nullptr) {
                logPrintf("WARN  action of %s needs the main window\n", owned->sourceLocation().c_str());
                continue;
            }
            evaluated.things.run(*shell, actionLauncher(), writer_.get());
            ++firedActionsRun_;
        }
    }
}

// ---- buttons ----

// The register value is not at hand here, so an expression that needs it is left alone.
void DescribedItemConditions::refreshButtons() {
    for (CustomButton* button : lists_.customButtons) button->setValueFromVariable(false, 0);
    for (ButtonWidget* button : lists_.buttons) button->onVariableChanged(false, 0);
    for (ButtonWidget* button : lists_.moreButtons) button->onVariableChanged(false, 0);
}

// The order matters: runFired comes last, so the controls already show the new state when a
// question appears or an action starts.
void DescribedItemConditions::applyCycle() {
    refreshVisibility(true);
    refreshButtons();
    runFired();
}

// ---- visibility and enabling ----

void DescribedItemConditions::visibilityChanged(bool visible, MorvexSettingsGUIElement& element, bool apply) {
    // A pass that may not touch the widgets leaves this mark. The evaluation has by then used up
    // the change, so without the mark the next applying pass would see nothing to do.
    element.visibilityPending = !apply;
    if (apply) showElementWidgets(element, visible);
}

// With `apply` false this only evaluates and marks what is pending; widgets, countdowns running
// down and enabling are left to an applying pass.
void DescribedItemConditions::refreshVisibility(bool apply) {
    const MorvexSettings& settings = getMorvexSettings();
    limiter_.startCycle(settings.refreshChildrenLimit);
    // Refreshes left in the queue go first, and even while the page is frozen, since the frozen
    // check follows.
    if (apply) limiter_.processQueue();
    if (frozen_()) return;
    int32_t pending = 0;
    if (apply) {
        pending = description_.pendingCountdown;
        description_.pendingCountdown = 0;
        // With a setting of 5, every fifth applying pass raises the countdown to at least 1 for
        // the static boxes. At 0 or below this is off and the counter stands still.
        if (settings.refreshChildrenAlways > 0 && ++alwaysCounter_ >= settings.refreshChildrenAlways) {
            alwaysCounter_ = 0;
            pending = std::max(pending, 1);
        }
    }
    for (const auto& owned : description_.elements) {
        MorvexSettingsGUIElement& element = *owned;
        const bool isBox = element.kind == kKindStaticBox;
        // The larger countdown wins, so a box already at 3 is not shortened by a pending 1.
        if (isBox) element.refreshCountdown = std::max(element.refreshCountdown, pending);
        if (!isBox && element.parentElement.value != nullptr) continue;  // its parent handles it
        const bool changed = element.visible.index >= 0 && element.visible.evaluate();
        const bool visible = expressionValue(element.visible);
        if (changed || element.visibilityPending) {
            visibilityChanged(visible, element, apply);
            // Only a box that is now visible gets a countdown for its children; hiding it cancels
            // one still running.
            element.refreshCountdown =
                !isBox || !visible ? 0 : std::max(element.refreshCountdown, settings.refreshChildrenNewlyVisible);
        }
        bool refreshNow = false;
        if (apply) {
            const CountdownStep step = countdownStep(element.refreshCountdown);
            element.refreshCountdown = step.next;
            refreshNow = step.refreshNow;
        }
        for (MorvexSettingsGUIElement* child : element.children.value) {
            // A nested box is handled on its own turn of the outer loop, which does not skip boxes
            // that have a parent.
            if (child->kind == kKindStaticBox) continue;
            // Stays empty for a child without an expression, which childVisible can thus tell from
            // one whose expression is false.
            std::optional<bool> own;
            if (child->visible.index >= 0) {
                child->visible.evaluate();
                own = child->visible.lastValue;
            }
            visibilityChanged(childVisible(visible, own), *child, apply);
            if (refreshNow) limiter_.submit(child);
        }
        if (!apply) continue;
        limiter_.processQueue();
        bool enabled = expressionValue(element.enable);
        if (isBox) {
            if (element.enable.index >= 0 && element.enable.evaluate()) enableElementWidgets(element, enabled);
            enabled = expressionValue(element.enable);
        } else if (element.parent.empty() && element.isInputElement()) {
            applyEnable(element, nullptr, true);
        }
        for (MorvexSettingsGUIElement* child : element.children.value) {
            // A child that is not shown keeps its enabled state until a pass finds it shown.
            // Visibility was applied above, so a newly shown child is settled in this same pass.
            if (child->kind == kKindStaticBox || !child->isInputElement() || isShownState(*child) != 1) continue;
            applyEnable(*child, &element, enabled);
        }
    }
}

// An input element's enabled state: off while its register is missing in the connected
// firmware (when the settings ask for that), else its own expression, else its parent's.
void DescribedItemConditions::applyEnable(MorvexSettingsGUIElement& element, const MorvexSettingsGUIElement* parent,
                                          bool parentEnabled) {
    const int32_t state = isEnabledState(element);
    // The comparisons below know only 1 and not 1; state 2 would pass for disabled and lead to
    // needless calls.
    if (state == 2) return;
    if (getMorvexSettings().regidNotAvailableMode == 1 && port_.isOpen() && isShownState(element) == 1 &&
        element.hasUnavailableRegister(port_)) {
        if (state == 1) enableElementWidgets(element, false);
        return;
    }
    if (element.enable.index >= 0) {
        const bool changed = element.enable.evaluate();
        const bool wanted = element.enable.lastValue;
        // The actual state is compared as well as the change: a control switched off for a missing
        // register may have an expression that has stayed true, and only the mismatch turns it on
        // again.
        if (changed || (state == 1) != wanted) enableElementWidgets(element, wanted);
        return;
    }
    const bool wanted = parent != nullptr ? parentEnabled : true;
    if ((state == 1) != wanted) enableElementWidgets(element, wanted);
}
