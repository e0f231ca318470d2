// The Windows half of EditorHostWindow: a top-level window of ours whose HWND
// the plug-in gets as the parent of its editor, and the message loop of the
// thread that made it, as a Windows host's GUI thread runs it.

#include "EditorHostWindow.h"
#include "WideText.h"

#include <algorithm>
#include <chrono>
#include <windows.h>

namespace tarvo::vst2host
{
namespace
{
constexpr int idleIntervalMs = 16; // about 60 Hz, as hosts idle
// Borderless: under Wine without a window manager, a frame shifts where the
// plug-in's window shows up on the screen.
constexpr DWORD windowStyle = WS_POPUP;
constexpr wchar_t windowClassName[] = L"TarvoVst2HostEditorWindow";

LRESULT CALLBACK hostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The user closes our window: the editor goes first, as hosts do it.
    if (message == WM_CLOSE)
        if (auto* owner = reinterpret_cast<EditorHostWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
        {
            owner->close();
            return 0;
        }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool registerWindowClass()
{
    static const bool registered = []
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = hostWindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = windowClassName;
        return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

HWND asWindow(uintptr_t window)
{
    return reinterpret_cast<HWND>(window);
}

/** The outer size of a window of ours whose inside is width × height. */
SIZE outerSizeFor(int width, int height)
{
    RECT bounds{0, 0, width, height};
    ::AdjustWindowRectEx(&bounds, windowStyle, FALSE, 0);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}
} // namespace

EditorHostWindow::EditorHostWindow()
{
    if (!registerWindowClass())
        failure =
            "cannot register the host's window class (system error " + std::to_string(::GetLastError()) + ")";
}

EditorHostWindow::~EditorHostWindow()
{
    close();
}

bool EditorHostWindow::isConnected() const noexcept
{
    return registerWindowClass();
}

bool EditorHostWindow::open(HostedEffect& hostedEffect)
{
    if (window != 0 || !registerWindowClass())
        return false;
    if (!takeEditorSize(hostedEffect))
        return false;

    const auto outer = outerSizeFor(windowWidth, windowHeight);
    const auto title = widen(hostedEffect.effectName());
    HWND hwnd = ::CreateWindowExW(0, windowClassName, title.c_str(), windowStyle, 0, 0, outer.cx, outer.cy,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr)
    {
        failure = "cannot create the host's window (system error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    window = reinterpret_cast<uintptr_t>(hwnd);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd);

    effect = &hostedEffect;
    effect->onSizeWindow(
        [this](int newWidth, int newHeight)
        {
            if (window == 0 || newWidth <= 0 || newHeight <= 0)
                return false;
            windowWidth = newWidth;
            windowHeight = newHeight;
            const auto size = outerSizeFor(newWidth, newHeight);
            ::SetWindowPos(asWindow(window), nullptr, 0, 0, size.cx, size.cy,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return true;
        });
    if (!effect->openEditor(hwnd))
    {
        failure = "the plug-in's editor did not open";
        close();
        return false;
    }
    return true;
}

void EditorHostWindow::close()
{
    if (effect != nullptr)
    {
        effect->closeEditor();
        effect->onSizeWindow(nullptr);
        effect = nullptr;
    }
    if (window != 0)
    {
        ::SetWindowLongPtrW(asWindow(window), GWLP_USERDATA, 0);
        ::DestroyWindow(asWindow(window));
        window = 0;
        // What the plug-in's windows posted while closing is handled now, as
        // a host's loop would.
        handleEvents();
    }
}

void EditorHostWindow::idleFor(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    auto nextIdle = Clock::now();
    for (;;)
    {
        const auto now = Clock::now();
        if (now >= nextIdle)
        {
            if (effect != nullptr)
                effect->idleEditor();
            nextIdle = now + std::chrono::milliseconds(idleIntervalMs);
        }
        handleEvents();
        if (Clock::now() >= end)
            break;
        // Sleeps until a message arrives or the next idle call is due.
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(nextIdle, end) - Clock::now());
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::max<int64_t>(0, wait.count())),
                                      QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void EditorHostWindow::handleEvents()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (window != 0)
    {
        RECT inside{};
        ::GetClientRect(asWindow(window), &inside);
        windowWidth = inside.right - inside.left;
        windowHeight = inside.bottom - inside.top;
    }
}

int EditorHostWindow::numChildWindows() const
{
    return static_cast<int>(childWindows().size());
}

std::vector<EditorHostWindow::ChildWindow> EditorHostWindow::childWindows() const
{
    std::vector<ChildWindow> found;
    if (window == 0)
        return found;
    // Direct children only, as XQueryTree gives them on X11.
    for (HWND child = ::GetWindow(asWindow(window), GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
    {
        RECT bounds{};
        ::GetWindowRect(child, &bounds);
        ::MapWindowPoints(HWND_DESKTOP, asWindow(window), reinterpret_cast<POINT*>(&bounds), 2);
        found.push_back({bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top});
    }
    return found;
}

std::vector<uint32_t> EditorHostWindow::capture() const
{
    if (window == 0 || windowWidth <= 0 || windowHeight <= 0)
        return {};
    // The screen's pixels where our window's inside is: the plug-in's window
    // may be a native window of its own that our window's surface lacks.
    POINT origin{0, 0};
    ::ClientToScreen(asWindow(window), &origin);
    HDC source = ::GetDC(nullptr);
    if (source == nullptr)
        return {};
    HDC copy = ::CreateCompatibleDC(source);

    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = windowWidth;
    format.bmiHeader.biHeight = -windowHeight; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(copy, &format, DIB_RGB_COLORS, &bits, nullptr, 0);

    std::vector<uint32_t> pixels;
    if (copy != nullptr && bitmap != nullptr && bits != nullptr)
    {
        const auto previous = ::SelectObject(copy, bitmap);
        if (::BitBlt(copy, 0, 0, windowWidth, windowHeight, source, origin.x, origin.y, SRCCOPY) != 0)
        {
            ::GdiFlush();
            const auto* row = static_cast<const uint32_t*>(bits);
            const auto count = static_cast<size_t>(windowWidth) * static_cast<size_t>(windowHeight);
            pixels.reserve(count);
            for (size_t i = 0; i < count; ++i)
                pixels.push_back(row[i] & 0xFFFFFFu); // BGRA in memory is 0xAARRGGBB
        }
        ::SelectObject(copy, previous);
    }
    if (bitmap != nullptr)
        ::DeleteObject(bitmap);
    if (copy != nullptr)
        ::DeleteDC(copy);
    ::ReleaseDC(nullptr, source);
    return pixels;
}
} // namespace tarvo::vst2host
