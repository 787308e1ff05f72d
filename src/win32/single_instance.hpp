#pragma once
// One running copy per program, through a named mutex held for the life of the process.
#include <cstdint>
#include <string>
#include <string_view>

#include "win32/handles.hpp"

namespace vessik::win32 {

class SingleInstance {
public:
    enum class Outcome {
        first,            // this process holds the name
        already_running,  // another process holds it: log the program's line, exit 0
        unguarded,        // the mutex could not be made at all; run on without the guard
    };

    // CreateMutexW, not owned. The object stays open as long as this value lives.
    static SingleInstance acquire(std::wstring_view name);

    Outcome outcome() const noexcept { return outcome_; }
    // For `unguarded`: what failed, for a warning line.
    const std::string& failure() const noexcept { return failure_; }

private:
    Outcome outcome_ = Outcome::unguarded;
    std::string failure_;
    UniqueHandle mutex_;
};

}  // namespace vessik::win32
