// zek_vst3host: loads a VST3 module through its exported entry points, the way a host
// does, prints what its audio effect class offers and renders a WAV file through it.
//
//   zek_vst3host [options] [input.wav output.wav]
//
// Without files it prints the class, the parameters (id, title, units, default, the
// text of the current value and, in brackets, the normalised value exactly: the shortest
// decimal that reads back as the same double), the program lists, the latency and the
// tail. With files it also renders the
// input through the effect: the input's channel count is asked for as the main bus
// arrangement of both sides, the blocks are --block samples long, and latency + tail
// samples of silence follow the input, so the output (32-bit float WAV at the input's
// rate, without the time-stamped PEAK chunk, so equal renders give equal files) is that
// much longer. --program N chooses the effect's program N (counted from 0)
// as a host does: the parameter flagged as the program change, set through the edit
// controller to N / its step count. Parameters given with --set and --set-normalized are
// applied in order after it, after set-up and before the first block. --load-state
// restores a component state saved by --save-state (the bytes of getState, as they are)
// right after set-up, before the program and the parameters are set; --save-state writes
// the state after the settings and the rendering. Every failure is one line on stderr and an exit status of its own (see
// usage()).
//
// --editor opens the effect's editor in a window of its size on the X display DISPLAY
// names, attached as a Linux host attaches it ("X11EmbedWindowID", the host's run loop
// through the frame; the window an XEmbed embedder, tools/vst3host/EditorWindow.h), and
// serves the run loop until the window is closed, "quit" (or "close") comes on the
// standard input, or --run-ms milliseconds have passed. Meanwhile the effect processes
// audio in real time on a thread of its own, as a host's engine does: the input file
// looped (its first minute), or silence; the output is dropped ("audio: <n> blocks in
// real time" at the end). Commands on the standard input, one a line: "reopen" closes
// the editor and opens it again in the same instance; "params" prints every parameter as
// at the start; "save FILE" and "load FILE" write and read the component state;
// "program N" chooses program N; a failing command prints "error: <why>" and the editor
// stays. It prints "editor: window 0x<id> <width>x<height>" once the window shows (and
// "editor: reopened" after a reopen; the window takes the size the view gives when it
// is reopened or asks for with resizeView, and prints "editor: window <width>x<height>"
// when that size is new), every beginEdit, performEdit and endEdit the editor
// sends (tools/vst3host/EditorHost.h), and "editor: closed" once the view is detached. --screenshot saves what the window shows as a PNG
// once --screenshot-after milliseconds have passed and two looks 100 ms apart agree
// ("screenshot: <file>"). --editor-cycles N first opens and closes the editor N times in
// the window and fails unless the process then holds the descriptors it held before.

#include "tools/vst3host/EditorHost.h"
#include "tools/vst3host/EditorWindow.h"
#include "tools/vst3host/HostApplication.h"
#include "tools/vst3host/HostText.h"
#include "tools/vst3host/ProcessDataBuilder.h"
#include "tools/vst3host/Vst3Module.h"

#include <sndfile.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef ZEK_VST3HOST_DEFAULT_PLUGIN
#define ZEK_VST3HOST_DEFAULT_PLUGIN "Brevantis.vst3"
#endif

namespace {

using namespace zek::vst3host;

enum ExitStatus {
    kExitOk = 0,
    kExitUsage = 2,      // the command line
    kExitPlugin = 3,     // the module cannot be loaded, instantiated, set up or run
    kExitParameter = 4,  // an unknown parameter name, a text the parameter refuses, or no such program
    kExitFile = 5,       // the input or a state file cannot be read, or the output written
    kExitChannels = 6,   // the effect refuses the input's channel count
    kExitReferences = 7, // the plug-in kept references to host objects
    kExitState = 8,      // a state file cannot be written, or the plug-in refuses a state
    kExitEditor = 9,     // no editor, no display, or the editor refuses the window
};

constexpr int32_t kMaxBlock = 1 << 20;
constexpr int32_t kMaxProgram = 1 << 20;
constexpr uint32_t kInfiniteTail = 0xFFFFFFFF;
constexpr int32_t kMaxMilliseconds = 24 * 3600 * 1000;

size_t openDescriptorCount()
{
    std::error_code code;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", code);
         !code && it != std::filesystem::directory_iterator(); it.increment(code))
        ++count;
    return count;
}

uint64_t monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

void usage(std::ostream& out)
{
    out << "usage: zek_vst3host [options] [input.wav output.wav]\n"
           "  --plugin PATH            module to load: a .so or a .vst3 bundle folder\n"
           "                           (default " ZEK_VST3HOST_DEFAULT_PLUGIN ")\n"
           "  --set NAME=TEXT          set parameter NAME from its text before the first block\n"
           "  --set-normalized NAME=V  set parameter NAME to the normalised value V\n"
           "  --program N              choose program N (from 0) before the parameters are set\n"
           "  --block N                samples per block, 1 to 1048576 (default 512)\n"
           "  --offline                process in offline mode\n"
           "  --load-state FILE        restore the component state saved in FILE after set-up\n"
           "  --save-state FILE        save the component state into FILE at the end\n"
           "  --editor                 open the editor in a window on the X display (DISPLAY)\n"
           "                           and serve it until closed; log the edits it sends\n"
           "  --run-ms N               with --editor: close it after N ms (default: stay)\n"
           "  --screenshot FILE        with --editor: save the window as PNG\n"
           "  --screenshot-after N     ... once N ms have passed (default 1000)\n"
           "  --editor-cycles N        with --editor: first open and close it N times and\n"
           "                           check no descriptor stayed open\n"
           "  -h, --help               this text\n"
           "exit status: 0 done, 2 command line, 3 plug-in, 4 parameter, 5 file, 6 channel count\n"
           "refused, 7 references to host objects not given back, 8 state, 9 editor\n";
}

