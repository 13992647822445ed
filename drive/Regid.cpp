/*
 * Converts register names between text, the 16-bit code, the 32-bit code and the fields of a
 * Regid, and compares them. All text goes through parseText, which reads on past problems and
 * notes them as warnings; its callers then choose whether to log, refuse or just report them. The
 * constructor and the code setters do not validate, so a caller that needs a valid regid has to
 * ask validate. An index expression is evaluated once while parsing and kept with the regid, so
 * that the index can be computed again when its variable changes. RegidList compares its entries
 * through sameRegister, not through plain equality.
 */
#include "drive/Regid.h"

#include "core/LogFile.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"

#include <charconv>

namespace {

// TextScanner::scanUnsigned, whose number must also read whole: a decimal number past 32
// bits saturates there and a long hexadecimal one keeps its last eight digits, which could
// name another register ("0x100000019" would be 0x19).
bool scanUnsignedWhole(TextScanner& scanner, uint32_t& value, Regid::ParseWarnings& warnings) {
    // Blanks go first so that `start` marks the number itself and the view below holds nothing
    // else.
    scanner.skipBlanks();
    const size_t start = scanner.position();
    if (!scanner.scanUnsigned(value)) return false;
    std::string_view number(scanner.text() + start, scanner.position() - start);
    uint64_t whole = 0;
    // Text starting with t or f is exempt from the range check, which reads digits only and would
    // report it as out of range.
    const bool word = !number.empty() && (number[0] == 't' || number[0] == 'T' || number[0] == 'f' || number[0] == 'F');
    // The value stays in use and only a warning is set: fromText still returns the regid,
    // fromWholeText refuses it.
    if (!word && !parseWholeUnsigned(number, NumberForm::DecimalOrHexadecimal, 0xffffffffULL, whole))
        warnings.set("number out of range");
    return true;
}

constexpr int32_t kHalfFlags = Regid::kLowHalf | Regid::kHighHalf;

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// "0x%02x": lower-case hex digits, at least two. Regids are written for every logged definition.
std::string hexText(uint32_t value) {
    char digits[8];
    char* end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    // A single digit gets a leading zero: 5 gives "0x05", while 0x805 gives "0x805".
    std::string text = end - digits < 2 ? "0x0" : "0x";
    text.append(digits, end);
    return text;
}

}  // namespace

// ---- RegidExpansionVariableIndex ----

std::optional<size_t> RegidExpansionVariableIndex::parse(const std::string& text, size_t position) {
    TextScanner scanner(text, position);
    scanner.skipBlanks();
    if (!isIdentifierStart(scanner.current())) return std::nullopt;
    size_t nameStart = scanner.position();
    while (isIdentifierChar(scanner.current())) scanner.advance();
    std::string name = text.substr(nameStart, scanner.position() - nameStart);
    int32_t factor = 1, divisor = 1, offset = 0;

    // Each optional part: blanks, the operator, then its number. Without the operator the
    // cursor goes back to where the part began, so the result stands behind the last item.
    size_t end = scanner.position();
    // Either a factor or a divisor is read, so at most one of them differs from 1, which evaluate
    // relies on. An operator without a number fails the whole parse.
    if (scanner.expectChar('*')) {
        if (!scanner.scanInt(factor)) return std::nullopt;
        end = scanner.position();
    } else if (scanner.expectChar('/')) {
        if (!scanner.scanInt(divisor)) return std::nullopt;
        end = scanner.position();
    }
    scanner.setPosition(end);
    if (scanner.expectChar('+')) {
        if (!scanner.scanInt(offset)) return std::nullopt;
        end = scanner.position();
    } else if (scanner.expectChar('-')) {
        int32_t value = 0;
        if (!scanner.scanInt(value)) return std::nullopt;
        offset = int32_t(0U - uint32_t(value));  // -INT32_MIN wraps to itself
        end = scanner.position();
    }

    // The fields are stored only after the whole expression was read, so a failed parse leaves the
    // object as it was.
    name_ = std::move(name);
    factor_ = factor;
    divisor_ = divisor;
    offset_ = offset;
    return end;
}

int32_t RegidExpansionVariableIndex::evaluate() const {
    // 32-bit wrap-around throughout: the index is validated afterwards, never trusted.
    uint32_t value;
    // With "ax*2+1" and a last value of 3 this gives 6, and the offset makes it 7. Division
    // truncates toward zero, so -7 / 2 gives -3, and a divisor of 0 acts like 1.
    if (factor_ != 1) {
        value = uint32_t(lastValue_) * uint32_t(factor_);
    } else if (divisor_ == 0 || divisor_ == 1) {
        value = uint32_t(lastValue_);
    } else if (divisor_ == -1) {
        value = 0U - uint32_t(lastValue_);  // INT32_MIN / -1 would trap
    } else {
        value = uint32_t(lastValue_ / divisor_);
    }
    return int32_t(value + uint32_t(offset_));
}

// ---- Regid ----

