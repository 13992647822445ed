// Compiling and linking state-machine scripts: keywords, includes, defines, functions, the
// block structure and the compile errors with their locations.

#include "tests/support/MachineTestFixture.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// Compiles short scripts and checks what is left in the StateMachineScript: the error text, the
// record of each line and the variables bound by defines and by the linker. An empty error text
// means that compiling and linking both passed, so tests asserting on line records mostly check it
// first. Indexes given to line(), and those returned by findState(), count from 0 over all lines,
// included ones too, while the bracketed numbers in messages count from 1 within a file. Files to
// be included must be written before the script that names them is compiled.
struct ErrorCase {
    const char* script;
    const char* error;  // the whole error text
};

class StateMachineScriptTest : public MachineTest {};

TEST_F(StateMachineScriptTest, CompileAndLinkErrorsCarryTheirLineLocation) {
    // A message is made of the location, the source line and the reason, and is compared whole,
    // trailing blanks included. The first error ends the work: the script with two else lines also
    // lacks its end state, but just the second else is told.
    const ErrorCase cases[] = {
        {"state a\nendif x\nend state\n", " | [002]\tendif x, unexpected text: x"},
        {"state a\ngoto\nend state\n", " | [002]\tgoto, name exprected"},
        {"state a\ngoto b c\nend state\n", " | [002]\tgoto b c, unexpected text: c"},
        {"state a\nfor i=0 i<3\nend for\nend state\n", " | [002]\tfor i=0 i<3, expected: init test inc "},
        {"state a\ncall f 1\nend state\nfunction f x\nend function\n", " | [002]\tcall f 1, function not found: f"},
        {"function f x\ncall f x\nend function\n", " | [002]\tcall f x, recursion not allowed: f"},
        {"function f a b\nend function\nstate s\nf 1\nend state\n",
         " | [004]\tf 1, parameter count: got=1 expected=2"},
        {"function f\nfunction g\n", " | [002]\tfunction g, already in function: f"},
        {"function f\nend function\nfunction F\n", " | [003]\tfunction F, function already defined: F"},
        {"state a\nreturn\nend state\n", " | [002]\treturn, not in function: "},
        {"#define log 1\n", " | [001]\t#define log 1, already defined #define: lhs=log, rhs= 1"},
        {"#define x y+1\n", " | [001]\t#define x y+1, simple immediate value expected for #define: lhs=x, rhs= y+1"},
        {"state a\nx = ??\nend state\n", " | [002]\tx = ??, expression: bad expression: x = ??"},
        {"state a\nfor i=0 ?? i=i+1\nend for\nend state\n", " | [002]\tfor i=0 ?? i=i+1, for test: bad expression: ??"},
        // the block structure
        {"state a\nstate b\n", " | [002]\tstate b, state unexpected "},
        {"state a\nif 1\nstate b\n", " | [003]\tstate b, state unexpected "},
        {"state a\nfunction f\n", " | [002]\tfunction f, function unexpected "},
        {"x = 1\n", " | [001]\tx = 1, unexpected outside state ... end state"},
        {"pause 1\n", " | [001]\tpause 1, unexpected outside state ... end state"},
        {"state a\nif 1\nelse\nelse\n", " | [004]\telse, else unexpected "},
        {"state a\nif 1\nelse\nelif 1\n", " | [004]\telif 1, else if unexpected "},
        {"state a\nfor i=0 i<1 i=i+1\nendif\n", " | [003]\tendif, end if unexpected "},
        {"state a\nif 1\nend for\n", " | [003]\tend for, end for unexpected "},
        {"state a\nif 1\nend state\n", " | [003]\tend state, end state unexpected "},
        {"function f\nend state\n", " | [002]\tend state, end state unexpected "},
        {"function f\nif 1\nend function\n", " | [003]\tend function, end func unexpected "},
        {"state a\nx = 1\n\n", " | [003]\t, unexpected end of file"},
        {"\n// only a comment\n", " | [001]\t, line number not found: "},
        {"", "   [001], line number not found: "},
    };
    for (const ErrorCase& c : cases) {
        auto s = compile(c.script);
        EXPECT_EQ(s->errorText(), c.error) << c.script;
    }
}

