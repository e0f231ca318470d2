/*
 * Replaces Xlib's error handler with one that adds each error's code, request code and readable
 * text to one list, which a mutex guards for every thread. recordXErrors must run before the X
 * calls of interest. The readers copy out either every text or only those outside the expected
 * BadAtom cases.
 */
#include "XErrorLog.h"

#include <X11/Xlib.h>
#include <mutex>

namespace cambrel::test
{
namespace
{
struct XError
{
    int errorCode;
    int requestCode;
    std::string text;
};

std::mutex lock;            // X errors arrive on whichever thread made the call
std::vector<XError> errors; // guarded by lock

int recordError(Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof(text));
    const std::lock_guard<std::mutex> guard(lock);
    // For request 20 with minor code 0, the text ends in " in request 20.0".
    errors.push_back({event->error_code, event->request_code,
                      std::string(text) + " in request " + std::to_string(event->request_code) + "." +
                          std::to_string(event->minor_code)});
    // Xlib ignores this value; returning lets the process go on after an error.
    return 0;
}
} // namespace

void recordXErrors()
{
    XSetErrorHandler(recordError);
}

std::vector<std::string> recordedXErrors()
{
    const std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> texts;
    for (const auto& error : errors)
        texts.push_back(error.text);
    return texts;
}

std::vector<std::string> unexpectedXErrors()
{
    constexpr int changeProperty = 18;
    constexpr int getProperty = 20;
    const std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> texts;
    for (const auto& error : errors)
        if (!(error.errorCode == BadAtom &&
              (error.requestCode == changeProperty || error.requestCode == getProperty)))
            texts.push_back(error.text);
    return texts;
}
} // namespace cambrel::test
