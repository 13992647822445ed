#include "core/wzparser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>

namespace {

// The language's operator and function codes.
enum Code : int16_t {
    kOr = 573, kAnd = 574, kBitOr = 564, kBitXor = 565, kBitAnd = 572,
    kEqual = 566, kNotEqual = 567, kShiftLeft = 577, kLessEqual = 569, kLess = 570,
    kShiftRight = 578, kGreaterEqual = 571, kGreater = 568,
    kPlus = 562, kMinus = 563, kTimes = 575, kDivide = 576, kRemainder = 579,
    kNot = 582, kBitNot = 583, kOpen = 4096, kClose = 4097,
    kSum = 60, kMin = 61, kMax = 62, kSin = 63, kCos = 64, kTan = 65,
    kAsin = 66, kAcos = 67, kAtan = 68, kAbs = 69, kPow = 70,
};

// The steps of an evaluation program, dense so that one jump table dispatches them, each
// with the forms its numeric steps take (see OperandSource).
#define MORVEX_EVALUATION_OPS(X)                                                                  \
    X(Operand, End) X(Unset, None)                                                                \
    X(Or, Binary) X(And, Binary) X(BitOr, IntBinary) X(BitXor, IntBinary)                        \
    X(BitAnd, IntBinary) X(Equal, Binary) X(NotEqual, Binary) X(ShiftLeft, IntBinary)             \
    X(LessEqual, Binary) X(Less, Binary) X(ShiftRight, IntBinary) X(GreaterEqual, Binary)         \
    X(Greater, Binary) X(Plus, Binary) X(Minus, Binary) X(Times, Binary) X(Divide, Binary)        \
    X(Remainder, IntBinary) X(Not, Unary) X(BitNot, IntUnary) X(Open, None) X(Close, None)        \
    X(Sum, List) X(Min, List) X(Max, List) X(Sin, Unary) X(Cos, Unary) X(Tan, Unary)              \
    X(Asin, Unary) X(Acos, Unary) X(Atan, Unary) X(Abs, IntUnary) X(Pow, Binary)
#define MORVEX_OP_NAME(name, forms) op##name,
enum Op : uint8_t { MORVEX_EVALUATION_OPS(MORVEX_OP_NAME) };
#undef MORVEX_OP_NAME

struct OperatorRow {
    const char* text;
    uint8_t length;
    Op op;
    int16_t code;
    int8_t precedence;
    int8_t minimum;
    int8_t maximum;  // -1: no limit
    bool function;
};

// Matched in this order: two-character operators before their one-character prefixes.
constexpr OperatorRow kOperators[] = {
    {"||", 2, opOr, kOr, 10, 2, 2, false},
    {"&&", 2, opAnd, kAnd, 12, 2, 2, false},
    {"|", 1, opBitOr, kBitOr, 14, 2, 2, false},
    {"^", 1, opBitXor, kBitXor, 16, 2, 2, false},
    {"&", 1, opBitAnd, kBitAnd, 18, 2, 2, false},
    {"==", 2, opEqual, kEqual, 20, 2, 2, false},
    {"!=", 2, opNotEqual, kNotEqual, 21, 2, 2, false},
    {"<<", 2, opShiftLeft, kShiftLeft, 24, 2, 2, false},
    {"<=", 2, opLessEqual, kLessEqual, 23, 2, 2, false},
    {"<", 1, opLess, kLess, 22, 2, 2, false},
    {">>", 2, opShiftRight, kShiftRight, 24, 2, 2, false},
    {">=", 2, opGreaterEqual, kGreaterEqual, 23, 2, 2, false},
    {">", 1, opGreater, kGreater, 22, 2, 2, false},
    {"+", 1, opPlus, kPlus, 30, 2, 2, false},
    {"-", 1, opMinus, kMinus, 30, 2, 2, false},
    {"*", 1, opTimes, kTimes, 40, 2, 2, false},
    {"/", 1, opDivide, kDivide, 40, 2, 2, false},
    {"%", 1, opRemainder, kRemainder, 40, 2, 2, false},
    {"!", 1, opNot, kNot, 48, 1, 1, false},
    {"~", 1, opBitNot, kBitNot, 48, 1, 1, false},
    {"(", 1, opOpen, kOpen, 100, 1, 1, false},
    {")", 1, opClose, kClose, 100, 0, 0, false},
    {"SUM", 3, opSum, kSum, 50, 1, -1, true},
    {"MIN", 3, opMin, kMin, 50, 1, -1, true},
    {"MAX", 3, opMax, kMax, 50, 1, -1, true},
    {"SIN", 3, opSin, kSin, 50, 1, 1, true},
    {"COS", 3, opCos, kCos, 50, 1, 1, true},
    {"TAN", 3, opTan, kTan, 50, 1, 1, true},
    {"ASIN", 4, opAsin, kAsin, 50, 1, 1, true},
    {"ACOS", 4, opAcos, kAcos, 50, 1, 1, true},
    {"ATAN", 4, opAtan, kAtan, 50, 1, 1, true},
    {"ABS", 3, opAbs, kAbs, 50, 1, 1, true},
    {"POW", 3, opPow, kPow, 50, 2, 2, true},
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

using Entry = wzparser::Entry;

// Texts compare by unsigned bytes; `scratch` holds the text of a computed number (at most
// one operand is one when texts are compared).
int compareTexts(const Entry& left, const Entry& right, wzstring& scratch) {
    int c = left.stored(scratch).unquotedText().compare(right.stored(scratch).unquotedText());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Compares as numbers, or as texts when an operand is neither an int nor a double.
__attribute__((always_inline)) inline int compare(const Entry& left, const Entry& right, wzstring& scratch) {
    double l, r;
    if (left.numericValue(l) && right.numericValue(r)) return l < r ? -1 : (l > r ? 1 : 0);
    return compareTexts(left, right, scratch);
}

struct BinaryOperands {
    const Entry* left;
    const Entry* right;
    Entry* result;
};

// The arguments as the value stack holds them: the first argument as written is the last.
class Arguments {
public:
    Arguments(const Entry* base, size_t count) : base_(base), count_(count) {}
    const Entry& operator[](size_t i) const { return base_[count_ - 1 - i]; }

private:
    const Entry* base_;
    size_t count_;
};

inline void evaluateFunction(Op op, const Arguments& args, size_t count, Entry& out) {
    switch (op) {
    case opSum: {
        double sum = 0;
        for (size_t i = 0; i < count; ++i) sum += args[i].toDouble();
        out.setDouble(sum);
        return;
    }
    case opMin:
    case opMax: {
        // A later argument replaces the kept one only when strictly beyond it.
        double kept = args[0].toDouble();
        for (size_t i = 1; i < count; ++i) {
            double v = args[i].toDouble();
            if (op == opMin ? v < kept : v > kept) kept = v;
        }
        out.setDouble(kept);
        return;
    }
    case opSin: out.setDouble(std::sin(args[0].toDouble())); return;
    case opCos: out.setDouble(std::cos(args[0].toDouble())); return;
    case opTan: out.setDouble(std::tan(args[0].toDouble())); return;
    case opAsin: out.setDouble(std::asin(args[0].toDouble())); return;
    case opAcos: out.setDouble(std::acos(args[0].toDouble())); return;
    case opAtan: out.setDouble(std::atan(args[0].toDouble())); return;
    case opAbs:
        if (args[0].classifiesAsInt()) {
            int32_t n = args[0].toNumber();
            out.setNumber(n < 0 ? int32_t(0u - uint32_t(n)) : n);  // the most negative int stays
        } else {
            out.setDouble(std::fabs(args[0].toDouble()));
        }
        return;
    case opPow: out.setDouble(std::pow(args[0].toDouble(), args[1].toDouble())); return;
    default: return;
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
        program.push_back(Instruction{opUnset, 0, -1, -1});
        return kNoError;
    }
    const Element element = nodes_[node].output[--cursor];
    if (!element.row) {
        program.push_back(Instruction{opOperand, element.operand, -1, -1});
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
        program.push_back(Instruction{row.op, int32_t(count), -1, -1});
        return kNoError;
    }
    if (row.minimum == 2) {
        if (cursor < 2) return kNotEnoughParameters;
        // An operand next to the operator is read by the operator step itself instead of
        // being pushed (reading an operand can neither fail nor change anything).
        Instruction step{row.op, 0, -1, -1};
        for (int32_t* side : {&step.right, &step.left}) {
            const std::vector<Element>& output = nodes_[node].output;
            if (cursor > 0 && !output[cursor - 1].row) {
                *side = output[--cursor].operand;
            } else {
                if (int32_t error = compileValue(node, cursor, depth + 1, program)) return error;
                ++step.argument;  // entries taken from the stack
            }
        }
        program.push_back(step);
        return kNoError;
    }
    if (cursor < 1) return kNotEnoughParameters;
    if (int32_t error = compileValue(node, cursor, depth + 1, program)) return error;
    program.push_back(Instruction{row.op, 1, -1, -1});
    return kNoError;
}

void wzparser::clearProgram() {
    program_.clear();
    operands_.clear();
    slots_.clear();
    stack_.clear();
    programError_ = kNoError;
    result_ = &unsetEntry_;
    operandsBound_ = false;
    ownSeen_ = linkedSeen_ = 0;
    linkedBound_ = nullptr;
    numericSteps_.clear();
    numericArguments_.clear();
    operandUses_.clear();
    operandReadsNumber_.clear();
    liveDoubleOperands_.clear();
    liveIntOperands_.clear();
    numericBound_ = false;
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
        // Operators and functions take `argument` entries from the stack and push one value.
        depth += 1;
        if (step.op != opOperand && step.op != opUnset) depth -= size_t(step.argument);
        deepest = std::max(deepest, depth);
    }
    stack_.assign(deepest, Entry{});
    slots_.resize(program_.size());
    try {
        compileNumericSteps();
    } catch (const std::bad_alloc&) {
        numericSteps_.clear();  // the stack program serves alone
    }
    return true;
}

namespace {

bool isBinary(Op op) { return op >= opOr && op <= opRemainder; }

// Where a numeric step finds its operands: unary steps (operators and functions of one
// argument) in `left`, binary steps (operators and functions of two arguments) in `left`
// and `right`, either of which may instead be the double of the previous step's result,
// kept in a register (steps that read ints read slots only); functions of other argument
// counts read their argument list.
enum OperandSource : uint8_t { kInSlots, kLeftInAccumulator, kRightInAccumulator, kArgumentList };
constexpr uint8_t stepCode(Op op, OperandSource source) { return uint8_t(op * 4 + source); }
static_assert(int(opPow) * 4 + int(kArgumentList) <= UINT8_MAX);
// Operands are never steps: their code ends the numeric program.
constexpr uint8_t kEndOfSteps = stepCode(opOperand, kInSlots);

// Steps that read their operands as ints (ABS does so for operands that classify as ints).
bool readsNumbers(Op op) {
    switch (op) {
    case opBitOr: case opBitXor: case opBitAnd: case opShiftLeft: case opShiftRight:
    case opRemainder: case opBitNot: case opAbs:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Replays the stack program on a stack of slot numbers: every value the stack would hold
// gets its own slot, so each step names the slots it reads instead of moving entries.
void wzparser::compileNumericSteps() {
    // A single operand's result is a copy of its text, and a missing value is no number:
    // both need the stack program.
    if (program_.back().op == opOperand) return;
    for (const Instruction& step : program_)
        if (step.op == opUnset) return;
    const int32_t operandCount = int32_t(operands_.size());
    operandReadsNumber_.assign(operands_.size(), false);
    auto readSlot = [&](int32_t slot, Op op) {
        if (slot < operandCount && readsNumbers(op)) operandReadsNumber_[size_t(slot)] = true;
        return slot;
    };
    // Slot numbers first (left and right, or the first argument's index and the count of an
    // argument list), turned into pointers once every slot exists.
    struct Compiled {
        Op op;
        int32_t left, right, first, count;
    };
    std::vector<Compiled> compiled;
    std::vector<int32_t> argumentSlots;
    std::vector<int32_t> stack;
    for (const Instruction& step : program_) {
        Op op = Op(step.op);
        if (op == opOperand) {
            stack.push_back(step.argument);
            continue;
        }
        if (isBinary(op)) {
            // As the stack program reads them: the left operand was pushed last.
            size_t taken = size_t(step.argument);
            int32_t left = step.left >= 0 ? step.left : stack[stack.size() - 1];
            int32_t right = step.right >= 0 ? step.right : stack[stack.size() - taken];
            stack.resize(stack.size() - taken);
            compiled.push_back(Compiled{op, readSlot(left, op), readSlot(right, op), 0, 0});
        } else if ((op == opSum || op == opMin || op == opMax) && step.argument != 2) {
            // A function reads its arguments from the stack: the first one is on top.
            size_t count = size_t(step.argument);
            int32_t first = int32_t(argumentSlots.size());
            for (size_t i = 0; i < count; ++i)
                argumentSlots.push_back(readSlot(stack[stack.size() - 1 - i], op));
            stack.resize(stack.size() - count);
            compiled.push_back(Compiled{op, -1, -1, first, int32_t(count)});
        } else if (step.argument == 1) {
            // "!", "~" and the functions of one argument.
            compiled.push_back(Compiled{op, readSlot(stack.back(), op), -1, 0, 0});
            stack.pop_back();
        } else {
            // A function of two arguments.
            int32_t first = stack[stack.size() - 1];
            int32_t second = stack[stack.size() - 2];
            stack.resize(stack.size() - 2);
            compiled.push_back(Compiled{op, readSlot(first, op), readSlot(second, op), 0, 0});
        }
        stack.push_back(operandCount + int32_t(compiled.size()) - 1);
    }
    // Operand readers point nowhere until the operands are bound.
    // Filled while binding, which must not allocate.
    liveDoubleOperands_.reserve(operands_.size());
    liveIntOperands_.reserve(operands_.size());
    numericArguments_.resize(argumentSlots.size());
    numericSteps_.resize(compiled.size() + 1);
    auto reader = [&](const Value*& field, int32_t slot) {
        if (slot < operandCount)
            operandUses_.push_back(OperandUse{&field, slot});
        else
            field = &numericSteps_[size_t(slot - operandCount)].result;
    };
    for (size_t i = 0; i < argumentSlots.size(); ++i) reader(numericArguments_[i], argumentSlots[i]);
    for (size_t i = 0; i < compiled.size(); ++i) {
        const Compiled& c = compiled[i];
        NumericStep& step = numericSteps_[i];
        // A double that the step just before computed is read from the accumulator, which
        // the evaluation keeps in a register.
        int32_t previous = i > 0 && !readsNumbers(c.op) ? operandCount + int32_t(i) - 1 : -1;
        OperandSource source = c.left < 0                                 ? kArgumentList
                               : c.left == previous                       ? kLeftInAccumulator
                               : c.right >= 0 && c.right == previous      ? kRightInAccumulator
                                                                          : kInSlots;
        step.code = stepCode(c.op, source);
        step.count = c.count;
        step.arguments = numericArguments_.data() + c.first;
        if (c.left >= 0 && source != kLeftInAccumulator) reader(step.left, c.left);
        if (c.right >= 0 && source != kRightInAccumulator) reader(step.right, c.right);
    }
    numericSteps_.back().code = kEndOfSteps;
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
    // Literals are classified here once; variables on every run, since their values change.
    liveDoubleOperands_.clear();
    liveIntOperands_.clear();
    numericBound_ = numericEnabled_ && !numericSteps_.empty();
    for (size_t i = 0; i < operands_.size() && numericBound_; ++i) {
        const Operand& operand = operands_[i];
        bool readsNumber = operandReadsNumber_[i];
        if (operand.value == &operand.literal) {
            if (!operand.literal.prepareNumber(readsNumber)) numericBound_ = false;
        } else if (readsNumber) {
            liveIntOperands_.push_back(operand.value);
        } else {
            liveDoubleOperands_.push_back(operand.value);
        }
    }
    if (numericBound_)
        for (const OperandUse& use : operandUses_) *use.reader = &operands_[size_t(use.operand)].value->number();
    ownSeen_ = ownVariables.size();
    linkedSeen_ = linkedVariables ? linkedVariables->size() : 0;
}

bool wzparser::run(wzvariablelist& ownVariables, wzvariablelist* linkedVariables) {
    // The usual case first: numeric steps (so a program without error) whose operands are
    // bound to these variable lists, which have not grown since.
    if (numericBound_ && ownVariables.size() == ownSeen_ && linkedVariables == linkedBound_ &&
        (!linkedVariables || linkedVariables->size() == linkedSeen_)) [[likely]] {
        error_ = kNoError;
        return runNumericSteps();
    }
    return bindAndRun(ownVariables, linkedVariables);
}

__attribute__((noinline)) bool wzparser::bindAndRun(wzvariablelist& ownVariables,
                                                   wzvariablelist* linkedVariables) {
    error_ = programError_;
    if (error_ != kNoError) return false;
    if (!operandsBound_ || ownVariables.size() != ownSeen_ || linkedVariables != linkedBound_ ||
        (linkedVariables && linkedVariables->size() != linkedSeen_))
        resolveOperands(ownVariables, linkedVariables);
    if (numericBound_) return runNumericSteps();  // with the stack program as its fallback
    if (program_.empty()) return true;
    return runStackProgram();
}

namespace {

using Value = wzparser::Value;

// A computed double as Entry::setDouble keeps it: the number its text reads back as.
inline void setDouble(Value& v, double d) {
    v.d = d;
    v.tag = Value::kDouble;
    if (!doubleTextReadsBackExactly(d)) [[unlikely]] {
        v.raw = d;
        v.d = doubleTextReadBackSlow(d);
        v.tag = Value::kDoubleReadBack;
    }
}
inline void setNumber(Value& v, int32_t n) {
    v.d = n;
    v.i = n;
    v.tag = Value::kInt;
}
// toNumber: computed doubles read back from their text (see Entry::toNumber).
inline int32_t numberOf(const Value& v) {
    return v.tag == Value::kDouble || v.tag == Value::kDoubleReadBack ? numberTextReadBack(v.d) : v.i;
}
inline bool classifiesAsInt(const Value& v) {
    return v.tag == Value::kInt || (v.tag == Value::kDouble && v.d >= -2147483648.0 &&
                                    v.d <= 2147483647.0 && v.d == double(int32_t(v.d)));
}
inline int compareNumbers(double l, double r) { return l < r ? -1 : (l > r ? 1 : 0); }

// Every tag of a number read has this bit clear, and a value not read as a number has it
// set: the tags of all operands a run read, or-ed together, tell whether it may stand.
static_assert(((Value::kInt | Value::kDouble | Value::kDoubleReadBack | Value::kTextDouble) &
               Value::kNoNumber) == 0);
// A bit that no tag has: it marks the or-ed tags of a run that runs again.
constexpr uint8_t kRunAgain = 0x80;
static_assert(Value::kNoNumber < kRunAgain);

}  // namespace

bool wzparser::runNumericSteps() {
    // Every step jumps straight to the code of the next one (one indirect jump per step,
    // predicted per step) instead of looping around a shared switch.
#define MORVEX_FORMS_End(name) &&endOfSteps, &&invalidStep, &&invalidStep, &&invalidStep
#define MORVEX_FORMS_None(name) &&invalidStep, &&invalidStep, &&invalidStep, &&invalidStep
#define MORVEX_FORMS_IntUnary(name) &&name##InSlots, &&invalidStep, &&invalidStep, &&invalidStep
#define MORVEX_FORMS_IntBinary(name) &&name##InSlots, &&invalidStep, &&invalidStep, &&invalidStep
#define MORVEX_FORMS_Unary(name) &&name##InSlots, &&name##LeftInAccumulator, &&invalidStep, &&invalidStep
#define MORVEX_FORMS_Binary(name) \
    &&name##InSlots, &&name##LeftInAccumulator, &&name##RightInAccumulator, &&invalidStep
#define MORVEX_FORMS_List(name) \
    &&name##InSlots, &&name##LeftInAccumulator, &&name##RightInAccumulator, &&name##ArgumentList
#define MORVEX_STEP_FORMS(name, forms) MORVEX_FORMS_##forms(name),
    static const void* const kStepCode[] = {MORVEX_EVALUATION_OPS(MORVEX_STEP_FORMS)};
#undef MORVEX_STEP_FORMS
#undef MORVEX_FORMS_List
#undef MORVEX_FORMS_Binary
#undef MORVEX_FORMS_Unary
#undef MORVEX_FORMS_IntBinary
#undef MORVEX_FORMS_IntUnary
#undef MORVEX_FORMS_None
#undef MORVEX_FORMS_End
    for (const wzstring* value : liveIntOperands_)
        if (!value->prepareNumber(true)) return runStackProgram();
    // Tags of every operand read through a pointer: see kRunAgain above.
    uint8_t tags = 0;
    auto operand = [&tags](const Value* v) -> const Value& {
        tags |= v->tag;
        return *v;
    };
    // The double of the previous step's result, also kept in its slot: reading it from here
    // spares the round trip through memory on the usual chain of steps.
    double accumulator = 0;
    double largest = 0;
    NumericStep* step;
    // Each step computes its result into one of these and goes on at the code that stores it.
    double d;
    int32_t n;
startSteps:
    step = numericSteps_.data();
    goto *kStepCode[step->code];
#define MORVEX_DOUBLE(EXPRESSION) \
    d = (EXPRESSION);             \
    goto doubleResult
#define MORVEX_NUMBER(EXPRESSION) \
    n = (EXPRESSION);             \
    goto numberResult
// One step per place of the operand: `v` is its double.
#define MORVEX_UNARY(NAME, PUT, EXPRESSION)   \
    NAME##InSlots : {                         \
        double v = operand(step->left).d;     \
        PUT(EXPRESSION);                      \
    }                                         \
    NAME##LeftInAccumulator : {               \
        double v = accumulator;               \
        PUT(EXPRESSION);                      \
    }
// One step per place of the operands: `l` and `r` are their doubles.
#define MORVEX_BINARY(NAME, PUT, EXPRESSION)  \
    NAME##InSlots : {                         \
        double l = operand(step->left).d;     \
        double r = operand(step->right).d;    \
        PUT(EXPRESSION);                      \
    }                                         \
    NAME##LeftInAccumulator : {               \
        double l = accumulator;               \
        double r = operand(step->right).d;    \
        PUT(EXPRESSION);                      \
    }                                         \
    NAME##RightInAccumulator : {              \
        double l = operand(step->left).d;     \
        double r = accumulator;               \
        PUT(EXPRESSION);                      \
    }
// Steps that read ints read them from slots: `v`, or `l` and `r`.
#define MORVEX_INT_UNARY(NAME, EXPRESSION)                  \
    NAME##InSlots : {                                       \
        int32_t v = numberOf(operand(step->left));          \
        MORVEX_NUMBER(EXPRESSION);                          \
    }
