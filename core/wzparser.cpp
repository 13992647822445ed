#include "core/wzparser.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <new>

namespace {

enum Code : int16_t {
    kOr = 573, kAnd = 574, kBitOr = 564, kBitXor = 565, kBitAnd = 572,
    kEqual = 566, kNotEqual = 567, kShiftLeft = 577, kLessEqual = 569, kLess = 570,
    kShiftRight = 578, kGreaterEqual = 571, kGreater = 568,
    kPlus = 562, kMinus = 563, kTimes = 575, kDivide = 576, kRemainder = 579,
    kNot = 582, kBitNot = 583, kOpen = 4096, kClose = 4097,
    kSum = 60, kMin = 61, kMax = 62, kSin = 63, kCos = 64, kTan = 65,
    kAsin = 66, kAcos = 67, kAtan = 68, kAbs = 69, kPow = 70,
};

struct OperatorRow {
    const char* text;
    uint8_t length;
    int16_t code;
    int8_t precedence;
    int8_t minimum;
    int8_t maximum;  // -1: no limit
    bool function;
};

// Matched in this order: two-character operators before their one-character prefixes.
constexpr OperatorRow kOperators[] = {
    {"||", 2, kOr, 10, 2, 2, false},
    {"&&", 2, kAnd, 12, 2, 2, false},
    {"|", 1, kBitOr, 14, 2, 2, false},
    {"^", 1, kBitXor, 16, 2, 2, false},
    {"&", 1, kBitAnd, 18, 2, 2, false},
    {"==", 2, kEqual, 20, 2, 2, false},
    {"!=", 2, kNotEqual, 21, 2, 2, false},
    {"<<", 2, kShiftLeft, 24, 2, 2, false},
    {"<=", 2, kLessEqual, 23, 2, 2, false},
    {"<", 1, kLess, 22, 2, 2, false},
    {">>", 2, kShiftRight, 24, 2, 2, false},
    {">=", 2, kGreaterEqual, 23, 2, 2, false},
    {">", 1, kGreater, 22, 2, 2, false},
    {"+", 1, kPlus, 30, 2, 2, false},
    {"-", 1, kMinus, 30, 2, 2, false},
    {"*", 1, kTimes, 40, 2, 2, false},
    {"/", 1, kDivide, 40, 2, 2, false},
    {"%", 1, kRemainder, 40, 2, 2, false},
    {"!", 1, kNot, 48, 1, 1, false},
    {"~", 1, kBitNot, 48, 1, 1, false},
    {"(", 1, kOpen, 100, 1, 1, false},
    {")", 1, kClose, 100, 0, 0, false},
    {"SUM", 3, kSum, 50, 1, -1, true},
    {"MIN", 3, kMin, 50, 1, -1, true},
    {"MAX", 3, kMax, 50, 1, -1, true},
    {"SIN", 3, kSin, 50, 1, 1, true},
    {"COS", 3, kCos, 50, 1, 1, true},
    {"TAN", 3, kTan, 50, 1, 1, true},
    {"ASIN", 4, kAsin, 50, 1, 1, true},
    {"ACOS", 4, kAcos, 50, 1, 1, true},
    {"ATAN", 4, kAtan, 50, 1, 1, true},
    {"ABS", 3, kAbs, 50, 1, 1, true},
    {"POW", 3, kPow, 50, 2, 2, true},
};
constexpr const OperatorRow* kOpenRow = &kOperators[20];

// Deeper nesting than this is refused (as out of memory) rather than risking the stack of
// the thread that compiles or evaluates it; real expressions stay far below.
constexpr int kMaxDepth = 2000;

// The operator row at p, or none (letters compare case-insensitively). A function name is
// taken only when the first character after it that is not at or below the blank is "(".
const OperatorRow* matchOperator(const char* p) {
    for (const OperatorRow& row : kOperators) {
        uint8_t i = 0;
        while (i < row.length && p[i] && std::toupper(static_cast<unsigned char>(p[i])) == row.text[i]) ++i;
        if (i < row.length) continue;
        if (!row.function) return &row;
        const char* after = p + row.length;
        while (*after && isAtOrBelowBlank(*after)) ++after;
        if (*after == '(') return &row;
    }
    return nullptr;
}

bool isNumeric(const wzstring& v) { return v.isNumber() || v.isDouble(); }
// "+" and the comparisons work on texts when an operand is neither an int nor a double.
bool isTextMode(const wzstring& left, const wzstring& right) { return !isNumeric(left) || !isNumeric(right); }

int compare(const wzstring& left, const wzstring& right) {
    if (isTextMode(left, right)) {
        int c = left.unquotedText().compare(right.unquotedText());  // unsigned bytes
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    double l = left.toDouble(), r = right.toDouble();
    return l < r ? -1 : (l > r ? 1 : 0);
}

void evaluateBinary(int code, const wzstring& left, const wzstring& right, wzstring& out) {
    switch (code) {
    case kPlus:
        if (isTextMode(left, right))
            out.setConcatenation(left.unquotedText(), right.unquotedText());
        else
            out.setDouble(left.toDouble() + right.toDouble());
        return;
    case kMinus: out.setDouble(left.toDouble() - right.toDouble()); return;
    case kTimes: out.setDouble(left.toDouble() * right.toDouble()); return;
    case kDivide: {
        // Division never fails: divisors closer to 0 than 1e-8 count as 1e-8.
        double divisor = right.toDouble();
        if (std::fabs(divisor) < 1e-8) divisor = divisor < 0 ? -1e-8 : 1e-8;
        out.setDouble(left.toDouble() / divisor);
        return;
    }
    case kRemainder: {
        int32_t divisor = right.toNumber();
        // x % -1 is 0 for every x; computing it would overflow for the most negative int.
        out.setNumber(divisor == 0 || divisor == -1 ? 0 : left.toNumber() % divisor);
        return;
    }
    case kBitAnd: out.setNumber(left.toNumber() & right.toNumber()); return;
    case kBitOr: out.setNumber(left.toNumber() | right.toNumber()); return;
    case kBitXor: out.setNumber(left.toNumber() ^ right.toNumber()); return;
    case kShiftLeft: out.setNumber(int32_t(uint32_t(left.toNumber()) << (right.toNumber() & 31))); return;
    case kShiftRight: out.setNumber(left.toNumber() >> (right.toNumber() & 31)); return;
    case kAnd: out.setNumber(left.toDouble() != 0 && right.toDouble() != 0); return;
    case kOr: out.setNumber(left.toDouble() != 0 || right.toDouble() != 0); return;
    case kEqual: out.setNumber(compare(left, right) == 0); return;
    case kNotEqual: out.setNumber(compare(left, right) != 0); return;
    case kLess: out.setNumber(compare(left, right) < 0); return;
    case kLessEqual: out.setNumber(compare(left, right) <= 0); return;
    case kGreater: out.setNumber(compare(left, right) > 0); return;
    case kGreaterEqual: out.setNumber(compare(left, right) >= 0); return;
    }
}

void evaluateUnary(int code, const wzstring& operand, wzstring& out) {
    if (code == kNot)
        out.setNumber(operand.toDouble() == 0);
    else
        out.setNumber(~operand.toNumber());
}

// args[0] is the first argument as written.
void evaluateFunction(int code, const wzstring* const* args, int32_t count, wzstring& out) {
    switch (code) {
    case kSum: {
        double sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += args[i]->toDouble();
        out.setDouble(sum);
        return;
    }
    case kMin:
    case kMax: {
        // A later argument replaces the kept one only when strictly beyond it.
        double kept = args[0]->toDouble();
        for (int32_t i = 1; i < count; ++i) {
            double v = args[i]->toDouble();
            if (code == kMin ? v < kept : v > kept) kept = v;
        }
        out.setDouble(kept);
        return;
    }
    case kSin: out.setDouble(std::sin(args[0]->toDouble())); return;
    case kCos: out.setDouble(std::cos(args[0]->toDouble())); return;
    case kTan: out.setDouble(std::tan(args[0]->toDouble())); return;
    case kAsin: out.setDouble(std::asin(args[0]->toDouble())); return;
    case kAcos: out.setDouble(std::acos(args[0]->toDouble())); return;
    case kAtan: out.setDouble(std::atan(args[0]->toDouble())); return;
    case kAbs:
        if (args[0]->isNumber()) {
            int32_t n = args[0]->toNumber();
            out.setNumber(n < 0 ? int32_t(0u - uint32_t(n)) : n);  // the most negative int stays
        } else {
            out.setDouble(std::fabs(args[0]->toDouble()));
        }
        return;
    case kPow: out.setDouble(std::pow(args[0]->toDouble(), args[1]->toDouble())); return;
    }
}

}  // namespace

const char* wzparserErrorName(int32_t code) {
    switch (code) {
    case wzparser::kSyntaxError: return "SYNTAXERROR";
    case wzparser::kOutOfMemory: return "OUTOFMEMORY";
    case wzparser::kNotEnoughParameters: return "NOTENOUGHPARAMETERS";
    case wzparser::kTooManyParameters: return "TOOMANYPARAMETERS";
    case wzparser::kImpairedParenthesis: return "IMPAIREDPARENTHESIS";
    }
    return nullptr;
}

// The parse tree: one node per level, each with an operator stack and an output list in
// postfix order. A "(" element of an output list owns a child node: the group node of a
// parenthesis, whose elements are one "(" per argument, each owning the argument's node.
class wzparser::TreeBuilder {
public:
    explicit TreeBuilder(std::vector<Operand>& operands) : operands_(operands) { newNode(-1); }

