/*
 * Starts the standalone program as a child process with posix_spawn, in an environment of its own
 * and with stdout and stderr appended to a log file, and reaps it with waitpid or kills it when
 * the object goes. ProgramWindow opens the X display, polls the root window's children for a
 * viewable window with a given title, finds the fixed-size content at its bottom centre, and reads
 * it with XGetImage or clicks it with clickInWindow. The free helpers combine both for the tests.
 * The window stays 0 until find succeeds, and capture, clicks and close do nothing before that.
 * StandaloneProgramTest keeps one virtual display for the whole suite and gives each test a fresh
 * folder and home.
 */
#include "StandaloneProgram.h"

#include "VirtualDisplay.h"
#include "XPointer.h"
#include "support/TestEnvironment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment from POSIX, copied and filtered below before it goes to the child.
extern char** environ;

namespace cambrel::test
{
namespace
{
// The header keeps the connection as void*, so it needs no Xlib include; this turns it back into
// an Xlib type.
Display* xDisplay(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

// If posix_spawn fails, pid stays -1 and isStarted reports false.
StandaloneProgram::StandaloneProgram(const juce::File& home, const juce::File& logFile,
                                     std::vector<std::string> arguments, std::vector<std::string> environment)
    : log(logFile)
{
    // A JACK server that the test did not start is never the program's,
    // and the program starts none.
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& variable)
                     { return variable.rfind("JACK_DEFAULT_SERVER=", 0) == 0; }))
        environment.push_back("JACK_DEFAULT_SERVER=cambrel-no-server-" + std::to_string(getpid()));
    // This is added after the server check, so every run forbids starting a server, whether or not
    // the caller named one.
    environment.push_back("JACK_NO_START_SERVER=1");