#define MORVEX_INT_BINARY(NAME, EXPRESSION)                 \
    NAME##InSlots : {                                       \
        int32_t l = numberOf(operand(step->left));          \
        int32_t r = numberOf(operand(step->right));         \
        MORVEX_NUMBER(EXPRESSION);                          \
    }
    MORVEX_UNARY(Not, MORVEX_NUMBER, v == 0)
    MORVEX_INT_UNARY(BitNot, ~v)
    MORVEX_BINARY(Plus, MORVEX_DOUBLE, l + r)
    MORVEX_BINARY(Minus, MORVEX_DOUBLE, l - r)
    MORVEX_BINARY(Times, MORVEX_DOUBLE, l * r)
    // Division never fails: divisors closer to 0 than 1e-8 count as 1e-8.
    MORVEX_BINARY(Divide, MORVEX_DOUBLE, l / (std::fabs(r) < 1e-8 ? (r < 0 ? -1e-8 : 1e-8) : r))
    // x % -1 is 0 for every x; computing it would overflow for the most negative int.
    MORVEX_INT_BINARY(Remainder, r == 0 || r == -1 ? 0 : l % r)
    MORVEX_INT_BINARY(BitAnd, l & r)
    MORVEX_INT_BINARY(BitOr, l | r)
    MORVEX_INT_BINARY(BitXor, l ^ r)
    MORVEX_INT_BINARY(ShiftLeft, int32_t(uint32_t(l) << (r & 31)))
    MORVEX_INT_BINARY(ShiftRight, l >> (r & 31))
    // Both operands are read anyway: no short circuit to branch on.
    MORVEX_BINARY(And, MORVEX_NUMBER, int32_t(l != 0) & int32_t(r != 0))
    MORVEX_BINARY(Or, MORVEX_NUMBER, int32_t(l != 0) | int32_t(r != 0))
    MORVEX_BINARY(Equal, MORVEX_NUMBER, compareNumbers(l, r) == 0)
    MORVEX_BINARY(NotEqual, MORVEX_NUMBER, compareNumbers(l, r) != 0)
    MORVEX_BINARY(Less, MORVEX_NUMBER, compareNumbers(l, r) < 0)
    MORVEX_BINARY(LessEqual, MORVEX_NUMBER, compareNumbers(l, r) <= 0)
    MORVEX_BINARY(Greater, MORVEX_NUMBER, compareNumbers(l, r) > 0)
    MORVEX_BINARY(GreaterEqual, MORVEX_NUMBER, compareNumbers(l, r) >= 0)
    // Functions read their first argument as `l` (or `v`), the second as `r`; SUM adds to 0,
    // and MIN and MAX replace the kept argument only by one strictly beyond it.
    MORVEX_BINARY(Sum, MORVEX_DOUBLE, (0.0 + l) + r)
    MORVEX_BINARY(Min, MORVEX_DOUBLE, r < l ? r : l)
    MORVEX_BINARY(Max, MORVEX_DOUBLE, r > l ? r : l)
    MORVEX_BINARY(Pow, MORVEX_DOUBLE, std::pow(l, r))
    MORVEX_UNARY(Sin, MORVEX_DOUBLE, std::sin(v))
    MORVEX_UNARY(Cos, MORVEX_DOUBLE, std::cos(v))
    MORVEX_UNARY(Tan, MORVEX_DOUBLE, std::tan(v))
    MORVEX_UNARY(Asin, MORVEX_DOUBLE, std::asin(v))
    MORVEX_UNARY(Acos, MORVEX_DOUBLE, std::acos(v))
    MORVEX_UNARY(Atan, MORVEX_DOUBLE, std::atan(v))
