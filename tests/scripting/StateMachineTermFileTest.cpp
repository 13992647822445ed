// File terms on temporary files: where files for writing go, plain and CSV writing and
// reading, separators, replacing a file through a file beside it, reopening, the log.

#include "scripting/StateMachineTermFile.h"

#include "scripting/StateMachineTermImmediate.h"

#include "core/TextScanner.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStateMachineExtern.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>

namespace {

std::unique_ptr<StateMachineTermImmediate> StateMachineTermImmediateForTest(double number) {
    return StateMachineTermImmediate::makeNumber("n", number);
}

class FileTerms : public ::testing::Test {
protected:
    void SetUp() override { variables.setLogging(false); }

    // Writes x with the words as parameters, as "f.write word... x" does.
    void write(StateMachineTermFile& file, StateMachineWordList words, double x) {
        file.setNumber(&words, &variables, x, "");
    }
    std::string read(StateMachineTermFile& file, int32_t what, StateMachineWordList words = {}) {
        return file.getText(&words, &variables, what);
    }
    // The file's script variable: 1 while usable.
    double usable(const StateMachineTermFile& file) {
        double value = -1;
        variables.getDouble(file.name(), value);
        return value;
    }
    StateMachineTermFile& bound(const std::string& name) {
        files.push_back(std::make_unique<StateMachineTermFile>(name));
        files.back()->bindNumberVariable(variables, variables.setSharedDouble(name, 0, false));
        return *files.back();
    }

    LogCapture log;
    TempDir dir{true};
    TestStateMachineExtern services;
    ExpressionItemList variables;
    std::vector<std::unique_ptr<StateMachineTermFile>> files;
};

TEST_F(FileTerms, FilesForWritingGoToTheOutputFolder) {
    ::mkdir("out", 0755);
    struct Case {
        const char* folder;
        const char* name;
        const char* path;
        const char* onDisk;
    };
    const Case cases[] = {
        {"out\\", "data.csv", "out\\data.csv", "out/data.csv"},
        {"out", "data.txt", "outdata.txt", "outdata.txt"},
        {"", "plain.txt", "plain.txt", "plain.txt"},
        {"out\\", "OUT\\again.txt", "OUT\\again.txt", "out/again.txt"},
        {"out/", "<optional>opt.txt", "<optional>out/opt.txt", "out/opt.txt"},
        {"OUT/", "more.csv", "OUT/more.csv", "out/more.csv"},  // the folder in any letter case
    };
    for (const Case& c : cases) {
        services.outputFolder = c.folder;
        for (const char* mode : {"FORWRITE", "FORAPPEND"}) {
            StateMachineTermFile file("f");
            ASSERT_TRUE(file.open(c.name, mode)) << c.name << " " << mode;
            EXPECT_EQ(file.path(), c.path);
            EXPECT_TRUE(file.close());
            EXPECT_EQ(::access(dir.file(c.onDisk).c_str(), F_OK), 0) << c.onDisk;
            ::unlink(dir.file(c.onDisk).c_str());
        }
    }
}

TEST_F(FileTerms, NamesThatLeaveTheFolderAreReadOnly) {
    dir.write("x.txt", "ok\n");
    ::mkdir("sub", 0755);
    for (const char* name : {"..\\x.txt", "sub/../x.txt", "c:\\x.txt", "\\x.txt", "/x.txt", "a//x.txt", "a\\/x.txt",
                             "<optional>/x.txt"}) {
        StateMachineTermFile file("f");
        EXPECT_FALSE(file.open(name, "FORWRITE")) << name;
        EXPECT_FALSE(file.open(name, "FORAPPEND")) << name;
        EXPECT_FALSE(isSafeRelativePath(name)) << name;
    }
    StateMachineTermFile file("f");
    EXPECT_TRUE(file.open("sub/../x.txt", "FORREAD"));
    EXPECT_TRUE(isSafeRelativePath("<optional>sub\\x.txt"));
}

TEST_F(FileTerms, PlainTextIsWrittenLineByLine) {
    StateMachineTermFile& file = bound("f");
    EXPECT_EQ(usable(file), 0.0);
    ASSERT_TRUE(file.open("plain.txt", "FORWRITE"));
    EXPECT_EQ(usable(file), 1.0);
    write(file, {"U=%d;", "v"}, 230.7);
    write(file, {"I=%.2f", "v"}, 1.5);
    EXPECT_TRUE(file.nextLine());
    write(file, {"n=", "v"}, 7);  // no conversion: the number follows
    write(file, {"%ld", "v"}, 7);  // a bad format is written as its message
    write(file, {" %d"}, 7);      // without a value word nothing is formatted
    EXPECT_TRUE(file.nextLine());
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(file.size(), 37.0);
    EXPECT_EQ(dir.read("plain.txt").size(), 37u);  // a new file is written in place
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.close());
    EXPECT_EQ(usable(file), 0.0);
    EXPECT_EQ(dir.read("plain.txt"), "U=230;I=1.50\nn=7bad format! (%ld) %d\n");

