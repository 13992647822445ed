// The machine list and its commands: status variables, queueing, goto, enable, ticks,
// reloads, the Extras menu items, snapshots, listings and status reports.

#include "scripting/StateMachineTermValueMap.h"
#include "tests/support/MachineTestFixture.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Drives a StateMachineList by its text commands and reads the effects back from the global
// variables, the list entries, the log and a recording menu host. A test writes a script with
// script(), adds it by command, spends a tick budget on it and then looks at list.at(index). The
// machine has to be added before a command can name it, and index 0 is the first one added.
// Compile and run errors show in the machine's status, not always in the command's result.
class StateMachineManagerTest : public MachineTest {
protected:
    StateMachineManagerTest() { list.setPort(nullptr); }
    StateMachineList list;
};

// Each state counts its own passes, a for init and o for other, so the two values tell which state
// ran and how often. Neither state has a goto, so a machine goes idle at the end of a state unless
// another one is queued.
const char* const kTwoStates =
    "state init\n"
    "a = a + 1\n"
    "end state\n"
    "state other\n"
    "o = o + 1\n"
    "end state\n";

// The statuses are set by add itself, with no tick in between: a script with init is running, one
// without init is idle, and one that does not compile is in error although its add succeeded.
TEST_F(StateMachineManagerTest, StatusVariablesAndIds) {
    script("ok.sm", kTwoStates);
    script("idle.sm", "state other\nend state\n");
    script("bad.sm", "state init\ngoto\nend state\n");
    ASSERT_TRUE(list.runCommand("add pump.one " + dir.file("ok.sm")));
    ASSERT_TRUE(list.runCommand("add idle " + dir.file("idle.sm")));
    ASSERT_TRUE(list.runCommand("add bad " + dir.file("bad.sm")));
    // The dot of a machine name becomes an underscore in the variable name, so pump.one reports in
    // pump_one_machine.
    EXPECT_EQ(global("pump_one_machine"), double(machineRUNNING));
    EXPECT_EQ(global("idle_machine"), double(machineIDLE));
    EXPECT_EQ(global("bad_machine"), double(machineERROR));
    const std::string text = log.text();
    const std::string errorLine = "ERROR StateMachineManager name=bad file=" + dir.file("bad.sm") +
                                  " err= | [002]\tgoto, name exprected";
    // Equal first and last positions rule out a second copy, but both are npos when the line is
    // absent, so the next check is needed as well.
    EXPECT_EQ(text.find(errorLine), text.rfind(errorLine));  // logged once
    EXPECT_NE(text.find(errorLine), std::string::npos);
    // Names are matched without regard to letter case, and a miss gives -1.
    EXPECT_EQ(list.find("PUMP.ONE"), 0);
    EXPECT_EQ(list.find("nobody"), -1);

    EXPECT_EQ(list.at(0)->uniqueId(), 1);
    EXPECT_TRUE(list.runCommand("reload pump.one"));
    EXPECT_EQ(list.find("pump.one"), 0);
    // The three adds took the ids 1 to 3, so the reloaded machine gets 4 while it keeps index 0.
    // The id, not the index, tells that a machine was reloaded.
    EXPECT_EQ(list.at(0)->uniqueId(), 4);
    std::string debugText;
    services.global.getString("pump_one_debug", debugText);
    EXPECT_EQ(debugText, list.at(0)->script().activityText());
}