struct Failure
{
    int status;
    std::string message;
};

struct Setting
{
    std::string name;
    std::string value;
    bool normalized;
};

struct Options
{
    std::string plugin = ZEK_VST3HOST_DEFAULT_PLUGIN;
    std::vector<Setting> settings;
    int32_t program = -1; // none chosen
    int32_t block = 512;
    bool offline = false;
    std::string loadState;
    std::string saveState;
    bool editor = false;
    int32_t runMs = 0; // 0: until closed
    std::string screenshot;
    int32_t screenshotAfterMs = 1000;
    int32_t editorCycles = 0;
    std::string input;
    std::string output;
};

bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// True when the text starts with a numeral whose value a double cannot hold ("1e400",
// "-1e999 dB"): an effect that reads it would take infinity, or the end of its range, for
// what was typed. A leading word such as "inf" or "Nano" is not a numeral and is left to
// the effect.
bool startsWithOverflowingNumeral(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    const bool digits = std::any_of(start, static_cast<const char*>(end), [](char c) { return c >= '0' && c <= '9'; });
    return digits && !std::isfinite(value);
}

// The option's value as a whole number from low to high; a usage failure naming what the
// option wants otherwise.
int32_t parseWholeNumber(const std::string& option, const std::string& text, int32_t low, int32_t high,
                         const char* wanted)
{
    double number;
    if (!parseNumber(text, number) || number < low || number > high || number != std::floor(number))
        throw Failure{kExitUsage, option + " " + text + ": wants " + wanted};
    return int32_t(number);
}

Setting parseSetting(const std::string& option, const std::string& argument)
{
    const bool normalized = option == "--set-normalized";
    const size_t equals = argument.find('=');
    if (equals == std::string::npos || equals == 0)
        throw Failure{kExitUsage, option + (normalized ? " wants NAME=V" : " wants NAME=TEXT")};
    Setting setting{argument.substr(0, equals), argument.substr(equals + 1), normalized};
    double ignored;
    if (normalized && !parseNumber(setting.value, ignored))
        throw Failure{kExitUsage, option + " " + argument + ": '" + setting.value + "' is not a number"};
    return setting;
}

// Returns false when only the usage was asked for.
bool parseArguments(int argc, char** argv, Options& options)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw Failure{kExitUsage, argument + " wants a value"};
            return argv[++i];
        };
        if (argument == "-h" || argument == "--help") {
            usage(std::cout);
            return false;
        } else if (argument == "--plugin") {
            options.plugin = value();
        } else if (argument == "--set" || argument == "--set-normalized") {
            options.settings.push_back(parseSetting(argument, value()));
        } else if (argument == "--program") {
            options.program = parseWholeNumber(argument, value(), 0, kMaxProgram, "a program number from 0");
        } else if (argument == "--block") {
            options.block =
                parseWholeNumber(argument, value(), 1, kMaxBlock, "a whole number of samples from 1 to 1048576");
        } else if (argument == "--offline") {
            options.offline = true;
        } else if (argument == "--load-state") {
            options.loadState = value();
        } else if (argument == "--save-state") {
            options.saveState = value();
        } else if (argument == "--editor") {
            options.editor = true;
        } else if (argument == "--run-ms") {
            options.runMs = parseWholeNumber(argument, value(), 1, kMaxMilliseconds, "milliseconds from 1");
        } else if (argument == "--editor-cycles") {
            options.editorCycles = parseWholeNumber(argument, value(), 1, 100000, "a count from 1");
        } else if (argument == "--screenshot") {
            options.screenshot = value();
        } else if (argument == "--screenshot-after") {
            options.screenshotAfterMs =
                parseWholeNumber(argument, value(), 0, kMaxMilliseconds, "milliseconds from 0");
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw Failure{kExitUsage, "unknown option '" + argument + "' (see --help)"};
        } else {
            files.push_back(argument);
        }
    }
    if (!options.editor && (options.runMs > 0 || !options.screenshot.empty() || options.editorCycles > 0))
        throw Failure{kExitUsage, "--run-ms, --screenshot and --editor-cycles want --editor"};
    if (files.size() == 1 || files.size() > 2)
        throw Failure{kExitUsage, "give both an input and an output file, or neither"};
    if (files.size() == 2) {
        options.input = files[0];
        options.output = files[1];
    }
    return true;
}

std::string idText(const v3_tuid id)
{
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", id[0],
                  id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13],
                  id[14], id[15]);
    return text;
}

