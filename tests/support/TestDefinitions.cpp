#include "tests/support/TestDefinitions.h"

#include "drive/ParaTab.h"
#include "drive/RegistersInfo.h"

TestDefinitions::TestDefinitions(std::initializer_list<std::string> lines, bool withParaTab) {
    for (const std::string& line : lines) add(line);
    RegistersInfo::setDefinitionList(&list_);
    setParaTab(withParaTab ? &builtInParaTab() : nullptr);
}

TestDefinitions::~TestDefinitions() {
    RegistersInfo::setDefinitionList(nullptr);
    setParaTab(nullptr);
}

void TestDefinitions::add(const std::string& line) { list_.addFromLine(line, UnitsNameMap{}); }