Regid::Regid(int32_t value) {
    // 0x80030805 becomes id 0x805 with index 3; a value without bit 31 is taken as the id
    // unchanged.
    if (isCode32(uint32_t(value))) {
        setFromCode32(uint32_t(value));
    } else {
        id_ = value;
    }
}

uint32_t Regid::code32() const {
    if (!indexed_) return uint32_t(id_);
    // Index 3 of 0x805 gives 0x80030805. Sign, width and array limit are not part of the code, so
    // regids that differ only in those share one map key.
    return ((uint32_t(index_) | 0x8000U) << 16) | (uint32_t(id_) & 0xffffU);
}

int32_t Regid::code16() const {
    if (!indexed_) return id_;
    // An array id starts at 0x800, and adding 0x7800 lifts that to 0x8000, the bit that marks an
    // indexed code. Index 3 of 0x805 gives 0x805 + 0x300 + 0x7800 = 0x8305.
    return int32_t(uint32_t(id_) + (uint32_t(index_) & 0x7fU) * 256U + 0x7800U);
}

void Regid::setFromCode32(uint32_t code) {
    id_ = int32_t(code & 0xffffU);
    // Without bit 31 the upper 16 bits are dropped, which is why the constructor and parseText
    // check isCode32 before they call this.
    indexed_ = isCode32(code);
    index_ = indexed_ ? int32_t((code >> 16) & 0x7fffU) : 0;
}

void Regid::setFromCode16(int32_t code) {
    uint32_t bits = uint32_t(code) & 0xffffU;
    arrayLimit_ = 0;
    signOverride_ = 0;
    widthOverride_ = 0;
    cacheAllowed_ = true;
    indexed_ = (bits & 0x8000U) != 0;
    // Undoes code16: 0x8305 splits into index 3 and low byte 0x05, and 0x800 is put back to give
    // id 0x805.
    if (indexed_) {
        index_ = int32_t((bits >> 8) & 0x7fU);
        id_ = int32_t(0x800U | (bits & 0xffU));
    } else {
        index_ = 0;
        id_ = int32_t(bits);
    }
}

std::string Regid::validate() const {
    // Compared as unsigned, so that a negative id or index (set directly, or computed by an
    // index expression) counts as out of range instead of slipping through.
    uint32_t id = uint32_t(id_);
    if (!indexed_) {
        // A plain id may reach 0x3ff, but half flags are accepted only on registers below 0x100:
        // 0x1005 passes, 0x1150 does not.
        if (id < 0x400U || (id & ~uint32_t(kHalfFlags)) < 0x100U) return {};
        return "id must be in range 0x000..0x3ff";
    }
    // 127 is the largest index that fits the seven index bits of the 16-bit code.
    if (uint32_t(index_) >= 128U) return "index too large, max 127";
    // The limit is itself a valid index: with 7 set, 7 passes and 8 fails. Zero means no limit is
    // known.
    if (arrayLimit_ != 0 && arrayLimit_ < index_) return "index too large, array";
    // Checked before the id range, since a flagged id such as 0x1805 would fail there too, with a
    // less telling message.
    if (hasHalfFlag()) return "L H not allowed when using an index";
    if (id < 0x800U || id > 0x8ffU) return "id must be in range 0x800..0x8ff when using an index";
    return {};
}

Regid Regid::parseText(const std::string& text, ParseWarnings& warnings) {
    Regid regid;
    TextScanner scanner(text);

    uint32_t value = 0;
    if (scanUnsignedWhole(scanner, value, warnings)) {
        if (isCode32(value)) {
            regid.setFromCode32(value);
        } else {
            regid.id_ = int32_t(value);
        }
    } else {
        warnings.set("id expected at start");
    }

    while (!scanner.atEnd()) {
        char c = scanner.current();
        if (c == '[') {
            scanner.advance();
            auto expansion = std::make_shared<RegidExpansionVariableIndex>();
            // The expression is tried first. A plain index such as [3] does not start with a
            // letter or underscore, so it falls through to the number branch.
            if (auto end = expansion->parse(text, scanner.position())) {
                scanner.setPosition(*end);
                // A new expansion has the last value 0, so [ax*2+1] starts out with index 1 until
                // the variable's value is handed over.
                regid.index_ = expansion->evaluate();
                regid.expansion_ = std::move(expansion);
            } else {
                uint32_t index = 0;
                if (scanUnsignedWhole(scanner, index, warnings)) {
                    regid.index_ = int32_t(index);
                } else {
                    regid.index_ = 0;
                    warnings.set("index expected after [");
                }
            }
            // Set even when the index was unreadable, so validate applies the rules for array
            // registers to the result.
            regid.indexed_ = true;
            if (!scanner.expectChar(']')) {
                warnings.set("expected ]");
                while (!scanner.atEnd() && scanner.current() != ']') scanner.advance();
                scanner.advance();  // behind the "]" when there is one
            }
        } else if (c == ' ' || c == '\t') {
            // A blank or a tab before the half suffix: the scanner treats both alike.
            char next = scanner.peek(1);
            // The half suffix counts only directly after a blank or tab. Of several blanks, each
            // is skipped until the last one sees the letter.
            if (next == 'L' || next == 'l') {
                regid.id_ |= kLowHalf;
                scanner.advance(2);
            } else if (next == 'H' || next == 'h') {
                regid.id_ |= kHighHalf;
                scanner.advance(2);
            } else {
                scanner.advance();
            }
        } else if (c == 'S' || c == 's' || c == 'U' || c == 'u') {
            // "U8" gives override 2 with width 8; a bare "U" leaves the width at 0, meaning none.
            regid.signOverride_ = (c == 'S' || c == 's') ? 1 : 2;
            scanner.advance();
            uint32_t width = 0;
            if (scanner.skipUnsignedNumber(width)) regid.widthOverride_ = int32_t(width);
        } else {
            // Stepping over one unknown character at a time keeps the loop moving to the end of
            // the text, and later suffixes are still read.
            warnings.set("scanned beyond");
            scanner.advance();
        }
    }

    return regid;
}

