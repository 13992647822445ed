/*
 * Turns finished register writes into notice events, and a page's Enter and focus-loss events into
 * writes. For an edit, fieldToWrite finds the field and writeToDrive starts the write; its
 * callback then calls commitEditableField with both flags false, which commits without writing
 * again and sends the notice. On the receiving side, refreshFieldsOfRegister passes a notice to
 * each kind of control.
 */
#include "widgets/wx/FieldCommits.h"

#include "drive/ZolmarPort.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"

wxDEFINE_EVENT(EVT_REGISTER_WRITTEN, RegisterWrittenEvent);

RegisterWrittenEvent::RegisterWrittenEvent(const RegisterWrittenNotice& notice)
    : wxCommandEvent(EVT_REGISTER_WRITTEN, 0), notice_(notice) {}

bool sendRegisterWrittenNotice(wxWindow* target, const RegisterWrittenNotice& notice) {
    if (target == nullptr) return false;
    RegisterWrittenEvent event(notice);
    event.SetEventObject(target);
    // The event lives on the stack, which works because it is handled before this call returns.
    // The result is true even if no handler took it.
    target->HandleWindowEvent(event);
    return true;
}

bool notifyRegisterWritten(wxWindow* target, const Regid& regid, const void* writer, const ZolmarPort& port) {
    if (!port.isOpen()) return false;
    std::optional<RegisterWrittenNotice> notice = noticeOfWrite(regid, writer);
    return notice && sendRegisterWrittenNotice(target, *notice);
}

int32_t refreshFieldsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice) {
    // One statement per kind: the kinds follow in this order (the operands of one `+` would
    // run in an order the language leaves open).
    int32_t refreshed = refreshReadWriteTextsOfRegister(lists, notice);
    refreshed += refreshReadWriteBinariesOfRegister(lists, notice);
    refreshed += refreshLedListsOfRegister(lists, notice);
    refreshed += refreshComboBoxesOfRegister(lists, notice);
    refreshed += refreshReadWriteTextCharsOfRegister(lists, notice);
    refreshed += refreshButtonsOfRegister(lists, notice);
    refreshed += refreshReadOnlyTextsOfRegister(lists, notice);
    return refreshed;
}

bool commitEditableField(wxWindow* target, EditableRegisterField* field, bool writeFirst, bool checkChanged) {
    if (field == nullptr) return false;
    if (writeFirst && field->editor().bound()) {
        // Tested before the write starts, so that false means nothing was sent to the drive.
        if (!field->canCommit(checkChanged)) return false;
        // The notice follows the write, whenever its read-back is back.
        field->writeToDrive(checkChanged, [target, field](int) { commitEditableField(target, field, false, false); });
        // True says only that the write was started; its outcome reaches the callback. An unbound
        // field skips this branch and commits at once below.
        return true;
    }
    std::optional<RegisterWrittenNotice> notice = field->commit(checkChanged);
    return notice && sendRegisterWrittenNotice(target, *notice);
}

PageFieldCommits::PageFieldCommits(wxWindow* page, WidgetLists& lists, WidgetLists* global)
    : page_(page), lists_(lists), global_(global) {
    page_->Bind(wxEVT_TEXT_ENTER, &PageFieldCommits::onTextEnter, this);
    page_->Bind(EVT_EDIT_COMMITTED, &PageFieldCommits::onEditCommitted, this);
}

PageFieldCommits::~PageFieldCommits() {
    // Unbind must name the same method and object as Bind. The page has to be alive here, and
    // without this it would go on calling a destroyed object.
    page_->Unbind(wxEVT_TEXT_ENTER, &PageFieldCommits::onTextEnter, this);
    page_->Unbind(EVT_EDIT_COMMITTED, &PageFieldCommits::onEditCommitted, this);
}

EditableRegisterField* PageFieldCommits::fieldToWrite(wxCommandEvent& event) {
    EditableRegisterField* field = findEditableFieldOfEvent(event, lists_, global_);
    if (field == nullptr) {
        event.Skip();
        return nullptr;
    }
    // An event ignored after a focus change is not skipped, so it ends here instead of reaching
    // another handler.
    return field->ignoreAfterFocusChange() ? nullptr : field;
}

void PageFieldCommits::onTextEnter(wxCommandEvent& event) {
    EditableRegisterField* field = fieldToWrite(event);
    if (field == nullptr) return;
    // The callback gets the page, not this object, so it does not depend on PageFieldCommits still
    // existing.
    wxWindow* page = page_;
    field->writeToDrive(false, [page, field](int) { commitEditableField(page, field, false, false); });
}

void PageFieldCommits::onEditCommitted(wxCommandEvent& event) {
    EditableRegisterField* field = fieldToWrite(event);
    if (field == nullptr) return;
    // The read-back text equals the last shown one after a good write, so the commit must
    // not test for a change again, or the other fields of the register would not follow.
    wxWindow* page = page_;
    field->writeToDrive(true, [page, field](int written) {
        // Any other outcome, such as a failed write, ends here without a notice.
        if (written == FieldEditor::kWritten) commitEditableField(page, field, false, false);
    });
}
