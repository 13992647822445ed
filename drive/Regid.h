#pragma once
// Register identifiers. Every part of the program names a drive register with a Regid: a
// plain register number, the low or high 16-bit half of a 32-bit register, or one element
// of a register array chosen by an index (fixed, or computed at run time from a variable).
// It may carry a signedness or width override that wins over the register definition.
// The transports send its 16-bit code; register maps and read caches key on its 32-bit code.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wzvariable;

// A run-time index expression of a regid, such as the "ax*2+1" of 0x805[ax*2+1].
class RegidExpansion {
public:
    virtual ~RegidExpansion() = default;
    // Parses the expression starting at `position` of `text`: the position after it, or none.
    virtual std::optional<size_t> parse(const std::string& text, size_t position) = 0;
    virtual bool hasName() const = 0;
    virtual int32_t evaluate() const = 0;
};

// variable [* factor | / divisor] [+ offset | - offset]. The widget code binds the variable
// to the global integer variable of the same name and, before each use, hands its value
// over with setLastValue and stores evaluate() as the regid's index.
class RegidExpansionVariableIndex : public RegidExpansion {
public:
    std::optional<size_t> parse(const std::string& text, size_t position) override;
    bool hasName() const override { return !name_.empty(); }
    int32_t evaluate() const override;

    const std::string& name() const { return name_; }
    int32_t factor() const { return factor_; }
    int32_t divisor() const { return divisor_; }
    int32_t offset() const { return offset_; }
    int32_t lastValue() const { return lastValue_; }
    void setLastValue(int32_t value) { lastValue_ = value; }
    // The shared variable the index is read from once bound (resolveRegidExpansionVariable);
    // shared variables are never removed, so the pointer stays valid.
    wzvariable* binding() const { return binding_; }
    void setBinding(wzvariable* variable) { binding_ = variable; }

private:
    int32_t factor_ = 1;
    int32_t divisor_ = 1;
    int32_t offset_ = 0;
    std::string name_;
    int32_t lastValue_ = 0;
    wzvariable* binding_ = nullptr;
};

class Regid {
public:
    static constexpr int32_t kLowHalf = 0x1000, kHighHalf = 0x2000;

    // Bit 31 set: decoded as a 32-bit code; otherwise the whole value is the id, half flags
    // included. Regid(0) is the "no register" regid.
    Regid(int32_t value = 0);

    // Never fails: problems are logged as "ERROR bad regid ..." (invalid result) or
    // "WARN  bad regid ..." (text not fully understood), and the regid is returned anyway.
    static Regid fromText(const std::string& text);
    // The strict reading for files and scripts: false, with `regid` unchanged, when the text
    // does not read whole as a valid regid (the parser's warning or the validation's message
    // in `problem`) or names register 0, the "no register" id.
    static bool fromWholeText(const std::string& text, Regid& regid, std::string& problem);
    // Why the text does not read whole as a regid (the parser's first warning), or null
    // when it does; whether the regid is valid is not asked.
    static const char* unreadPart(const std::string& text);
    // The problems a text showed while it was parsed: the first and the last (null for none).
    struct ParseWarnings {
        const char* first = nullptr;
        const char* last = nullptr;
        void set(const char* warning) {
            if (!first) first = warning;
            last = warning;
        }
    };
    std::string toString() const;
    // Empty when valid, else the first failing check's message.
    std::string validate() const;

    // Codes: the 16-bit one goes on the wire and into register data files, the 32-bit one
    // keys register maps and caches (ordered as unsigned numbers). code16 of an invalid
    // regid may exceed 0xffff; callers validate first.
    int32_t code16() const;
    uint32_t code32() const;
    void setFromCode16(int32_t code);
    // Sets id, indexed flag and index only.
    void setFromCode32(uint32_t code);
    static bool isCode32(uint32_t value) { return (value & 0x80000000U) != 0; }

    // A half matches its whole register; the low and the high half do not match each other.
    static bool sameRegister(const Regid& a, const Regid& b);
    // All fields but the expansion and the cache flag.
    bool operator==(const Regid& other) const;

    bool isIndexed() const { return indexed_; }
    void setIndexed(bool indexed) { indexed_ = indexed; }
    int32_t id() const { return id_; }
    void setId(int32_t id) { id_ = id; }
    int32_t idWithoutHalf() const { return id_ & ~(kLowHalf | kHighHalf); }
    bool isLowHalf() const { return (id_ & kLowHalf) != 0; }
    bool isHighHalf() const { return (id_ & kHighHalf) != 0; }
    int32_t index() const { return index_; }
    void setIndex(int32_t index) { index_ = index; }
    // Last valid index of the array, 0 when not set.
    int32_t arrayLimit() const { return arrayLimit_; }
    void setArrayLimit(int32_t limit) { arrayLimit_ = limit; }
    // 0 none, 1 signed ("S"), 2 unsigned ("U").
    int32_t signOverride() const { return signOverride_; }
    void setSignOverride(int32_t sign) { signOverride_ = sign; }
    // 0 none, otherwise a bit count.
    int32_t widthOverride() const { return widthOverride_; }
    void setWidthOverride(int32_t width) { widthOverride_ = width; }
    // Copies share one expansion object.
    std::shared_ptr<RegidExpansion> expansion() const { return expansion_; }
    void setExpansion(std::shared_ptr<RegidExpansion> expansion) { expansion_ = std::move(expansion); }
    // False: the port reads this regid past its per-thread read caches.
    bool cacheAllowed() const { return cacheAllowed_; }
    void setCacheAllowed(bool allowed) { cacheAllowed_ = allowed; }

private:
    // The parse behind fromText and fromWholeText; the result is not validated.
    static Regid parseText(const std::string& text, ParseWarnings& warnings);

    bool hasHalfFlag() const { return (id_ & (kLowHalf | kHighHalf)) != 0; }
    // Equal in every compared field except the id.
    bool sameExceptId(const Regid& other) const;

    bool indexed_ = false;
    int32_t id_ = 0;
    int32_t index_ = 0;
    int32_t arrayLimit_ = 0;
    int32_t signOverride_ = 0;
    int32_t widthOverride_ = 0;
    std::shared_ptr<RegidExpansion> expansion_;
    bool cacheAllowed_ = true;
};

// The regids of one widget or page element. Never empty: a default list holds the regid 0,
// and at() past the end gives the regid 0, which callers treat as "no register". The first
// regid is held in place: most lists have one, and pages copy element records by the hundred.
class RegidList {
public:
    RegidList() = default;
    explicit RegidList(int32_t value) : first_(value) {}

    void assign(const Regid& regid) {
        first_ = regid;
        more_.clear();
    }
    // Adds a regid at the end (a default list keeps its regid 0 in front: use assign first).
    void append(const Regid& regid) { more_.push_back(regid); }
    size_t size() const { return 1 + more_.size(); }
    Regid at(size_t i) const;
    // Calls `change(Regid&)` for every regid in place, in order.
    template <typename Change>
    void forEach(Change&& change) {
        change(first_);
        for (Regid& regid : more_) change(regid);
    }

    // True when any regid of this list names the same register as any of `other`.
    bool matches(const RegidList& other) const;
    bool containsSameRegister(const Regid& regid) const;

private:
    Regid first_{0};
    std::vector<Regid> more_;  // the regids after the first
};
