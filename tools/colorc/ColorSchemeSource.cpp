#include "tools/colorc/ColorSchemeSource.h"

#include <expat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zek::colorc {

namespace {

bool readWholeFile(const std::string& path, std::string& text, std::string& error)
{
    // Binary mode hands on the bytes as stored. A carriage return at the end of a scheme line is
    // dropped later by trim.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ":0: cannot read the file";
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Six hexadecimal digits.
bool parseTone(const std::string& text, uint32_t& tone)
{
    // The result is written after the last digit has passed, so a refused text leaves the caller's
    // tone as it was.
    if (text.size() != 6)
        return false;
    uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Each digit shifts the earlier ones up by four bits: "ff8000" grows from 15 to 255 and
        // ends as 0xFF8000.
        value = value << 4 | uint32_t(digit);
    }
    tone = value;
    return true;
}

bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    std::istringstream in(text);
    // The classic locale fixes the decimal point as '.', whatever locale the program runs in.
    in.imbue(std::locale::classic());
    in >> value;
    // Reaching the end of the text proves that all of it was the number: "1.5" passes, while
    // "1.5x" and "1.5 " stop early and are refused.
    return !in.fail() && in.eof();
}

bool hasStoredLetter(const std::string& features)
{
    // A sign holds for the letters after it until the next sign, and letters before the first sign
    // count as added. So "-b+o" is true because of the o, "-bc" is false, and so is an empty text.
    bool sign = true;
    for (char c : features) {
        if (c == '+' || c == '-')
            sign = c == '+';
        else if (sign && (c == 'b' || c == 'c' || c == 'o' || c == 't'))
            return true;
    }
    return false;
}

struct CPaletteReader
{
    XML_Parser parser = nullptr;
    std::string path;
    CColorTable* out = nullptr;
    std::string error;

    // The first message is kept, since expat may still make some callbacks after a stop.
    // XML_StopParser doesn't leave the handler, so callers must return straight after this.
    void fail(const std::string& what)
    {
        if (error.empty())
            error = path + ":" + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + what;
        XML_StopParser(parser, XML_FALSE);
    }

    void element(const char* tag, const char** attributes)
    {
        if (std::strcmp(tag, "ui:dynamic-color") != 0)
            return;
        std::map<std::string, std::string> values;
        // expat passes names and values alternately in one array that ends with a null pointer.
        for (int i = 0; attributes[i]; i += 2)
            values[attributes[i]] = attributes[i + 1];
        // A missing attribute becomes an empty string through operator[], which has no letters, so
        // the colour is skipped without an error.
        if (!hasStoredLetter(values["editable-features"]))
            return;
        const std::string name = values["name"];
        if (name.empty())
            return fail("an editable colour without a name");
        if (out->count(name))
            return fail("the colour \"" + name + "\" is named twice");
        CColorSettings settings;
        struct Number { const char* key; double* value; };
        for (const Number& n : {Number{"brightness", &settings.brightness}, Number{"contrast", &settings.contrast},
                                Number{"opacity", &settings.opacity}}) {
            // An attribute that isn't there leaves the default from CColorSettings; one that is
            // there must parse.
            auto found = values.find(n.key);
            if (found != values.end() && !parseNumber(found->second, *n.value))
                return fail("\"" + name + "\": " + n.key + " \"" + found->second + "\" is not a literal number");
        }
        struct Tone { const char* key; uint32_t* value; };
        for (const Tone& t : {Tone{"tone", &settings.tone}, Tone{"tone2", &settings.tone2},
                              Tone{"tone3", &settings.tone3}}) {
            auto found = values.find(t.key);
            if (found != values.end() && !parseTone(found->second, *t.value))
                return fail("\"" + name + "\": " + t.key + " \"" + found->second + "\" is not six hex digits");
        }
        (*out)[name] = settings;
    }

    // expat is a C library and calls a plain function, so the reader travels as its user data and
    // is cast back here.
    static void start(void* data, const char* tag, const char** attributes)
    {
        static_cast<CPaletteReader*>(data)->element(tag, attributes);
    }
};

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

void putU32(std::string& out, uint32_t value)
{
    // Writes the low byte first whatever the machine's own order: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

void putF64(std::string& out, double value)
{
    uint64_t bits;
    // Copies the bit pattern, so the value comes back exactly, with no rounding through text.
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(char((bits >> (8 * i)) & 0xFF));
}

} // namespace