    int32_t build(const char* text);
    // Walks the tree as an evaluation reads it (backwards from the end of the root's output
    // list, right operand before left) and emits the same steps in postfix order.
    int32_t compile(std::vector<Instruction>& program) {
        size_t cursor = nodes_[0].output.size();
        return compileValue(0, cursor, 0, program);
    }

private:
    struct Element {
        const OperatorRow* row = nullptr;  // none: an operand
        int32_t operand = -1;
        int32_t child = -1;
    };
    struct Node {
        int32_t parent;
        std::vector<Element> stack;
        std::vector<Element> output;
    };

    int32_t newNode(int32_t parent) {
        nodes_.push_back(Node{parent, {}, {}});
        return int32_t(nodes_.size() - 1);
    }
    void addOperand(int32_t node, const char* begin, const char* end);
    void flushStack(int32_t node) {
        Node& n = nodes_[node];
        while (!n.stack.empty()) {
            n.output.push_back(n.stack.back());
            n.stack.pop_back();
        }
    }
    // Appends a "(" with a new argument node to the group node; returns the argument node.
    int32_t openArgument(int32_t group) {
        int32_t argument = newNode(group);
        nodes_[group].output.push_back(Element{kOpenRow, -1, argument});
        return argument;
    }
    int32_t compileValue(int32_t node, size_t& cursor, int depth, std::vector<Instruction>& program);

