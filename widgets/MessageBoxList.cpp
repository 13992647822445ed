/*
 * Collects messages for a single window. decideOwnMessage joins a message and its caption into one
 * text to post, unless it drops the message or leaves it to the standard box; MessageBoxList::add
 * splits that text again and stores a record. Each change to records_ ends with updateCount, which
 * publishes the size for other threads, while title, text and oldestKind read the deque itself and
 * belong on the thread that changes it.
 */
#include "widgets/MessageBoxList.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"

#include <string_view>

int messageBoxKind(int32_t style) {
    if (style & kMessageIconHand) return kMessageKindError;
    if (style & kMessageIconExclamation) return kMessageKindWarning;
    if (style & kMessageIconInformation) return kMessageKindInformation;
    if (style & kMessageIconQuestion) return kMessageKindQuestion;
    return (style & kMessageYes) ? kMessageKindQuestion : kMessageKindInformation;
}

OwnMessagePosting decideOwnMessage(size_t listed, const std::string& message, const std::string& caption,
                                   int32_t style, bool questionsToo) {
    OwnMessagePosting posting;
    // Questions are sorted out before the count is looked at, so a full list does not drop them.
    if ((style & kMessageIconQuestion) && !questionsToo) {
        posting.action = OwnMessagePosting::kStandardBox;
        return posting;
    }
    // n counts this message too: with 98 listed it is posted as it is, with 99 the "Too many" text
    // takes its place, and from 100 on it is dropped.
    size_t n = listed + 1;
    if (n > MessageBoxList::kTooMany) {
        posting.action = OwnMessagePosting::kDrop;
        return posting;
    }
    if (n == MessageBoxList::kTooMany) {
        posting.text = TranslateString("Too many error messages") + kMessageBoxSeparator + TranslateString("Error");
        posting.style = kMessageIconHand;
    } else {
        posting.text = message + kMessageBoxSeparator + caption;
        posting.style = style;
    }
    return posting;
}

namespace {
std::string replaceEscapes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that is last or stands before any other character is copied unchanged.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
            result += text[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}
}  // namespace

bool MessageBoxList::add(const std::string& posted, int32_t style) {
    if (records_.size() >= kMaxListed) return false;
    const std::string_view separator(kMessageBoxSeparator);
    size_t at = posted.find(separator);
    // The second search starts behind the first separator; another hit would leave it unclear
    // where the caption begins.
    if (at == std::string::npos || posted.find(separator, at + separator.size()) != std::string::npos) return false;
    MessageBoxRecord record;
    record.message = posted.substr(0, at);
    record.caption = posted.substr(at + separator.size());
    record.kind = messageBoxKind(style);
    decodeHtmlEntities(record.message);
    // Logged before the escapes are replaced, so an escaped newline does not break the log entry
    // into several lines.
    logPrintf("INFO  MessageBox %s, %s\n", record.caption.c_str(), record.message.c_str());
    record.message = replaceEscapes(record.message);
    records_.push_back(std::move(record));
    updateCount();
    return true;
}

bool MessageBoxList::removeOldest() {
    // The check is needed because pop_front on an empty deque is undefined; an empty list just
    // returns false.
    if (!records_.empty()) records_.pop_front();
    updateCount();
    return !records_.empty();
}

void MessageBoxList::clear() {
    records_.clear();
    updateCount();
}

std::string MessageBoxList::title() const {
    if (records_.empty()) return std::string();
    if (records_.size() == 1) return records_.front().caption;
    return records_.front().caption + " [" + std::to_string(records_.size()) + "]";
}

std::string MessageBoxList::text() const {
    if (records_.empty()) return std::string();
    if (records_.size() == 1) return records_.front().message;
    std::string text;
    for (size_t i = 0; i < records_.size(); ++i) {
        if (i > 0) text += "\n";
        text += '(';
        text += std::to_string(i + 1) + ") " + records_[i].message;
    }
    return text;
}

int MessageBoxList::oldestKind() const {
    return records_.empty() ? kMessageKindInformation : records_.front().kind;
}