bool readPaletteText(const std::string& path, const std::string& text, CColorTable& out, std::string& error)
{
    CPaletteReader reader;
    reader.parser = XML_ParserCreate("UTF-8");
    reader.path = path;
    reader.out = &out;
    XML_SetUserData(reader.parser, &reader);
    XML_SetStartElementHandler(reader.parser, &CPaletteReader::start);
    const bool parsed = XML_Parse(reader.parser, text.data(), int(text.size()), XML_TRUE) == XML_STATUS_OK;
    // A stop from fail() also makes XML_Parse report an error, so expat's own text is used just
    // when the reader has none. The line number has to be fetched before the parser is freed.
    if (!parsed && reader.error.empty())
        reader.error = path + ":" + std::to_string(XML_GetCurrentLineNumber(reader.parser)) + ": " +
                       XML_ErrorString(XML_GetErrorCode(reader.parser));
    XML_ParserFree(reader.parser);
    if (reader.error.empty() && out.empty())
        reader.error = path + ":0: no editable colour";
    error = reader.error;
    return error.empty();
}

bool readPalette(const std::string& path, CColorTable& out, std::string& error)
{
    std::string text;
    return readWholeFile(path, text, error) && readPaletteText(path, text, out, error);
}

bool readSchemesText(const std::string& path, const std::string& text, const CColorTable& palette,
                     std::vector<CScheme>& out, std::string& error)
{
    std::istringstream lines(text);
    int number = 0;
    auto fail = [&](const std::string& what) {
        error = path + ":" + std::to_string(number) + ": " + what;
        return false;
    };
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Everything from the first '#' is a comment, so neither names nor values can contain that
        // character. Without one, find gives npos and substr keeps the whole line.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // The line is already trimmed, so "scheme" without a name has no space after it and ends
        // up at the "expected" message below.
        if (line.rfind("scheme ", 0) == 0) {
            const std::string name = trim(line.substr(7));
            for (const CScheme& scheme : out)
                if (scheme.name == name)
                    return fail("the scheme \"" + name + "\" is named twice");
            // The copy is of the palette, not of the scheme before it, so changes never carry over
            // from one scheme to the next.
            out.push_back(CScheme{name, number, palette});
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return fail("expected \"scheme <name>\" or \"<colour> = <setting> <value> ...\"");
        if (out.empty())
            return fail("a colour before the first scheme");
        // Refusing changes here keeps the first scheme equal to the palette.
        if (out.size() == 1)
            return fail("the first scheme is the palette's own and changes nothing");
        const std::string colour = trim(line.substr(0, equals));
        auto found = out.back().colors.find(colour);
        if (found == out.back().colors.end())
            return fail("\"" + colour + "\" is no editable colour of the palette");
        std::istringstream words(line.substr(equals + 1));
        // Splits at white space: "tone 202830 opacity 0.5" gives four words and so two pairs. An
        // odd count means a setting without its value.
        std::vector<std::string> settings{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (settings.empty() || settings.size() % 2 != 0)
            return fail("\"" + colour + "\": settings come as <setting> <value> pairs");
        for (size_t i = 0; i < settings.size(); i += 2) {
            const std::string& key = settings[i];
            const std::string& value = settings[i + 1];
            CColorSettings& s = found->second;
            bool ok;
            // The tone2 and tone3 values can't be set here and stay as the palette has them. If a
            // setting is repeated, the last value stands.
            if (key == "tone")
                ok = parseTone(value, s.tone);
            else if (key == "brightness")
                ok = parseNumber(value, s.brightness);
            else if (key == "contrast")
                ok = parseNumber(value, s.contrast);
            else if (key == "opacity")
                ok = parseNumber(value, s.opacity);
            else
                return fail("\"" + key + "\" is no setting (tone, brightness, contrast, opacity)");
            if (!ok)
                return fail("\"" + colour + "\": \"" + value + "\" is no " + key);
        }
    }
    if (out.empty())
        return fail("no scheme");
    return true;
}

bool readSchemes(const std::string& path, const CColorTable& palette, std::vector<CScheme>& out, std::string& error)
{
    std::string text;
    return readWholeFile(path, text, error) && readSchemesText(path, text, palette, out, error);
}

// An entry takes 40 bytes plus its name: the length, three doubles and three tones. With the first
// and last numbers, a table of one colour with a 5-letter name is 8 + 45 = 53 bytes.
std::string storedScheme(const CColorTable& colors)
{
    std::string out;
    putU32(out, 1);
    for (const auto& [name, s] : colors) {
        putU32(out, uint32_t(name.size()));
        out += name;
        putF64(out, s.brightness);
        putF64(out, s.contrast);
        putF64(out, s.opacity);
        putU32(out, s.tone);
        putU32(out, s.tone2);
        putU32(out, s.tone3);
    }
    // A length of 0 ends the list. The palette reader refuses empty names, so no colour from it
    // can be mistaken for this end.
    putU32(out, 0);
    return out;
}

} // namespace zek::colorc
