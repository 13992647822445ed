#pragma once
// A stored date-time with its date and time texts, empty until set.

#include <ctime>
#include <string>

class TimeStamp {
public:
    void setNow();
    void set(std::time_t when);
    void clear() { valid_ = false; }
    bool isValid() const { return valid_; }
    std::string dateText() const;  // "%Y-%m-%d" in local time
    std::string timeText() const;  // "%H:%M:%S"

private:
    std::time_t when_ = 0;
    bool valid_ = false;
};
