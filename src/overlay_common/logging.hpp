#pragma once
// One log line per record on standard error:
//   YYYY-MM-DD HH:MM:SS,mmm <logger> <LEVEL> <message>
// INFO and above; logger names start with the program's folder id ("buff_tracker.app").
// A few start-up lines go to standard output as "<folder id>: <line>" instead.
#include <functional>
#include <string>
#include <string_view>

namespace vessik {

enum class LogLevel { debug = 10, info = 20, warning = 30, error = 40 };

std::string_view level_name(LogLevel level);

// Formats one record exactly as it is written (no trailing newline).
std::string format_log_record(std::string_view timestamp, std::string_view logger, LogLevel level,
                              std::string_view message);

// Local time now as "YYYY-MM-DD HH:MM:SS,mmm".
std::string log_timestamp_now();

class Logger {
public:
    explicit Logger(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void log(LogLevel level, std::string_view message) const;
    void info(std::string_view message) const { log(LogLevel::info, message); }
    void warning(std::string_view message) const { log(LogLevel::warning, message); }
    void error(std::string_view message) const { log(LogLevel::error, message); }

private:
    std::string name_;
};

// Where finished lines go; standard error by default. Tests capture records through it.
using LogSink = std::function<void(const std::string& line)>;
void set_log_sink(LogSink sink);  // an empty sink restores standard error

// "<app_id>: <line>" on standard output, flushed at once.
void write_startup_line(std::string_view app_id, std::string_view line);

}  // namespace vessik
