#pragma once
// The program's own message box list: messages that pile up in one non-modal window instead
// of one modal box each, so that a burst of errors never blocks the user or a worker. This
// is the bookkeeping without a window; MessageBoxDialog (widgets/wx) shows it.
//
// A message travels as one posted text, message + kMessageBoxSeparator + caption, with the
// style bits as the event's integer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

inline constexpr const char* kMessageBoxSeparator = "!$phzal!$&";
// The icons, in the order of the kinds below.
inline constexpr const char* kMessageBoxImageList =
    "messageBox\\error.bmp;messageBox\\warning.bmp;messageBox\\exclamation.bmp;messageBox\\information.bmp;"
    "messageBox\\question.bmp";
enum MessageBoxKind : int { kMessageKindError = 0, kMessageKindWarning = 1, kMessageKindExclamation = 2,
                            kMessageKindInformation = 3, kMessageKindQuestion = 4 };
// The kind from the style's icon bits (error, exclamation, information, question, first
// match wins); without an icon a question when the Yes bit is set, else information.
int messageBoxKind(int32_t style);

// What the own message function does with one message, given how many are listed.
struct OwnMessagePosting {
    enum Action { kStandardBox, kDrop, kPost } action = kPost;
    std::string text;  // what to post (kPost)
    int32_t style = 0;
};
// Questions go to the standard box unless `questionsToo`; the 100th message becomes the
// translated "Too many error messages"; later ones are dropped until some are removed.
OwnMessagePosting decideOwnMessage(size_t listed, const std::string& message, const std::string& caption,
                                   int32_t style, bool questionsToo);

struct MessageBoxRecord {
    std::string caption;
    std::string message;
    int kind = kMessageKindInformation;
};

// The listed messages, oldest first. Changed on the user-interface thread only; the count
// may be read from any thread.
class MessageBoxList {
public:
    static constexpr size_t kMaxListed = 200;
    static constexpr size_t kTooMany = 100;

    // A posted text: split into message and caption (anything but exactly two parts is
    // ignored), entities decoded, logged as "INFO  MessageBox <caption>, <message>", and the
    // two-character escapes "\n" and "\t" turned into a newline and a tab. False when the
    // text was ignored or the list is full.
    bool add(const std::string& posted, int32_t style);
    // OK: drops the oldest; true when messages remain.
    bool removeOldest();
    void clear();
    size_t size() const { return count_.load(std::memory_order_acquire); }
    bool empty() const { return size() == 0; }

    // The window's title: the oldest caption, with " [count]" when there are several.
    std::string title() const;
    // One message as it stands; several numbered "(1) ...", each further on a line of its own.
    std::string text() const;
    int oldestKind() const;
    const std::deque<MessageBoxRecord>& records() const { return records_; }

private:
    void updateCount() { count_.store(records_.size(), std::memory_order_release); }
    std::deque<MessageBoxRecord> records_;
    std::atomic<size_t> count_{0};
};
