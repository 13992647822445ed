// The action language without a window: verification with its log texts, what each command
// posts to the main shell, nesting through variables, the machine-command queue, the
// register write of an expression, programs started as argument vectors, and the click
// guard against a second URL click.
#include "widgets/ActionLanguage.h"
#include "platform/ProcessLauncher.h"

#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "tests/support/FakeShellServices.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/LogLines.h"
#include "tests/support/RecordingLauncher.h"
#include "widgets/UiHandOff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class FakeWriter : public ActionRegisterWriter {
public:
    bool online = true;
    std::vector<std::pair<int32_t, int64_t>> writes;
    bool isOnline() override { return online; }
    bool write(Regid& regid, int64_t value, const BitField*) override {
        writes.emplace_back(regid.id(), value);
        return true;
    }
    std::shared_ptr<ActionRegisterWriter> keepForLater() const override { return std::make_shared<FakeWriter>(*this); }
};

std::vector<std::string> boxes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t style) {
    boxes.push_back(caption + ":" + message + ":" + std::to_string(style));
    return kMessageYes;
}
int32_t answerNo(const std::string& message, const std::string&, int32_t) {
    boxes.push_back(message);
    return kMessageNo;
}

class ActionLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        setMessageFunction(recordBox);
        machineCommandQueue().reset();
        ActionItem::resetUrlGuard();
    }
    void TearDown() override {
        setMessageFunction(nullptr);
        machineCommandQueue().reset();
        ActionItem::resetUrlGuard();
    }
    std::vector<std::string> run(const std::string& text) {
        shell.requests.clear();
        ActionItemThings::runAction(text, shell, &writer, nullptr);
        return shell.requests;
    }
    FakeShellServices shell;
    FakeWriter writer;
    LogLines log;
};

TEST_F(ActionLanguage, VerifiesCommandsAndNamesTheBadOne) {
    struct Case {
        std::string text;
        bool passes;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"", true, {}},
        {"sleepMs=10; readAllFromDrive ;evalVisible", true, {}},
        {"variableAndReset=next;variable=next;setFocus=speed;incValue=-2;addLog=x @a@", true, {}},
        {"queueMachine=now idle;menuSelect=File->Save;reloadEachMachine=all", true, {}},
        {"saveFile;loadFile", true, {}},
        {"saveFile=registers=backup.qrf overwrite=1", true, {}},
        {"sleepMs=5;jumpAround=3;evalVisible", false,
         {"ERROR ActionItemThings::verifyAction(jumpAround=3) action not recognised"}},
        {"saveFile=nonsense=1", false,
         {"ERROR ActionItemThings::verifyAction(saveFile=nonsense=1) action not recognised"}},
        // a name inside a longer word is not a command
        {"myvariable=3", false, {"ERROR ActionItemThings::verifyAction(myvariable=3) action not recognised"}},
    };
    for (const Case& c : cases) {
        log.take();
        EXPECT_EQ(ActionItemThings::verifyAction(c.text), c.passes) << c.text;
        std::vector<std::string> errors;
        for (const std::string& line : log.take()) {
            if (line.starts_with("ERROR")) errors.push_back(line);
        }
        // the file-name reader may log its own refusal first; the action's own line is last
        if (!c.log.empty()) {
            ASSERT_FALSE(errors.empty()) << c.text;
            EXPECT_EQ(errors.back(), c.log.back()) << c.text;
        } else {
            EXPECT_TRUE(errors.empty()) << c.text;
        }
    }
    log.take();
    EXPECT_FALSE(ActionItemThings::verifyAction("evalVisible", 6));
    EXPECT_EQ(log.take(), std::vector<std::string>{
                              "ERROR ActionItemThings::verifyAction(evalVisible) action recursion too deep"});
}