#undef MORVEX_INT_BINARY
#undef MORVEX_INT_UNARY
#undef MORVEX_BINARY
#undef MORVEX_UNARY
AbsInSlots: {
    const Value& v = operand(step->left);
    if (!classifiesAsInt(v)) {
        MORVEX_DOUBLE(std::fabs(v.d));
    }
    n = numberOf(v);
    MORVEX_NUMBER(n < 0 ? int32_t(0u - uint32_t(n)) : n);  // the most negative int stays
}
SumArgumentList: {
    double sum = 0;
    for (int32_t i = 0; i < step->count; ++i) sum += operand(step->arguments[i]).d;
    MORVEX_DOUBLE(sum);
}
MinArgumentList: {
    double kept = operand(step->arguments[0]).d;
    for (int32_t i = 1; i < step->count; ++i) {
        double v = operand(step->arguments[i]).d;
        if (v < kept) kept = v;
    }
    MORVEX_DOUBLE(kept);
}
MaxArgumentList: {
    double kept = operand(step->arguments[0]).d;
    for (int32_t i = 1; i < step->count; ++i) {
        double v = operand(step->arguments[i]).d;
        if (v > kept) kept = v;
    }
    MORVEX_DOUBLE(kept);
}
#undef MORVEX_NUMBER
#undef MORVEX_DOUBLE
invalidStep:
    __builtin_unreachable();  // no other codes are compiled