TEST_F(StateMachineScriptTest, KeywordsGiveLineTypes) {
    // The numbers at the right are line indexes and match the places in the types table below, so
    // a line added here needs its type at the same place there.
    auto s = compile(
        "#define k 3\n"           // 0
        "state INIT\n"            // 1
        "  STATEx = 1\n"          // 2: a name that only begins with a keyword
        "  if x\n"                // 3
        "  else if x\n"           // 4
        "  elsif x\n"             // 5
        "  ElseIf x\n"            // 6
        "  else\n"                // 7
        "  end if\n"              // 8
        "  pause\n"               // 9
        "  pause 0.5\n"           // 10
        "  for i=0 i<2 i+=1\n"    // 11
        "  endfor\n"              // 12
        "  x + 1   // note\n"     // 13
        "  goto INIT\n"           // 14
        "  continue\n"            // 15
        "  // only a comment\n"   // 16
        "endstate\n");            // 17
    ASSERT_EQ(s->errorText(), "");
    const int32_t types[] = {LINE_DEFINE, LINE_STATE,     LINE_ASSIGNMENT, LINE_IF,       LINE_ELIF,     LINE_ELIF,
                             LINE_ELIF,   LINE_ELSE,      LINE_END_IF,     LINE_PAUSE,    LINE_PAUSE,    LINE_FOR,
                             LINE_END_FOR, LINE_STATEMENT, LINE_GOTO,      LINE_CONTINUE, LINE_EMPTY,    LINE_END_STATE};
    // This has to stop the test on a mismatch, because the loop indexes the lines by the size of
    // the table.
    ASSERT_EQ(s->lineCount(), std::size(types));
    for (size_t i = 0; i < std::size(types); ++i) EXPECT_EQ(s->line(int32_t(i))->type, types[i]) << i;
    // A pause without a number has no statement at all, so code that runs a pause must expect null
    // here.
    EXPECT_EQ(s->line(9)->statement, nullptr);
    EXPECT_NE(s->line(10)->statement, nullptr);
    // The comment goes together with the blanks before it, but the indentation stays.
    EXPECT_EQ(s->line(13)->workingText, "  x + 1");
    EXPECT_EQ(s->line(14)->argumentText, "INIT");
    // State names are found without regard to letter case, and the result is the index of the
    // state line.
    EXPECT_EQ(s->findState("init"), 1);
    EXPECT_EQ(variable(*s, "k"), 3.0);

    // Two blanks inside a two-word keyword make a statement, not the keyword.
    auto t = compile("state a\nend  state\n");
    // As a plain statement the line closes nothing, so state a is still open when the file ends,
    // and the error lands on this last line.
    EXPECT_THAT(t->errorText(), HasSubstr("end  state, unexpected end of file"));
    EXPECT_EQ(t->line(1)->type, LINE_STATEMENT);
}

TEST_F(StateMachineScriptTest, CommentsQuotesAndPrefixRewriting) {
    auto s = compile(
        "state a\n"
        "x = 1   // comment\n"
        "s = '//' + \"a//b\"  // real comment\n"
        "global.g = intern.i + script.v\n"
        "end state\n");
    EXPECT_EQ(s->line(1)->workingText, "x = 1");
    // Two slashes inside single or double quotes are text; the comment begins at the first pair
    // outside them.
    EXPECT_EQ(s->line(2)->workingText, "s = '//' + \"a//b\"");
    // After global, intern and script the dot becomes an underscore, which turns the prefixed name
    // into one plain variable name. The source text below keeps the dots.
    EXPECT_EQ(s->line(3)->workingText, "global_g = intern_i + script_v");
    EXPECT_EQ(s->line(3)->sourceText, "global.g = intern.i + script.v");
}

