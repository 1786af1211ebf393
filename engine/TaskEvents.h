#pragma once
// The events of one task that wait to be taken. Bounded: when nobody takes them, the oldest go
// and the next take begins with one event that says how many went; the last ones, which tell
// how a task ended, always stay.
#include <cstdint>
#include <deque>
#include "engine/EngineApi.h"

// An event with its text, cut to the room of the text field.
EngineTaskEvent MakeTaskEvent(EngineEventKind kind, int connection, const wchar_t* text);

class TaskEvents {
public:
    explicit TaskEvents(size_t mostKept = 48) : m_mostKept(mostKept) {}
    void Add(const EngineTaskEvent& event);
    // Moves up to capacity events, oldest first; returns how many.
    uint32_t Take(EngineTaskEvent* events, uint32_t capacity);
    bool Empty() const { return m_events.empty() && m_dropped == 0; }

private:
    size_t m_mostKept;
    std::deque<EngineTaskEvent> m_events;
    uint64_t m_dropped = 0;
};