TEST_F(StateMachineManagerTest, QueueGotoEnableAndTick) {
    script("m.sm", kTwoStates);
    ASSERT_TRUE(list.runCommand("add m " + dir.file("m.sm")));
    StateMachineManager& m = *list.at(0);
    EXPECT_TRUE(list.runCommand("queue m other"));  // running: taken when init ends
    EXPECT_EQ(m.pendingState(), "other");
    // A budget of 10 covers the rest of init, the change to the queued state and all of other.
    // Nothing is queued after that, so the machine ends idle with a=1 and o=1.
    EXPECT_TRUE(list.runCommand("tick m 10"));
    EXPECT_EQ(variable(m.script(), "a"), 1.0);
    EXPECT_EQ(variable(m.script(), "o"), 1.0);
    EXPECT_EQ(m.status(), machineIDLE);

    EXPECT_TRUE(list.runCommand("queue m init"));  // idle: jumps at once
    EXPECT_EQ(m.status(), machineRUNNING);
    EXPECT_TRUE(list.runCommand("enable m 0"));
    // Ticking a disabled machine is not a failure: the command returns true and the machine stays
    // where it is.
    EXPECT_TRUE(list.runCommand("tick m 10"));
    EXPECT_EQ(variable(m.script(), "a"), 1.0);  // disabled: not ticked
    EXPECT_TRUE(list.runCommand("enable m 1"));
    // Only "0" and "false" disable: the word in capitals enables.
    for (const char* word : {"false", "FALSE", "0", "no"}) {
        EXPECT_TRUE(list.runCommand(std::string("enable m ") + word));
        EXPECT_EQ(m.isEnabled(), std::string(word) == "FALSE" || std::string(word) == "no") << word;
    }
    EXPECT_TRUE(list.runCommand("enable m 1"));
    // The jump to init made before the machine was disabled is still unspent, so this tick runs
    // that pass and takes a from 1 to 2.
    EXPECT_TRUE(list.runCommand("tickEach 10"));
    EXPECT_EQ(variable(m.script(), "a"), 2.0);

    EXPECT_TRUE(list.runCommand("goto m \"other\""));
    EXPECT_EQ(m.status(), machineRUNNING);
    EXPECT_EQ(m.script().currentStateName(), "other");
    EXPECT_FALSE(list.runCommand("goto m nowhere"));
    EXPECT_EQ(m.status(), machineERROR);
    EXPECT_EQ(m.script().errorText(), " | [005]\to = o + 1, state not found: nowhere");
    EXPECT_FALSE(list.runCommand("queue m init"));  // in error
    // The number is beyond int32_t, the type of a tick budget, which ends at 2147483647. The
    // machine is also still in error here.
    EXPECT_FALSE(list.runCommand("tick m 99999999999"));

    // Queueing a missing state while running puts the machine in error without a text.
    script("r.sm", kTwoStates);
    ASSERT_TRUE(list.runCommand("add r " + dir.file("r.sm")));
    // The command itself succeeds; the missing state shows in the status alone.
    EXPECT_TRUE(list.runCommand("queue r nowhere"));
    EXPECT_EQ(list.at(1)->status(), machineERROR);
    EXPECT_THAT(log.text(), HasSubstr("ERROR StateMachineManager name=r file=" + dir.file("r.sm") + " err=\n"));
}

TEST_F(StateMachineManagerTest, FailedCommandsAreLoggedWithinABudget) {
    for (int i = 0; i < 21; ++i) EXPECT_FALSE(list.runCommand("jump \"a b\" x"));
    const std::string text = log.text();
    // The words are shown in five places, with a quoted "a b" filling one and unused places left
    // empty. Index -1 means that no machine has that name.
    EXPECT_THAT(text, HasSubstr("WARN state machine command {jump,a b,x,,} index=-1, failed: unknown command (jump)"));
    EXPECT_THAT(text, HasSubstr("WARN state machine command, reporting limit reached\n"));
    size_t count = 0;
    // The notice about the limit does not contain the searched phrase, so this counts just the
    // failures logged with their reason: 20 of the 21.
    for (size_t p = text.find("failed: unknown"); p != std::string::npos; p = text.find("failed: unknown", p + 1))
        ++count;
    EXPECT_EQ(count, 20u);
}

