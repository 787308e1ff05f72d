#pragma once
// Owners for Windows handles: each is released on every path, exactly once.
#include <windows.h>

#include <utility>

namespace vessik::win32 {

// Move-only owner of one handle; Traits says what "no handle" is and how to release one.
template <typename Traits>
class UniqueResource {
public:
    using pointer = typename Traits::pointer;

    UniqueResource() noexcept = default;
    explicit UniqueResource(pointer value) noexcept : value_(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    pointer get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return Traits::valid(value_); }

    // Gives up ownership without releasing.
    pointer release() noexcept { return std::exchange(value_, Traits::empty()); }

    void reset(pointer value = Traits::empty()) noexcept {
        const pointer old = std::exchange(value_, value);
        if (Traits::valid(old) && old != value) Traits::close(old);
    }

private:
    pointer value_ = Traits::empty();
};

// Kernel handles. Both null and INVALID_HANDLE_VALUE mean "none": CreateFile and
// CreateToolhelp32Snapshot fail with the latter, most other calls with the former.
struct KernelHandleTraits {
    using pointer = HANDLE;
    static pointer empty() noexcept { return nullptr; }
    static bool valid(pointer h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(pointer h) noexcept { CloseHandle(h); }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

template <typename T>
struct GdiObjectTraits {
    using pointer = T;
    static pointer empty() noexcept { return nullptr; }
    static bool valid(pointer h) noexcept { return h != nullptr; }
    static void close(pointer h) noexcept { DeleteObject(h); }
};
using UniqueBitmap = UniqueResource<GdiObjectTraits<HBITMAP>>;
using UniqueBrush = UniqueResource<GdiObjectTraits<HBRUSH>>;
using UniqueFont = UniqueResource<GdiObjectTraits<HFONT>>;
using UniqueRegion = UniqueResource<GdiObjectTraits<HRGN>>;
using UniqueGdiObject = UniqueResource<GdiObjectTraits<HGDIOBJ>>;

// Device contexts from CreateCompatibleDC / CreateDC.
struct MemoryDcTraits {
    using pointer = HDC;
    static pointer empty() noexcept { return nullptr; }
    static bool valid(pointer h) noexcept { return h != nullptr; }
    static void close(pointer h) noexcept { DeleteDC(h); }
};
using UniqueMemoryDc = UniqueResource<MemoryDcTraits>;

struct WindowTraits {
    using pointer = HWND;
    static pointer empty() noexcept { return nullptr; }
    static bool valid(pointer h) noexcept { return h != nullptr; }
    static void close(pointer h) noexcept { DestroyWindow(h); }
};
// Destroys the window when it goes; must live on the thread that created the window.
using UniqueWindow = UniqueResource<WindowTraits>;

struct MenuTraits {
    using pointer = HMENU;
    static pointer empty() noexcept { return nullptr; }
    static bool valid(pointer h) noexcept { return h != nullptr; }
    static void close(pointer h) noexcept { DestroyMenu(h); }
};
using UniqueMenu = UniqueResource<MenuTraits>;

// Icons from CreateIconIndirect / LoadImage(LR_LOADFROMFILE) / CopyIcon (not shared ones).
struct IconTraits {
    using pointer = HICON;
    static pointer empty() noexcept { return nullptr; }
    static bool valid(pointer h) noexcept { return h != nullptr; }
    static void close(pointer h) noexcept { DestroyIcon(h); }
};
using UniqueIcon = UniqueResource<IconTraits>;

// A device context from GetDC / GetWindowDC, given back with ReleaseDC for the same window
// (null window = the screen).
class WindowDc {
public:
    WindowDc() noexcept = default;
    static WindowDc client(HWND window) noexcept { return WindowDc(window, GetDC(window)); }
    static WindowDc whole_window(HWND window) noexcept {
        return WindowDc(window, GetWindowDC(window));
    }
    static WindowDc screen() noexcept { return client(nullptr); }

    ~WindowDc() { reset(); }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    WindowDc(WindowDc&& other) noexcept
        : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
    WindowDc& operator=(WindowDc&& other) noexcept {
        if (this != &other) {
            reset();
            window_ = std::exchange(other.window_, nullptr);
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }

    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

    void reset() noexcept {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
        dc_ = nullptr;
        window_ = nullptr;
    }

private:
    WindowDc(HWND window, HDC dc) noexcept : window_(window), dc_(dc) {}
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

// Selects an object into a DC for one scope and puts the previous one back, so the object
// can be deleted afterwards (a GDI object still selected somewhere is not freed).
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

    bool ok() const noexcept { return previous_ != nullptr && previous_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace vessik::win32
