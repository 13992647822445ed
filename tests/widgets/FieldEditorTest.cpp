#include "widgets/FieldEditor.h"

#include "core/MessageFunction.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/FieldFormatText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

// A field's write as the window makes it, with the drive's part run in place: decided, sent
// and read back, then taken.
FieldEditor::WriteResult writeNow(FieldEditor& editor, ZolmarPort& port, std::string& control, bool checkChanged,
                                  bool* refocus = nullptr) {
    if (refocus) *refocus = false;
    FieldEditor::WriteResult decided = FieldEditor::kNothingToWrite;
    std::optional<FieldEntry> entry = editor.beginWrite(port, control, checkChanged, decided);
    if (!entry) return decided;
    return editor.endWrite(port, *entry, runFieldDriveJob(port, entry->job), control, refocus);
}

std::vector<std::string> boxes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return kMessageOk;
}
// Records also what the control showed when the box came up.
const std::string* shownControlSource = nullptr;
int32_t recordBoxAndControl(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back("control " + *shownControlSource + " " + caption + ": " + message);
    return kMessageOk;
}

const std::initializer_list<std::string> kDefinitions = {
    "regid=0x05 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
};

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        boxes.clear();
        setMessageFunction(recordBox);
        sim.drive.define(Regid(0x05), 32, 0);
        sim.drive.define(Regid(0x20), 16, 0);
        sim.drive.define(Regid(0x21), 16, 0);
        ASSERT_TRUE(sim.open());
    }
    void TearDown() override { setMessageFunction(nullptr); }

    FieldRegisters registers(int32_t id, RegisterValueFormat* format = nullptr) {
        FieldRegisters field;
        field.regids.assign(Regid(id));
        field.format = format;
        return field;
    }
    // A field after its first refresh.
    FieldEditor refreshed(FieldEditor::Kind kind, FieldRegisters field, std::string& control) {
        FieldEditor editor(kind, std::move(field));
        std::optional<std::string> text = editor.readText(sim.port);
        EXPECT_TRUE(text);
        if (text && editor.applyText(*text, control)) control = *text;
        sim.sent(1);
        return editor;
    }

    TestDefinitions definitions{kDefinitions, false};
    SimulatedPort sim;
};