TEST_F(ActionLanguage, CommandsPostWhatTheySay) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setString("who", "axis X1");
    globals.setString("empty", "");
    EXPECT_EQ(run("readAllFromDrive;saveFile;loadFile=registers=a.qrf;evalVisible;setFocus=speed;incValue=-3;"
                  "addLog=[@who@] done@empty@!;menuSelect=Drive->Connect;bogus;;sleepMs=0;sleepMs=-5"),
              (std::vector<std::string>{"updateAll", "save()", "load(registers=a.qrf)", "evalVisible", "focus(speed)",
                                        "inc(-3)", "log([axis X1] done!)", "menu(Drive->Connect)"}));
    EXPECT_EQ(ActionItemThings::expandVariables("a@@b@unsetVariableName@c"), "abc");
    // A step is a whole decimal or 0x number of 32 bits: never octal, never wrapped, never a prefix.
    EXPECT_EQ(run("incValue=012;incValue=0x10;incValue=4294967297;incValue=5abc"),
              (std::vector<std::string>{"inc(12)", "inc(16)", "inc(0)", "inc(0)"}));
}

TEST_F(ActionLanguage, VariablesNestUpToTheLimit) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setString("step1", "evalVisible;variable=step2");
    globals.setString("step2", "setFocus=done");
    EXPECT_EQ(run("variable=step1"), (std::vector<std::string>{"evalVisible", "focus(done)"}));

    globals.setString("once", "readAllFromDrive");
    EXPECT_EQ(run("variableAndReset=once"), std::vector<std::string>{"updateAll"});
    EXPECT_EQ(run("variableAndReset=once"), std::vector<std::string>{});

    // a variable that runs itself stops silently
    globals.setString("loop", "evalVisible;variable=loop");
    log.take();
    std::vector<std::string> posted = run("variable=loop");
    EXPECT_FALSE(posted.empty());
    EXPECT_LE(posted.size(), 6u);
    for (const std::string& line : log.take()) EXPECT_FALSE(line.starts_with("ERROR")) << line;
}

TEST_F(ActionLanguage, MachineCommandsQueueOrRunNow) {
    EXPECT_EQ(run("queueMachine=now idle;tickEachMachine=all;loadMachine=pump"),
              (std::vector<std::string>{"now(queue  idle)", "machine(tickEach all)", "machine(add pump)"}));
    EXPECT_EQ(machineCommandQueue().waiting(), 2);

    machineCommandQueue().reset();
    log.take();
    for (int i = 0; i < MachineCommandQueue::kLimit; ++i) {
        EXPECT_TRUE(ActionItemThings::addPendingMachineEvent(shell, "tick ", "m"));
    }
    EXPECT_FALSE(ActionItemThings::addPendingMachineEvent(shell, "tick ", "m102"));
    EXPECT_FALSE(ActionItemThings::addPendingMachineEvent(shell, "tick ", "m103"));
    EXPECT_EQ(log.take(), std::vector<std::string>{
                              "ERROR ActionItemThings::addPendingMachineEvent(tick m102) event queue too big 101"});
    machineCommandQueue().taken();
    EXPECT_TRUE(ActionItemThings::addPendingMachineEvent(shell, "tick ", "again"));
}

TEST_F(ActionLanguage, ReadFromDriveNeedsAnOpenPort) {
    EXPECT_EQ(run("readFromDrive=0x30,0x31"), (std::vector<std::string>{"written(48)", "written(49)"}));
    writer.online = false;
    EXPECT_EQ(run("readFromDrive=0x30"), std::vector<std::string>{});
    EXPECT_EQ(boxes, std::vector<std::string>{"Error:Drive is not online!:528"});
}

// A shell whose sleeps wait until the test lets them end, as the main window's timers do.
class HeldSleepsShell : public FakeShellServices {
public:
    void runAfter(int32_t milliseconds, std::function<void()> work) override {
        requests.push_back("after(" + std::to_string(milliseconds) + ")");
        held.push_back(std::move(work));
    }
    void wake() {
        std::function<void()> work = std::move(held.front());
        held.erase(held.begin());
        work();
    }
    std::vector<std::function<void()>> held;
};