std::string fieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// One bit for each of the lowest channels.
uint64_t allChannels(int32_t channels)
{
    return channels >= 64 ? ~uint64_t(0) : (uint64_t(1) << std::max(channels, 0)) - 1;
}

// The arrangement asked for a channel count: mono, else the lowest speakers in order.
v3_speaker_arrangement arrangementFor(int32_t channels)
{
    return channels == 1 ? v3_speaker_arrangement(V3_SPEAKER_M) : allChannels(channels);
}

// Removes a file this run created unless the run completes.
struct CreatedFile
{
    std::string path;
    bool keep = false;
    ~CreatedFile()
    {
        if (!path.empty() && !keep)
            std::remove(path.c_str());
    }
};

struct SoundFile
{
    SNDFILE* file = nullptr;
    SF_INFO info{};
    ~SoundFile()
    {
        if (file)
            sf_close(file);
    }
};

void expectOk(v3_result result, const std::string& what)
{
    if (result != V3_OK)
        throw Failure{kExitPlugin, what + " failed (result " + std::to_string(result) + ")"};
}

// One loaded effect instance, taken down in order whatever happens.
class CSession
{
public:
    CSession(const Options& options, CHostObjectLedger& ledger) : mOptions(options), mLedger(ledger) {}
    ~CSession() { shutDown(); }

    void load();
    // Asks for the channel count on the main buses; throws when refused.
    void arrangeBuses(int32_t channels);
    void setUp(double sampleRate);
    // Chooses the program through the program-change parameter; throws when the effect
    // has none or fewer programs.
    void selectProgram(int32_t program);
    void applySettings();
    void printParameters() const;
    void printPrograms() const;
    // The state file into the effect, and the effect's state into the file.
    void loadState(const std::string& path);
    void saveState(const std::string& path);
    // Activates the effect and prints its latency and tail.
    void activate();
    void render(SoundFile& input, SoundFile& output);
    // Opens the editor in a window and serves it until it closes (--editor).
    void runEditor();
    // One line of the editor's standard input; false for "quit" (or "close").
    bool runCommand(const std::string& line);
    // The effect's audio in real time on a thread of its own, while the editor is open.
    void startAudio();
    void stopAudio();
    void cycleEditor(CEditorWindow& window, CHostRunLoop& loop, const char* type);
    // The lines of problems at unload (empty when clean).
    std::vector<std::string> shutDown();

    uint32_t latency() const { return mLatency; }
    uint32_t tail() const { return mTail; }

private:
    int32_t busCount(int32_t direction) const
    {
        return mInstance->component()->get_bus_count(mInstance->component().get(), V3_AUDIO, direction);
    }
    v3_speaker_arrangement busArrangement(int32_t direction, int32_t index) const;
    // Every audio bus of the effect, the side inputs silent and flagged so.
    void addBuses(CProcessDataBuilder& buffers) const;

    const Options& mOptions;
    CHostObjectLedger& mLedger;
    CHostRef<CHostApplication> mApplication;
    std::unique_ptr<CVst3Module> mModule;
    std::unique_ptr<CPluginInstance> mInstance;
    bool mInitialized = false;
    bool mActive = false;
    bool mProcessing = false;
    uint32_t mLatency = 0;
    uint32_t mTail = 0;
    std::vector<int32_t> mInputChannels;  // per audio input bus
    std::vector<int32_t> mOutputChannels; // per audio output bus
    double mSampleRate = 48000.0;
    std::thread mAudio;
    std::atomic<bool> mAudioStop{false};
    std::atomic<int64_t> mAudioBlocks{0};
};

void CSession::load()
{
    mApplication = makeHostObject<CHostApplication>(mLedger, "zek_vst3host");
    std::string error;
    mModule = CVst3Module::load(mOptions.plugin, mLedger, error);
    if (!mModule)
        throw Failure{kExitPlugin, error};
    const int32_t index = mModule->findClass("Audio Module Class");
    v3_class_info_2 info{};
    if (index < 0 || !mModule->classInfo(index, info))
        throw Failure{kExitPlugin, mModule->path() + ": no audio effect class"};
    // A class without a vendor of its own is the factory's vendor's, as hosts show it.
    std::string vendor = fieldText(info.vendor, sizeof info.vendor);
    v3_factory_info factory{};
    if (vendor.empty() && mModule->factory()->get_factory_info(mModule->factory().get(), &factory) == V3_OK)
        vendor = fieldText(factory.vendor, sizeof factory.vendor);
    std::cout << "class: " << fieldText(info.name, sizeof info.name) << " (" << idText(info.class_id) << ")\n"
              << "  category: " << fieldText(info.sub_categories, sizeof info.sub_categories)
              << ", vendor: " << vendor
              << ", version: " << fieldText(info.version, sizeof info.version)
              << ", sdk: " << fieldText(info.sdk_version, sizeof info.sdk_version) << "\n";

    mInstance = mModule->createInstance(info.class_id, error);
    if (!mInstance)
        throw Failure{kExitPlugin, error};
    if (!mInstance->controller())
        throw Failure{kExitPlugin, mModule->path() + ": the component is not its own edit controller"};
    expectOk(mInstance->initialize(mApplication->context()), "initialize");
    mInitialized = true;
}

