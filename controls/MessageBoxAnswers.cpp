/*
 * Routes each message box request to one process-wide responder, and gives tests a scripted one:
 * constructing ScriptedMessageBoxAnswers installs its Answer as the responder, and destroying it
 * removes the responder, so the script must outlive the boxes it answers.
 */
#include "controls/MessageBoxAnswers.h"
#include "controls/MessageBoxLayout.h"

namespace {
MessageBoxResponder g_responder;
}

void SetMessageBoxResponder(MessageBoxResponder responder)
{
    g_responder = std::move(responder);
}

bool AnswerFromResponder(const MessageBoxRequest& request, int& answer)
{
    // Without a responder the caller goes on to show a real box.
    if (!g_responder)
        return false;
    answer = g_responder(request);
    return true;
}

ScriptedMessageBoxAnswers::ScriptedMessageBoxAnswers(std::vector<int> answers)
    : m_answers(answers.begin(), answers.end())
{
    SetMessageBoxResponder([this](const MessageBoxRequest& request) { return Answer(request); });
}

ScriptedMessageBoxAnswers::~ScriptedMessageBoxAnswers()
{
    SetMessageBoxResponder(nullptr);
}

int ScriptedMessageBoxAnswers::Answer(const MessageBoxRequest& request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.push_back(request);
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // Once the script is used up, a yes/no box that does not close by itself gets IDNO, while an
    // auto-closing MB_YESNO box gets IDYES from MessageBoxFirstAnswer.
    if ((request.type & MB_YESNO) && !request.autoClose)
        return IDNO;
    return MessageBoxFirstAnswer(request.type);
}

std::vector<MessageBoxRequest> ScriptedMessageBoxAnswers::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}