// "sleepMs=" hands the commands after it, nested ones too, to the shell's timer and returns;
// they run in their order when it fires, with a writer of their own (the clicked control's
// may be gone by then), and not at all once the shell has gone.
TEST_F(ActionLanguage, ASleepLeavesTheCommandsAfterItToTheShellInTheirOrder) {
    getGlobalExpressionItemList().setString("later", "sleepMs=20;readFromDrive=0x31;addLog=c");
    {
        HeldSleepsShell sleeps;
        auto clicked = std::make_unique<FakeWriter>();
        ActionItemThings::runAction("addLog=a;sleepMs=50;addLog=b;variable=later;evalVisible", sleeps, clicked.get(),
                                    nullptr);
        clicked.reset();
        EXPECT_EQ(sleeps.requests, (std::vector<std::string>{"log(a)", "after(50)"}));
        sleeps.wake();
        EXPECT_EQ(sleeps.requests, (std::vector<std::string>{"log(a)", "after(50)", "log(b)", "after(20)"}));
        sleeps.wake();
        EXPECT_EQ(sleeps.requests, (std::vector<std::string>{"log(a)", "after(50)", "log(b)", "after(20)",
                                                              "written(49)", "log(c)", "evalVisible"}));
        EXPECT_TRUE(sleeps.held.empty());

        ActionItemThings::runAction("sleepMs=5;addLog=never", sleeps, nullptr, nullptr);
        ASSERT_EQ(sleeps.held.size(), 1u);
        setShellServices(nullptr);  // the window closed meanwhile
        sleeps.wake();
        EXPECT_EQ(sleeps.requests.back(), "after(5)");
    }
    setShellServices(&shell);
}

TEST_F(ActionLanguage, RunOpensWritesAndStartsProgramsWithoutAShell) {
    RecordingLauncher launcher;
    ActionItemThings things;
    things.url = "https://example.org/manual";
    // description text with shell syntax stays words of one program
    things.command = "viewer \"my file; rm -rf ~\" $(id) `x`";
    things.script = "init.qsf";
    things.expressionIndex = getGlobalExpressionItemList().addStatementWithSource("40+2", "test, action");
    ASSERT_GE(things.expressionIndex, 0);
    things.regid = Regid(0x31);
    things.action = "evalVisible";
    EXPECT_TRUE(things.hasAction());
    EXPECT_EQ(things.getDescription(), "https://example.org/manual");

    things.run(shell, launcher, &writer);
    EXPECT_EQ(launcher.urls, std::vector<std::string>{"https://example.org/manual"});
    ASSERT_EQ(launcher.programs.size(), 1u);
    EXPECT_EQ(launcher.programs[0], (std::vector<std::string>{"viewer", "my file; rm -rf ~", "$(id)", "`x`"}));
    EXPECT_EQ(writer.writes, (std::vector<std::pair<int32_t, int64_t>>{{0x31, 42}}));
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"script(init.qsf)", "written(49)", "evalVisible"}));

    writer.online = false;
    writer.writes.clear();
    things.run(shell, launcher, &writer);
    EXPECT_TRUE(writer.writes.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{"Error:Drive is not online!:528"});
    EXPECT_TRUE(ActionItemThings{}.isEmpty());
}

TEST_F(ActionLanguage, RealLauncherPassesWordsUnchanged) {
    // /bin/sh only as the program of the test: the action's words reach it as arguments,
    // so the ";" does not end a command and "exit 3" is never run.
    ProcessDesktopLauncher launcher;
    std::string error;
    EXPECT_EQ(launcher.runProgram(platform::splitCommandWords("/bin/sh -c \"exit $#\" zero \"a;exit 3\" b"), error), 2);
    EXPECT_EQ(launcher.runProgram(platform::splitCommandWords("no-such-program-here"), error), -1);
    EXPECT_FALSE(error.empty());
}

