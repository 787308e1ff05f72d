#pragma once
// This thread's COM apartment for the life of the object: the shell calls a program makes
// (opening a folder, the folder picker) may load extensions that need one.
#include <objbase.h>

namespace vessik::win32 {

class ComApartment {
public:
    ComApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (joined_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool joined_;
};

}  // namespace vessik::win32
