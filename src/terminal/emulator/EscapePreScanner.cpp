#include "terminal/emulator/EscapePreScanner.h"

#include <cstring>

namespace tavix::terminal {

namespace {
constexpr char Esc = 0x1b;
constexpr char Bel = 0x07;
constexpr char Can = 0x18;
constexpr char Sub = 0x1a;

bool isStringIntroducer(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }
bool isInterestingFinal(char c) { return c == 'h' || c == 'l' || c == 'J' || c == 'p'; }
}

void EscapePreScanner::finishString(Handler& handler)
{
    if (!m_stringTooLong)
        handler.stringSequence(m_stringIntroducer, m_string);
    m_string.clear();
    m_string.shrink_to_fit();
    m_stringTooLong = false;
}

void EscapePreScanner::feed(const char* data, size_t size, Handler& handler)
{
    size_t i = 0;
    size_t segmentStart = 0;              // first byte not yet passed on
    // Where the sequence being read began in this read; npos when it began earlier (see m_held).
    size_t sequenceStart = std::string::npos;

    auto passHeld = [&] {
        if (!m_held.empty()) {
            handler.passThrough(m_held.data(), m_held.size());
            m_held.clear();
        }
    };
    // Passes the bytes before the current sequence, which is about to be handled on its own.
    auto flushBeforeSequence = [&] {
        if (sequenceStart != std::string::npos && sequenceStart > segmentStart)
            handler.passThrough(data + segmentStart, sequenceStart - segmentStart);
    };

    while (i < size) {
        switch (m_state) {
        case State::Ground: {
            const void* found = std::memchr(data + i, Esc, size - i);
            if (!found) {
                i = size;
                break;
            }
            i = size_t(static_cast<const char*>(found) - data);
            sequenceStart = i;
            m_state = State::Escape;
            ++i;
            break;
        }
        case State::Escape: {
            char c = data[i];
            if (c == '[') {
                m_state = State::ControlSequence;
                m_parameters.clear();
                ++i;
            } else if (isStringIntroducer(c)) {
                flushBeforeSequence();
                m_held.clear();
                m_state = State::String;
                m_stringIntroducer = c;
                m_string.clear();
                m_stringTooLong = false;
                ++i;
                segmentStart = i;
            } else if (c == Esc) {
                passHeld();
                sequenceStart = i;
                ++i;
            } else {
                passHeld();
                m_state = State::Ground;
            }
            break;
        }
        case State::ControlSequence: {
            char c = data[i];
            if (c >= 0x40 && c <= 0x7e) {
                if (isInterestingFinal(c)) {
                    std::string sequence;
                    std::string_view view;
                    if (sequenceStart != std::string::npos) {
                        flushBeforeSequence();
                        view = std::string_view(data + sequenceStart, i + 1 - sequenceStart);
                    } else {
                        sequence = std::move(m_held);
                        m_held.clear();
                        sequence.append(data + segmentStart, i + 1 - segmentStart);
                        view = sequence;
                    }
                    handler.controlSequence(view, m_parameters, c);
                    segmentStart = i + 1;
                } else {
                    passHeld();
                }
                m_state = State::Ground;
                ++i;
            } else if (c == Esc) {
                passHeld();
                sequenceStart = i;
                m_state = State::Escape;
                ++i;
            } else if (c == Can || c == Sub) {
                passHeld();
                m_state = State::Ground;
                ++i;
            } else {
                if (m_parameters.size() < MaxControlSequenceBytes)
                    m_parameters.push_back(c);
                ++i;
            }
            break;
        }
        case State::String: {
            size_t start = i;
            while (i < size && data[i] != Bel && data[i] != Esc && data[i] != Can && data[i] != Sub)
                ++i;
            if (!m_stringTooLong) {
                if (m_string.size() + (i - start) > MaxStringBytes) {
                    m_stringTooLong = true;
                    m_string.clear();
                    m_string.shrink_to_fit();
                } else {
                    m_string.append(data + start, i - start);
                }
            }
            if (i >= size)
                break;
            char c = data[i++];
            if (c == Bel) {
                finishString(handler);
                m_state = State::Ground;
                segmentStart = i;
            } else if (c == Esc) {
                m_state = State::StringEscape;
            } else {
                // CAN and SUB abandon the string.
                m_string.clear();
                m_stringTooLong = false;
                m_state = State::Ground;
                segmentStart = i;
            }
            break;
        }
        case State::StringEscape: {
            finishString(handler);
            if (data[i] == '\\') {
                ++i;
                segmentStart = i;
                m_state = State::Ground;
            } else {
                // Any other escape ends the string and starts a sequence of its own.
                segmentStart = i;
                m_held.assign(1, Esc);
                sequenceStart = std::string::npos;
                m_state = State::Escape;
            }
            break;
        }
        }
    }

    // Keep the unfinished sequence for the next read; pass everything before it.
    switch (m_state) {
    case State::Ground:
        if (segmentStart < size)
            handler.passThrough(data + segmentStart, size - segmentStart);
        break;
    case State::Escape:
    case State::ControlSequence:
        if (sequenceStart != std::string::npos) {
            flushBeforeSequence();
            m_held.assign(data + sequenceStart, size - sequenceStart);
        } else {
            m_held.append(data + segmentStart, size - segmentStart);
        }
        if (m_held.size() > MaxControlSequenceBytes) {
            // Not a sequence worth holding: let libvterm deal with it as it comes.
            passHeld();
            m_state = State::Ground;
        }
        break;
    case State::String:
    case State::StringEscape:
        break;
    }
}

}  // namespace tavix::terminal