TEST_F(StateMachineManagerTest, ReloadAfterTheFileChanged) {
    const std::string file = script("m.sm", "state init\nv = 1\nend state\n");
    ASSERT_TRUE(list.runCommand("add m " + file));
    EXPECT_TRUE(list.runCommand("tick m 10"));
    EXPECT_EQ(variable(list.at(0)->script(), "v"), 1.0);
    script("m.sm", "state init\nv = 2\nend state\n");
    // Rewriting the file changes nothing in the list until a reload reads it again. The reload
    // does not run the script, so the tick after it is needed before v becomes 2.
    EXPECT_TRUE(list.runCommand("reloadEach"));
    EXPECT_TRUE(list.runCommand("tick m 10"));
    EXPECT_EQ(variable(list.at(0)->script(), "v"), 2.0);

    // A reload that keeps a halting debug value comes back halted at the first line of init.
    script("m.sm", "state init\nv = 3 + script.debug\nend state\n");
    // This reload brings in the new script without keeping a debug value; the value is then set,
    // and the second reload is told to keep it.
    ASSERT_TRUE(list.reload(0, false));
    ASSERT_TRUE(list.setDebugValue(0, 1));
    ASSERT_TRUE(list.reload(0, true));
    StateMachineManager& m = *list.at(0);
    EXPECT_EQ(m.debugValue(), 1);
    // Line indexes count from 0, so 1 is the assignment after "state init".
    EXPECT_EQ(m.script().currentLine(), 1);
    int32_t budget = 10;
    m.tick(budget, false);
    // The tick had budget to spare, so v staying 0 shows that the halt held the assignment back.
    EXPECT_EQ(variable(m.script(), "v"), 0.0);

    script("m.sm", "state init\ngoto\nend state\n");
    // A reload counts as done even when the new text does not compile, so the status has to be
    // checked as well.
    EXPECT_TRUE(list.runCommand("reload m"));
    EXPECT_EQ(list.at(0)->status(), machineERROR);
    EXPECT_FALSE(list.reload(5, false));
}

TEST_F(StateMachineManagerTest, AddEachNamesMachinesAfterTheirFiles) {
    script("lib/pump.sm", kTwoStates);
    script("lib/valve.SM", kTwoStates);
    script("lib/note.txt", "x");
    // A machine is named by the prefix, a dot and the file name without its ending. The pattern
    // also takes the ending in capitals, and note.txt is left out.
    EXPECT_TRUE(list.runCommand("addEach plant " + dir.file("lib/*.sm")));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.find("plant.pump"), 0);
    EXPECT_EQ(list.find("plant.valve"), 1);
    EXPECT_FALSE(list.runCommand("addEach plant " + dir.file("lib/*.none")));
}

// Writes both kinds of call into one list of strings, so a single comparison covers order, ids and
// labels. It knows one menu title, Extras; with another title the list has to fall back.
class RecordingMenus : public StateMachineMenuHost {
public:
    bool hasMenu(const std::string& title) override { return title == "Extras"; }
    bool hasFileMenu() override { return true; }
    void addSeparator(const std::string& title) override { items.push_back(title + ":-"); }
    void addItem(const std::string& title, int32_t id, const std::string& label) override {
        items.push_back(title + ":" + std::to_string(id) + ":" + label);
    }
    std::vector<std::string> items;
};

TEST_F(StateMachineManagerTest, MenuItemsQueueTheirState) {
    RecordingMenus menus;
    list.setMenuHost(&menus);
    script("m.sm", kTwoStates);
    ASSERT_TRUE(list.runCommand("add m " + dir.file("m.sm")));
    // The mark <sep> asks for a separator before the item and is cut from the label.
    EXPECT_TRUE(list.runCommand("menu m other Extras \"<sep>Run other\""));
    EXPECT_FALSE(list.runCommand("menu m other Extras again"));  // never the same action twice
    EXPECT_TRUE(list.runCommand("menu m init Nowhere Start"));
    // The ids run on across menus, 35 and then 36. The host has no menu Nowhere, so that item
    // arrives with an empty title.
    EXPECT_EQ(menus.items, (std::vector<std::string>{"Extras:-", "Extras:35:Run other", ":36:Start"}));
    EXPECT_EQ(list.menuAction(0), "queue \"m\" \"other\"");
    EXPECT_FALSE(list.runCommand("menu m init Extras Text", false));
    EXPECT_FALSE(list.runCommand("menu m missing Extras Text"));
    EXPECT_FALSE(list.runCommand("menu m init Extras"));
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("failed: not from main thread"));
    EXPECT_THAT(text, HasSubstr("failed: machine state (missing) not found"));
    EXPECT_THAT(text, HasSubstr("failed: menuText missing"));
    // The repeated action is refused without a log line, unlike the other refusals here.
    EXPECT_THAT(text, Not(HasSubstr("{menu,m,other,Extras,again}")));
    // The stored action works as a command.
    EXPECT_TRUE(list.runCommand(list.menuAction(0)));
    EXPECT_EQ(list.at(0)->pendingState(), "other");

    // Six Extras slots in all: with two taken, four more fit and the seventh item is refused.
    script("n.sm", "state s1\nend state\nstate s2\nend state\nstate s3\nend state\n"
                   "state s4\nend state\nstate s5\nend state\n");
    ASSERT_TRUE(list.runCommand("add n " + dir.file("n.sm")));
    for (const std::string state : {"s1", "s2", "s3", "s4"})
        EXPECT_TRUE(list.runCommand("menu n " + state + " Extras " + state)) << state;
    // The item meant for Nowhere takes a slot too, so 2 + 4 items fill all six.
    EXPECT_FALSE(list.runCommand("menu n s5 Extras s5"));
    EXPECT_EQ(menus.items.size(), 7u);  // the separator and six items
    EXPECT_THAT(log.text(), HasSubstr("failed: maximum menu machines (6) reached"));
}