v3_speaker_arrangement CSession::busArrangement(int32_t direction, int32_t index) const
{
    v3_speaker_arrangement arrangement = 0;
    const CV3Ptr<v3_audio_processor>& processor = mInstance->processor();
    processor->get_bus_arrangement(processor.get(), direction, index, &arrangement);
    return arrangement;
}

void CSession::addBuses(CProcessDataBuilder& buffers) const
{
    for (size_t i = 0; i < mInputChannels.size(); ++i) {
        buffers.addInput(mInputChannels[i]);
        if (i > 0)
            buffers.setSilenceFlags(V3_INPUT, int32_t(i), allChannels(mInputChannels[i]));
    }
    for (int32_t outputChannels : mOutputChannels)
        buffers.addOutput(outputChannels);
}

void CSession::arrangeBuses(int32_t channels)
{
    const int32_t inputs = busCount(V3_INPUT);
    const int32_t outputs = busCount(V3_OUTPUT);
    if (inputs < 1 || outputs < 1)
        throw Failure{kExitPlugin, mModule->path() + ": the effect has no main audio buses"};
    // The main buses get the file's channels; the others keep what they have.
    std::vector<v3_speaker_arrangement> in(static_cast<size_t>(inputs)), out(static_cast<size_t>(outputs));
    for (int32_t i = 0; i < inputs; ++i)
        in[size_t(i)] = i == 0 ? arrangementFor(channels) : busArrangement(V3_INPUT, i);
    for (int32_t i = 0; i < outputs; ++i)
        out[size_t(i)] = i == 0 ? arrangementFor(channels) : busArrangement(V3_OUTPUT, i);
    if (mInstance->setBusArrangements(in, out) != V3_TRUE || busArrangement(V3_INPUT, 0) != in[0] ||
        busArrangement(V3_OUTPUT, 0) != out[0])
        throw Failure{kExitChannels, mModule->path() + ": the effect refuses " + std::to_string(channels) +
                                         (channels == 1 ? " channel" : " channels")};
    const CV3Ptr<v3_component>& component = mInstance->component();
    component->activate_bus(component.get(), V3_AUDIO, V3_INPUT, 0, true);
    component->activate_bus(component.get(), V3_AUDIO, V3_OUTPUT, 0, true);
}

void CSession::setUp(double sampleRate)
{
    const CV3Ptr<v3_audio_processor>& processor = mInstance->processor();
    v3_process_setup setup{mOptions.offline ? V3_OFFLINE : V3_REALTIME, V3_SAMPLE_32, mOptions.block, sampleRate};
    const v3_result result = processor->setup_processing(processor.get(), &setup);
    // A refusal names the set-up, the input's rate first: what the effect itself says of
    // it may reach no stream of this process.
    if (result == V3_FALSE || result == V3_INVALID_ARG) {
        char line[160];
        std::snprintf(line, sizeof line, "the effect refuses the set-up at %.0f Hz, blocks of %d samples (result %d)",
                      sampleRate, int(mOptions.block), int(result));
        throw Failure{kExitPlugin, (mOptions.input.empty() ? "" : mOptions.input + ": ") + line};
    }
    expectOk(result, "setupProcessing");
    mSampleRate = sampleRate;

    // The buffers follow whatever arrangements the buses have now.
    mInputChannels.clear();
    mOutputChannels.clear();
    for (int32_t i = 0, count = busCount(V3_INPUT); i < count; ++i)
        mInputChannels.push_back(std::popcount(busArrangement(V3_INPUT, i)));
    for (int32_t i = 0, count = busCount(V3_OUTPUT); i < count; ++i)
        mOutputChannels.push_back(std::popcount(busArrangement(V3_OUTPUT, i)));
}

void CSession::selectProgram(int32_t program)
{
    CPluginInstance::ParameterText found;
    bool known = false;
    for (int32_t i = 0, count = mInstance->parameterCount(); i < count && !known; ++i)
        known = mInstance->parameter(i, found) && (found.flags & V3_PARAM_PROGRAM_CHANGE) != 0;
    if (!known)
        throw Failure{kExitParameter, "--program: the effect has no program parameter"};
    const int32_t programs = found.stepCount + 1;
    if (program >= programs)
        throw Failure{kExitParameter, "--program " + std::to_string(program) + ": the effect has " +
                                          std::to_string(programs) + (programs == 1 ? " program" : " programs")};
    const double value = found.stepCount > 0 ? double(program) / double(found.stepCount) : 0.0;
    const CV3Ptr<v3_edit_controller>& controller = mInstance->controller();
    if (controller->set_parameter_normalised(controller.get(), found.id, value) != V3_OK)
        throw Failure{kExitParameter, "--program " + std::to_string(program) + ": the effect refuses it"};
    std::cout << "program: " << program << " \"" << mInstance->parameterValueText(found.id, value) << "\"\n";
}

