#pragma once
// The program events of the application shell: command events with an integer and a text,
// created once at program start. Workers, dialogs, pages and the action language queue them
// on the main window (postToMainFrame, queueProgramEvent) and the main window handles them
// on the user-interface thread. EVT_REGISTER_WRITTEN is the widgets' own (FieldCommits.h).

#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/UiThread.h"

#include <wx/event.h>

wxDECLARE_EVENT(EVT_REGISTER_LINES_READY, wxCommandEvent);  // text, line number or -1
wxDECLARE_EVENT(EVT_TRACK_VALUE, wxCommandEvent);           // value text, combo number 0..5
wxDECLARE_EVENT(EVT_LOG_TEXT, wxCommandEvent);              // text for the log
wxDECLARE_EVENT(EVT_AFTER_CLOSE, wxCommandEvent);           // after-close mode
wxDECLARE_EVENT(EVT_ENABLE_FILE_MENU, wxCommandEvent);      // enable
wxDECLARE_EVENT(EVT_FOCUS_WIDGET, wxCommandEvent);          // element name
wxDECLARE_EVENT(EVT_OSCILLO_COMMAND, wxCommandEvent);       // step generator allowed
wxDECLARE_EVENT(EVT_EXECUTE_COMMAND_FILE, wxCommandEvent);
wxDECLARE_EVENT(EVT_EXECUTE_SCRIPT, wxCommandEvent);
wxDECLARE_EVENT(EVT_PAGE_MACHINE_CALL, wxCommandEvent);     // step
wxDECLARE_EVENT(EVT_LOAD_REGISTER_FILE, wxCommandEvent);
wxDECLARE_EVENT(EVT_LOAD_FILE_ACTION, wxCommandEvent);      // file name template
wxDECLARE_EVENT(EVT_FILE_DIALOG_REQUEST, wxCommandEvent);   // client data: the FileDialogRequest
wxDECLARE_EVENT(EVT_SAVE_REGISTER_FILE, wxCommandEvent);    // 1 from menu and actions
wxDECLARE_EVENT(EVT_SAVE_FILE_ACTION, wxCommandEvent);      // 1, file name template
wxDECLARE_EVENT(EVT_INIT_INFO, wxCommandEvent);
wxDECLARE_EVENT(EVT_RUN_MENU_ACTION, wxCommandEvent);       // action text
wxDECLARE_EVENT(EVT_STATUS_BLINK, wxCommandEvent);          // on
wxDECLARE_EVENT(EVT_OSCILLO_REFRESH, wxCommandEvent);
wxDECLARE_EVENT(EVT_UPDATE_ALL, wxCommandEvent);
wxDECLARE_EVENT(EVT_READ_ONLY_DONE, wxCommandEvent);
wxDECLARE_EVENT(EVT_UNITS_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_DIAGNOSIS_TICK, wxCommandEvent);        // element under the mouse, or 0
