// Parses and evaluates arbitrary texts as expressions and as item-list statements against a
// few variables of every kind: a malformed text must give an error name, never a crash.

#include "core/Expression.h"
#include "core/ExpressionItemList.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    Expression variables;
    variables.setNumber("x", 3);
    variables.setNumber("big", -2147483647 - 1);
    variables.setDouble("y", 0.1);
    variables.setString("s", "\"ab\"");
    variables.setString("h", "0xFFFFFFFF");
    variables.setString("c", "1,5");
    Expression e;
    e.linkVariables(variables);
    e.set(text.c_str());
    e.evaluateDouble();
    e.evaluateNumber();
    (void)e.resultText();

    ExpressionItemList list;
    list.setLogging(false);
    list.setNumber("v", 1);
    list.setString("t", "abc");
    int32_t item = list.addStatement(text);
    ExpressionResult out;
    list.evaluateDouble(item, 2.5, true, &out);
    list.evaluateNumber(item, 7, true, &out);
    list.evaluateBool(item, 0, true, &out);
    (void)out.text();
    (void)list.itemText(item);
    (void)list.getItemInfo(item);
    return 0;
}
