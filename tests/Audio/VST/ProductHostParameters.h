#pragma once
// The product's host parameters as the bundle's tests expect them, written from the
// product's markup by hand, and its factory programs read from their readable source on
// their own (not through the preset compiler): what a host should see, from sources
// independent of the bundle's code.
//
// The including test source defines BREVANTIS_FACTORY_SOURCE (the programs' source).
// Header only.

#include "support/TestFiles.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef BREVANTIS_FACTORY_SOURCE
#error "the test source defines BREVANTIS_FACTORY_SOURCE"
#endif

namespace zek::test {

// The host parameters in host order, as the markup defines them: title ("ext-name"),
// units (the converter's label), the texts of the definition's default and of the
// normalised values 0 and 1 (the range's ends), and where a factory program's source
// gives the value (the key, and the element of a two-band parameter); no key for the
// parameters the programs leave to their defaults.
struct HostParameter
{
    const char* title;
    const char* units;
    const char* defaultText;
    const char* lowText;
    const char* highText;
    const char* programKey;
    int element;
};
inline const HostParameter kHostParameters[] = {
    {"Model",   "",   "12AX7", "12AX7",  "6550",    "modBrevantis.koren-model", 0},
    {"Mode",    "",   "Omni",  "Omni",   "Lvl.dep", "modBrevantis.mode",        0},
    {"Voltage", "dB", "-6.0",  "-12.0",  "0.0",     "modBrevantis.voltage",     0},
    {"Current", "dB", "-6.0",  "-12.0",  "0.0",     "modBrevantis.current",     0},
    {"Emph Lo", "dB", "0.0",   "-24.0",  "24.0",    "modBrevantis.em-gain",     0},
    {"Emph Hi", "dB", "0.0",   "-24.0",  "24.0",    "modBrevantis.em-gain",     1},
    {"EQ Lo",   "dB", "0.0",   "-12.0",  "12.0",    "modBrevantis.eq-gain",     0},
    {"EQ Hi",   "dB", "0.0",   "-12.0",  "12.0",    "modBrevantis.eq-gain",     1},
    {"Output",  "dB", "0.0",   "-12.0",  "12.0",    "modOutGain.gain",          0},
    {"Phase",   "",   "Off",   "Off",    "On",      nullptr,                    0},
    {"Oversmp", "",   "Auto",  "Auto",   "8X",      "oversampling",             0},
    {"Bypass",  "",   "Off",   "Off",    "On",      nullptr,                    0},
};
constexpr int32_t kHostParameterCount = int32_t(std::size(kHostParameters));
constexpr uint32_t kProgramTag = 999;
constexpr uint32_t kModelTag = 0;
constexpr uint32_t kModeTag = 1;
constexpr uint32_t kVoltageTag = 2;
constexpr uint32_t kOutputTag = 8;
constexpr uint32_t kPhaseTag = 9;
constexpr uint32_t kOversamplingTag = 10;
constexpr uint32_t kBypassTag = 11;

// One program of the factory programs' source: its name and its "key = value" lines.
struct SourceProgram
{
    std::string name;
    std::map<std::string, std::string> values;
};

inline std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The programs of the source in order: "preset <name>" starts one, "key = value" lines
// fill it; comments, blank lines and the bank's header lines before the first program
// are skipped.
inline std::vector<SourceProgram> factoryPrograms()
{
    std::istringstream source(readFileBytes(BREVANTIS_FACTORY_SOURCE));
    std::vector<SourceProgram> programs;
    std::string line;
    while (std::getline(source, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("preset ", 0) == 0) {
            programs.push_back({trimmed(line.substr(7)), {}});
            continue;
        }
        const size_t equals = line.find('=');
        if (!programs.empty() && equals != std::string::npos)
            programs.back().values[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
    }
    return programs;
}

// The text a host parameter shows for a program's source value: one element of a
// two-band list, a tube model's name without its registry's prefix.
inline std::string sourceText(const std::string& value, int element)
{
    std::string text = value;
    if (const size_t comma = text.find(','); comma != std::string::npos)
        text = element == 0 ? text.substr(0, comma) : text.substr(comma + 1);
    if (const size_t colon = text.find(':'); colon != std::string::npos)
        text = text.substr(colon + 1);
    return trimmed(text);
}

// The text host parameter i shows in a program: the source's value, or the definition's
// default for the parameters the programs leave out.
inline std::string programText(const SourceProgram& program, int32_t i)
{
    const HostParameter& parameter = kHostParameters[i];
    if (!parameter.programKey)
        return parameter.defaultText;
    const auto found = program.values.find(parameter.programKey);
    return found == program.values.end() ? std::string() : sourceText(found->second, parameter.element);
}

} // namespace zek::test
