/*
 * Checks that ShowMyMessageBox, while a ScriptedMessageBoxAnswers is in scope, takes its answers
 * from the script in order on any thread. It records each request's text, type, auto-close flag
 * and seconds. Without a script, it answers by fixed defaults.
 */
#include <gtest/gtest.h>
#include <thread>
#include "controls/MessageBoxAnswers.h"
#include "controls/MyMessageBox.h"

namespace {
TEST(MessageBoxAnswersTest, ScriptedAnswersComeInOrderAndEveryQuestionIsRecorded)
{
    ScriptedMessageBoxAnswers answers({IDYES, IDNO});
    EXPECT_EQ(IDYES, ShowMyMessageBox(L"first?", 0x24));
    // Worker threads ask too.
    int fromWorker = 0;
    // The worker's call takes the second scripted answer, so the script is shared across threads.
    std::thread worker([&] { fromWorker = ShowMyMessageBox(L"second?", 0x34, TRUE, 10); });
    worker.join();
    EXPECT_EQ(IDNO, fromWorker);

    const std::vector<MessageBoxRequest> requests = answers.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_STREQ(L"first?", requests[0].text);
    EXPECT_EQ(0x24u, requests[0].type);
    EXPECT_STREQ(L"second?", requests[1].text);
    EXPECT_EQ(0x34u, requests[1].type);
    EXPECT_TRUE(requests[1].autoClose);
    EXPECT_EQ(10, requests[1].seconds);
}

TEST(MessageBoxAnswersTest, UnscriptedBoxesAnswerWithoutTakingARisk)
{
    ScriptedMessageBoxAnswers answers;
    EXPECT_EQ(IDOK, ShowMyMessageBox(L"notice", 0x40));
    EXPECT_EQ(IDOK, ShowMyMessageBox(L"error", 0x10, TRUE, 3));
    // The same type 0x24 answers IDNO here but IDYES on the next line, where it closes by itself.
    EXPECT_EQ(IDNO, ShowMyMessageBox(L"quit?", 0x24));
    // A question that closes by itself would have said yes.
    EXPECT_EQ(IDYES, ShowMyMessageBox(L"abandoned version", 0x24, TRUE, 10));
}
}  // namespace
