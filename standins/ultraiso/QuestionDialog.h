#pragma once
// The question before a write: a standard dialog (class "#32770") titled "提示", made from a
// template in memory. Its usual layout has four children in this order: 是(&Y), 否(&N), the
// question icon and the warning text; the other layout has three (确定, 取消, the text).
#include <windows.h>
#include <string>

enum class QuestionLayout { kUsual, kOther };

// Modal; true when the first button confirms. EndQuestion answers "no" from outside (the owner
// is being closed).
bool AskBeforeWrite(HWND owner, QuestionLayout layout, const std::wstring& stickText);
void EndQuestion();
bool IsQuestionOpen();