doubleResult:
    // Magnitudes from 1e-3 up read back as themselves except infinity, which is rare enough
    // to be looked for once at the end, in the largest magnitude.
    if (std::fabs(d) >= 1e-3) [[likely]] {
        largest = largest > std::fabs(d) ? largest : std::fabs(d);
        step->result.d = d;
        step->result.tag = Value::kDouble;
    } else {
        setDouble(step->result, d);
    }
    accumulator = step->result.d;
    goto *kStepCode[(++step)->code];
numberResult:
    setNumber(step->result, n);
    accumulator = n;
    goto *kStepCode[(++step)->code];
endOfSteps:
    // An infinite result reads back from its text as 0: the stack program has it right.
    if (largest > 1.7976931348623157e308) [[unlikely]]
        return runStackProgram();
    if (tags & Value::kNoNumber) [[unlikely]] {
        // A value not read as a number since it changed (or plain text): the steps ran on a
        // stale number, so the values are read now and the steps run again.
        if (tags & kRunAgain) return runStackProgram();  // not reached: the values hold numbers
        for (const wzstring* value : liveDoubleOperands_)
            if (!value->prepareNumber(false)) return runStackProgram();
        tags = kRunAgain;
        largest = 0;
        goto startSteps;
    }
    // The last step's result, held as the stack program holds a computed number. Its slot
    // was just written: only its tag is read back (and its raw double when it is one), which
    // the processor forwards from the stores without waiting for them.
    const Value& last = step[-1].result;
    Value::Tag tag = last.tag;
    numericResult_.number = accumulator;
    numericResult_.computed = Entry::Computed(tag);
    if (tag == Value::kDoubleReadBack) [[unlikely]]
        numericResult_.raw = last.raw;
    result_ = &numericResult_;
    return true;
}