    std::vector<Operand>& operands_;
    std::vector<Node> nodes_;
};

void wzparser::TreeBuilder::addOperand(int32_t node, const char* begin, const char* end) {
    Operand& operand = operands_.emplace_back();
    std::string_view text(begin, size_t(end - begin));
    operand.literal.setValue(text);
    operand.name.assign(trimVariableName(text));
    nodes_[node].output.push_back(Element{nullptr, int32_t(operands_.size() - 1), -1});
}

int32_t wzparser::TreeBuilder::build(const char* text) {
    const char* s = text;
    while (*s && (isAtOrBelowBlank(*s) || *s == '=')) ++s;
    int32_t current = 0;
    const char* q = s;  // start of the pending operand
    // s lies inside quotes when exactly one double quote not preceded by a backslash stands
    // between q and s inclusive; `quotes` counts those before s.
    int quotes = 0;
    auto isQuote = [text](const char* p) { return *p == '"' && !(p > text && p[-1] == '\\'); };
    auto skipBlanks = [](const char* p) {
        while (*p == ' ' || *p == '\t') ++p;
        return p;
    };
    while (*s) {
        int here = isQuote(s) ? 1 : 0;
        if (s != q && quotes + here == 1) {
            quotes += here;
            ++s;
            continue;
        }
        if (const OperatorRow* row = matchOperator(s)) {
            if (s > q) addOperand(current, q, s);
            if (row->code == kOpen) {
                int32_t group = newNode(current);
                nodes_[current].output.push_back(Element{row, -1, group});
                current = openArgument(group);
            } else if (row->code == kClose) {
                flushStack(current);
                int32_t group = nodes_[current].parent;
                if (group < 0) return kImpairedParenthesis;
                flushStack(group);
                current = nodes_[group].parent;
                if (current < 0) return kImpairedParenthesis;
            } else {
                // Equal precedence groups to the left.
                Node& n = nodes_[current];
                while (!n.stack.empty() && n.stack.back().row->precedence >= row->precedence) {
                    n.output.push_back(n.stack.back());
                    n.stack.pop_back();
                }
                n.stack.push_back(Element{row, -1, -1});
            }
            s = q = skipBlanks(s + row->length);
            quotes = 0;
            continue;
        }
        char c = *s++;
        quotes += here;
        if (c == ';') {
            if (s - 1 > q) addOperand(current, q, s - 1);
            flushStack(current);
            int32_t group = nodes_[current].parent;
            if (group < 0) return kImpairedParenthesis;
            current = openArgument(group);
            s = q = skipBlanks(s);
            quotes = 0;
        }
    }
    if (s > q) addOperand(current, q, s);
    flushStack(current);
    // Groups still open at the end of the text are closed there, as if their ")" followed.
    while (nodes_[current].parent >= 0) {
        int32_t group = nodes_[current].parent;
        flushStack(group);
        current = nodes_[group].parent;
        flushStack(current);
    }
    return kNoError;
}

int32_t wzparser::TreeBuilder::compileValue(int32_t node, size_t& cursor, int depth,
                                            std::vector<Instruction>& program) {
    if (depth > kMaxDepth) return kOutOfMemory;
    // Nothing left to read: the value stays untouched (a value never set).
    if (cursor == 0) {
        program.push_back(Instruction{Instruction::Unset, 0, 0});
        return kNoError;
    }
    const Element element = nodes_[node].output[--cursor];
    if (!element.row) {
        program.push_back(Instruction{Instruction::Operand, 0, element.operand});
        return kNoError;
    }
    const OperatorRow& row = *element.row;
    if (row.code == kOpen) {
        if (element.child < 0) return kImpairedParenthesis;
        size_t childCursor = nodes_[element.child].output.size();
        return compileValue(element.child, childCursor, depth + 1, program);
    }
    if (row.function) {
        if (cursor == 0) return kNotEnoughParameters;
        const Element group = nodes_[node].output[--cursor];
        if (!group.row) return kSyntaxError;
        if (group.row->code != kOpen || group.child < 0) return kImpairedParenthesis;
        size_t count = nodes_[group.child].output.size();
        if (count < size_t(row.minimum)) return kNotEnoughParameters;
        if (row.maximum != -1 && count > size_t(row.maximum)) return kTooManyParameters;
        if (count > size_t(INT32_MAX)) return kOutOfMemory;
        // The last argument first, as the evaluation reads them.
        size_t groupCursor = count;
        for (size_t i = 0; i < count; ++i) {
            if (int32_t error = compileValue(group.child, groupCursor, depth + 1, program)) return error;
        }
        program.push_back(Instruction{Instruction::Function, row.code, int32_t(count)});
        return kNoError;
    }
    if (row.minimum == 2) {
        if (cursor < 2) return kNotEnoughParameters;
        if (int32_t error = compileValue(node, cursor, depth + 1, program)) return error;  // right
        if (int32_t error = compileValue(node, cursor, depth + 1, program)) return error;  // left
        program.push_back(Instruction{Instruction::Binary, row.code, 0});
        return kNoError;
    }
    if (cursor < 1) return kNotEnoughParameters;
    if (int32_t error = compileValue(node, cursor, depth + 1, program)) return error;
    program.push_back(Instruction{Instruction::Unary, row.code, 0});
    return kNoError;
}

void wzparser::clearProgram() {
    program_.clear();
    operands_.clear();
    slots_.clear();
    stack_.clear();
    programError_ = kNoError;
    operandsBound_ = false;
    ownSeen_ = linkedSeen_ = 0;
    linkedBound_ = nullptr;
}

bool wzparser::parse(const char* text) {
    clearProgram();
    error_ = kNoError;
    if (!text) {
        error_ = kSyntaxError;
        return false;
    }
    try {
        TreeBuilder tree(operands_);
        error_ = tree.build(text);
        if (error_ == kNoError) programError_ = tree.compile(program_);
    } catch (const std::bad_alloc&) {
        error_ = kOutOfMemory;
    }
    if (error_ != kNoError || programError_ != kNoError) {
        program_.clear();
        operands_.clear();
        return error_ == kNoError;
    }
    // The value stack never holds more than this many entries.
    size_t depth = 0, deepest = 0;
    for (const Instruction& step : program_) {
        if (step.kind == Instruction::Operand || step.kind == Instruction::Unset)
            deepest = std::max(deepest, ++depth);
        else if (step.kind == Instruction::Binary)
            --depth;
        else if (step.kind == Instruction::Function)
            depth -= size_t(step.argument) - 1;
    }
    stack_.assign(deepest, nullptr);
    slots_.resize(program_.size());
    return true;
}

void wzparser::resolveOperands(wzvariablelist& ownVariables, wzvariablelist* linkedVariables) {
    if (linkedVariables != linkedBound_) {
        for (Operand& operand : operands_) operand.linked = nullptr;
        linkedBound_ = linkedVariables;
    }
    // Variables are never removed, so a binding once found stays; only operands that no
    // variable matched yet, or only an own one, are looked up again.
    for (Operand& operand : operands_) {
        if (!operand.linked && linkedVariables) operand.linked = linkedVariables->find(operand.name);
        if (!operand.own) operand.own = ownVariables.find(operand.name);
        operand.value = operand.linked ? &operand.linked->value
                        : operand.own  ? &operand.own->value
                                       : &operand.literal;
    }
    operandsBound_ = true;
    ownSeen_ = ownVariables.size();
    linkedSeen_ = linkedVariables ? linkedVariables->size() : 0;
}

bool wzparser::run(wzvariablelist& ownVariables, wzstring& result, wzvariablelist* linkedVariables) {
    error_ = programError_;
    if (error_ != kNoError) return false;
    if (program_.empty()) return true;
    if (!operandsBound_ || ownVariables.size() != ownSeen_ || linkedVariables != linkedBound_ ||
        (linkedVariables && linkedVariables->size() != linkedSeen_))
        resolveOperands(ownVariables, linkedVariables);

    const wzstring** stack = stack_.data();
    size_t top = 0;  // number of entries
    for (size_t i = 0; i < program_.size(); ++i) {
        const Instruction& step = program_[i];
        switch (step.kind) {
        case Instruction::Operand: stack[top++] = operands_[size_t(step.argument)].value; break;
        case Instruction::Unset: stack[top++] = &unset_; break;
        case Instruction::Binary: {
            // The left operand was pushed last.
            const wzstring& left = *stack[top - 1];
            const wzstring& right = *stack[top - 2];
            evaluateBinary(step.code, left, right, slots_[i]);
            stack[top - 2] = &slots_[i];
            --top;
            break;
        }
        case Instruction::Unary:
            evaluateUnary(step.code, *stack[top - 1], slots_[i]);
            stack[top - 1] = &slots_[i];
            break;
        case Instruction::Function: {
            // Arguments were pushed last one first: the first argument is on top.
            const wzstring* args[64];
            std::vector<const wzstring*> many;
            const wzstring** argv = args;
            size_t count = size_t(step.argument);
            if (count > 64) {
                many.resize(count);
                argv = many.data();
            }
            for (size_t k = 0; k < count; ++k) argv[k] = stack[top - 1 - k];
            evaluateFunction(step.code, argv, int32_t(count), slots_[i]);
            top -= count;
            stack[top++] = &slots_[i];
            break;
        }
        }
    }
    // A tree that yields nothing (an empty text, "()") leaves the result untouched.
    if (stack[0] != &unset_) result = *stack[0];
    return true;
}
