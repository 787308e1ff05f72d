#pragma once
// What an operation on outside input gives back: a value, or the reason it could not be
// had, written so that it can go into a log line or a message as it stands. Nothing in
// this library throws for bad files or pictures; it throws only on programming errors.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace vessik {

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit on purpose
    static Result failure(std::string reason) { return Result(Failure{std::move(reason)}); }

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    // Throws std::logic_error when called on a failure: reading a value that is not
    // there is a programming error.
    T& value() & { return checked(); }
    const T& value() const& { return const_cast<Result*>(this)->checked(); }
    T&& value() && { return std::move(checked()); }
    T* operator->() { return &checked(); }
    const T* operator->() const { return &const_cast<Result*>(this)->checked(); }
    T& operator*() & { return checked(); }
    const T& operator*() const& { return const_cast<Result*>(this)->checked(); }

    // Empty on success.
    const std::string& error() const {
        static const std::string none;
        if (auto* f = std::get_if<Failure>(&state_)) return f->reason;
        return none;
    }

private:
    struct Failure {
        std::string reason;
    };
    explicit Result(Failure f) : state_(std::move(f)) {}
    T& checked() {
        if (auto* v = std::get_if<T>(&state_)) return *v;
        throw std::logic_error("value() of a failed result: " + std::get<Failure>(state_).reason);
    }

    std::variant<T, Failure> state_;
};

// Success, or the reason for a failure.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status failure(std::string reason) {
        Status s;
        s.reason_ = std::move(reason);
        return s;
    }
    bool ok() const { return !reason_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const {
        static const std::string none;
        return reason_ ? *reason_ : none;
    }

private:
    std::optional<std::string> reason_;
};

}  // namespace vessik
