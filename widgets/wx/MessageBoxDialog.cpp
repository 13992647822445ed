#include "widgets/wx/MessageBoxDialog.h"

#include "core/MessageFunction.h"
#include "core/WidgetHelperText.h"
#include "core/TranslateString.h"
#include "settings/MorvexSettings.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/WxText.h"

#include <wx/artprov.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <mutex>

namespace {

// The current dialog and what the own list replaced. The mutex keeps a message function
// running on a worker from posting to a dialog that is being destroyed.
std::mutex routeMutex;
MessageBoxDialog* currentDialog = nullptr;
MessageFunction replacedFunction = nullptr;
bool questionsToo = false;

const wxArtID kFallbackArt[] = {wxART_ERROR, wxART_WARNING, wxART_WARNING, wxART_INFORMATION, wxART_QUESTION};

}  // namespace

int32_t standardMessageBox(const std::string& message, const std::string& caption, int32_t style) {
    // The boxes' own hand-off: it lives as long as the program (a box has no receiver that closes).
    static const UiHandOff boxes;
    // On the user-interface thread the box is shown and answers; from another thread it is
    // handed over and the caller gets the cautious answer at once.
    return boxes.askHereOrPost(
        [=] {
            int32_t boxStyle = style;
            // The program's error style has Cancel alone: a box with one OK button. (This
            // toolkit would add OK beside the Cancel and show both.)
            if ((boxStyle & (kMessageOk | kMessageYes | kMessageNo)) == 0) boxStyle = (boxStyle & ~kMessageCancel) | kMessageOk;
            return int32_t(wxMessageBox(toWxString(message), toWxString(caption), boxStyle));
        },
        cautiousMessageAnswer(style));
}

void installStandardMessageBox() { setMessageFunction(&standardMessageBox); }

MessageBoxDialog::MessageBoxDialog(wxWindow* parent, const std::string& title, const wxPoint& position,
                                   const wxSize& size, long style)
    : DialogWidget(parent, wxID_ANY, title, position, size,
                   parseStyleModifiers(getMorvexSettings().looks[kLookMessageBox].style, style)) {
    const MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookMessageBox];
    wxSize textSize(320, 80);
    if (look.geometry.w > 0 && look.geometry.h > 0) textSize = wxSize(look.geometry.w, look.geometry.h);

    const std::vector<std::string> names = splitString(kMessageBoxImageList, ";", 0, false, false);
    for (size_t kind = 0; kind < pictures_.size(); ++kind) {
        std::unique_ptr<wxBitmap> picture = loadBitmapFromFile("<optional>" + names[kind]);
        // Without the settings' pictures the theme's icons stand in.
        pictures_[kind] = picture ? *picture : wxArtProvider::GetBitmap(kFallbackArt[kind], wxART_MESSAGE_BOX);
    }
    icon_ = new wxStaticBitmap(this, wxID_ANY, pictures_[kMessageKindInformation]);
    text_ = new ScrollingTextWidget(this, wxID_ANY, "!", wxDefaultPosition, textSize,
                                    wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH, "text");
    ok_ = new wxButton(this, wxID_OK, toWxString(TranslateString("OK")), wxDefaultPosition, wxSize(60, 30));

    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(icon_, 0, wxALL, 10);
    row->Add(text_, 1, wxALL | wxEXPAND, 10);
    column->Add(row, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok_, 0, wxALL, 10);
    column->Add(buttons, 0, wxEXPAND);
    SetSizerAndFit(column);

    Bind(EVT_CLEAR_MESSAGES, &MessageBoxDialog::onClear, this);
    Bind(wxEVT_CLOSE_WINDOW, &MessageBoxDialog::onClose, this);
    Bind(wxEVT_SIZE, &MessageBoxDialog::onSize, this);
    ok_->Bind(wxEVT_BUTTON, &MessageBoxDialog::onOk, this);
}

MessageBoxDialog::~MessageBoxDialog() {
    std::lock_guard<std::mutex> guard(routeMutex);
    if (currentDialog != this) return;
    currentDialog = nullptr;
    if (replacedFunction != nullptr) setMessageFunction(replacedFunction);
    replacedFunction = nullptr;
}

MessageBoxDialog* MessageBoxDialog::current() {
    std::lock_guard<std::mutex> guard(routeMutex);
    return currentDialog;
}

int32_t MessageBoxDialog::ownMessageFunction(const std::string& message, const std::string& caption, int32_t style) {
    std::unique_lock<std::mutex> guard(routeMutex);
    OwnMessagePosting posting;
    if (currentDialog == nullptr)
        posting.action = OwnMessagePosting::kStandardBox;
    else
        posting = decideOwnMessage(currentDialog->list_.size(), message, caption, style, questionsToo);
    if (posting.action == OwnMessagePosting::kStandardBox) {
        MessageFunction standard = replacedFunction ? replacedFunction : &standardMessageBox;
        guard.unlock();  // the user answers without the route held
        return standard(message, caption, style | kMessageStayOnTop);
    }
    if (posting.action == OwnMessagePosting::kPost) {
        // Always handed over, also from the user-interface thread: the box appears after the
        // handler that asked for it, as a queued message.
        MessageBoxDialog* dialog = currentDialog;
        dialog->handOff_.post([dialog, text = posting.text, style = posting.style] { dialog->showMessage(text, style); });
    }
    return kMessageYes;
}

void MessageBoxDialog::showMessage(const std::string& text, int32_t style) {
    if (!list_.add(text, style)) return;
    refreshDisplay();
    Show();
    Raise();
}

void MessageBoxDialog::onOk(wxCommandEvent&) {
    if (list_.removeOldest())
        refreshDisplay();
    else
        emptyAndHide();
}

void MessageBoxDialog::onClear(wxCommandEvent&) { emptyAndHide(); }

void MessageBoxDialog::onClose(wxCloseEvent& event) {
    emptyAndHide();
    if (event.CanVeto()) event.Veto();  // the dialog stays for the next message
}

void MessageBoxDialog::onSize(wxSizeEvent& event) {
    event.Skip();
    if (rescaled_) {
        rescaled_ = false;
        text_->Refresh();
    }
}

void MessageBoxDialog::emptyAndHide() {
    list_.clear();
    Hide();
}

void MessageBoxDialog::refreshDisplay() {
    SetTitle(toWxString(list_.title()));
    text_->setText(list_.text(), true);
    const int kind = list_.oldestKind();
    if (kind != shownKind_) {
        icon_->SetBitmap(pictures_[size_t(kind)]);
        shownKind_ = kind;
    }
}

void setMessageBoxMode(wxWindow* parent, const std::string& title, const wxPoint& position, const wxSize& size,
                       long style, int32_t mode) {
    MessageBoxDialog* old = nullptr;
    MessageFunction restore = nullptr;
    {
        std::lock_guard<std::mutex> guard(routeMutex);
        old = currentDialog;
        currentDialog = nullptr;
        restore = replacedFunction;
        replacedFunction = nullptr;
    }
    if (restore != nullptr) setMessageFunction(restore);
    if (old != nullptr) old->Destroy();
    if (mode == 0) return;

    auto* dialog = new MessageBoxDialog(parent, title, position, size, style);
    std::lock_guard<std::mutex> guard(routeMutex);
    questionsToo = (mode == 2);
    currentDialog = dialog;
    replacedFunction = setMessageFunction(&MessageBoxDialog::ownMessageFunction);
}

void scaleMessageBoxDialog(ScaleFactors factors) {
    if (MessageBoxDialog* dialog = MessageBoxDialog::current()) dialog->setScale(factors);
}