    std::vector<std::string> variables;
    // Everything is passed on except HOME, XDG_CONFIG_HOME, the URL override and every JACK_
    // variable. For example, a JACK_DEFAULT_SERVER from the shell is dropped, and only the values
    // appended below set these variables.
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable(*entry);
        if (variable.rfind("HOME=", 0) != 0 && variable.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
            variable.rfind("TARVO_WEBSITE_URL_OVERRIDE=", 0) != 0 && variable.rfind("JACK_", 0) != 0)
            variables.push_back(variable);
    }
    variables.push_back("HOME=" + home.getFullPathName().toStdString());
    variables.push_back("XDG_CONFIG_HOME=" + home.getChildFile(".config").getFullPathName().toStdString());
    variables.push_back("TARVO_WEBSITE_URL_OVERRIDE=http://127.0.0.1:9");
    // The caller's variables come last, after the fixed replacements.
    variables.insert(variables.end(), environment.begin(), environment.end());
    // These pointers point into the strings of variables, and argv points into arguments, so both
    // vectors must live until posix_spawn returns.
    std::vector<char*> pointers;
    for (auto& variable : variables)
        pointers.push_back(variable.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto logPath = log.getFullPathName().toStdString();
    // In the child, the log is opened on descriptor 1 in append mode, so it adds to any earlier
    // output and does not truncate it. Stderr is then made a copy of stdout, so both streams share
    // one file position.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // argv[0] is the program path itself. The const_cast only fits posix_spawn's char* const[]
    // parameter.
    std::vector<char*> argv{const_cast<char*>(CAMBREL_STANDALONE_PATH)};
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, CAMBREL_STANDALONE_PATH, &actions, nullptr, argv.data(), pointers.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

StandaloneProgram::~StandaloneProgram()
{
    // The process is killed only while it has not been reaped, and waitpid then reaps it so that
    // no zombie remains.
    if (pid > 0 && !exitStatus)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void StandaloneProgram::signal(int number) const
{
    // The same guard as the destructor: no signal is sent once the child has been reaped.
    if (pid > 0 && !exitStatus)
        kill(pid, number);
}

std::optional<int> StandaloneProgram::waitForExit(std::chrono::milliseconds timeout)
{
    // Polls with WNOHANG until the child ends or the time-out passes. The status is cached because
    // a child can be reaped only once, so later calls return it again.
    waitFor(
        [this]
        {
            int status = 0;
            if (!exitStatus && waitpid(pid, &status, WNOHANG) == pid)
                exitStatus = status;
            return exitStatus.has_value();
        },
        timeout);
    return exitStatus;
}

bool showsB(const ProgramWindow& window)
{
    const auto picture = window.capture();
    // The switch counts as drawn filled when this editor pixel's brightness is over 0.75. A window
    // that cannot be read counts as A.
    return picture.isValid() &&
           picture.getPixelAt(113, ProgramWindow::editorTop + 107).getBrightness() > 0.75f;
}

bool clickSwitch(const ProgramWindow& window)
{
    // These are editor coordinates; clickInEditor adds the content origin and editorTop.
    return window.clickInEditor(150, 114);
}

std::optional<int> closeAndWaitForExit(const ProgramWindow& window, StandaloneProgram& program)
{
    // Six rounds of a close click and a 10-second wait, about a minute in all. It returns as soon
    // as the program has exited.
    for (int click = 0; click < 6; ++click)
    {
        // A click on a window that is already gone does nothing.
        window.close();
        if (const auto status = program.waitForExit(std::chrono::seconds(10)))
            return status;
    }
    return std::nullopt;
}

//==============================================================================
ProgramWindow::ProgramWindow()
    : display(XOpenDisplay(nullptr))
{
    // A window that goes while it is read is no reason to end the tests.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

ProgramWindow::~ProgramWindow()
{
    if (display != nullptr)
        XCloseDisplay(xDisplay(display));
}

bool ProgramWindow::find(const char* title)
{
    if (display == nullptr)
        return false;
    auto* d = xDisplay(display);
    // Lists the root's direct children once and returns the first viewable one whose name equals
    // the title exactly, or 0 if there is none.
    const auto mappedWindowCalled = [d, title]
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0)
            return Window{0};
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes{};
            XTextProperty name{};
            if (XGetWindowAttributes(d, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable || XGetWMName(d, children[i], &name) == 0 ||
                name.value == nullptr)
                continue;
            // JUCE writes UTF-8 titles; a plain ASCII title is its bytes.
            if (std::string(reinterpret_cast<const char*>(name.value), name.nitems) == title)
                found = children[i];
            // Xlib allocates the name and the child list, and XFree releases them.
            XFree(name.value);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    };
    // A mapped window can still be blank, so the search repeats until the editor is also drawn.
    // window is overwritten on each attempt.
    return waitFor(
        [&]
        {
            window = mappedWindowCalled();
            return window != 0 && editorIsDrawn();
        });
}

std::optional<juce::Point<int>> ProgramWindow::contentOrigin() const
{
    XWindowAttributes attributes{};
    if (window == 0 || XGetWindowAttributes(xDisplay(display), window, &attributes) == 0 ||
        attributes.width < contentWidth || attributes.height < contentHeight)
        return std::nullopt;
    // The content sits at the bottom centre, under JUCE's own title bar.
    const auto border = (attributes.width - contentWidth) / 2;
    return juce::Point<int>(border, attributes.height - border - contentHeight);
}

juce::Image ProgramWindow::capture() const
{
    const auto origin = contentOrigin();
    if (!origin)
        return {};
    XImage* image = XGetImage(xDisplay(display), window, origin->x, origin->y, contentWidth, contentHeight,
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    juce::Image picture(juce::Image::RGB, contentWidth, contentHeight, false);
    for (int y = 0; y < contentHeight; ++y)
        for (int x = 0; x < contentWidth; ++x)
            picture.setPixelAt(x, y,
                               juce::Colour(0xff000000u | static_cast<uint32_t>(XGetPixel(image, x, y))));
    XDestroyImage(image);
    return picture;
}

bool ProgramWindow::clickInEditor(int x, int y) const
{
    const auto origin = contentOrigin();
    // With an origin of (6, 36), editor point (150, 114) becomes window point (156, 180).
    return origin && clickInWindow(window, origin->x + x, origin->y + editorTop + y);
}

bool ProgramWindow::close() const
{
    // Without a window manager the window draws its own title bar, with the
    // close button at its right end.
    XWindowAttributes attributes{};
    const auto origin = contentOrigin();
    if (!origin || XGetWindowAttributes(xDisplay(display), window, &attributes) == 0)
        return false;
    const auto border = origin->x;
    // The bottom border is taken to equal the side border, and the close button is taken as a
    // square at the bar's right end. With an origin of (6, 36) in a window 420 wide, the bar is 30
    // high and the click lands at (399, 21).
    const auto titleBarHeight = origin->y - border;
    return clickInWindow(window, attributes.width - border - titleBarHeight / 2, border + titleBarHeight / 2);
}

bool ProgramWindow::editorIsDrawn() const
{
    const auto picture = capture();
    if (!picture.isValid())
        return false;
    // The knob's cell is far from black once the editor is drawn.
    int lit = 0;
    // Counts the pixels brighter than 0.1 in a 100 × 100 square. More than 200 of the 10,000
    // counts as drawn.
    for (int y = editorTop + 64; y < editorTop + 164; ++y)
        for (int x = 204; x < 304; ++x)
            lit += picture.getPixelAt(x, y).getBrightness() > 0.1f ? 1 : 0;
    return lit > 200;
}
// Static, so one display serves every test of the suite and outlives each of them.
std::unique_ptr<tarvo::vst2host::VirtualDisplay> StandaloneProgramTest::display;

void StandaloneProgramTest::SetUpTestSuite()
{
    display = std::make_unique<tarvo::vst2host::VirtualDisplay>();
}

void StandaloneProgramTest::TearDownTestSuite()
{
    display.reset();
}

void StandaloneProgramTest::SetUp()
{
    if (!display->isRunning())
        GTEST_SKIP() << display->error();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per suite and test. Parameterised names hold '/', so
    // "KeepsTheUsersSettings/Killed" becomes "KeepsTheUsersSettings_Killed".
    folder = juce::File(tarvo::test::temporaryHome().string())
                 .getChildFile(test->test_suite_name())
                 .getChildFile(juce::String(test->name()).replace("/", "_"));
    // Deletes what an earlier run left, so the settings start empty. createDirectory then makes
    // home and .config together.
    folder.deleteRecursively();
    home = folder.getChildFile("home");
    home.getChildFile(".config").createDirectory();
}
} // namespace cambrel::test