void CSession::applySettings()
{
    const int32_t count = mInstance->parameterCount();
    for (const Setting& setting : mOptions.settings) {
        CPluginInstance::ParameterText found;
        bool known = false;
        std::string names;
        for (int32_t i = 0; i < count; ++i) {
            CPluginInstance::ParameterText parameter;
            if (!mInstance->parameter(i, parameter))
                continue;
            names += (names.empty() ? "" : ", ") + parameter.title;
            if (!known && parameter.title == setting.name) {
                found = parameter;
                known = true;
            }
        }
        if (!known)
            throw Failure{kExitParameter, "unknown parameter '" + setting.name + "' (" +
                                              (names.empty() ? "the effect has none" : "parameters: " + names) + ")"};
        double value = 0.0;
        if (setting.normalized)
            parseNumber(setting.value, value);
        else if (startsWithOverflowingNumeral(setting.value) ||
                 !mInstance->parameterValueFromText(found.id, setting.value, value) || !std::isfinite(value))
            throw Failure{kExitParameter, "parameter '" + setting.name + "' refuses '" + setting.value + "'"};
        const CV3Ptr<v3_edit_controller>& controller = mInstance->controller();
        if (controller->set_parameter_normalised(controller.get(), found.id, value) != V3_OK)
            throw Failure{kExitParameter, "parameter '" + setting.name + "' refuses the value " + setting.value};
    }
}

void CSession::printParameters() const
{
    const int32_t count = mInstance->parameterCount();
    const CV3Ptr<v3_edit_controller>& controller = mInstance->controller();
    std::cout << "parameters: " << count << "\n";
    for (int32_t i = 0; i < count; ++i) {
        CPluginInstance::ParameterText parameter;
        if (!mInstance->parameter(i, parameter))
            continue;
        const double value = controller->get_parameter_normalised(controller.get(), parameter.id);
        char exact[32];
        const std::to_chars_result written = std::to_chars(exact, exact + sizeof exact, value);
        std::cout << "  " << parameter.id << ": \"" << parameter.title << "\", units \"" << parameter.units
                  << "\", default " << parameter.defaultValue << ", value \""
                  << mInstance->parameterValueText(parameter.id, value) << "\" ("
                  << std::string_view(exact, written.ptr) << ")\n";
    }
}

void CSession::printPrograms() const
{
    for (const CPluginInstance::ProgramList& list : mInstance->programLists()) {
        std::cout << "programs: \"" << list.name << "\" (list " << list.id << "): " << list.programs.size() << "\n";
        for (size_t i = 0; i < list.programs.size(); ++i)
            std::cout << "  " << i << ": \"" << list.programs[i] << "\"\n";
    }
}

void CSession::loadState(const std::string& path)
{
    // A folder opens as a stream on Linux but fails its first read: refused by name.
    std::error_code code;
    if (std::filesystem::is_directory(path, code))
        throw Failure{kExitFile, path + ": cannot read the state (a folder)"};
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure{kExitFile, path + ": cannot read the state (" + std::strerror(errno) + ")"};
    std::vector<uint8_t> bytes;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (in.bad())
        throw Failure{kExitFile, path + ": cannot read the state (" + std::strerror(errno) + ")"};
    const v3_result result = mInstance->loadState(mLedger, bytes);
    if (result != V3_OK)
        throw Failure{kExitState, path + ": the effect refuses the state (result " + std::to_string(result) + ")"};
    std::cout << "state: restored " << bytes.size() << " bytes from " << path << "\n";
}

void CSession::saveState(const std::string& path)
{
    std::vector<uint8_t> bytes;
    const v3_result result = mInstance->saveState(mLedger, bytes);
    if (result != V3_OK)
        throw Failure{kExitState, "getState failed (result " + std::to_string(result) + ")"};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush())
        throw Failure{kExitState, path + ": cannot write the state"};
    std::cout << "state: saved " << bytes.size() << " bytes to " << path << "\n";
}

void CSession::activate()
{
    const CV3Ptr<v3_component>& component = mInstance->component();
    const CV3Ptr<v3_audio_processor>& processor = mInstance->processor();
    expectOk(component->set_active(component.get(), true), "setActive");
    mActive = true;
    mLatency = processor->get_latency_samples(processor.get());
    mTail = processor->get_tail_samples(processor.get());
    std::cout << "latency: " << mLatency << " samples\n";
    if (mTail == kInfiniteTail)
        std::cout << "tail: infinite (rendering none)\n";
    else
        std::cout << "tail: " << mTail << " samples\n";
}

