#pragma once
// The window side of committing an edit and of the register-written notice that lets every
// other control of the same register follow. The decisions are FieldEditor's; here the
// notice becomes a toolkit event and the page's Enter and focus-loss events become writes.
//
// A control's notice is sent synchronously on the user-interface thread (the command event
// travels up the parent chain to the main frame, which hands it to the shown pages). Writes
// that no control made (scripts, actions) reach the main frame through
// ShellServices::notifyRegisterWritten, which hands them to the user-interface thread.

#include "widgets/FieldEditor.h"

#include <wx/event.h>
#include <wx/window.h>


class EditableRegisterField;
class WidgetLists;

class RegisterWrittenEvent : public wxCommandEvent {
public:
    explicit RegisterWrittenEvent(const RegisterWrittenNotice& notice = {});
    wxEvent* Clone() const override { return new RegisterWrittenEvent(*this); }
    const RegisterWrittenNotice& notice() const { return notice_; }

private:
    RegisterWrittenNotice notice_;
};

wxDECLARE_EVENT(EVT_REGISTER_WRITTEN, RegisterWrittenEvent);

// User-interface thread: the target processes the notice at once. False without a target.
bool sendRegisterWrittenNotice(wxWindow* target, const RegisterWrittenNotice& notice);
// A control of one register wrote it: the notice with the value the drive took (none for
// regid 0 or an offline port).
bool notifyRegisterWritten(wxWindow* target, const Regid& regid, const void* writer, const ZolmarPort& port);

// What a shown page does with a notice, the one way a write reaches the page's controls:
// every control kind of its lists that shows a written register follows with the value the
// notice carries (followNotice), in the page's order (text fields, bit buttons, LED groups,
// drop-down lists, character fields, buttons and info images, read-only fields); the writer
// itself already shows the read-back value. Returns how many.
int32_t refreshFieldsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice);

// The page's commit of a field: write first when asked (on the drive worker), then send the
// notice to `target`, an ancestor of the field, when the port recorded the write. False
// unless a notice was sent or a write was started.
bool commitEditableField(wxWindow* target, EditableRegisterField* field, bool writeFirst, bool checkChanged);

// Commits the edits of one page's fields: Enter writes the field's text (changed or not)
// and commits; EVT_EDIT_COMMITTED (posted by a field the focus left while changed) writes
// a changed text and, when that write succeeded, commits it too, so that the other fields
// of the register follow either way. An event of a field that gained the focus less than
// 0.25 s earlier is ignored once. Notices go to the page window and travel up from there.
class PageFieldCommits {
public:
    // `global` (may be none): the process-wide lists, searched after the page's own.
    PageFieldCommits(wxWindow* page, WidgetLists& lists, WidgetLists* global = nullptr);
    ~PageFieldCommits();
    PageFieldCommits(const PageFieldCommits&) = delete;
    PageFieldCommits& operator=(const PageFieldCommits&) = delete;

private:
    void onTextEnter(wxCommandEvent& event);
    void onEditCommitted(wxCommandEvent& event);
    // The page's field the event is for, when it is to write: none for a stranger's event
    // (skipped, for the next handler) or right after a focus change.
    EditableRegisterField* fieldToWrite(wxCommandEvent& event);

    wxWindow* page_;
    WidgetLists& lists_;
    WidgetLists* global_;
};
