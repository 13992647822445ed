// RegisterScript::execute for line scripts: opening a "qvx" file, and compiling a "qvs"
// source with a small stand-in compiler (a shell script in the test's folder) named by
// "compileZiz=".
#include "scripting/RegisterScript.h"

#include "scripting/ZolmarScript.h"
#include "settings/MorvexSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

class Collector : public ZolmarScriptOutput {
public:
    void scriptOutput(const std::string& text, bool lineEnd) override { text_ += text + (lineEnd ? "\n" : ""); }
    std::string text_;
};

class RegisterScriptExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousCommand_ = getMorvexSettings().compileZiz;
        std::filesystem::create_directories(dir_.file("my tools"));
        std::filesystem::create_directories(dir_.file("my dir"));
        // The compiler takes an option and the two names, turns "say" into "msg", counts its
        // runs and answers 3 while a "fail" file exists.
        compiler_ = dir_.file("my tools/compile.sh");
        dir_.write("my tools/compile.sh", "#!/bin/sh\n"
                                          "[ $# -eq 3 ] && [ \"$1\" = -x ] || exit 9\n"
                                          "echo run >> '" + dir_.file("runs") + "'\n"
                                          "sed 's/^say /msg /' \"$2\" > \"$3\"\n"
                                          "[ -e '" + dir_.file("fail") + "' ] && exit 3\n"
                                          "exit 0\n");
        ::chmod(compiler_.c_str(), 0755);
        getMorvexSettings().compileZiz = "\"" + compiler_ + "\" -x";
        source_ = dir_.file("my dir/s.qvs");
        dir_.write("my dir/s.qvs", "say hello\n");
    }
    void TearDown() override { getMorvexSettings().compileZiz = previousCommand_; }

    // A line script for `name` with an interpreter whose output the test collects.
    std::unique_ptr<RegisterScript> lineScript(const std::string& name) {
        auto script = std::make_unique<RegisterScript>();
        script->setFileName(name);
        attach(*script);
        return script;
    }
    void attach(RegisterScript& script) {
        auto interpreter = std::make_unique<ZolmarScript>();
        interpreter->hooks.output = &output_;
        script.attachInterpreter(std::move(interpreter));
    }
    int runs() {
        std::string text = dir_.read("runs");
        return int(std::count(text.begin(), text.end(), '\n'));
    }

    TempDir dir_;
    LogCapture log_;
    Collector output_;
    std::string previousCommand_, compiler_, source_;
};