TEST_F(StateMachineScriptTest, DepthsOfTypicalScript) {
    auto s = compile(
        "state a\n"          // 0
        "if x\n"             // 1
        "y = 1\n"            // 2
        "elif y\n"           // 3
        "else\n"             // 4
        "for i=0 i<1 i+=1\n" // 5
        "y = 2\n"            // 6
        "end for\n"          // 7
        "endif\n"            // 8
        "end state\n"        // 9
        "function f p\n"     // 10
        "p = 1\n"            // 11
        "end function\n");   // 12
    ASSERT_EQ(s->errorText(), "");
    // A line that opens, divides or closes a block has the depth of the block around it, and its
    // body is one deeper. The for inside the else is at 2 and its body at 3; the function starts
    // again at 0.
    const int32_t depths[] = {0, 1, 2, 1, 1, 2, 3, 2, 1, 0, 0, 1, 0};
    for (size_t i = 0; i < std::size(depths); ++i) EXPECT_EQ(s->line(int32_t(i))->depth, depths[i]) << i;
    // The for line and its end for share one record, so either line leads to the loop's parts and
    // to where it ends.
    EXPECT_EQ(s->forAt(5), s->forAt(7));
    EXPECT_EQ(s->forAt(7)->endForLine, 7);
    // There is no init state to enter, so the current line stays at the first one.
    EXPECT_EQ(s->currentLine(), 0);
}

TEST_F(StateMachineScriptTest, FunctionParametersBecomeLocalNames) {
    auto s = compile(
        "function add count 'q'\n"
        "count = count + 1 + other\n"
        "text = 'count' + q\n"
        "end function\n"
        "state init\n"
        "count = 5\n"
        "end state\n");
    ASSERT_EQ(s->errorText(), "");
    // A parameter is renamed with the function's name in front. The word other is no parameter and
    // stays as it is.
    EXPECT_EQ(s->line(1)->workingText, "_func_add_count = _func_add_count + 1 + other");
    // Quoted text is left alone even when it equals a parameter name; q, declared in quotes, is
    // replaced like the rest.
    EXPECT_EQ(s->line(2)->workingText, "text = 'count' + _func_add_q");
    // Outside the function the name is untouched, so this count and the parameter are two
    // variables and neither overwrites the other.
    EXPECT_EQ(s->line(5)->workingText, "count = 5");
    EXPECT_THAT(log.text(), HasSubstr("INFO  StateMachineScript::compileTransformFuncLine transformed "
                                      "(count = count + 1 + other) to (_func_add_count = _func_add_count + 1 + "
                                      "other)"));
}

