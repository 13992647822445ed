// The process-wide reader: its first use describes the Feedback page and makes the store
// the source of translations and message levels.
#include "settings/DescriptionReader.h"

#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "core/UiTextSettings.h"
#include "settings/MorvexSettings.h"

#include <gtest/gtest.h>

namespace {

// Kept outside the test because the recorder is installed as a plain function pointer and cannot
// capture a local list.
std::vector<std::string> shownMessages;
int32_t recordingBox(const std::string& message, const std::string&, int32_t) {
    shownMessages.push_back(message);
    return kMessageOk;
}

TEST(GlobalDescriptionReader, ConnectsTheStoreToUiTexts) {
    DescriptionReader& reader = getDescriptionReader();
    EXPECT_EQ(&reader, &getDescriptionReader());
    MorvexSettings& settings = getMorvexSettings();
    EXPECT_EQ(settings.page(kPageFeedback).bitListTexts.size(), 3u);
    EXPECT_EQ(settings.currentPage, &settings.page(kPageHome));

    EXPECT_TRUE(reader.interpretLine("translateStringMode=2 popupLevel=7", "settings.txt", 1));
    // The second "=" divides the original text from its translation, so both may contain blanks.
    EXPECT_TRUE(reader.interpretLine("translation=Drive offline=Antrieb offline", "settings.txt", 2));
    EXPECT_EQ(TranslateString("Drive offline"), "Antrieb offline");
    EXPECT_EQ(uiTextSettings().popupLevel(), 7);

    MessageFunction previous = setMessageFunction(&recordingBox);
    // With popupLevel 7 the message of level 6 is dropped, while level 7 itself is shown. The text
    // reaches the box already translated.
    messageBoxFromText("6:info:below the level");
    messageBoxFromText("7:info:Drive offline");
    // The message function is global, so the earlier one is put back for whatever runs next.
    setMessageFunction(previous);
    EXPECT_EQ(shownMessages, (std::vector<std::string>{"Antrieb offline"}));
}

}  // namespace