bool wzparser::runStackProgram() {
    Entry* stack = stack_.data();
    const Instruction* steps = program_.data();
    const size_t stepCount = program_.size();
    const Operand* operands = operands_.data();
    size_t top = 0;  // number of entries
    // A binary operator reads its operands from the stack (the left one pushed last) or in
    // place; its result replaces what it took from the stack.
    Entry leftOperand, rightOperand;
    auto binary = [&](const Instruction& step) {
        size_t taken = size_t(step.argument);
        BinaryOperands o;
        if (step.left >= 0) {
            leftOperand.value = operands[step.left].value;
            o.left = &leftOperand;
        } else {
            o.left = &stack[top - 1];
        }
        if (step.right >= 0) {
            rightOperand.value = operands[step.right].value;
            o.right = &rightOperand;
        } else {
            o.right = &stack[top - taken];
        }
        top -= taken;
        o.result = &stack[top++];
        return o;
    };
    for (size_t i = 0; i < stepCount; ++i) {
        const Instruction& step = steps[i];
        switch (Op(step.op)) {
        case opOperand: stack[top++].value = operands[step.argument].value; break;
        case opUnset: stack[top++].value = &unset_; break;
        case opNot: stack[top - 1].setNumber(stack[top - 1].toDouble() == 0); break;
        case opBitNot: stack[top - 1].setNumber(~stack[top - 1].toNumber()); break;
        case opPlus: {
            BinaryOperands o = binary(step);
            double l, r;
            if (o.left->numericValue(l) && o.right->numericValue(r)) {
                o.result->setDouble(l + r);
            } else {
                wzstring& text = slots_[i];
                text.setConcatenation(o.left->stored(scratch_).unquotedText(), o.right->stored(scratch_).unquotedText());
                o.result->value = &text;
            }
            break;
        }
        case opMinus: {
            BinaryOperands o = binary(step);
            o.result->setDouble(o.left->toDouble() - o.right->toDouble());
            break;
        }
        case opTimes: {
            BinaryOperands o = binary(step);
            o.result->setDouble(o.left->toDouble() * o.right->toDouble());
            break;
        }
        case opDivide: {
            BinaryOperands o = binary(step);
            // Division never fails: divisors closer to 0 than 1e-8 count as 1e-8.
            double divisor = o.right->toDouble();
            if (std::fabs(divisor) < 1e-8) divisor = divisor < 0 ? -1e-8 : 1e-8;
            o.result->setDouble(o.left->toDouble() / divisor);
            break;
        }
        case opRemainder: {
            BinaryOperands o = binary(step);
            int32_t divisor = o.right->toNumber();
            // x % -1 is 0 for every x; computing it would overflow for the most negative int.
            o.result->setNumber(divisor == 0 || divisor == -1 ? 0 : o.left->toNumber() % divisor);
            break;
        }
        case opBitAnd: {
            BinaryOperands o = binary(step);
            o.result->setNumber(o.left->toNumber() & o.right->toNumber());
            break;
        }
        case opBitOr: {
            BinaryOperands o = binary(step);
            o.result->setNumber(o.left->toNumber() | o.right->toNumber());
            break;
        }
        case opBitXor: {
            BinaryOperands o = binary(step);
            o.result->setNumber(o.left->toNumber() ^ o.right->toNumber());
            break;
        }
        case opShiftLeft: {
            BinaryOperands o = binary(step);
            o.result->setNumber(int32_t(uint32_t(o.left->toNumber()) << (o.right->toNumber() & 31)));
            break;
        }
        case opShiftRight: {
            BinaryOperands o = binary(step);
            o.result->setNumber(o.left->toNumber() >> (o.right->toNumber() & 31));
            break;
        }
        case opAnd: {
            BinaryOperands o = binary(step);
            o.result->setNumber(o.left->toDouble() != 0 && o.right->toDouble() != 0);
            break;
        }
        case opOr: {
            BinaryOperands o = binary(step);
            o.result->setNumber(o.left->toDouble() != 0 || o.right->toDouble() != 0);
            break;
        }
        case opEqual: {
            BinaryOperands o = binary(step);
            o.result->setNumber(compare(*o.left, *o.right, scratch_) == 0);
            break;
        }
        case opNotEqual: {
            BinaryOperands o = binary(step);
            o.result->setNumber(compare(*o.left, *o.right, scratch_) != 0);
            break;
        }
        case opLess: {
            BinaryOperands o = binary(step);
            o.result->setNumber(compare(*o.left, *o.right, scratch_) < 0);
            break;
        }
        case opLessEqual: {
            BinaryOperands o = binary(step);
            o.result->setNumber(compare(*o.left, *o.right, scratch_) <= 0);
            break;
        }
        case opGreater: {
            BinaryOperands o = binary(step);
            o.result->setNumber(compare(*o.left, *o.right, scratch_) > 0);
            break;
        }
        case opGreaterEqual: {
            BinaryOperands o = binary(step);
            o.result->setNumber(compare(*o.left, *o.right, scratch_) >= 0);
            break;
        }
        default: {
            // A function. Arguments were pushed last one first: the first argument is on top.
            // The result replaces them; every argument is read before it is written.
            size_t count = size_t(step.argument);
            top -= count;
            evaluateFunction(Op(step.op), Arguments(stack + top, count), count, stack[top]);
            ++top;
            break;
        }
        }
    }
    // The stack's first entry is only written again by the next evaluation, which replaces
    // the result anyway: it serves as the result without a copy.
    const Entry& last = stack[0];
    if (last.value && program_.back().op == opOperand) {
        operandResult_ = *last.value;
        operandEntry_.value = &operandResult_;
        result_ = &operandEntry_;
    } else if (last.value != &unset_) {
        result_ = &last;
    }
    return true;
}