    // Without an open file, and into a file opened for reading, writes are refused.
    write(file, {"x"}, 1);
    EXPECT_FALSE(file.nextLine());
    EXPECT_EQ(file.error(), "file not open:plain.txt (plain.txt)");
    ASSERT_TRUE(file.open("plain.txt", "FORREAD"));
    EXPECT_EQ(file.error(), "");  // opening starts afresh
    write(file, {"x"}, 1);
    EXPECT_EQ(file.error(), "file not open for read:plain.txt ()");
    EXPECT_FALSE(file.flush());
    EXPECT_FALSE(file.open("plain.txt", "FORWHATEVER"));
}

TEST_F(FileTerms, AReplacedFileStaysWholeUntilTheNewOneIsComplete) {
    dir.write("data.txt", "old contents\n");
    StateMachineTermFile file("f");
    ASSERT_TRUE(file.open("data.txt", "FORWRITE"));
    write(file, {"new"}, 0);
    file.nextLine();
    file.flush();
    EXPECT_EQ(dir.read("data.txt"), "old contents\n");
    file.close();
    EXPECT_EQ(dir.read("data.txt"), "new\n");

    // A folder is nothing to write into: the open fails, and so does every write after it.
    ::mkdir("folder.txt", 0755);
    log.take();
    EXPECT_FALSE(file.open("folder.txt", "FORWRITE"));
    EXPECT_EQ(log.take(), "ERROR file open(folder.txt,w) failed: is a folder\n");
    struct stat info {};
    ASSERT_EQ(::stat("folder.txt", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    // A folder that does not exist cannot be opened; the failure is logged.
    EXPECT_FALSE(file.open("missing/x.txt", "FORWRITE"));
    EXPECT_EQ(log.take(), "ERROR file open(missing/x.txt,w) failed: No such file or directory\n");
    EXPECT_FALSE(file.open("<optional>missing/x.txt", "FORWRITE"));
    EXPECT_EQ(log.take(), "");
}

// A FIFO or a device is nothing a machine writes into: the open fails at once, naming the
// file, and the node stays (a FIFO without a reader would hold the machine's thread for good;
// one that is replaced on close would be gone).
TEST_F(FileTerms, AFifoOrADeviceIsNotOpenedForWriting) {
    ASSERT_EQ(::mkfifo("out.fifo", 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", "null.txt"), 0);
    for (const char* name : {"out.fifo", "null.txt"}) {
        for (const char* mode : {"FORWRITE", "FORAPPEND"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            auto opened = std::async(std::launch::async, [&] {
                StateMachineTermFile file("f");
                const bool open = file.open(name, mode);
                file.close();
                return open;
            });
            if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << "open waited on " << name;
                ::close(::open("out.fifo", O_RDONLY | O_NONBLOCK));
            }
            EXPECT_FALSE(opened.get());
            EXPECT_EQ(log.take(), std::string("ERROR file open(") + name + "," + (mode[3] == 'W' ? "w" : "a") +
                                      ") failed: is not a regular file\n");
        }
    }
    struct stat info {};
    ASSERT_EQ(::lstat("out.fifo", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::lstat("null.txt", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(FileTerms, FolderNamesAndEmptyNamesDoNotOpenForWriting) {
    ::mkdir("sub", 0755);
    for (const char* folder : {"", "out/"}) {
        services.outputFolder = folder;
        if (*folder) ::mkdir("out", 0755), ::mkdir("out/sub", 0755);
        for (const char* name : {"", ".", "sub", "sub/", "<optional>sub"}) {
            StateMachineTermFile& file = bound("f");
            for (const char* mode : {"FORWRITE", "FORAPPEND"}) {
                EXPECT_FALSE(file.open(name, mode)) << folder << name << " " << mode;
                EXPECT_EQ(usable(file), 0.0);
                write(file, {"x"}, 1);
                EXPECT_EQ(file.error().rfind("file not open:", 0), 0u) << file.error();
                EXPECT_FALSE(file.close());
            }
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat("sub", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    for (const char* left : {"sub", "out/sub", "out"}) {
        EXPECT_EQ(::rmdir(left), 0) << left << " is empty: nothing was written beside it";
    }
}

// Writes that do not reach the disk fail the flush and the close with the reason; a new file
// that misses a part is removed, so it cannot pass for a whole one.
TEST_F(FileTerms, AFailedWriteFailsTheFlushAndTheClose) {
    // A file size limit cuts a new file short.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    {
        StateMachineTermFile file("f");
        ASSERT_TRUE(file.open("big.txt", "FORWRITE"));
        rlimit small = before;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        for (int i = 0; i < 100; ++i) {
            write(file, {std::string(100, 'x')}, 0);
            file.nextLine();
        }
        log.take();
        const bool closed = file.close();
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_FALSE(closed);
        EXPECT_EQ(file.error().rfind("file not written:big.txt (big.txt) ", 0), 0u) << file.error();
        EXPECT_EQ(file.takeFailure(), file.error());
        EXPECT_EQ(file.takeFailure(), "");  // taken once
        EXPECT_NE(log.take().find("ERROR StateMachine file not written big.txt: "), std::string::npos);
        EXPECT_NE(::access("big.txt", F_OK), 0) << "a cut file is removed";
    }
    // No room left (the size limit reached): appending keeps the file that was there, but the
    // failure is told.
    {
        std::ofstream("full.txt") << std::string(4096, 'o');
        StateMachineTermFile file("f");
        ASSERT_TRUE(file.open("full.txt", "FORAPPEND"));
        rlimit small = before;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        write(file, {"x"}, 0);
        file.nextLine();
        const bool flushed = file.flush();
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_FALSE(flushed);
        EXPECT_EQ(file.error().rfind("file not written:full.txt (full.txt) ", 0), 0u) << file.error();
        EXPECT_FALSE(file.close());
        EXPECT_EQ(::access("full.txt", F_OK), 0);
    }
}

TEST_F(FileTerms, LinesAreReadWholeUpToTheBound) {
    {
        std::ofstream out("long.txt", std::ios::binary);
        out << std::string(StateMachineTermFile::kMaxLineBytes, 'a') << "\n"
            << std::string(StateMachineTermFile::kMaxLineBytes + 1, 'b') << "\nlast\n";
    }
    StateMachineTermFile& file = bound("f");
    ASSERT_TRUE(file.open("long.txt", "FORREAD"));
    ASSERT_TRUE(file.nextLine());
    EXPECT_EQ(read(file, 3).size(), StateMachineTermFile::kMaxLineBytes);
    EXPECT_FALSE(file.nextLine());
    EXPECT_EQ(file.error(), "line too long:long.txt");
    EXPECT_EQ(file.takeFailure(), "line too long:long.txt");
    file.close();

    // A device is no file to read (one without line ends would never end a line).
    EXPECT_FALSE(file.open("/dev/zero", "FORREAD"));
}

TEST_F(FileTerms, ReopeningFinishesTheFileHeldBefore) {
    StateMachineTermFile file("f");
    ASSERT_TRUE(file.open("a.txt", "FORWRITE"));
    write(file, {"first"}, 1);
    file.nextLine();
    ASSERT_TRUE(file.open("b.txt", "FORWRITE"));
    EXPECT_EQ(dir.read("a.txt"), "first\n");
    file.close();
    EXPECT_EQ(dir.read("b.txt"), "");
}

TEST_F(FileTerms, CsvColumnsAreNamedByTheFirstWrites) {
    StateMachineTermFile file("f");
    ASSERT_TRUE(file.open("log.csv", "FORWRITE"));
    EXPECT_TRUE(file.isCsv());
    write(file, {"U"}, 0);
    write(file, {"I;P"}, 0);  // a name with the separator gives two columns
    write(file, {"note"}, 0);
    file.nextLine();  // the header line
    write(file, {"u", "%d", "v"}, 230);
    write(file, {"P", "%.1f", "v"}, 1.5);
    write(file, {"missing", "%d", "v"}, 9);  // a column the header does not have: dropped
    write(file, {"NOTE", "%s", "v"}, 0);
    file.nextLine();
    write(file, {"I", "a b", "v"}, 2);  // a field with a blank is quoted
    file.nextLine();
    file.close();
    EXPECT_EQ(dir.read("log.csv"), "U;I;P;note\n230;;1.5;\n;\"a b2\";;\n");
}

TEST_F(FileTerms, AppendingWritesAHeaderOnlyIntoAnEmptyFile) {
    StateMachineTermFile file("f");
    ASSERT_TRUE(file.open("new.csv", "FORAPPEND"));
    EXPECT_EQ(file.mode(), "FORWRITE");
    write(file, {"a"}, 0);
    file.nextLine();
    write(file, {"a", "%d", "v"}, 1);
    file.nextLine();
    file.close();
    ASSERT_TRUE(file.open("new.csv", "FORAPPEND"));
    EXPECT_EQ(file.mode(), "FORAPPEND");
    write(file, {"a"}, 0);
    file.nextLine();
    write(file, {"a", "%d", "v"}, 2);
    file.nextLine();
    file.close();
    EXPECT_EQ(dir.read("new.csv"), "a\n1\n2\n");
}

TEST_F(FileTerms, CsvReadingFindsColumnsByName) {
    struct Case {
        const char* contents;
        const char* column;
        const char* expected;
    };
    const Case cases[] = {
        {"a;b;c\n1;2;3\n", "B", "2"},
        {"a,b;c\n1,2;3\n", "b;c", "2;3"},                // a tie goes to ","
        {"sep=,\na;b;c,d\n1;2;3,4\n", "d", "4"},          // the separator line wins
        {"sep=\na,b\n", "sep=", "a,b"},                 // "sep=" alone is the header
        {"a;b\n1\n", "b", ""},                            // a short row
        {"a;b\n1;2\n", "z", ""},                          // no such column
        {"a;b\r\n\"x;y\";2\r\n", "a", "x;y"},             // quotes group, "\r\n" ends lines
    };
    for (const Case& c : cases) {
        dir.write("in.csv", c.contents);
        StateMachineTermFile& file = bound("f");
        ASSERT_TRUE(file.open("in.csv", "FORREAD"));
        ASSERT_TRUE(file.nextLine()) << c.contents;  // the header
        ASSERT_TRUE(file.nextLine()) << c.contents;
        EXPECT_EQ(read(file, 2, {c.column}), c.expected) << c.contents;
        EXPECT_EQ(file.value().text(), c.expected);
        EXPECT_EQ(read(file, 2), "");  // no column named
        EXPECT_FALSE(file.nextLine());
        EXPECT_EQ(usable(file), 0.0);
        EXPECT_EQ(read(file, 2, {c.column}), "");  // past the end: empty records
    }
}

TEST_F(FileTerms, PlainReadingGivesWordsNumbersAndRests) {
    const std::string longLine(3000, 'x');
    dir.write("in.txt", "12 'abc def' and the rest  \n" + longLine + "\nlast");
    StateMachineTermFile& file = bound("f");
    ASSERT_TRUE(file.open("in.txt", "FORREAD"));
    EXPECT_EQ(usable(file), 1.0);
    EXPECT_TRUE(file.nextLine());
    EXPECT_EQ(file.getNumber(nullptr, &variables, 0, ""), 12.0);
    EXPECT_EQ(read(file, 2), "abc def");
    EXPECT_EQ(read(file, 3), "and the rest  ");
    EXPECT_EQ(read(file, 3), "and the rest  ");  // the rest does not move on
    EXPECT_EQ(read(file, 2), "and");
    EXPECT_EQ(file.getNumber(nullptr, &variables, 0, ""), 0.0);  // "the" is no number
    EXPECT_TRUE(file.nextLine());
    EXPECT_EQ(read(file, 3), longLine);  // whole lines, however long
    EXPECT_TRUE(file.nextLine());
    EXPECT_EQ(read(file, 2), "last");
    EXPECT_FALSE(file.nextLine());
    EXPECT_EQ(usable(file), 0.0);
    EXPECT_EQ(read(file, 0), "");  // read files have no output path
    file.refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(read(file, 1), "");
    EXPECT_TRUE(file.close());
    EXPECT_EQ(read(file, 2), "");  // closed: the path

    log.take();
    EXPECT_FALSE(file.open("missing.txt", "FORREAD"));
    EXPECT_EQ(log.take(), "ERROR file open(missing.txt,r) failed: No such file or directory\n");
    EXPECT_FALSE(file.nextLine());
    EXPECT_EQ(file.size(), 0.0);
}

TEST_F(FileTerms, TheLogTermWritesLinesIntoTheApplicationLog) {
    services.logName = "morvex.log";
    StateMachineTermFile& file = bound("log");
    ASSERT_TRUE(file.open("log", "FORAPPEND"));
    EXPECT_TRUE(file.isLog());
    EXPECT_EQ(file.path(), "morvex.log");
    EXPECT_EQ(usable(file), 1.0);
    log.take();
    write(file, {"speed=%d", "v"}, 1500);
    write(file, {" rpm"}, 0);
    EXPECT_TRUE(file.nextLine());
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(log.take(), "speed=1500 rpm\n");
    EXPECT_FALSE(file.close());  // the log stays open
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(usable(file), 1.0);
}

TEST_F(FileTerms, OpenStatementsFormatTheNameFromTheirOperands) {
    StateMachineTermFile file("f");
    StateMachineTermFile noFile("g");
    StateMachineWordList name{"run_%d.txt", "n"};
    auto number = StateMachineTermImmediateForTest(7);
    std::string statementText, firstError;
    EXPECT_EQ(openFileStatement(&file, &name, &variables, number.get(), nullptr, statementText, "FORWRITE",
                                "file.openForWrite", firstError),
              1.0);
    EXPECT_EQ(firstError, "");
    EXPECT_EQ(file.path(), "run_7.txt");
    file.close();
    EXPECT_EQ(dir.read("run_7.txt"), "");

    // Relative to the working folder when the name lies inside it.
    StateMachineWordList absolute{dir.file("abs.txt")};
    dir.write("abs.txt", "x\n");
    EXPECT_EQ(openFileStatement(&file, &absolute, &variables, nullptr, nullptr, statementText, "FORREAD",
                                "file.openForRead", firstError),
              1.0);
    EXPECT_EQ(file.fileName(), "abs.txt");

    log.take();
    StateMachineWordList missing{"missing.txt"};
    EXPECT_EQ(openFileStatement(&file, &missing, &variables, nullptr, nullptr, statementText, "FORREAD",
                                "file.openForRead", firstError),
              0.0);
    EXPECT_EQ(log.take(), "ERROR file open(missing.txt,r) failed: No such file or directory\n"
                          "WARN  StateMachine file.openForRead: could not open file missing.txt\n");
    StateMachineWordList optional{"<optional>missing.txt"};
    openFileStatement(&file, &optional, &variables, nullptr, nullptr, statementText, "FORREAD", "file.openForRead",
                      firstError);
    EXPECT_EQ(log.take(), "");
    EXPECT_EQ(firstError, "");

    StateMachineWordList none;
    EXPECT_EQ(openFileStatement(&file, &none, &variables, nullptr, nullptr, statementText, "FORREAD",
                                "file.openForRead", firstError),
              0.0);
    EXPECT_EQ(firstError, "file.openForRead: filename missing");
    firstError.clear();
    openFileStatement(nullptr, &name, &variables, nullptr, nullptr, statementText, "FORREAD", "file.openForRead",
                      firstError);
    EXPECT_EQ(firstError, "file.openForRead: lhs variable missing");
}

TEST_F(FileTerms, FileMethodWords) {
    struct Case {
        const char* text;
        int32_t kind;
        const char* object;
    };
    const Case cases[] = {
        {"f.read x", 10, "f"},  {" data.READLN", 29, "data"}, {"f.readrest", 30, "f"},
        {"f.write 1", 11, "f"}, {"f.writeln", 31, "f"},       {"f.close", 0, ""},
        {"f", 0, ""},           {"1.write", 0, ""},
    };
    for (const Case& c : cases) {
        TextScanner cursor(c.text);
        int32_t kind = 0;
        std::string object;
        EXPECT_EQ(parseFileMethod(cursor, kind, object), c.kind != 0) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(object, c.object) << c.text;
        if (c.kind == 0) {
            EXPECT_EQ(cursor.position(), 0u) << c.text;
        }
    }
}

}  // namespace
