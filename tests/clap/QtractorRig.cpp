/*
 * Runs a host program and a JACK server as child processes for end-to-end tests, with every
 * setting and log kept inside one folder. BackgroundProgram forks and executes a command with the
 * inherited environment plus overrides, sends stdout and stderr to a file, and later signals and
 * reaps it. QtractorRig starts the JACK server first; its environment forbids clients from
 * starting one, so the JACK tools and the host must come after startJack. The rig polls the JACK
 * tools for ports and server time, starts the host offscreen with a config it writes, and stops it
 * with a save signal followed by termination. Two free functions turn plug-in state into the
 * host's config text and back.
 */
#include "QtractorRig.h"

#include "support/WaitFor.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cambrel::test
{
// A child still running is killed and reaped within 5 seconds, so no process outlives its owner.
BackgroundProgram::~BackgroundProgram()
{
    if (isRunning())
    {
        signal(SIGKILL);
        waitForExit(5000);
    }
}

bool BackgroundProgram::start(const juce::StringArray& command, const juce::StringPairArray& environment,
                              const juce::File& output)
{
    // These strings own the text that argv and envp point into; all of it is built before the
    // fork, so the child does nothing but open, dup and execute.
    std::vector<std::string> strings;
    for (const auto& argument : command)
        strings.push_back(argument.toStdString());
    std::vector<std::string> variables;
    // Inherited variables whose names are overridden are dropped, then the overrides are appended,
    // so each name appears once; a given HOME, for example, replaces the test's own HOME.
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const juce::String entry(*variable);
        if (!environment.containsKey(entry.upToFirstOccurrenceOf("=", false, false)))
            variables.emplace_back(*variable);
    }
    for (const auto& key : environment.getAllKeys())
        variables.push_back((key + "=" + environment[key]).toStdString());

    std::vector<char*> argv, envp;
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : variables)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    // The program's full path, found before the fork: the child only opens, dups and executes.
    std::string program = strings[0];
    // A bare name is searched through PATH as a shell would; if none matches, execve fails and the
    // child exits with 127.
    if (program.find('/') == std::string::npos)
        for (const auto& folder :
             juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", {}), ":", ""))
            if (const auto candidate = juce::File(folder).getChildFile(strings[0]); candidate.existsAsFile())
            {
                program = candidate.getFullPathName().toStdString();
                break;
            }
    const std::string outputPath = output.getFullPathName().toStdString();

    // fork returns -1 on failure, so start then returns false.
    pid = fork();
    if (pid == 0)
    {
        // Ends with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Standard input reads from /dev/null; standard output and standard error both go to the
        // truncated output file.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit leaves the child without running exit handlers or flushing stdio buffers it
        // inherited from the test.
        if (in < 0 || out < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid > 0;
}

// Reaps without blocking; once the child has exited, its wait status is kept and pid becomes -1,
// so later calls return false without calling waitpid.
bool BackgroundProgram::isRunning()
{
    if (pid <= 0)
        return false;
    int s = 0;
    if (waitpid(pid, &s, WNOHANG) == pid)
    {
        status = s;
        pid = -1;
        return false;
    }
    return true;
}

// Does nothing once the child is reaped, so a reused pid is never signalled.
void BackgroundProgram::signal(int number) const
{
    if (pid > 0)
        ::kill(pid, number);
}

// Polls isRunning for up to the given time; true once the child has been reaped.
bool BackgroundProgram::waitForExit(int milliseconds)
{
    return tarvo::test::waitFor([this] { return !isRunning(); }, std::chrono::milliseconds(milliseconds));
}

//==============================================================================
QtractorRig::QtractorRig(const juce::File& f)
    : folder(f)
{
    // createDirectory also makes the parent folders; startQtractor writes its config file into
    // this one.
    folder.getChildFile("home/.config/rncbc.org").createDirectory();
}

QtractorRig::~QtractorRig()
{
    // The host is killed before the JACK server is reset, so the client goes before its server.
    if (qtractorProgram.isRunning())
    {
        qtractorProgram.signal(SIGKILL);
        qtractorProgram.waitForExit(5000);
    }
    jackServer.reset();
}

// Clients reach only this rig's named server and never start one themselves; HOME and the XDG
// config and runtime folders point inside the rig's folder, so settings and sockets stay there.
juce::StringPairArray QtractorRig::environment() const
{
    juce::StringPairArray env;
    env.set("JACK_DEFAULT_SERVER", server());
    env.set("JACK_NO_START_SERVER", "1");
    env.set("HOME", folder.getChildFile("home").getFullPathName());
    env.set("XDG_CONFIG_HOME", folder.getChildFile("home/.config").getFullPathName());
    env.set("XDG_RUNTIME_DIR", folder.getChildFile("home").getFullPathName());
    return env;
}

bool QtractorRig::startJack()
{
    // Qtractor's engine is happiest with a long period.
    jackServer = std::make_unique<JackServer>(1024);
    return jackServer->isRunning();
}

// Runs through `env` so the rig's variables apply to this command alone; with input, `sh -c` pipes
// it in, with the input as $0 and the command as "$@".
tarvo::test::ProgramRun QtractorRig::jack(const juce::StringArray& command, const juce::String& input,
                                          int timeoutSeconds) const
{
    juce::StringArray full{"env"};
    const auto env = environment();
    for (const auto& key : env.getAllKeys())
        full.add(key + "=" + env[key]);
    if (input.isEmpty())
    {
        full.addArray(command);
    }
    else
    {
        // The command reads its input from a pipe, as jack_transport does when scripted.
        full.addArray({"sh", "-c", "printf '%s\\n' \"$0\" | \"$@\"", input});
        full.addArray(command);
    }
    return tarvo::test::runProgram(full, timeoutSeconds);
}

// Each poll runs jack_lsp with a 5-second limit and succeeds when the port appears as a whole line
// of its output.
bool QtractorRig::waitForPort(const juce::String& port, int seconds) const
{
    return tarvo::test::waitFor(
        [&]
        {
            const auto run = jack({"jack_lsp"}, {}, 5);
            return run.exitCode == 0 && juce::StringArray::fromLines(run.output).contains(port);
        },
        std::chrono::seconds(seconds));
}

// jack_showtime is killed after 0.3 s, and the last frame_time it printed is compared with seconds
// × 48000, so this assumes a 48 kHz server; missing output parses as 0.
bool QtractorRig::waitForServerTime(double seconds, int timeoutSeconds) const
{
    return tarvo::test::waitFor(
        [&]
        {
            // jack_showtime prints the server's frame time until it is stopped.
            const auto run = jack({"timeout", "-s", "KILL", "0.3", "jack_showtime"}, {}, 5);
            const auto frames = run.output.fromLastOccurrenceOf("frame_time = ", false, false)
                                    .upToFirstOccurrenceOf(" ", false, false)
                                    .getLargeIntValue();
            return static_cast<double>(frames) >= seconds * 48000.0;
        },
        std::chrono::seconds(timeoutSeconds));
}

// The config is rewritten on each start: output goes to the log rather than being captured, the
// master bus auto-connects, and backups and autosave are off; Qt runs offscreen, with an ALSA
// sequencer stub preloaded.
bool QtractorRig::startQtractor(const juce::File& session)
{
    folder.getChildFile("home/.config/rncbc.org/Qtractor.conf")
        .replaceWithText("[Options]\n"
                         "Display\\StdoutCapture=false\n"
                         "Audio\\MasterAutoConnect=true\n"
                         "\n[Default]\nSessionBackup=false\n"
                         "\n[AutoSave]\nEnabled=false\n");
    auto env = environment();
    env.set("QT_QPA_PLATFORM", "offscreen");
    env.set("LD_PRELOAD", ALSA_SEQUENCER_STUB);
    return qtractorProgram.start({"qtractor", session.getFullPathName()}, env,
                                 folder.getChildFile("qtractor.log"));
}

juce::String QtractorRig::qtractorOutput() const
{
    return folder.getChildFile("qtractor.log").loadFileAsString();
}

// SIGUSR1 is sent, then the session file is watched for up to 10 seconds; a save that leaves the
// file unchanged counts as not saved. The result is true only if the file was saved and the
// program then exits within 15 seconds of SIGTERM.
bool QtractorRig::saveAndQuit(const juce::File& session)
{
    const auto before = session.loadFileAsString();
    qtractorProgram.signal(SIGUSR1);
    // Saved when the file has changed and holds the whole session.
    const bool saved = tarvo::test::waitFor(
        [&]
        {
            const auto now = session.loadFileAsString();
            return now != before && now.trimEnd().endsWith("</session>");
        },
        std::chrono::seconds(10));
    qtractorProgram.signal(SIGTERM);
    return qtractorProgram.waitForExit(15000) && saved;
}

//==============================================================================
juce::String qtractorStateConfig(const juce::MemoryBlock& state)
{
    // Layout: the uncompressed size as a 4-byte big-endian int, then the state compressed at level
    // 9, all in Base64; the inner scope ends the compressor so its data is flushed before
    // encoding.
    juce::MemoryOutputStream out;
    out.writeIntBigEndian(static_cast<int>(state.getSize()));
    {
        juce::GZIPCompressorOutputStream zlib(out, 9);
        zlib.write(state.getData(), state.getSize());
    }
    return juce::Base64::toBase64(out.getData(), out.getDataSize());
}

juce::MemoryBlock stateFromQtractorConfig(const juce::String& text)
{
    juce::MemoryOutputStream decoded;
    // Whitespace is stripped before decoding; bad Base64 or fewer than 4 bytes gives an empty
    // block, and the size prefix is skipped without being checked.
    if (!juce::Base64::convertFromBase64(decoded, text.removeCharacters(" \t\r\n")) ||
        decoded.getDataSize() < 4)
        return {};
    juce::MemoryInputStream compressed(static_cast<const char*>(decoded.getData()) + 4,
                                       decoded.getDataSize() - 4, false);
    juce::GZIPDecompressorInputStream zlib(&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock state;
    zlib.readIntoMemoryBlock(state);
    return state;
}
} // namespace cambrel::test
