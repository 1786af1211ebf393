#pragma once
// A seam for tests of the pages: while a responder is in place, ShowMyMessageBox shows
// nothing and returns the responder's answer, so that no test ever waits on a box.
#include <deque>
#include <functional>
#include <mutex>
#include <vector>
#include <windows.h>
#include "classlib/CString.h"

struct MessageBoxRequest {
    CString text;
    UINT type;
    BOOL autoClose;
    int seconds;
};

using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
// An empty responder lets the boxes show again. Set it before the threads that ask start.
void SetMessageBoxResponder(MessageBoxResponder responder);
// Used by ShowMyMessageBox: true when a responder answered.
bool AnswerFromResponder(const MessageBoxRequest& request, int& answer);

// Scripted answers for one test: each box takes the next answer of the script; a box asked
// after the script ran out answers as its first button would for a notice or a box that
// closes by itself, and IDNO for a yes/no question. Every request is recorded, from any thread.
class ScriptedMessageBoxAnswers {
public:
    explicit ScriptedMessageBoxAnswers(std::vector<int> answers = {});
    ~ScriptedMessageBoxAnswers();
    ScriptedMessageBoxAnswers(const ScriptedMessageBoxAnswers&) = delete;
    ScriptedMessageBoxAnswers& operator=(const ScriptedMessageBoxAnswers&) = delete;

    std::vector<MessageBoxRequest> Requests() const;

private:
    int Answer(const MessageBoxRequest& request);

    mutable std::mutex m_lock;
    std::deque<int> m_answers;
    std::vector<MessageBoxRequest> m_requests;
};
