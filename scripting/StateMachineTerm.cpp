/*
 * Supplies the neutral behaviour that kinds of terms fall back on, the program's own answers to
 * what terms ask of the outside, and the conversions from script numbers to integers. The base
 * operations open nothing, read as 0 or empty text and pass a written number through, so a kind
 * overrides just what it supports. Terms reach outside services through stateMachineExtern(),
 * which picks the installed object or the default. That pointer and the counter for generated
 * names are process-wide; the rest of the state belongs to the single term.
 */
#include "scripting/StateMachineTerm.h"

#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/RegistersInfo.h"
#include "settings/MorvexSettings.h"

#include <atomic>
#include <cmath>

// ---- outside services ----

ExpressionItemList& StateMachineExtern::globalVariables() { return getGlobalExpressionItemList(); }
ExpressionItemList& StateMachineExtern::internVariables() { return getInternExpressionItemList(); }
std::string StateMachineExtern::logFileName() { return getLogFile().name(); }
std::string StateMachineExtern::outputFilesFolder() { return getMorvexSettings().outputFilesFolder; }
MorvexSettingsRegList* StateMachineExtern::registerList() { return RegistersInfo::definitionList(); }
void StateMachineExtern::makeRelativePath(std::string& path) { ::makeRelativePath(path); }
std::string StateMachineExtern::translate(const std::string& text) { return translateText(text); }
// Leaves the text as it is, so placeholders stay literal until another service object is
// installed.
void StateMachineExtern::expandPlaceholders(std::string&, ExpressionItemList*) {}
std::time_t StateMachineExtern::now() { return std::time(nullptr); }

namespace {
StateMachineExtern defaultExtern;
// The release store and the acquire load pair up: a thread that sees the new pointer also sees the
// object as it was set up before installing. The object is not owned and must outlive its use.
std::atomic<StateMachineExtern*> installedExtern{nullptr};
// Atomic so that terms created on different threads do not draw the same number.
std::atomic<uint32_t> termCounter{0};
}  // namespace

StateMachineExtern& stateMachineExtern() {
    StateMachineExtern* services = installedExtern.load(std::memory_order_acquire);
    return services ? *services : defaultExtern;
}

void setStateMachineExtern(StateMachineExtern* services) { installedExtern.store(services, std::memory_order_release); }

// ---- statics ----

int32_t StateMachineStatics::nextTermNumber() {
    // Unsigned counting wraps without undefined behaviour; the name shows the signed value.
    return static_cast<int32_t>(termCounter.fetch_add(1, std::memory_order_relaxed));
}

// A given name uses up no number. With the counter at 7, an empty name and the prefix "_exp(a)"
// give "_exp(a)_7", and the next generated name ends in 8.
std::string StateMachineStatics::makeTermName(const std::string& given, const std::string& prefix) {
    if (!given.empty()) return given;
    return prefix + "_" + std::to_string(nextTermNumber());
}

// ---- the base term ----

StateMachineTerm::StateMachineTerm(QuotedString name) : name_(std::move(name)) { value_.setNumber(0, false); }

StateMachineTerm::~StateMachineTerm() = default;

std::string StateMachineTerm::describe() { return name_.text; }
bool StateMachineTerm::open(const std::string&, const std::string&) { return false; }
bool StateMachineTerm::isOpen() { return false; }
bool StateMachineTerm::flush() { return false; }
bool StateMachineTerm::close() { return false; }
bool StateMachineTerm::nextLine() { return false; }
double StateMachineTerm::size() { return 0.0; }
bool StateMachineTerm::isWaiting() { return false; }
void StateMachineTerm::dropOwedAnswer() {}

void StateMachineTerm::assignFrom(const StateMachineParameters*, ExpressionItemList*, const ExpressionResult& value) {
    storeValue(value);
}

void StateMachineTerm::refresh(const StateMachineParameters*, ExpressionItemList*, double, const std::string&) {}

std::string StateMachineTerm::getText(const StateMachineParameters*, ExpressionItemList*, int32_t) { return {}; }

void StateMachineTerm::setText(const StateMachineParameters*, ExpressionItemList*, const std::string&) {}

double StateMachineTerm::getNumber(const StateMachineParameters*, ExpressionItemList*, double, const std::string&) {
    return 0.0;
}

// Handing x back unchanged lets the statement carry on with its number even when the term has no
// use for it.
double StateMachineTerm::setNumber(const StateMachineParameters*, ExpressionItemList*, double x, const std::string&) {
    return x;
}

double StateMachineTerm::setError(const std::string& text, double x) {
    // Later errors are dropped until clearError(), so the text kept is the one nearest the cause.
    if (error_.empty() && !text.empty()) error_ = text;
    return x;
}

void StateMachineTerm::bindNumberVariable(ExpressionItemList& list, wzvariable* handle) {
    boundList_ = &list;
    numberHandle_ = handle;
}

void StateMachineTerm::bindTextVariable(ExpressionItemList& list, wzvariable* handle) {
    boundList_ = &list;
    textHandle_ = handle;
}

void StateMachineTerm::setBoundNumber(double value) {
    // An unbound term does nothing here. The handle goes in and the returned one is kept, so the
    // next call starts from what the list last gave back.
    if (boundList_) numberHandle_ = boundList_->setDouble(name_.text, value, numberHandle_);
}

void StateMachineTerm::setBoundText(const std::string& text) {
    if (boundList_) textHandle_ = boundList_->setString(name_.text, text, textHandle_);
}

// ---- number conversions ----

int32_t scriptNumberToInt(double value) { return doubleToInt32(value); }

uint32_t scriptNumberToRegisterWord(double value) {
    // NaN must go first: it fails the comparison below and would otherwise take the signed path.
    // Of the rest, 4294967295 goes the unsigned way and -1 the signed way, and both end as the
    // word 0xFFFFFFFF; -0.5 truncates to 0.
    if (std::isnan(value)) return 0;
    if (value >= 0) return doubleToUint32(value);
    return static_cast<uint32_t>(doubleToInt32(value));
}