TEST_F(StateMachineManagerTest, ListingsReportsAndSnapshots) {
    list.setDebugWindows(true);
    script("m.sm", "state init\nfor i=0 i<2 i+=1\nx = i\nend for\nend state\n");
    ASSERT_TRUE(list.runCommand("add m " + dir.file("m.sm")));
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr(" | [002]\tfor i=0 i<2 i+=1 >>>  what=18 depth=1 init: what=0 text=i=0 test: what=0 "
                                "text=i<2 inc: what=0 text=i+=1\n"));
    EXPECT_THAT(text, HasSubstr(" | [003]\tx = i >>>  what=10 depth=2 expression= what=0 text=x = i\n"));

    StateMachineInfo info;
    ASSERT_TRUE(list.getInfo(0, info, true, false));
    EXPECT_EQ(info.machineName, "m");
    EXPECT_EQ(info.uniqueId, 1);
    EXPECT_EQ(info.statusReport,
              "RUNNING , state init\nname=m, source filename=" + dir.file("m.sm") + "\nsource:\n-> | [002]\tfor i=0 i<2 i+=1");
    int32_t budget = 1;
    list.tick(0, budget);
    StateMachineInfo unchanged;
    ASSERT_TRUE(list.getInfo(0, unchanged, false, false));
    EXPECT_EQ(unchanged.statusReport, list.at(0)->script().activityText());
    ASSERT_TRUE(list.getInfo(0, info, true, true));
    EXPECT_THAT(info.statusReport, HasSubstr("ticked=1\n"));
    // The window starts four lines above the current one. Places before the script's first line
    // show dashes, and places after its last show a bare number.
    EXPECT_THAT(info.statusReport, HasSubstr("source:\n     [---]\n     [---]\n   | [001]\tstate init\n   | [002]\tfor i=0 i<2 i+=1\n-> | [003]"));
    EXPECT_THAT(info.statusReport, HasSubstr("\n   | [005]\tend state\n     [006]\n     [007]\n     [008]"));
    EXPECT_FALSE(list.getInfo(3, info, true, true));
}

TEST_F(StateMachineManagerTest, VariableDumpsOfScriptTerms) {
    auto m = machine("state init\nx = 1\nend state\n");
    StateMachineScript& s = m->script();
    auto* numbers = s.terms().addWithNumberVariable(std::make_unique<StateMachineTermValueMap>("arr"), s.variables());
    auto* words = s.terms().addWithNumberVariable(std::make_unique<StateMachineTermValueMap>("w"), s.variables());
    ExpressionResult value;
    value.setNumber(7, false);
    // Keys 0 to 40 make 41 entries. The heading gives that full count, while the text stops after
    // 32 of them, keys 0 to 31, and ends with dots.
    for (int k = 0; k <= 40; ++k) numbers->set(std::to_string(k), value);
    words->set("key", value);
    std::vector<std::string> texts;
    ASSERT_TRUE(s.variables().dumpVariable("arr", texts));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "arr (41)");
    EXPECT_THAT(texts[1], HasSubstr("\n  31: "));
    EXPECT_THAT(texts[1], Not(HasSubstr("\n  32: ")));
    EXPECT_EQ(texts[1].substr(texts[1].size() - 6), "\n  ...");
    texts.clear();
    ASSERT_TRUE(s.variables().dumpVariable("w", texts));
    // A map without integer keys still dumps successfully, with this note in place of entries.
    EXPECT_EQ(texts[1], "[no int keys]");
    texts.clear();
    EXPECT_FALSE(s.variables().dumpVariable("\"arr\"", texts));
    EXPECT_FALSE(s.variables().dumpVariable("nothing", texts));
}

}  // namespace