TEST_F(Editor, EnterWritesOnceAndAnnouncesTheWrite) {
    RegisterValueFormat format(&sim.port, Regid(0x20), "", "", "", 0);
    std::string control = "?";
    FieldEditor editor = refreshed(FieldEditor::Kind::Number, registers(0x20, &format), control);
    EXPECT_EQ(control, "0");

    // Enter: the page writes without the changed test, then commits without writing.
    control = "42";
    EXPECT_EQ(writeNow(editor, sim.port, control, false), FieldEditor::kWritten);
    EXPECT_EQ(sim.sent(2), (Requests{"20002aX", "3d0020X"}));
    std::optional<RegisterWrittenNotice> notice = editor.commit(sim.port, control, false);
    ASSERT_TRUE(notice);
    // It carries the value the drive took.
    ASSERT_EQ(notice->values.size(), 1u);
    EXPECT_EQ(notice->values[0].value, 42);
    EXPECT_EQ(notice->regids.size(), 1u);
    EXPECT_EQ(notice->regids.at(0), Regid(0x20));

    // Leaving the field afterwards: the text is the read-back one, nothing to commit.
    EXPECT_FALSE(editor.commitOnFocusLoss(control));
    EXPECT_EQ(writeNow(editor, sim.port, control, true), FieldEditor::kNothingToWrite);
    EXPECT_FALSE(editor.commit(sim.port, control, true));

    // Enter again without editing: written and announced again.
    EXPECT_EQ(writeNow(editor, sim.port, control, false), FieldEditor::kWritten);
    EXPECT_TRUE(editor.commit(sim.port, control, false));
    EXPECT_EQ(sim.sent(2).size(), 2u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Editor, LeavingAChangedFieldCommitsOnce) {
    RegisterValueFormat format(&sim.port, Regid(0x20), "", "", "", 0);
    std::string control;
    FieldEditor editor = refreshed(FieldEditor::Kind::Number, registers(0x20, &format), control);
    EXPECT_FALSE(editor.commitOnFocusLoss(control));  // unchanged: no event
    control = "7";
    EXPECT_TRUE(editor.commitOnFocusLoss(control));
    writeNow(editor, sim.port, control, true);
    std::optional<RegisterWrittenNotice> notice = editor.commit(sim.port, control, false);
    ASSERT_TRUE(notice);
    EXPECT_EQ(sim.sent(2), (Requests{"200007X", "3d0020X"}));
    EXPECT_FALSE(editor.commitOnFocusLoss(control));
}

// The box that tells of a value the drive shows otherwise ("07:9" reads back as "7:9") takes
// the focus from the field: the field is still writing while the box is up, so the focus loss
// commits the typed text no second time.
TEST_F(Editor, TheBoxOfAKeptValueCommitsTheEntryNoSecondTime) {
    std::optional<FieldFormatText> format = FieldFormatText::read("%d:%d");
    ASSERT_TRUE(format);
    FieldRegisters field;
    field.regids.assign(Regid(0x20));
    field.regids.append(Regid(0x21));
    field.formatText = &*format;
    std::string control;
    FieldEditor editor = refreshed(FieldEditor::Kind::Number, field, control);
    ASSERT_EQ(control, "0:0");

    control = "07:9";
    static FieldEditor* writing = nullptr;
    static const std::string* typed = nullptr;
    static bool focusLossCommits = false;
    writing = &editor;
    typed = &control;
    focusLossCommits = false;
    setMessageFunction([](const std::string& message, const std::string& caption, int32_t) -> int {
        boxes.push_back(caption + ": " + message);
        focusLossCommits = focusLossCommits || writing->commitOnFocusLoss(*typed);
        return kMessageOk;
    });
    EXPECT_EQ(writeNow(editor, sim.port, control, false), FieldEditor::kWritten);
    setMessageFunction(recordBox);
    EXPECT_EQ(sim.sent(4), (Requests{"200007X", "210009X", "3d0020X", "3d0021X"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(focusLossCommits);
    EXPECT_EQ(control, "7:9");
    EXPECT_FALSE(editor.commitOnFocusLoss(control));
}

TEST_F(Editor, FailedWritesShowTheDrivesValueAndAnnounceNothing) {
    RegisterValueFormat format(&sim.port, Regid(0x20), "", "", "", 0);
    std::string control;
    FieldEditor editor = refreshed(FieldEditor::Kind::Number, registers(0x20, &format), control);
    editor.setToolTip("Speed");
    // The drive changed since the last refresh; the user types a bad number.
    sim.drive.write(Regid(0x20), 9, 16);
    // Another writer left the register in the port's written set.
    ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(0x20), 9, false));
    sim.sent(1);
    control = "12abc";
    bool refocus = false;
    EXPECT_EQ(writeNow(editor, sim.port, control, false, &refocus), FieldEditor::kWriteFailed);
    EXPECT_EQ(control, "9");  // the drive's value, never the typed text
    EXPECT_TRUE(refocus);
    EXPECT_EQ(sim.sent(1), Requests{"3d0020X"});  // nothing written
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Speed: Falsche Eingabe (keine Nummer)!"});
    // The stale record of the other write does not make this one announced.
    EXPECT_FALSE(editor.commit(sim.port, control, false));

    // Offline: the last shown text comes back with "Drive is not online!", and is back in
    // the control before the message shows.
    boxes.clear();
    sim.port.close();
    control = "5";
    std::string window = control;  // what the field's window shows
    editor.setShowText([&](const std::string& text) { window = text; });
    shownControlSource = &window;
    setMessageFunction(recordBoxAndControl);
    EXPECT_EQ(writeNow(editor, sim.port, control, false, &refocus), FieldEditor::kWriteFailed);
    EXPECT_EQ(boxes, std::vector<std::string>{"control 9 Error: Drive is not online!"});
    setMessageFunction(recordBox);
    boxes = {"Error: Drive is not online!"};
    EXPECT_EQ(control, "9");
    EXPECT_FALSE(refocus);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Drive is not online!"});
}

// A window hands the drive's part to a worker: the begin decides on the caller's thread with
// nothing sent (a refused entry is told there), the field is writing until the end, and a
// step meanwhile steps the value being written.
TEST_F(Editor, AWriteInHalvesSendsNothingBeforeItsDrivePart) {
    RegisterValueFormat format(&sim.port, Regid(0x20), "", "", "", 0);
    std::string control;
    FieldEditor editor = refreshed(FieldEditor::Kind::Number, registers(0x20, &format), control);
    control = "12";
    FieldEditor::WriteResult decided = FieldEditor::kWritePending;
    std::optional<FieldEntry> entry = editor.beginWrite(sim.port, control, true, decided);
    ASSERT_TRUE(entry);
    EXPECT_EQ(sim.sent(0), Requests{});
    EXPECT_TRUE(editor.writing());
    EXPECT_FALSE(editor.commitOnFocusLoss(control));
    EXPECT_EQ(editor.steppedText(1, nullptr), std::optional<std::string>("13"));

    const FieldDriveResult answer = runFieldDriveJob(sim.port, entry->job);
    EXPECT_EQ(sim.sent(2), (Requests{"20000cX", "3d0020X"}));
    bool refocus = true;
    EXPECT_EQ(editor.endWrite(sim.port, *entry, answer, control, &refocus), FieldEditor::kWritten);
    EXPECT_FALSE(refocus);
    EXPECT_FALSE(editor.writing());
    EXPECT_EQ(editor.lastShownText(), "12");

    // A refused entry: the box at once, then only the drive's value is read, to show it.
    control = "x";
    entry = editor.beginWrite(sim.port, control, true, decided);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->refused);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Falsche Eingabe (keine Nummer)!"});
    EXPECT_EQ(sim.sent(0), Requests{});
    sim.drive.write(Regid(0x20), 8, 16);
    const FieldDriveResult read = runFieldDriveJob(sim.port, entry->job);
    EXPECT_EQ(sim.sent(1), Requests{"3d0020X"});
    EXPECT_EQ(editor.endWrite(sim.port, *entry, read, control, &refocus), FieldEditor::kWriteFailed);
    EXPECT_EQ(control, "8");
    EXPECT_TRUE(refocus);
    EXPECT_FALSE(editor.writing());
}

TEST_F(Editor, UnboundKilledAndHiddenFieldsNeverWrite) {
    FieldEditor unbound(FieldEditor::Kind::Number, registers(0));
    std::string control = "5";
    EXPECT_EQ(writeNow(unbound, sim.port, control, false), FieldEditor::kNothingToWrite);
    EXPECT_FALSE(unbound.commit(sim.port, control, false));
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Noch nicht implementiert!"});

    FieldEditor killed(FieldEditor::Kind::Number, registers(0x20));
    killed.kill();
    EXPECT_EQ(writeNow(killed, sim.port, control, false), FieldEditor::kNothingToWrite);
    EXPECT_FALSE(killed.readText(sim.port));

    bool visible = false;
    FieldEditor hidden(FieldEditor::Kind::Number, registers(0x20));
    hidden.setVisibility([&] { return visible; });
    EXPECT_EQ(writeNow(hidden, sim.port, control, false), FieldEditor::kNothingToWrite);
    visible = true;
    EXPECT_EQ(writeNow(hidden, sim.port, control, false), FieldEditor::kWritten);
    EXPECT_EQ(sim.sent(2), (Requests{"200005X", "3d0020X"}));
}

TEST_F(Editor, CharacterFieldNoticeHoldsItsFirstRegister) {
    std::string control;
    FieldEditor editor = refreshed(FieldEditor::Kind::Characters, registers(0x21), control);
    EXPECT_EQ(control, "");
    control = "ok";
    EXPECT_EQ(writeNow(editor, sim.port, control, true), FieldEditor::kWritten);
    EXPECT_EQ(sim.sent(2), (Requests{"216b6fX", "3d0021X"}));
    const auto* self = reinterpret_cast<const ReadWriteTextChars*>(&editor);
    std::optional<RegisterWrittenNotice> notice = editor.commit(sim.port, control, false, nullptr, self);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->writerCharsField, self);
    EXPECT_EQ(notice->writerTextField, nullptr);
    ASSERT_EQ(notice->values.size(), 1u);
    EXPECT_EQ(notice->values[0].raw, 0x6b6fu);  // "ok", lowest byte first
}

