/*
 * Formats and writes log records and start-up lines, with one mutex serialising every write so
 * that lines from different threads never interleave. Logger::log builds the whole line outside
 * the lock; inside it, the line goes either to the installed sink or to standard error with a
 * newline and a flush. set_log_sink swaps the sink under the same lock. The mutex and the sink are
 * function-local statics, so each exists on first use, whatever the order of static
 * initialisation.
 */
#include "logging.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vessik {
namespace {

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

LogSink& sink() {
    static LogSink s;
    return s;
}

}  // namespace

std::string_view level_name(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "DEBUG";
    case LogLevel::info: return "INFO";
    case LogLevel::warning: return "WARNING";
    case LogLevel::error: return "ERROR";
    }
    return "?";
}

std::string format_log_record(std::string_view timestamp, std::string_view logger, LogLevel level,
                              std::string_view message) {
    std::string line;
    // The 12 extra bytes cover the three separating spaces plus the longest level name, WARNING,
    // which has seven letters.
    line.reserve(timestamp.size() + logger.size() + message.size() + 12);
    line.append(timestamp).append(" ").append(logger).append(" ");
    line.append(level_name(level)).append(" ").append(message);
    return line;
}

std::string log_timestamp_now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the current second come from the same `now` as secs, so the two
    // parts always agree: a count ending in ...123456 ms gives 456.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &secs);
#else
    localtime_r(&secs, &local);
#endif
    char buf[80];  // room for any int the compiler thinks tm fields might hold
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d,%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return buf;
}

void Logger::log(LogLevel level, std::string_view message) const {
    // The levels compare by their numbers, so only debug (10) is dropped, and this happens before
    // any formatting or locking.
    if (level < LogLevel::info) return;
    const std::string line = format_log_record(log_timestamp_now(), name_, level, message);
    std::lock_guard lock(log_mutex());
    if (sink()) {
        // The sink runs while the mutex is held, so a sink must not log or call set_log_sink
        // itself: std::mutex cannot be locked twice by the same thread.
        sink()(line);
        return;
    }
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void set_log_sink(LogSink s) {
    std::lock_guard lock(log_mutex());
    sink() = std::move(s);
}

void write_startup_line(std::string_view app_id, std::string_view line) {
    std::lock_guard lock(log_mutex());
    // fwrite takes an explicit size because a string_view need not end in a NUL; holding the
    // shared mutex keeps another thread's output from splitting the line.
    std::fwrite(app_id.data(), 1, app_id.size(), stdout);
    std::fputs(": ", stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace vessik