TEST_F(StateMachineScriptTest, IncludesNestAtMostTenFilesAndEachIsReadOnce) {
    dir.write("sub/leaf.sm", "#include leaf.sm\nstate leaf\nend state\n");  // includes itself
    // Include names are looked up beside the file that contains them: leaf.sm here means
    // sub/leaf.sm.
    dir.write("sub/mid.sm", "#include leaf.sm\n#include leaf.sm\n");
    auto s = compile("#include sub/mid.sm\nstate init\nend state\n");
    ASSERT_EQ(s->errorText(), "");
    // An include line stays in the list, followed by the lines it brought in: the main include,
    // mid's first include, leaf's three lines, mid's second include, and the two lines of init
    // make eight.
    EXPECT_EQ(s->lineCount(), 8u);
    EXPECT_EQ(s->line(2)->type, LINE_INCLUDE);  // the self include, kept without reading
    EXPECT_EQ(s->line(5)->type, LINE_INCLUDE);  // the second include of the same file
    // The number before the @ is the file, with 0 for the main script, 1 for sub/mid.sm and 2 for
    // sub/leaf.sm; the one after it is the line within that file.
    EXPECT_EQ(s->lineText(3), " | [2@002]\tstate leaf");
    EXPECT_GE(s->findState("leaf"), 0);
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("      - - - - - - - - - - - - - - - - - - opening(sub/mid.sm)"));
    EXPECT_THAT(text, HasSubstr("      - - - - - - - - - - - - - - - - - - returning(" + dir.file("sub/mid.sm") + ")"));

    // The main file and nine nested includes compile; a tenth nested include is too deep.
    for (int i = 1; i <= 10; ++i) dir.write("n" + std::to_string(i) + ".sm", "#include n" + std::to_string(i + 1) + ".sm\n");
    // The loop left n10.sm including n11.sm. Overwriting it ends the chain there, so the main file
    // and n2 to n10 make ten files.
    dir.write("n10.sm", "state deep\nend state\n");
    EXPECT_EQ(compile("#include n2.sm\n")->errorText(), "");
    dir.write("n10.sm", "#include n11.sm\n");
    dir.write("n11.sm", "state deep\nend state\n");
    EXPECT_EQ(compile("#include n2.sm\n")->errorText(), " | [9@001]\t#include n11.sm, too deep include file n11.sm");

    EXPECT_EQ(compile("#include missing.sm\n")->errorText(),
              " | [001]\t#include missing.sm, failed to open state machine include file missing.sm (No such file or directory)");
    StateMachineScript none("m", nullptr);
    EXPECT_FALSE(none.load(dir.file("absent.sm")));
    // No line has been read yet, so the message has neither a location nor a source line.
    EXPECT_EQ(none.errorText(), "failed to open state machine file " + dir.file("absent.sm") + " (No such file or directory)");
}

TEST_F(StateMachineScriptTest, AtMost998LinesAndLongLinesContinue) {
    std::string body = "state init\n";
    for (int i = 0; i < 996; ++i) body += "x = 1\n";
    body += "end state\n";  // 998 lines
    EXPECT_EQ(compile(body)->errorText(), "");
    auto s = compile(body + "\n");
    EXPECT_EQ(s->errorText(), "   [1000], file too long: " + dir.file("m.sm"));

    // Counted across includes: the error names the file being read.
    dir.write("part.sm", body.substr(std::string("state init\n").size()) + "\n");
    // Two lines of the main file and 996 assignments already make 998, so the end state in part.sm
    // is the one too many.
    EXPECT_EQ(compile("state init\n#include part.sm\n")->errorText(), "   [1000], file too long: " + dir.file("part.sm"));

    auto l = compile("state init\nx = " + std::string(1496, '1') + "\nend state\n");
    ASSERT_GE(l->lineCount(), 3u);
    // The line has 4 + 1496 = 1500 characters. It is cut after 1022, and the other 478 become a
    // line of their own, so nothing is lost and no error is raised.
    EXPECT_EQ(l->line(1)->sourceText.size(), 1022u);
    EXPECT_EQ(l->line(2)->sourceText, std::string(478, '1'));
}

TEST_F(StateMachineScriptTest, DefinesSetValuesAndSpecialVariablesAreBound) {
    // Built by hand because the machine name matters here: the script reads it back through the
    // variable name.
    auto s = std::make_unique<StateMachineScript>("pump.one", nullptr);
    services.outputFolder = "out";
    s->load(script("p.sm",
                   "#define turbo 5\n#define limit 12.5\nstate init\n"
                   "x = turbo + atomic + limit + script.debug\nn = name\no = outputFiles\nend state\n"));
    ASSERT_EQ(s->errorText(), "");
    EXPECT_EQ(variable(*s, "limit"), 12.5);
    // Unlike log in the error table, turbo may be defined, but the 5 has no effect.
    EXPECT_EQ(variable(*s, "turbo"), 1.0);  // the linker's value wins over a define
    EXPECT_EQ(variable(*s, "script_debug"), 0.0);
    std::string text;
    s->variables().getString("name", text);
    // No step has run, so these values come from loading alone and are there before the first line
    // executes.
    EXPECT_EQ(text, "pump.one");
    s->variables().getString("outputFiles", text);
    EXPECT_EQ(text, "out");
}

}  // namespace