void CSession::render(SoundFile& input, SoundFile& output)
{
    const CV3Ptr<v3_audio_processor>& processor = mInstance->processor();
    // Plug-ins that need no notice may answer kNotImplemented.
    const v3_result processing = processor->set_processing(processor.get(), true);
    if (processing != V3_NOT_IMPLEMENTED)
        expectOk(processing, "setProcessing");
    mProcessing = true;

    const int32_t channels = input.info.channels;
    const int32_t block = mOptions.block;
    CProcessDataBuilder buffers(V3_SAMPLE_32, block);
    addBuses(buffers);
    buffers.setProcessMode(mOptions.offline ? V3_OFFLINE : V3_REALTIME);

    const int64_t total = int64_t(input.info.frames) + mLatency + (mTail == kInfiniteTail ? 0 : mTail);
    std::vector<float> interleaved(size_t(block) * size_t(channels));
    int64_t blocks = 0;
    for (int64_t position = 0; position < total; position += block, ++blocks) {
        const int32_t length = int32_t(std::min<int64_t>(block, total - position));
        const sf_count_t read = sf_readf_float(input.file, interleaved.data(), length);
        std::fill(interleaved.begin() + std::ptrdiff_t(std::max<sf_count_t>(read, 0) * channels), interleaved.end(),
                  0.0f);
        for (int32_t c = 0; c < channels; ++c) {
            float* samples = buffers.channel32(V3_INPUT, 0, c);
            for (int32_t i = 0; i < length; ++i)
                samples[i] = interleaved[size_t(i) * size_t(channels) + size_t(c)];
        }
        buffers.clearOutputs();
        expectOk(processor->process(processor.get(), &buffers.data(length)), "process");
        for (int32_t c = 0; c < channels; ++c) {
            const float* samples = buffers.channel32(V3_OUTPUT, 0, c);
            for (int32_t i = 0; i < length; ++i)
                interleaved[size_t(i) * size_t(channels) + size_t(c)] = samples[i];
        }
        if (sf_writef_float(output.file, interleaved.data(), length) != length)
            throw Failure{kExitFile, mOptions.output + ": cannot write (" + sf_strerror(output.file) + ")"};
    }
    std::cout << "rendered: " << input.info.frames << " + " << (total - input.info.frames) << " samples, "
              << channels << (channels == 1 ? " channel, " : " channels, ") << blocks << " blocks of " << block
              << "\n";
}

// Opens and closes the editor in the window (each time a new view, attached, served
// until it painted, removed), then checks that the process holds the descriptors it held
// before: the editor's connections to the display were closed each time.
void CSession::cycleEditor(CEditorWindow& window, CHostRunLoop& loop, const char* type)
{
    const CV3Ptr<v3_edit_controller>& controller = mInstance->controller();
    const size_t descriptors = openDescriptorCount();
    for (int32_t i = 0; i < mOptions.editorCycles; ++i) {
        auto view = CV3Ptr<v3_plugin_view>::adopt(controller->create_view(controller.get(), "editor"));
        if (!view)
            throw Failure{kExitEditor, "the effect has no editor"};
        view->set_frame(view.get(), loop.frame());
        if (view->attached(view.get(), reinterpret_cast<void*>(window.windowId()), type) != V3_OK) {
            view->set_frame(view.get(), nullptr);
            throw Failure{kExitEditor, "the editor refuses the window (cycle " + std::to_string(i + 1) + ")"};
        }
        for (int pass = 0; pass < 3; ++pass)
            loop.runOnce(0);
        view->removed(view.get());
        view->set_frame(view.get(), nullptr);
        if (loop.timerCount() != 0 || loop.eventHandlerCount() != 0)
            throw Failure{kExitEditor, "the editor left timers or event handlers registered (cycle " +
                                           std::to_string(i + 1) + ")"};
    }
    const size_t after = openDescriptorCount();
    if (after != descriptors)
        throw Failure{kExitEditor, std::to_string(mOptions.editorCycles) + " editor cycles left " +
                                       std::to_string(long(after) - long(descriptors)) + " descriptors open"};
    std::cout << "editor: " << mOptions.editorCycles << " cycles, " << descriptors << " descriptors before and after"
              << std::endl;
}

