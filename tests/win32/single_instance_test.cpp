/*
 * Checks the single-instance guard by name: a second acquire sees the first as already running
 * until both are released, after which the name is free again. A name already held by an event
 * instead leaves the program unguarded, with the failed CreateMutexW call recorded in failure().
 */
#include "win32/single_instance.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace vessik::win32 {
namespace {

std::wstring unique_name(const wchar_t* what) {
    // Adding the process ID keeps test processes that run at the same time from sharing a name.
    return L"VessikTest_" + std::to_wstring(GetCurrentProcessId()) + L"_" + what;
}

TEST(SingleInstance, SecondHolderSeesTheFirstUntilItGoes) {
    const std::wstring name = unique_name(L"mutex");
    {
        const SingleInstance first = SingleInstance::acquire(name);
        EXPECT_EQ(first.outcome(), SingleInstance::Outcome::first);
        const SingleInstance second = SingleInstance::acquire(name);
        EXPECT_EQ(second.outcome(), SingleInstance::Outcome::already_running);
    }
    // Both handles closed: the name is free again.
    EXPECT_EQ(SingleInstance::acquire(name).outcome(), SingleInstance::Outcome::first);
}

TEST(SingleInstance, NameTakenByAnotherKindOfObjectRunsUnguarded) {
    const std::wstring name = unique_name(L"event");
    // Taking the name with an event first makes the mutex under that name impossible to create.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);
    const SingleInstance instance = SingleInstance::acquire(name);
    EXPECT_EQ(instance.outcome(), SingleInstance::Outcome::unguarded);
    EXPECT_NE(instance.failure().find("CreateMutexW failed (error 6"), std::string::npos)
        << instance.failure();
    CloseHandle(event);
}

}  // namespace
}  // namespace vessik::win32
