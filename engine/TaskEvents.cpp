/*
 * Add drops events from the front past the bound and counts them; Take first spends one slot on a
 * notice of that count, then hands out the kept events oldest first.
 */
#include "engine/TaskEvents.h"
#include <cwchar>
#include <string>

EngineTaskEvent MakeTaskEvent(EngineEventKind kind, int connection, const wchar_t* text)
{
    EngineTaskEvent event = {};
    event.kind = kind;
    event.connection = connection;
    const size_t room = sizeof(event.text) / sizeof(event.text[0]);
    // A null text becomes empty; the last element is set to 0 because wcsncpy leaves no terminator
    // when the text fills the room.
    wcsncpy(event.text, text ? text : L"", room - 1);
    event.text[room - 1] = 0;
    return event;
}

void TaskEvents::Add(const EngineTaskEvent& event)
{
    m_events.push_back(event);
    while (m_events.size() > m_mostKept) {
        m_events.pop_front();
        ++m_dropped;
    }
}

uint32_t TaskEvents::Take(EngineTaskEvent* events, uint32_t capacity)
{
    uint32_t taken = 0;
    if (m_dropped > 0 && taken < capacity) {
        const std::wstring text = std::to_wstring(m_dropped) + L" earlier events were not kept";
        events[taken++] = MakeTaskEvent(EngineEventEventsDropped, 0, text.c_str());
        m_dropped = 0;
    }
    while (taken < capacity && !m_events.empty()) {
        events[taken++] = m_events.front();
        m_events.pop_front();
    }
    return taken;
}