TEST_F(Editor, RefreshSetsTheControlOnlyWhenItsTextChanged) {
    std::string control;
    FieldEditor editor = refreshed(FieldEditor::Kind::Number, registers(0x20), control);
    EXPECT_EQ(control, "0");
    EXPECT_FALSE(editor.applyText("0", control));
    sim.drive.write(Regid(0x20), 3, 16);
    std::optional<std::string> text = editor.readText(sim.port);
    ASSERT_TRUE(text);
    EXPECT_TRUE(editor.applyText(*text, control));
    EXPECT_EQ(editor.lastShownText(), "3");
    sim.link.setSilent(true);
    EXPECT_FALSE(editor.readText(sim.port));
}

TEST_F(Editor, SteppingByUnitsOfTheLastDecimal) {
    RegisterValueFormat tenths(&sim.port, Regid(0x05), "", "10", "1", 0);
    FieldEditor decimal(FieldEditor::Kind::Number, registers(0x05, &tenths));
    decimal.setLastShownText("1.5");
    EXPECT_EQ(decimal.steppedText(1, nullptr), "1.6");
    EXPECT_EQ(decimal.steppedText(-20, nullptr), "-0.5");

    RegisterValueFormat hex(&sim.port, Regid(0x21), "", "", "", 3);
    FieldEditor hexField(FieldEditor::Kind::Number, registers(0x21, &hex));
    hexField.setLastShownText("0x00ff");
    EXPECT_EQ(hexField.steppedText(1, nullptr), "0x0100");

    FieldEditor whole(FieldEditor::Kind::Number, registers(0x20));
    whole.setLastShownText("7");
    EXPECT_EQ(whole.steppedText(-10, nullptr), "-3");
    whole.setLastShownText("n/a");
    EXPECT_FALSE(whole.steppedText(1, nullptr));
    EXPECT_TRUE(boxes.empty());
}

