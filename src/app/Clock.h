#pragma once

// Every date Tavix keeps is a moment in seconds since 2001-01-01 00:00:00 UTC, as a double, so that
// sub-millisecond fractions survive a save (QDateTime would keep milliseconds only).
using Timestamp = double;

// The time source of the operations that stamp records; tests hand in their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Timestamp now() const = 0;
};

class SystemClock final : public Clock {
public:
    Timestamp now() const override;
    static const SystemClock& instance();
};

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceDateOffset = 978307200.0;