void CSession::startAudio()
{
    const CV3Ptr<v3_audio_processor>& processor = mInstance->processor();
    if (!mProcessing) {
        const v3_result processing = processor->set_processing(processor.get(), true);
        if (processing != V3_NOT_IMPLEMENTED)
            expectOk(processing, "setProcessing");
        mProcessing = true;
    }
    // The input file's first minute, interleaved, looped; else silence.
    const int32_t channels = mInputChannels.empty() ? 0 : mInputChannels[0];
    std::vector<float> source;
    if (!mOptions.input.empty()) {
        SoundFile input;
        input.file = sf_open(mOptions.input.c_str(), SFM_READ, &input.info);
        if (input.file && input.info.channels == channels) {
            const sf_count_t frames = std::min<sf_count_t>(input.info.frames, sf_count_t(mSampleRate) * 60);
            source.resize(size_t(frames) * size_t(channels));
            source.resize(size_t(std::max<sf_count_t>(sf_readf_float(input.file, source.data(), frames), 0)) *
                          size_t(channels));
        }
    }
    mAudioStop = false;
    mAudioBlocks = 0;
    mAudio = std::thread([this, channels, source = std::move(source)] {
        const CV3Ptr<v3_audio_processor>& processor = mInstance->processor();
        const int32_t block = mOptions.block;
        CProcessDataBuilder buffers(V3_SAMPLE_32, block);
        addBuses(buffers);
        buffers.setProcessMode(V3_REALTIME);
        const size_t frames = channels > 0 ? source.size() / size_t(channels) : 0;
        size_t position = 0;
        const int64_t blockNs = int64_t(double(block) * 1e9 / mSampleRate);
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (!mAudioStop.load(std::memory_order_relaxed)) {
            for (int32_t c = 0; c < channels; ++c) {
                float* samples = buffers.channel32(V3_INPUT, 0, c);
                for (int32_t i = 0; i < block; ++i)
                    samples[i] = frames ? source[((position + size_t(i)) % frames) * size_t(channels) + size_t(c)]
                                        : 0.0f;
            }
            position = frames ? (position + size_t(block)) % frames : 0;
            buffers.clearOutputs();
            if (processor->process(processor.get(), &buffers.data(block)) != V3_OK)
                break;
            mAudioBlocks.fetch_add(1, std::memory_order_relaxed);
            // The next block when its time comes, as a sound card asks for it.
            next.tv_nsec += long(blockNs);
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    });
}

void CSession::stopAudio()
{
    if (!mAudio.joinable())
        return;
    mAudioStop = true;
    mAudio.join();
    std::cout << "audio: " << mAudioBlocks.load() << " blocks in real time" << std::endl;
}

bool CSession::runCommand(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string argument;
    std::getline(words >> std::ws, argument);
    try {
        if (command == "quit" || command == "close")
            return false;
        if (command == "params") {
            printParameters();
        } else if (command == "save" && !argument.empty()) {
            saveState(argument);
        } else if (command == "load" && !argument.empty()) {
            loadState(argument);
        } else if (command == "program" && !argument.empty()) {
            selectProgram(parseWholeNumber("program", argument, 0, kMaxProgram, "a program number from 0"));
        } else if (!command.empty()) {
            std::cout << "error: unknown command \"" << line
                      << "\" (reopen, params, save FILE, load FILE, program N, quit)" << std::endl;
        }
    } catch (const Failure& failure) {
        std::cout << "error: " << failure.message << std::endl;
    }
    std::cout.flush();
    return true;
}

void CSession::runEditor()
{
    const CV3Ptr<v3_edit_controller>& controller = mInstance->controller();
    CHostRef<CEditLog> log = makeHostObject<CEditLog>(mLedger, std::cout);
    controller->set_component_handler(controller.get(), log->handler());
    // The handler goes back whatever happens.
    struct CHandlerReset
    {
        const CV3Ptr<v3_edit_controller>& controller;
        ~CHandlerReset() { controller->set_component_handler(controller.get(), nullptr); }
    } handlerReset{controller};

    constexpr const char* kType = "X11EmbedWindowID";
    auto view = CV3Ptr<v3_plugin_view>::adopt(controller->create_view(controller.get(), "editor"));
    if (!view)
        throw Failure{kExitEditor, "the effect has no editor"};
    if (view->is_platform_type_supported(view.get(), kType) != V3_TRUE)
        throw Failure{kExitEditor, std::string("the editor does not take ") + kType};
    v3_view_rect size{};
    if (view->get_size(view.get(), &size) != V3_OK || size.right - size.left < 1 || size.bottom - size.top < 1)
        throw Failure{kExitEditor, "the editor gives no size"};
    const int width = size.right - size.left;
    const int height = size.bottom - size.top;
    std::string error;
    std::unique_ptr<CEditorWindow> window = CEditorWindow::open(width, height, "zek_vst3host", error);
    if (!window)
        throw Failure{kExitEditor, error};

    CHostRef<CHostRunLoop> loop = makeHostObject<CHostRunLoop>(mLedger);
    if (mOptions.editorCycles > 0)
        cycleEditor(*window, *loop, kType);
    // The window follows the editor's size: asked for by the editor, or given by a new
    // editor at a reopen (a visual scale chosen meanwhile).
    const auto sizeWindow = [&](int newWidth, int newHeight) {
        if (newWidth == window->width() && newHeight == window->height())
            return;
        window->resize(newWidth, newHeight);
        std::cout << "editor: window " << newWidth << "x" << newHeight << std::endl;
    };
    loop->onResizeView(sizeWindow);
    view->set_frame(view.get(), loop->frame());
    if (view->attached(view.get(), reinterpret_cast<void*>(window->windowId()), kType) != V3_OK) {
        view->set_frame(view.get(), nullptr);
        throw Failure{kExitEditor, "the editor refuses the window"};
    }
    window->show();
    char line[96];
    std::snprintf(line, sizeof line, "editor: window 0x%lx %dx%d", static_cast<unsigned long>(window->windowId()),
                  width, height);
    std::cout << line << std::endl;
    startAudio();
    // The audio stops whatever happens.
    struct CAudioStop
    {
        CSession& session;
        ~CAudioStop() { session.stopAudio(); }
    } audioStop{*this};

    // Closes the editor and opens a new one in the same window.
    const auto reopen = [&] {
        view->removed(view.get());
        view->set_frame(view.get(), nullptr);
        view.reset();
        view = CV3Ptr<v3_plugin_view>::adopt(controller->create_view(controller.get(), "editor"));
        if (!view)
            throw Failure{kExitEditor, "the effect has no editor"};
        v3_view_rect newSize{};
        if (view->get_size(view.get(), &newSize) == V3_OK)
            sizeWindow(newSize.right - newSize.left, newSize.bottom - newSize.top);
        view->set_frame(view.get(), loop->frame());
        if (view->attached(view.get(), reinterpret_cast<void*>(window->windowId()), kType) != V3_OK) {
            view->set_frame(view.get(), nullptr);
            view.reset();
            throw Failure{kExitEditor, "the editor refuses the window"};
        }
        std::cout << "editor: reopened" << std::endl;
    };

    bool close = false;
    loop->watch(window->descriptor(), [&] {
        close = close || window->handleEvents(std::cout);
        return true;
    });
    std::string input;
    loop->watch(STDIN_FILENO, [&] {
        char bytes[256];
        const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0)
            return false; // the end of the input: it closes nothing
        input.append(bytes, size_t(count));
        for (size_t end; !close && (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
            const std::string command = input.substr(0, end);
            if (command == "reopen") {
                try {
                    reopen();
                } catch (const Failure& failure) {
                    std::cout << "error: " << failure.message << std::endl;
                    close = true;
                }
            } else {
                close = !runCommand(command);
            }
        }
        return true;
    });

    const uint64_t start = monotonicMs();
    std::string lastLook;
    uint64_t nextLook = start + uint64_t(mOptions.screenshotAfterMs);
    bool screenshotPending = !mOptions.screenshot.empty();
    while (!close) {
        loop->runOnce(20);
        close = close || window->handleEvents(std::cout);
        const uint64_t now = monotonicMs();
        if (mOptions.runMs > 0 && now - start >= uint64_t(mOptions.runMs))
            break;
        if (!screenshotPending || now < nextLook)
            continue;
        // Saved once the picture holds still.
        int w = 0;
        int h = 0;
        std::string look = window->capture(w, h);
        nextLook = now + 100;
        if (look.empty() || look != lastLook) {
            lastLook = std::move(look);
            continue;
        }
        screenshotPending = false;
        if (!window->saveScreenshot(mOptions.screenshot, error))
            throw Failure{kExitFile, error};
        std::cout << "screenshot: " << mOptions.screenshot << std::endl;
    }
    if (view) {
        view->removed(view.get());
        view->set_frame(view.get(), nullptr);
        view.reset();
    }
    std::cout << "editor: closed" << std::endl;
    if (loop->timerCount() != 0 || loop->eventHandlerCount() != 0)
        throw Failure{kExitEditor, "the editor left " + std::to_string(loop->timerCount()) + " timers and " +
                                       std::to_string(loop->eventHandlerCount()) + " event handlers registered"};
}

std::vector<std::string> CSession::shutDown()
{
    if (mInstance) {
        const CV3Ptr<v3_component>& component = mInstance->component();
        const CV3Ptr<v3_audio_processor>& processor = mInstance->processor();
        if (mProcessing)
            processor->set_processing(processor.get(), false);
        if (mActive)
            component->set_active(component.get(), false);
        if (mInitialized)
            mInstance->terminate();
        mProcessing = mActive = mInitialized = false;
        mInstance.reset();
    }
    std::vector<std::string> problems;
    if (mModule) {
        problems = mModule->unload();
        mModule.reset();
    }
    mApplication.reset();
    return problems;
}

int run(const Options& options)
{
    SoundFile input, output;
    if (!options.input.empty()) {
        input.file = sf_open(options.input.c_str(), SFM_READ, &input.info);
        if (!input.file)
            throw Failure{kExitFile, options.input + ": cannot read (" + sf_strerror(nullptr) + ")"};
    }

    CHostObjectLedger ledger;
    CSession session(options, ledger);
    session.load();
    if (input.file)
        session.arrangeBuses(input.info.channels);
    session.setUp(input.file ? double(input.info.samplerate) : 48000.0);
    if (!options.loadState.empty())
        session.loadState(options.loadState);
    if (options.program >= 0)
        session.selectProgram(options.program);
    session.applySettings();
    session.printParameters();
    session.printPrograms();
    session.activate();
    CreatedFile created;
    if (input.file) {
        output.info.samplerate = input.info.samplerate;
        output.info.channels = input.info.channels;
        output.info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        output.file = sf_open(options.output.c_str(), SFM_WRITE, &output.info);
        if (!output.file)
            throw Failure{kExitFile, options.output + ": cannot write (" + sf_strerror(nullptr) + ")"};
        // libsndfile would add a PEAK chunk to a float file, stamped with the time of
        // writing: equal renders would then differ in their bytes.
        sf_command(output.file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        created.path = options.output;
        session.render(input, output);
        created.keep = true;
    }
    if (!options.saveState.empty())
        session.saveState(options.saveState);
    if (options.editor)
        session.runEditor();

    const std::vector<std::string> problems = session.shutDown();
    for (const std::string& line : problems)
        std::cerr << "zek_vst3host: " << line << "\n";
    return problems.empty() ? kExitOk : kExitReferences;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        if (!parseArguments(argc, argv, options))
            return kExitOk;
        return run(options);
    } catch (const Failure& failure) {
        std::cerr << "zek_vst3host: " << failure.message << "\n";
        return failure.status;
    }
}