// A started program's exit code reaches the user-interface thread (the queue's) and no other;
// one that cannot start is told at once and ends nothing.
TEST_F(ActionLanguage, AStartedProgramsEndComesToTheUserInterfaceThread) {
    UiWorkQueue queue;
    setUiWorkSink(&queue);
    ProcessDesktopLauncher launcher;
    std::string error;
    std::vector<std::pair<int32_t, bool>> ends;  // exit code, on the user-interface thread
    auto ended = [&](int32_t code) { ends.emplace_back(code, onUiThread()); };
    ASSERT_TRUE(launcher.startProgram({"/bin/sh", "-c", "exit 5"}, error, ended)) << error;
    EXPECT_FALSE(launcher.startProgram({"no-such-program-here"}, error, ended));
    EXPECT_FALSE(error.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ends.empty() && std::chrono::steady_clock::now() < deadline) {
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ends, (std::vector<std::pair<int32_t, bool>>{{5, true}}));
    setUiWorkSink(nullptr);
}

TEST_F(ActionLanguage, UrlClickGuardIsTestedBeforeTheQuestion) {
    RecordingLauncher launcher;
    ActionItem link;
    link.url = "https://example.org";
    const ActionItem::Clock::time_point t0{};
    EXPECT_TRUE(link.click(shell, launcher, &writer, t0 + std::chrono::seconds(100)));

    ActionItem confirmed;
    confirmed.popup = "9:question:Write the set point?";  // above any popupLevel: always asked
    confirmed.action = "evalVisible";
    boxes.clear();
    // within 2 s of the URL click: ignored, and nobody is asked
    EXPECT_FALSE(confirmed.click(shell, launcher, &writer, t0 + std::chrono::milliseconds(101500)));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(confirmed.clickCount, 0);
    // later: asked, and the confirmed click runs
    shell.requests.clear();
    EXPECT_TRUE(confirmed.click(shell, launcher, &writer, t0 + std::chrono::milliseconds(102500)));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(shell.requests, std::vector<std::string>{"evalVisible"});
    EXPECT_EQ(confirmed.clickCount, 1);

    setMessageFunction(answerNo);
    shell.requests.clear();
    EXPECT_FALSE(confirmed.click(shell, launcher, &writer, t0 + std::chrono::seconds(200)));
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_EQ(launcher.urls.size(), 1u);
}

}  // namespace

namespace {

// An element's actions become things that run what the element says: its "expression=" is
// registered once and written to its register only when the caller asks for the register.
TEST_F(ActionLanguage, ActionsFilledFromAnElementRunWhatItSays) {
    MorvexSettingsGUIElement element(
        "button label=Stop regid=0x31 expression=\"6*7\" URL=https://example.org action=\"evalVisible;bogus\"");
    element.sourceFile = "page.txt";
    element.sourceLine = 4;
    log.take();
    ActionItemThings withRegister;
    int page = 0;
    initActionItem(withRegister, element, &page, true);
    std::vector<std::string> errors;
    for (const std::string& line : log.take()) {
        if (line.starts_with("ERROR")) errors.push_back(line);
    }
    EXPECT_EQ(errors, std::vector<std::string>{"ERROR ActionItemThings::verifyAction(bogus) action not recognised"});
    EXPECT_EQ(withRegister.url, "https://example.org");
    EXPECT_EQ(withRegister.pageLink, &page);
    EXPECT_EQ(withRegister.regid.id(), 0x31);
    ASSERT_GE(withRegister.expressionIndex, 0);

    RecordingLauncher launcher;
    withRegister.run(shell, launcher, &writer);
    EXPECT_EQ(writer.writes, (std::vector<std::pair<int32_t, int64_t>>{{0x31, 42}}));
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"written(49)", "evalVisible"}));

    ActionItemThings withoutRegister;
    initActionItem(withoutRegister, element, nullptr, false);
    EXPECT_EQ(withoutRegister.regid.id(), 0);
    writer.writes.clear();
    withoutRegister.run(shell, launcher, &writer);
    EXPECT_TRUE(writer.writes.empty()) << "an evaluate element's expression is evaluated, never written";
}

}  // namespace