Regid Regid::fromText(const std::string& text) {
    ParseWarnings warnings;
    Regid regid = parseText(text, warnings);
    const char* warning = warnings.last;
    std::string error = regid.validate();
    // One line at most is logged: a validation error outranks a warning, and of several warnings
    // the last is shown.
    if (!error.empty()) {
        logPrintf("ERROR bad regid %s - %s\n", text.c_str(), error.c_str());
    } else if (warning) {
        logPrintf("WARN  bad regid %s - %s\n", text.c_str(), warning);
    }
    return regid;
}

bool Regid::fromWholeText(const std::string& text, Regid& regid, std::string& problem) {
    ParseWarnings warnings;
    Regid parsed = parseText(text, warnings);
    const char* warning = warnings.first;  // the first says best what is wrong
    problem = parsed.validate();
    if (problem.empty() && warning) problem = warning;
    // Register 0 passes validate, so it is refused here; dropping the half flags first also
    // catches 0x1000 and 0x2000.
    if (problem.empty() && !parsed.isIndexed() && parsed.idWithoutHalf() == 0) problem = "register 0 is no register";
    if (!problem.empty()) return false;
    regid = parsed;
    return true;
}

const char* Regid::unreadPart(const std::string& text) {
    ParseWarnings warnings;
    parseText(text, warnings);
    return warnings.first;
}

std::string Regid::toString() const {
    // The indexed form, like the one for ids from 0x100 up, leaves out sign and width overrides.
    if (indexed_) return hexText(uint32_t(id_)) + "[" + std::to_string(uint32_t(index_)) + "]";
    uint32_t plain = uint32_t(idWithoutHalf());
    if (plain >= 0x100U) return hexText(uint32_t(id_) & 0xffffU);

    std::string text = hexText(plain);
    // Id 0x1005 with sign 1 and width 16 gives "0x05 S16 L", which parseText reads back to the
    // same fields. A width without a sign override is not written.
    if (signOverride_ == 1 || signOverride_ == 2) {
        text += signOverride_ == 1 ? " S" : " U";
        if (widthOverride_ != 0) text += std::to_string(uint32_t(widthOverride_));
    }
    if (isLowHalf()) {
        text += " L";
    } else if (isHighHalf()) {
        text += " H";
    }
    return text;
}

bool Regid::sameExceptId(const Regid& other) const {
    return indexed_ == other.indexed_ && index_ == other.index_ && arrayLimit_ == other.arrayLimit_ &&
           signOverride_ == other.signOverride_ && widthOverride_ == other.widthOverride_;
}

bool Regid::operator==(const Regid& other) const { return id_ == other.id_ && sameExceptId(other); }

bool Regid::sameRegister(const Regid& a, const Regid& b) {
    if (a == b) return true;
    // The other side must carry the bare id, so 0x1005 matches 0x05 but not 0x2005. Index, limit
    // and overrides must agree as well. Since both halves match the whole but not each other, this
    // relation cannot serve as a map's equality.
    if (a.hasHalfFlag()) return b.id_ == a.idWithoutHalf() && a.sameExceptId(b);
    if (b.hasHalfFlag()) return a.id_ == b.idWithoutHalf() && a.sameExceptId(b);
    return false;
}

// ---- RegidList ----

Regid RegidList::at(size_t i) const {
    if (i == 0) return first_;
    // Position 1 is more_[0], because the first regid is stored outside the vector.
    if (i <= more_.size()) return more_[i - 1];
    return Regid(0);
}

bool RegidList::matches(const RegidList& other) const {
    // Two default lists match each other, as both hold the regid 0; callers that mean "no
    // register" by it must check for that themselves.
    if (other.containsSameRegister(first_)) return true;
    for (const Regid& mine : more_) {
        if (other.containsSameRegister(mine)) return true;
    }
    return false;
}

bool RegidList::containsSameRegister(const Regid& regid) const {
    if (Regid::sameRegister(first_, regid)) return true;
    for (const Regid& mine : more_) {
        if (Regid::sameRegister(mine, regid)) return true;
    }
    return false;
}