TEST_F(RegisterScriptExecuteTest, CompilesASourceOnceAndRunsTheCompiledFile) {
    auto script = lineScript(source_);
    ASSERT_EQ(script->execute(nullptr), 0) << script->errorMessage();
    EXPECT_TRUE(script->running());
    EXPECT_EQ(script->execute(nullptr), -1);  // already running
    EXPECT_EQ(script->runLineScript(), ZolmarScript::kFileEnd);
    EXPECT_EQ(output_.text_, "hello\n");
    EXPECT_EQ(runs(), 1);  // the blank in the source's path kept it one argument
    std::string compiled = script->temporaryFileName();
    EXPECT_TRUE(std::filesystem::exists(compiled));
    EXPECT_NE(log_.text().find("INFO  compileZiz: \"" + compiler_ + "\" -x \"" + source_ + "\" " + compiled + "\n"),
              std::string::npos);

    // A second run uses the compiled file again.
    attach(*script);
    ASSERT_EQ(script->execute(nullptr), 0);
    EXPECT_EQ(script->runLineScript(), ZolmarScript::kFileEnd);
    EXPECT_EQ(runs(), 1);

    // An edited source is compiled again.
    dir_.write("my dir/s.qvs", "say again\n");
    std::filesystem::last_write_time(source_, std::filesystem::last_write_time(compiled) + std::chrono::seconds(5));
    attach(*script);
    ASSERT_EQ(script->execute(nullptr), 0);
    EXPECT_EQ(script->runLineScript(), ZolmarScript::kFileEnd);
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(output_.text_, "hello\nhello\nagain\n");
    EXPECT_FALSE(std::filesystem::exists(compiled));

    // Another kind of script deletes the compiled file; so does the end of the script.
    compiled = script->temporaryFileName();
    dir_.write("plain.qvx", "msg plain\n");
    script->setFileName(dir_.file("plain.qvx"));
    attach(*script);
    ASSERT_EQ(script->execute(nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(compiled));
    EXPECT_EQ(script->temporaryFileName(), "");
    EXPECT_EQ(script->runLineScript(), ZolmarScript::kFileEnd);
    script->setFileName(source_);
    attach(*script);
    ASSERT_EQ(script->execute(nullptr), 0);
    compiled = script->temporaryFileName();
    script.reset();
    EXPECT_FALSE(std::filesystem::exists(compiled));
}

TEST_F(RegisterScriptExecuteTest, AFailingCompileStillRunsAndIsLogged) {
    dir_.write("fail", "");
    auto script = lineScript(source_);
    ASSERT_EQ(script->execute(nullptr), 0);
    EXPECT_EQ(script->runLineScript(), ZolmarScript::kFileEnd);
    EXPECT_EQ(output_.text_, "hello\n");
    EXPECT_NE(log_.text().find("WARN  compileZiz exit status 3: \"" + compiler_ + "\" -x"), std::string::npos);
}

TEST_F(RegisterScriptExecuteTest, ACompilerThatCannotStartIsRememberedUntilReleased) {
    getMorvexSettings().compileZiz = "\"" + dir_.file("no such compiler") + "\"";
    auto script = lineScript(source_);
    EXPECT_EQ(script->execute(nullptr), -1);
    EXPECT_EQ(script->errorMessage().rfind("compileZiz failed! \"" + dir_.file("no such compiler") + "\" \"" + source_ +
                                               "\" /",
                                           0),
              0U)
        << script->errorMessage();
    EXPECT_EQ(script->temporaryFileName(), "compileZiz failed!");
    EXPECT_EQ(script->lastStatus(), ZolmarScript::kFileNotFound);
    EXPECT_FALSE(script->running());
    EXPECT_EQ(script->interpreter(), nullptr);

    // The failure is used again without a second attempt, even with a working command.
    getMorvexSettings().compileZiz = "\"" + compiler_ + "\" -x";
    attach(*script);
    EXPECT_EQ(script->execute(nullptr), -1);
    EXPECT_EQ(runs(), 0);
    script->release();
    attach(*script);
    EXPECT_EQ(script->execute(nullptr), 0);
    EXPECT_EQ(runs(), 1);

    getMorvexSettings().compileZiz = "";
    auto undefined = lineScript(source_);
    EXPECT_EQ(undefined->execute(nullptr), -1);
    EXPECT_EQ(undefined->errorMessage(), "compileZiz undefined!");
}

TEST_F(RegisterScriptExecuteTest, LineAndRegisterScriptsThatCannotRun) {
    auto missing = lineScript(dir_.file("none.qvx"));
    EXPECT_EQ(missing->execute(nullptr), -1);
    EXPECT_EQ(missing->errorMessage(), "ZOLMARSCRIPT_FILE_NOTFOUND (No such file or directory)");
    EXPECT_EQ(missing->lastStatus(), -1);

    RegisterScript registers;
    dir_.write("r.qsf", "SLEEP 1\n");
    ASSERT_EQ(registers.load(dir_.file("r.qsf")), 0);
    EXPECT_EQ(registers.execute(nullptr), 1);  // a register script needs a port
    EXPECT_FALSE(registers.running());

    // A run ended by an error keeps its status; stepping after the end does nothing.
    dir_.write("e.qvx", "msg one\nerror stop\nmsg never\n");
    auto failing = lineScript(dir_.file("e.qvx"));
    ASSERT_EQ(failing->execute(nullptr), 0);
    EXPECT_EQ(failing->runLineScript(), ZolmarScript::kUserError);
    EXPECT_EQ(failing->lastStatus(), ZolmarScript::kUserError);
    EXPECT_EQ(failing->stepLineScript(), ZolmarScript::kFileNotOpen);
    EXPECT_EQ(output_.text_, "one\nstop\n");

    // A stop between steps ends the run where it is.
    dir_.write("loop.qvx", ":top\ngoto :top\n");
    auto endless = lineScript(dir_.file("loop.qvx"));
    ASSERT_EQ(endless->execute(nullptr), 0);
    int steps = 0;
    EXPECT_EQ(endless->runLineScript([&steps] { return ++steps > 50; }), ZolmarScript::kOk);
    EXPECT_FALSE(endless->running());
}

}  // namespace