TEST(SameRegister, NoticesReachTheFieldsOfTheirRegister) {
    auto notice = [](int32_t id) {
        RegisterWrittenNotice n;
        n.regids.assign(Regid(id));
        return n;
    };
    auto list = [](int32_t id) { return RegidList(id); };
    const int32_t low = 0x7C | Regid::kLowHalf, high = 0x7C | Regid::kHighHalf;
    // A write of the low half: the whole register and the low half follow, the high half not.
    EXPECT_TRUE(textFieldFollows(list(0x7C), notice(low)));
    EXPECT_TRUE(textFieldFollows(list(low), notice(low)));
    EXPECT_FALSE(textFieldFollows(list(high), notice(low)));
    // A write of the whole register reaches both halves.
    EXPECT_TRUE(singleRegisterFollows(Regid(low), notice(0x7C)));
    EXPECT_TRUE(singleRegisterFollows(Regid(high), notice(0x7C)));
    EXPECT_FALSE(singleRegisterFollows(Regid(0x7D), notice(0x7C)));
    // A field of several registers follows a write of any of them.
    RegidList several(0x10);
    several.append(Regid(0x7C));
    EXPECT_TRUE(textFieldFollows(several, notice(0x7C)));
}

TEST(FocusRule, EnterJustAfterAFocusChangeIsIgnoredOnce) {
    FocusCommitGate gate;
    int a = 0, b = 0;
    gate.focusGained(&a, 10.0);
    EXPECT_FALSE(gate.ignore(&b, 10.1));  // another control
    EXPECT_TRUE(gate.ignore(&a, 10.1));
    EXPECT_FALSE(gate.ignore(&a, 10.2));  // once only
    gate.focusGained(&a, 20.0);
    EXPECT_FALSE(gate.ignore(&a, 20.25));  // 0.25 s or later counts
}

}  // namespace
